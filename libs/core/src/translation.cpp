// The lookup map over a translation table and the placeholder rule.

#include "qz/core/translation.h"

#include <bit>
#include <cstring>
#include <utility>

namespace qz {

namespace {

// A hash of the length, the first sixteen and the last eight bytes: the table's texts differ there, and
// the lookup compares the whole text anyway, so long sentences cost no more to hash than labels.
std::uint64_t hash_of(std::string_view s) {
    auto word = [&](std::size_t at, std::size_t n) {
        std::uint64_t w = 0;
        std::memcpy(&w, s.data() + at, n);
        return w;
    };
    auto mix = [](std::uint64_t h, std::uint64_t w) { return std::rotl((h ^ w) * 0xBF58476D1CE4E5B9ull, 29); };
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    if (s.size() >= 16) h = mix(mix(mix(h, word(0, 8)), word(8, 8)), word(s.size() - 8, 8));
    else if (s.size() >= 8) h = mix(mix(h, word(0, 8)), word(s.size() - 8, 8));
    else if (!s.empty()) h = mix(h, word(0, s.size()));
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

// Equal texts, the same literal (the linker merges equal ones) found without comparing its bytes.
bool same_text(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.data() == b.data() || a == b);
}

}  // namespace

void TranslationMap::reserve(std::size_t rows) {
    std::size_t n = 16;
    while (n < rows * 2) n *= 2;
    if (n <= slots_.size()) return;
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(n));
    count_ = 0;
    for (const Slot& s : old)
        if (s.german.data()) insert_or_assign(s.german, s.english);
}

void TranslationMap::insert_or_assign(std::string_view german, const char* english) {
    if ((count_ + 1) * 2 > slots_.size()) reserve(count_ + 1);
    std::uint64_t h = hash_of(german);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (!s.german.data()) {
            s = {h, german, english};
            ++count_;
            return;
        }
        if (s.hash == h && same_text(s.german, german)) {
            s.english = english;
            return;
        }
    }
}

const char* TranslationMap::find(std::string_view german) const {
    if (count_ == 0) return nullptr;
    std::uint64_t h = hash_of(german);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (!s.german.data()) return nullptr;
        if (s.hash == h && same_text(s.german, german)) return s.english;
    }
}

TranslationMap build_translation_map(std::span<const TranslationPair> rows) {
    TranslationMap map;
    map.reserve(rows.size());
    for (const TranslationPair& row : rows) map.insert_or_assign(std::string_view(row.german), row.english);
    return map;
}

std::string fill_placeholders(std::string_view pattern, std::span<const std::string_view> args) {
    std::string out;
    out.reserve(pattern.size() + 16);
    std::size_t next = 0;
    while (true) {
        std::size_t at = pattern.find("{}");
        if (at == std::string_view::npos) {
            out.append(pattern);
            return out;
        }
        out.append(pattern.substr(0, at));
        if (next < args.size()) out.append(args[next++]);
        pattern.remove_prefix(at + 2);
    }
}

}  // namespace qz
