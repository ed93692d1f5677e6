// Publishing as a program of its own: the player beside the editor, its old project cut off, the new one
// appended, written where the user chooses with the mode that lets it run.

#include "qz/editor_app/publish.h"
#include "qz/editor_app/translation.h"

#include <qz/core/atomic_file.h>
#include <qz/core/project_file.h>
#include <qz/core/text.h>
#include <qz/core/files.h>

#include <memory>

namespace qz::editor_app {

namespace {

std::string failed(std::string_view cause) {
    return std::string(tr("Veröffentlichen fehlgeschlagen:")) + " " + std::string(cause);
}

std::string not_found() {
    return tr("Der Player (qzplayer) wurde nicht neben dem Editor gefunden. Bitte das komplette "
              "Quorizel-Paket verwenden.");
}

}  // namespace

namespace {

// The player's file, opened: a regular file of at most 1 GiB, or none.
std::optional<qz::RegularFile> open_player(const std::filesystem::path& editor_folder) {
    if (editor_folder.empty()) return std::nullopt;
    auto file = qz::RegularFile::open(editor_folder / kPlayerProgram);
    if (!file || file->size() > kMaxPlayerBytes) return std::nullopt;
    return file;
}

Expected<Bytes, std::string> read_player(const qz::RegularFile& file) {
    auto bytes = file.read_at(0, file.size());
    if (!bytes) return unexpected(failed(tr("Der Player konnte nicht gelesen werden")));
    return std::move(*bytes);
}

}  // namespace

Expected<Bytes, std::string> read_player_beside(const std::filesystem::path& editor_folder) {
    auto file = open_player(editor_folder);
    if (!file) return unexpected(not_found());
    return read_player(*file);
}

Expected<StandaloneFile, std::string> build_standalone(const Document& document, std::string_view file_name,
                                                       const std::filesystem::path& editor_folder) {
    auto file = open_player(editor_folder);
    if (!file) return unexpected(not_found());
    auto project = save_project(document);
    if (!project) return unexpected(failed(project.error().to_string()));
    auto player = read_player(*file);
    if (!player) return unexpected(std::move(player.error()));
    return StandaloneFile{movie_stem(file_name), append_project(*player, *project)};
}

PublishOutcome write_standalone(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    PublishOutcome out;
    if (auto written = write_file_atomic(path, bytes, kPublishedMode); !written) {
        out.error_text = failed(written.error().to_string());
        return out;
    }
    // A path is shown as text, whatever bytes its names hold.
    std::string shown = utf8_lossy(path.native());
    out.status_line = std::string(tr("Veröffentlicht:")) + " " + shown;
    out.message_title = tr("Veröffentlicht");
    out.message_lines = {std::string(tr("Eigenständige Datei erstellt:")) + "\n" + shown,
                         tr("Sie läuft ohne Installation – einfach weitergeben.")};
    return out;
}

void publish_standalone(const Document& document, std::string_view file_name,
                        const std::filesystem::path& editor_folder, const ChooseSavePath& choose_path,
                        std::function<void(PublishOutcome)> report) {
    auto file = build_standalone(document, file_name, editor_folder);
    if (!file) {
        PublishOutcome out;
        out.error_text = std::move(file.error());
        report(std::move(out));
        return;
    }
    // The bytes wait for the dialog, which may answer in a later frame.
    auto bytes = std::make_shared<const Bytes>(std::move(file->bytes));
    choose_path(file->default_name, [bytes, report = std::move(report)](std::optional<std::filesystem::path> to) {
        if (to) report(write_standalone(*to, *bytes));
    });
}

}  // namespace qz::editor_app
