#pragma once
// UTF-8 text helpers shared by the model, the readers and the runtime.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

// True when `s` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view s);

// Number of Unicode scalar values in valid UTF-8 text.
std::size_t utf8_length(std::string_view s);

// Appends the UTF-8 encoding of a scalar value.
void append_utf8(std::string& out, char32_t c);

// Length of the well-formed UTF-8 sequence starting at s[i] (1 to 4), or 0 when there is none.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i);

// Decodes one scalar value at `pos` and advances it; invalid bytes decode as U+FFFD, one byte each.
char32_t decode_utf8(std::string_view s, std::size_t& pos);
// The same with ASCII decoded inline, for loops that visit every character of long texts.
inline char32_t next_code_point(std::string_view s, std::size_t& pos) {
    const unsigned char b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
        ++pos;
        return b;
    }
    return decode_utf8(s, pos);
}

// Valid UTF-8 for any bytes: each maximal subpart of an ill-formed sequence becomes one U+FFFD
// (E2 82 41 gives U+FFFD "A"), as outside names and texts are decoded.
std::string utf8_lossy(std::string_view bytes);

// Unicode default lower-casing with the full mappings (İ → i̇) and the final-sigma rule.
std::string unicode_lower(std::string_view s);

// ASCII-only lower-casing, independent of the locale.
std::string ascii_lower(std::string_view s);

// Unicode White_Space (U+0009–000D, 0020, 0085, 00A0, 1680, 2000–200A, 2028, 2029, 202F, 205F, 3000):
// `isspace` knows only ASCII.
bool is_unicode_space(char32_t c);

// Unicode Alphabetic (letters, letter numbers, the marks and signs that spell words) and numeric (general
// categories Nd, Nl, No) from the checked-in Unicode 15.0 tables: `iswalpha` follows the locale.
bool is_alphabetic(char32_t c);
bool is_numeric(char32_t c);

// `s` without its leading and trailing Unicode White_Space; invalid bytes count as text.
std::string_view trim_unicode_space(std::string_view s);

}  // namespace qz
