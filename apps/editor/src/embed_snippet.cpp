// The embed snippet: a placeholder element that the web player's script fills with the movie. The file
// name is the user's and lands inside the user's page, so both attributes that carry it are escaped.

#include "qz/editor_app/publish.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace qz::editor_app {

std::string html_attribute_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::int64_t snippet_side(double side) {
    using limits = std::numeric_limits<std::int64_t>;
    if (std::isnan(side)) return 0;
    double r = std::round(side);
    // 2^63 is the first double above the range; every double below it converts exactly.
    if (r >= 9223372036854775808.0) return limits::max();
    if (r < -9223372036854775808.0) return limits::min();
    return std::int64_t(r);
}

std::string embed_snippet(std::string_view file_name, double width, double height,
                          std::string_view web_player_base) {
    while (web_player_base.ends_with('/')) web_player_base.remove_suffix(1);
    return fmt::format("<div data-quorizel=\"{}\" data-width=\"{}\" data-height=\"{}\" data-title=\"{}\">"
                       "</div>\n<script src=\"{}/embed.js\" defer></script>",
                       html_attribute_escape(file_name), snippet_side(width), snippet_side(height),
                       html_attribute_escape(movie_stem(file_name)), web_player_base);
}

}  // namespace qz::editor_app
