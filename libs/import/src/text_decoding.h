#pragma once
// Decoding the strings of foreign files into UTF-8 text.

#include <cstdint>
#include <string>
#include <string_view>

namespace qz::import {

enum class TextEncoding : std::uint8_t { Windows1252, Utf8 };

// SWF files before version 6 store Windows-1252, later ones UTF-8.
TextEncoding swf_text_encoding(std::uint8_t version);

// Windows-1252 by its own table: 0x80–0x9F as that code page, its five undefined bytes (81, 8D, 8F, 90, 9D)
// as the C1 controls of the same value, 0xA0–0xFF as Latin-1. Never fails.
std::string windows_1252_to_utf8(std::string_view bytes);

// UTF-8 text from either encoding; ill-formed UTF-8 becomes U+FFFD by the maximal-subpart rule.
std::string decode_text(std::string_view bytes, TextEncoding encoding);

} // namespace qz::import
