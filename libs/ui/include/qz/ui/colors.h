#pragma once
// Colours between the document's premultiplied RGBA and the toolkit's painter, which blends straight alpha.

#include <cstdint>

namespace qz::ui {

// A premultiplied colour as the painter's packed straight-alpha form (IM_COL32: R in the low byte): each
// channel × 255 / alpha, rounded, at most 255; alpha 0 gives the transparent 0.
constexpr std::uint32_t from_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a == 0) return 0;
    auto straight = [a](std::uint8_t c) -> std::uint32_t {
        const std::uint32_t v = (std::uint32_t{c} * 255 + a / 2) / a;
        return v > 255 ? 255 : v;
    };
    return straight(r) | straight(g) << 8 | straight(b) << 16 | std::uint32_t{a} << 24;
}

}  // namespace qz::ui
