// Start-up pieces: the appended-project trailer, the command-line file, the title, the interface
// language, the window size and the reader choice.

#include "qz/player/start.h"

#include <qz/core/project_file.h>
#include <qz/core/text.h>
#include <qz/import/import.h>
#include <qz/ui/files.h>
#include <qz/ui/platform.h>

#include <cmath>
#include <mutex>

namespace qz::player {

std::optional<std::pair<std::uint64_t, std::uint64_t>> appended_project_range(std::span<const std::uint8_t> tail,
                                                                               std::uint64_t n) {
    if (tail.size() != kTrailerSize || n < kTrailerSize) return std::nullopt;
    if (std::string_view(reinterpret_cast<const char*>(tail.data()) + 8, 8) != kTrailerMagic) return std::nullopt;
    std::uint64_t length = 0;
    for (int i = 7; i >= 0; --i) length = length << 8 | tail[std::size_t(i)];
    if (length > n - kTrailerSize) return std::nullopt;
    return std::pair{n - kTrailerSize - length, length};
}

std::optional<Bytes> read_appended_project(const std::filesystem::path& executable) {
    auto file = ui::RegularFile::open(executable);
    if (!file || file->size() < kTrailerSize) return std::nullopt;
    auto tail = file->read_at(file->size() - kTrailerSize, kTrailerSize);
    if (!tail) return std::nullopt;
    auto range = appended_project_range(*tail, file->size());
    if (!range) return std::nullopt;
    return file->read_at(range->first, range->second);  // none above the input size bound
}

std::optional<StartMovie> find_start_movie(const std::filesystem::path& executable,
                                           const std::vector<std::string>& args) {
    if (auto project = read_appended_project(executable)) return StartMovie{"Film", std::move(*project), {}};
    if (args.empty()) return std::nullopt;
    auto name = ui::file_name_of(args[0]);
    if (!name) return std::nullopt;
    if (auto bytes = ui::read_regular_file(args[0])) return StartMovie{std::move(*name), std::move(*bytes), {}};
    if (auto why = ui::open_failure(args[0])) return StartMovie{std::move(*name), {}, std::move(*why)};
    return std::nullopt;
}

std::string title_from_file_name(std::string_view name) {
    while (name.ends_with(".qzd")) name.remove_suffix(4);
    return std::string(name);
}

bool ui_language_english(const ui::Platform& platform) {
    static std::once_flag once;
    static bool english = false;
    std::call_once(once, [&] { english = english_for_locale(platform.locale()); });
    return english;
}

WindowSize window_size_for_stage(double w, double h) {
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1) return {};
    constexpr double kMax = 16384;
    double scale = std::fmax(w, h) > kMax ? kMax / std::fmax(w, h) : 1.0;
    auto side = [&](double v) { return int(std::fmax(1.0, std::fmin(kMax, v * scale))); };
    return {side(w), side(h)};
}

namespace {

// SWF and FLA input; the player never shows import warnings.
Result<Document> import_movie(std::string_view name, std::span<const std::uint8_t> bytes) {
    auto r = import::import_file(name, bytes);
    if (!r) return qz::unexpected(std::move(r.error()));
    return std::move(r->document);
}

}  // namespace

Result<Document> load_movie_bytes(std::string_view name, std::span<const std::uint8_t> bytes) {
    std::string lower = ascii_lower(name);
    auto starts = [&](std::string_view sig) {
        return bytes.size() >= 3 && std::equal(sig.begin(), sig.end(), bytes.begin(),
                                               [](char c, std::uint8_t b) { return std::uint8_t(c) == b; });
    };
    if (lower.ends_with(".swf") || lower.ends_with(".fla") || starts("FWS") || starts("CWS") || starts("ZWS"))
        return import_movie(name, bytes);
    return load_project(bytes);
}

Result<Document> load_start_movie(const StartMovie& start) {
    if (start.unreadable) return qz::unexpected(Error(*start.unreadable));
    return load_movie_bytes(start.name, start.bytes);
}

}  // namespace qz::player
