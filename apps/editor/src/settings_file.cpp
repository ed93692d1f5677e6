// The settings file's place and its periodic writes.

#include "qz/editor_app/settings_file.h"

#include "qz/editor_app/editor_app.h"

#include <qz/core/environment.h>
#include <qz/log/log.h>

namespace qz::editor_app {

namespace fs = std::filesystem;

bool portable_mode(const fs::path& program_folder) {
    std::error_code ec;
    // Asking for the link's own status lets even a dangling link named portable.txt count. With
    // the error code nothing throws, and a status that can't be read counts as absent.
    return !program_folder.empty() && fs::exists(fs::symlink_status(program_folder / "portable.txt", ec));
}

std::optional<fs::path> settings_path(const fs::path& program_folder) {
    if (portable_mode(program_folder)) return program_folder / kSettingsFileName;
    std::optional<fs::path> base = absolute_path_from_env("XDG_DATA_HOME");
    // HOME is consulted only when XDG_DATA_HOME gives no path; with neither, there is no settings
    // file.
    if (!base)
        if (auto home = absolute_path_from_env("HOME")) base = *home / ".local" / "share";
    if (!base) return std::nullopt;
    return *base / "quorizel" / kSettingsFileName;
}

SettingsFile::SettingsFile(std::optional<fs::path> path) : path_(std::move(path)) {
    if (path_) settings_ = ui::Settings::load(*path_);
}

void SettingsFile::apply_to_toolkit() const {
    if (path_) settings_.apply_to_toolkit();
}

void SettingsFile::write(const EditorApp& app, double now) {
    // Stamped before the path check and the save, so a failed write also waits a full period
    // instead of being due again at once.
    last_write_ = now;
    if (!path_) return;
    app.save(settings_);
    settings_.take_from_toolkit();
    if (auto saved = settings_.save(*path_); !saved)
        log::get("quorizel")->warn("Einstellungen nicht gespeichert: {}", saved.error().to_string());
}

double SettingsFile::due_in(double now) {
    if (!last_write_) last_write_ = now;  // the period starts with the first frame
    // An overdue write gives 0, never a negative wait.
    return std::max(0.0, *last_write_ + kSettingsInterval - now);
}

}  // namespace qz::editor_app
