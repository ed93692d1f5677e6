#pragma once
// Colours: reading hexadecimal colour text and interpolating colours channel by channel.

#include "qz/core/model.h"

#include <optional>
#include <string_view>

namespace qz {

// "#RRGGBBAA", "#RRGGBB" or "#RGB" (any number of leading '#', white space around); none for anything else.
std::optional<Rgba> parse_hex_color(std::string_view text);

// Each channel a + (b − a)·t in f32, rounded half away from zero and clamped to 0 … 255.
Rgba lerp_rgba(Rgba a, Rgba b, float t);

// The channel rule for one byte (NaN gives 0).
std::uint8_t lerp_channel(std::uint8_t a, std::uint8_t b, float t);

}  // namespace qz
