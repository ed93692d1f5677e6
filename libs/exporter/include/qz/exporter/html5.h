#pragma once
// The HTML5 package: one ZIP holding the web player's two files, a page that starts it, and the project.
// The web player itself is not built here; the editor finds it in a "web-player" folder near itself.

#include <qz/core/result.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz::exporter {

inline constexpr const char* kWebPlayerMissing =
    "Der Web-Player (Ordner web-player) wurde nicht neben dem Editor gefunden. Bitte das komplette "
    "Quorizel-Paket verwenden.";
// The player files read whole at most; a page above `kMaxPlayerPage` is replaced by the built-in one.
inline constexpr std::uint64_t kMaxPlayerFile = std::uint64_t(256) << 20;
inline constexpr std::uint64_t kMaxPlayerPage = std::uint64_t(16) << 20;

// The first of "web-player", "../Resources/web-player", "../share/quorizel/web-player" and
// "../../dist/web/player" under `own_folder` in which "qzplayer_bg.wasm" exists.
std::optional<std::filesystem::path> find_web_player(const std::filesystem::path& own_folder);

// The built-in page; `reason` (why the folder's own page could not be read) is ignored.
std::string default_player_page(std::string_view reason = {});
// & < > as entities, in that order; quotes stay.
std::string html_escape(std::string_view text);
// Every "<title>Quorizel</title>" in `page` replaced by `title_element`.
std::string replace_page_title(std::string page, std::string_view title_element);

// The archive: "qzplayer.js", "qzplayer_bg.wasm", "index.html" (titled with `stem`), "movie.qzd".
Result<std::vector<std::uint8_t>> build_html5_package(const std::filesystem::path& web_player,
                                                      std::span<const std::uint8_t> project, std::string_view stem);

}  // namespace qz::exporter
