/*
 * Validates, decodes, encodes, lower-cases, classifies and trims UTF-8 text. One strict length
 * check decides what counts as a well-formed sequence; validation and decoding step through the
 * text by it, and lower-casing and trimming go through the decoder. Malformed bytes decode to
 * U+FFFD instead of stopping the work, while the lossy conversion has its own scan that groups
 * broken bytes differently. Case mapping beyond ASCII shares one locale object created on first
 * use, and the alphabetic and numeric tests search sorted range tables.
 */
#include "qz/core/text.h"

#include <algorithm>

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace qz {

bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = utf8_sequence_length(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Counts the bytes that do not continue a sequence, which equals the number of code points only
// for well-formed text: E2 82 AC counts as 1, but a stray 82 counts as 0.
std::size_t utf8_length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The caller must pass a code point no higher than 0x10FFFF, as the range is not checked. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Returns 0 for a malformed or cut-off sequence; i must lie inside s, since the first byte is read
// without a check.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    // C0 and C1 are refused as lead bytes because they could only spell ASCII in two bytes; 80 to
    // BF cannot start a sequence.
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    // The size test must come before the loop below, which reads up to n bytes.
    if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    if (n == 3 && ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) >= 0xA0))) return 0;  // overlong, surrogate
    if (n == 4 && ((c == 0xF0 && b(i + 1) < 0x90) || (c == 0xF4 && b(i + 1) >= 0x90))) return 0;  // overlong, > U+10FFFF
    return n;
}

char32_t decode_utf8(std::string_view s, std::size_t& pos) {
    std::size_t n = utf8_sequence_length(s, pos);
    if (n == 0) {
        // Moving on by a single byte guarantees progress in the callers' loops and lets the next
        // byte start a sequence of its own.
        ++pos;
        return 0xFFFD;
    }
    auto b = [&](std::size_t k) { return char32_t(static_cast<unsigned char>(s[pos + k])); };
    // The masks strip the length marker from the lead byte. For C3 A9 this leaves 3, and the loop
    // makes (3 << 6) | 0x29 = 0xE9.
    char32_t cp = n == 1 ? b(0) : n == 2 ? (b(0) & 0x1F) : n == 3 ? (b(0) & 0x0F) : (b(0) & 0x07);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (b(k) & 0x3F);
    pos += n;
    return cp;
}

std::string utf8_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char b = byte(i);
        if (b < 0x80) {
            out += char(b);
            ++i;
            continue;
        }
        // Expected length and the range of the second byte; later bytes are always 80..BF.
        std::size_t n = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) n = 2;
        else if (b == 0xE0) n = 3, lo = 0xA0;
        else if (b == 0xED) n = 3, hi = 0x9F;
        else if (b >= 0xE1 && b <= 0xEF) n = 3;
        else if (b == 0xF0) n = 4, lo = 0x90;
        else if (b == 0xF4) n = 4, hi = 0x8F;
        else if (b >= 0xF1 && b <= 0xF3) n = 4;
        // k ends as the length of the part that was still acceptable, at least 1. A cut-off E2 82
        // therefore yields one U+FFFD, where decode_utf8 would give two; in E2 41 the 41 is looked
        // at again and survives as 'A'.
        std::size_t k = 1;
        for (; n != 0 && k < n && i + k < s.size(); ++k) {
            unsigned char c = byte(i + k);
            bool ok = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
            if (!ok) break;
        }
        if (n != 0 && k == n) {
            out.append(s.substr(i, n));
        } else {
            append_utf8(out, 0xFFFD);
        }
        i += k;
    }
    return out;
}

namespace {

// The C.UTF-8 locale carries the full Unicode case tables, independent of the user's locale.
locale_t utf8_locale() {
    // Created once and kept for the life of the process. If both attempts fail the result is null,
    // and callers leave characters beyond ASCII as they are.
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        return l ? l : newlocale(LC_CTYPE_MASK, "", locale_t(0));
    }();
    return loc;
}

char32_t simple_lower(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (locale_t l = utf8_locale()) return char32_t(towlower_l(wint_t(c), l));
    return c;
}

