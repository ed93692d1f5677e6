// The mapping of characters the toolkit cannot hold to private-use code points, and back.

#include "qz/ui/ui_text.h"

#include <qz/core/text.h>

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

// Well-formed UTF-8 without characters above U+FFFF or in the private-use area: what the toolkit takes as
// it is. Checked byte by byte without decoding, since every label of every frame passes here.
bool is_toolkit_clean(std::string_view s) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    auto cont = [&](std::size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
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
        unsigned char lead = b(i);
        if (lead < 0x80) {
            ++i;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            if (!cont(i + 1)) return false;
            i += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            if (!cont(i + 1) || !cont(i + 2)) return false;
            unsigned char second = b(i + 1);
            if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0)) return false;  // overlong, surrogate
            if (lead == 0xEE || (lead == 0xEF && second <= 0xA3)) return false;  // U+E000 to U+F8FF
            i += 3;
        } else {
            return false;  // above U+FFFF, or ill-formed
        }
    }
    return true;
}

}  // namespace

bool needs_ui_mapping(std::string_view text) { return !is_toolkit_clean(text); }

std::string to_ui_string(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = decode_utf8(text, i);
        append_utf8(out, c > 0xFFFF || is_private_use(c) ? slots().to_slot(c) : c);
    }
    return out;
}

const char* to_ui(const char* text) { return text ? to_ui(text, std::strlen(text)) : ""; }

const char* to_ui(const char* text, std::size_t size) {
    std::string_view s(text, size);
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
        char32_t c = decode_utf8(text, i);
        append_utf8(out, is_private_use(c) ? slots().from_slot(c) : c);
    }
    return out;
}

void end_ui_text_frame() { frame_copies().clear(); }

std::size_t code_point_count(std::string_view utf8) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size(); ++n) decode_utf8(utf8, i);
    return n;
}

}  // namespace qz::ui
