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
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = utf8_sequence_length(s, i);
        if (n == 0) return false;  // ill-formed: becomes U+FFFD
        char32_t c = decode_utf8(s, i);
        if (c > 0xFFFF || is_private_use(c)) return false;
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
