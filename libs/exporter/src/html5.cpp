// The HTML5 package and its player page.

#include "qz/exporter/html5.h"

#include <qz/core/files.h>
#include <qz/core/text.h>
#include <qz/core/zip_archive.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace qz::exporter {
namespace {

// The whole regular file up to `limit` bytes, or the reason it cannot be read.
Result<std::vector<std::uint8_t>> read_player_file(const std::filesystem::path& path, std::uint64_t limit) {
    // The type is checked before opening, since opening a pipe could block. `stat` also supplies
    // the system's reason, such as a missing file.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail("keine reguläre Datei");
    if (std::uint64_t(st.st_size) > limit) return fail("Datei ist zu groß");
    auto file = RegularFile::open(path);
    if (!file) return fail("nicht lesbar");
    // The file may have changed since `stat`, so the limit is applied again to the size that is
    // about to be read.
    if (file->size() > limit) return fail("Datei ist zu groß");
    auto bytes = file->read_at(0, file->size());
    if (!bytes) return fail("nicht lesbar");
    return std::move(*bytes);
}

}  // namespace

// The candidates are tried in order and the first match wins. An empty `own_folder` is refused,
// because the candidates would then be looked up relative to the working directory. Only the wasm
// file is tested; a missing "qzplayer.js" is reported by `build_html5_package`.
std::optional<std::filesystem::path> find_web_player(const std::filesystem::path& own_folder) {
    if (own_folder.empty()) return std::nullopt;
    for (const char* candidate : {"web-player", "../Resources/web-player", "../share/quorizel/web-player", "../../dist/web/player"}) {
        std::filesystem::path folder = own_folder / candidate;
        std::error_code ec;
        // An error while testing, such as a folder without access, counts as not found and the
        // search goes on.
        if (std::filesystem::exists(folder / "qzplayer_bg.wasm", ec)) return folder;
    }
    return std::nullopt;
}

// The title must stay exactly the text that `replace_page_title` looks for, or the page would keep
// it in place of the document's name. The script is loaded relative to the page, so both must lie
// in the same folder of the package.
std::string default_player_page(std::string_view) {
    return "<!DOCTYPE html>\n"
           "<html lang=\"de\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, "
           "initial-scale=1\"><title>Quorizel</title>\n"
           "<style>html,body{margin:0;height:100%;overflow:hidden;background:#000}canvas{position:absolute;inset:0;"
           "width:100%;height:100%;outline:none}</style></head>\n"
           "<body><canvas id=\"quorizel_canvas\"></canvas>\n"
           "<script type=\"module\">import init from './qzplayer.js'; init();</script></body></html>\n";
}

// One pass over the input, so the "&" of an inserted entity is not escaped again: "a<b&c" gives
// "a&lt;b&amp;c". Suited to element text, not to attribute values, as quotes stay.
std::string html_escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// Searches the original page and builds the result separately, so a replacement that itself
// contains the default title is not matched again.
std::string replace_page_title(std::string page, std::string_view title_element) {
    static constexpr std::string_view kDefault = "<title>Quorizel</title>";
    std::string out;
    std::size_t at = 0;
    while (true) {
        std::size_t hit = page.find(kDefault, at);
        if (hit == std::string::npos) break;
        out.append(page, at, hit - at);
        out += title_element;
        at = hit + kDefault.size();
    }
    // A hit moves `at` past the title, so 0 means there was none and the page is returned
    // unchanged.
    if (at == 0) return page;
    out.append(page, at);
    return out;
}

// Both player files are required, and a missing or unreadable one ends the build. The page is
// optional: if it is missing, too large or not UTF-8, the built-in one takes its place.
Result<std::vector<std::uint8_t>> build_html5_package(const std::filesystem::path& web_player,
                                                      std::span<const std::uint8_t> project, std::string_view stem) {
    ZipWriter zip;
    zip.omit_permissions();
    for (const char* name : {"qzplayer.js", "qzplayer_bg.wasm"}) {
        auto bytes = read_player_file(web_player / name, kMaxPlayerFile);
        if (!bytes) return fail(std::string(name) + " fehlt im Web-Player", bytes.error().to_string());
        if (auto r = zip.add(name, std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes))); !r)
            return unexpected(std::move(r).error());
    }
    std::string page;
    auto own = read_player_file(web_player / "index.html", kMaxPlayerPage);
    // A view into the bytes held by `own`, which must outlive it.
    std::string_view own_text = own ? std::string_view(reinterpret_cast<const char*>(own->data()), own->size()) : "";
    if (own && is_valid_utf8(own_text)) page = std::string(own_text);
    else page = default_player_page(own ? "kein UTF-8" : own.error().message);
    // Applies to either page; a page of the folder's own with a different title keeps that title.
    // The stem is escaped because a file name may contain "&" or "<".
    page = replace_page_title(std::move(page), "<title>" + html_escape(stem) + "</title>");
    if (auto r = zip.add_text("index.html", std::move(page)); !r) return unexpected(std::move(r).error());
    if (auto r = zip.add("movie.qzd", project); !r) return unexpected(std::move(r).error());
    return zip.finish();
}

}  // namespace qz::exporter
