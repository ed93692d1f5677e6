// Start-up pieces: the appended project or the command-line file, the interface language, the window size
// and the reader choice.

#include "qz/player/start.h"

#include <qz/core/appended_project.h>
#include <qz/core/project_file.h>
#include <qz/core/text.h>
#include <qz/import/import.h>
#include <qz/core/files.h>
#include <qz/ui/platform.h>

#include <cmath>
#include <mutex>

namespace qz::player {

std::optional<StartMovie> find_start_movie(const std::filesystem::path& executable,
                                           const std::vector<std::string>& args) {
    // An appended project wins over any argument. Its name has no extension, so the later choice
    // of reader rests on the bytes.
    if (auto project = read_appended_project(executable)) return StartMovie{"Film", std::move(*project), {}};
    if (args.empty()) return std::nullopt;
    auto name = qz::file_name_of(args[0]);
    if (!name) return std::nullopt;
    if (auto bytes = qz::read_regular_file(args[0])) return StartMovie{std::move(*name), std::move(*bytes), {}};
    // Reached when the bytes could not be had: a reason for the failed opening travels with the
    // name, and without one there is no start movie.
    if (auto why = qz::open_failure(args[0])) return StartMovie{std::move(*name), {}, std::move(*why)};
    return std::nullopt;
}

bool ui_language_english(const ui::Platform& platform) {
    static std::once_flag once;
    static bool english = false;
    // Later calls return the first answer, even when they pass another platform.
    std::call_once(once, [&] { english = english_for_locale(platform.locale()); });
    return english;
}

WindowSize window_size_for_stage(double w, double h) {
    // The empty braces take the struct's defaults, 800 × 600.
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1) return {};
    constexpr double kMax = 16384;
    // A stage of 32768 × 100 gets the scale 0.5 and a window of 16384 × 50.
    double scale = std::fmax(w, h) > kMax ? kMax / std::fmax(w, h) : 1.0;
    // Fractions are cut off, and a side scaled below 1 is raised to 1: 40000 × 1 gives 16384 × 1.
    auto side = [&](double v) { return int(std::fmax(1.0, std::fmin(kMax, v * scale))); };
    return {side(w), side(h)};
}

namespace {

// SWF and FLA input; the player never shows import warnings.
Result<Document> import_movie(std::string_view name, std::span<const std::uint8_t> bytes) {
    auto r = import::import_file(name, bytes);
    // Only the error or the document is passed on; the rest of the import result is dropped here.
    if (!r) return qz::unexpected(std::move(r.error()));
    return std::move(r->document);
}

}  // namespace

Result<Document> load_movie_bytes(std::string_view name, std::span<const std::uint8_t> bytes) {
    if (import::movie_reader(import::MovieRule::Player, name, bytes) == import::MovieReader::Importer)
        return import_movie(name, bytes);
    return load_project(bytes);
}

Result<Document> load_start_movie(const StartMovie& start) {
    // An unreadable file has no bytes, so its reason is returned before a reader could complain
    // about empty input.
    if (start.unreadable) return qz::unexpected(Error(*start.unreadable));
    return load_movie_bytes(start.name, start.bytes);
}

}  // namespace qz::player