bool is_cased(char32_t c) {
    // Setting bit 32 folds upper case onto lower case, so one range test covers both.
    if (c < 0x80) return (c | 32) >= 'a' && (c | 32) <= 'z';
    locale_t l = utf8_locale();
    return l && (towlower_l(wint_t(c), l) != wint_t(c) || towupper_l(wint_t(c), l) != wint_t(c));
}

// Enough of the case-ignorable property for the final-sigma context: apostrophes, periods, colons,
// modifier letters and combining marks.
bool is_case_ignorable(char32_t c) {
    return c == '\'' || c == '.' || c == ':' || c == '^' || c == '`' || c == 0xA8 || c == 0xAD || c == 0xAF ||
           c == 0xB4 || c == 0xB7 || c == 0xB8 || c == 0x2019 || (c >= 0x2B0 && c <= 0x36F) ||
           (c >= 0x483 && c <= 0x489) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200B || c == 0x200C ||
           c == 0x200D;
}

}  // namespace

std::string unicode_lower(std::string_view s) {
    // The whole text is decoded up front because the sigma rule has to look both backwards and
    // forwards.
    std::u32string cps;
    cps.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) cps.push_back(decode_utf8(s, pos));
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < cps.size(); ++i) {
        char32_t c = cps[i];
        if (c == 0x130) {  // İ lower-cases to i followed by a combining dot above
            out += 'i';
            append_utf8(out, 0x307);
            continue;
        }
        if (c == 0x3A3) {  // Σ: final form after a cased letter when no cased letter follows
            // The nearest character on each side that is not case-ignorable decides. In ΟΔΟΣ a
            // cased letter precedes and none follows, giving ς; a lone Σ has none before it and
            // becomes σ.
            bool before = false, after = false;
            for (std::size_t j = i; j-- > 0;) {
                if (is_case_ignorable(cps[j])) continue;
                before = is_cased(cps[j]);
                break;
            }
            for (std::size_t j = i + 1; j < cps.size(); ++j) {
                if (is_case_ignorable(cps[j])) continue;
                after = is_cased(cps[j]);
                break;
            }
            append_utf8(out, before && !after ? 0x3C2 : 0x3C3);
            continue;
        }
        append_utf8(out, simple_lower(c));
    }
    return out;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    // Bytes of multi-byte sequences lie outside A to Z, so they pass through unchanged.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

namespace {

// Both bounds are inclusive.
struct CodePointRange {
    char32_t lo, hi;
};

#include "unicode_tables.inc"

// The table must be sorted and free of overlaps. The search finds the first range starting above
// c, so only the one before it can hold c: with 41..5A and 61..7A, 5B is checked against 5A and
// fails.
template <std::size_t N> bool in_ranges(const CodePointRange (&ranges)[N], char32_t c) {
    const CodePointRange* it =
        std::upper_bound(ranges, ranges + N, c, [](char32_t v, const CodePointRange& r) { return v < r.lo; });
    return it != ranges && c <= it[-1].hi;
}

}  // namespace

bool is_alphabetic(char32_t c) { return in_ranges(kAlphabeticRanges, c); }
bool is_numeric(char32_t c) { return in_ranges(kNumericRanges, c); }

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The result is a view into the caller's text. Malformed bytes decode to U+FFFD, which is not a
// space, so they are kept.
std::string_view trim_unicode_space(std::string_view s) {
    // Leading: decode forward.
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t next = pos;
        if (!is_unicode_space(decode_utf8(s, next))) break;
        pos = next;
    }
    s.remove_prefix(pos);
    // Trailing: find the last non-space scalar by walking forward once.
    std::size_t end = 0;
    pos = 0;
    while (pos < s.size()) {
        std::size_t next = pos;
        char32_t c = decode_utf8(s, next);
        // Spaces move pos but not end: for "a b " end becomes 1, then 3, and the last space is
        // cut.
        if (!is_unicode_space(c)) end = next;
        pos = next;
    }
    return s.substr(0, end);
}

}  // namespace qz
