// The version comparison.

#include "qz/editor_app/version.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace qz::editor_app {

// Compares version strings by their numbers. Each string is cut at every '.' and '-', a piece that
// is not a 32-bit decimal number counts as 0, and the lists are compared from the left. So "1.10"
// is newer than "1.9".
std::vector<std::uint32_t> version_parts(std::string_view version) {
    std::vector<std::uint32_t> parts;
    while (true) {
        std::size_t end = version.find_first_of(".-");
        std::string_view piece = version.substr(0, end);
        std::uint32_t value = 0;
        std::string_view digits = piece.starts_with('+') ? piece.substr(1) : piece;
        // from_chars takes no sign, so "+-1" and "++1" fail too; every character must be a digit.
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size()) value = 0;
        parts.push_back(value);
        if (end == std::string_view::npos) break;
        version.remove_prefix(end + 1);
    }
    return parts;
}

// Missing parts count as 0 and equality gives false: "v1.2" is not newer than "1.2.0". "1.2.0-5"
// is, with its fourth part 5, while "-beta" adds only a 0.
bool is_newer_version(std::string_view remote, std::string_view installed) {
    auto strip = [](std::string_view v) {
        while (v.starts_with('v')) v.remove_prefix(1);
        return v;
    };
    std::vector<std::uint32_t> a = version_parts(strip(remote)), b = version_parts(strip(installed));
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        std::uint32_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

}  // namespace qz::editor_app
