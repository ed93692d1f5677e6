// Hexadecimal colour text and the channel interpolation rule shared by tweens and paints.

#include "qz/core/color.h"

#include "qz/core/text.h"

#include <cmath>

namespace qz {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Trims outer space first, then drops any run of leading '#', so "##fff" parses like "fff" but a
// space after the '#' makes the text fail.
std::optional<Rgba> parse_hex_color(std::string_view text) {
    std::string_view s = trim_unicode_space(text);
    while (!s.empty() && s.front() == '#') s.remove_prefix(1);
    int d[8];
    // This length check also keeps the writes to d within its eight slots.
    if (s.size() != 3 && s.size() != 6 && s.size() != 8) return std::nullopt;
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((d[i] = hex_digit(s[i])) < 0) return std::nullopt;
    auto byte = [&](int i) { return std::uint8_t(d[i] * 16 + d[i + 1]); };
    // 17 * d equals d * 16 + d, the digit doubled: "f80" gives 255, 136, 0.
    if (s.size() == 3) return Rgba{std::uint8_t(17 * d[0]), std::uint8_t(17 * d[1]), std::uint8_t(17 * d[2]), 255};
    if (s.size() == 6) return Rgba{byte(0), byte(2), byte(4), 255};
    return Rgba{byte(0), byte(2), byte(4), byte(6)};
}

// A t outside 0 to 1 extrapolates, then clamps to the channel range. Halves round up: 10 to 20 at
// 0.25 is 12.5, giving 13.
std::uint8_t lerp_channel(std::uint8_t a, std::uint8_t b, float t) {
    float fa = a, fb = b;
    float v = std::round(fa + (fb - fa) * t);
    if (!(v >= 0)) return 0;  // also NaN
    if (v >= 255) return 255;
    return std::uint8_t(v);
}

// Alpha is blended like the colours, which are not weighted by it.
Rgba lerp_rgba(Rgba a, Rgba b, float t) {
    return {lerp_channel(a.r, b.r, t), lerp_channel(a.g, b.g, t), lerp_channel(a.b, b.b, t),
            lerp_channel(a.a, b.a, t)};
}

}  // namespace qz
