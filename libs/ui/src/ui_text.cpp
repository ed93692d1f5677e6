// The mapping of characters the toolkit cannot hold to private-use code points, and back.

#include "qz/ui/ui_text.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

namespace qz::ui {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kPrivateFirst = 0xE000, kPrivateLast = 0xF8FF;
constexpr char32_t kFirstFreeSlot = kAstralSymbolBase + kAstralSymbols.size();

bool is_private_use(char32_t c) { return c >= kPrivateFirst && c <= kPrivateLast; }

struct Decoded {
    char32_t c;
    std::size_t length;  // bytes taken; 1 for an ill-formed byte
};

// One code point at the front of `s` (not empty); ill-formed sequences, surrogates and overlong forms
// give U+FFFD for their first byte.
Decoded decode(std::string_view s) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = b(0);
    if (lead < 0x80) return {lead, 1};
    std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (n == 0 || lead > 0xF4 || s.size() < n) return {kReplacement, 1};
    char32_t c = lead & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return {kReplacement, 1};
        c = (c << 6) | (b(i) & 0x3F);
    }
    if ((n == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)))
        return {kReplacement, 1};
    return {c, n};
}

void encode(char32_t c, std::string& out) {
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

// Private-use points handed out for characters other than the sixteen symbols, kept for the whole run so
// that a text read back later still maps.
struct Slots {
    std::unordered_map<char32_t, char32_t> slot_of;
    std::vector<char32_t> original;  // by slot − kFirstFreeSlot

    char32_t to_slot(char32_t c) {
        for (std::size_t i = 0; i < kAstralSymbols.size(); ++i)
            if (kAstralSymbols[i] == c) return kAstralSymbolBase + char32_t(i);
        if (auto it = slot_of.find(c); it != slot_of.end()) return it->second;
        char32_t slot = kFirstFreeSlot + char32_t(original.size());
        if (slot > kPrivateLast) return kReplacement;
        slot_of.emplace(c, slot);
        original.push_back(c);
        return slot;
    }
    char32_t from_slot(char32_t c) const {
        if (c >= kAstralSymbolBase && c < kFirstFreeSlot) return kAstralSymbols[c - kAstralSymbolBase];
        if (c >= kFirstFreeSlot && c - kFirstFreeSlot < original.size()) return original[c - kFirstFreeSlot];
        return c;
    }
};

Slots& slots() {
    static Slots s;
    return s;
}

std::deque<std::string>& frame_copies() {
    static std::deque<std::string> copies;
    return copies;
}

bool is_toolkit_clean(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        // Eight ASCII bytes at a time: the common case of interface texts.
        if (i + 8 <= s.size()) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        unsigned char lead = static_cast<unsigned char>(s[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        Decoded d = decode(s.substr(i));
        if ((d.c == kReplacement && d.length == 1) || d.c > 0xFFFF || is_private_use(d.c)) return false;
        i += d.length;
    }
    return true;
}

}  // namespace

bool needs_ui_mapping(std::string_view text) { return !is_toolkit_clean(text); }

std::string to_ui_string(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        Decoded d = decode(text.substr(i));
        i += d.length;
        encode(d.c > 0xFFFF || is_private_use(d.c) ? slots().to_slot(d.c) : d.c, out);
    }
    return out;
}

const char* to_ui(const char* text) {
    if (!text) return "";
    std::string_view s(text);
    if (!needs_ui_mapping(s)) return text;
    return frame_copies().emplace_back(to_ui_string(s)).c_str();
}

const char* to_ui(std::string_view text) {
    if (!needs_ui_mapping(text)) return frame_copies().emplace_back(text).c_str();
    return frame_copies().emplace_back(to_ui_string(text)).c_str();
}

std::string from_ui(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        Decoded d = decode(text.substr(i));
        i += d.length;
        encode(is_private_use(d.c) ? slots().from_slot(d.c) : d.c, out);
    }
    return out;
}

void end_ui_text_frame() { frame_copies().clear(); }

std::size_t code_point_count(std::string_view utf8) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size(); ++n) i += decode(utf8.substr(i)).length;
    return n;
}

std::size_t byte_offset_of(std::string_view utf8, std::size_t index) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < index && i < utf8.size(); ++n) i += decode(utf8.substr(i)).length;
    return i;
}

}  // namespace qz::ui
