#pragma once
// How the programs translate their interface: every text is written in German where it is used, and a
// table of rows (German, English) gives its English. A `TranslationMap` over a table finds a text's row by
// its exact bytes; a text that no row holds stays German. Formatted texts fill "{}" placeholders by one
// rule. There are no message ids, resource files or plural rules.

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qz {

// One row of a table: constant texts that live for the whole run; a map refers to them.
struct TranslationPair {
    const char* german;
    const char* english;
};

// German text to English text, keyed by the exact bytes: an open-addressing table, at most half full,
// that refers to the rows' texts and copies none. A lookup allocates nothing.
class TranslationMap {
public:
    TranslationMap() = default;
    // Room for every row is made before the first is entered.
    void reserve(std::size_t rows);
    // Enters a row; a German text already entered takes the later English text.
    void insert_or_assign(std::string_view german, const char* english);
    // The English text of `german`, or null.
    const char* find(std::string_view german) const;
    std::size_t size() const { return count_; }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::string_view german;  // null data: empty
        const char* english = nullptr;
    };
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

// A map from rows in table order; of equal German texts the last row wins.
TranslationMap build_translation_map(std::span<const TranslationPair> rows);

// `pattern` with each "{}" from left to right replaced by the next argument; a "{}" for which none is left
// is dropped, surplus arguments are ignored, and no other brace is special.
std::string fill_placeholders(std::string_view pattern, std::span<const std::string_view> args);
inline std::string fill_placeholders(std::string_view pattern, std::initializer_list<std::string_view> args) {
    return fill_placeholders(pattern, std::span<const std::string_view>(args.begin(), args.size()));
}

// The display form of an argument: fmt's default form (550, 29.97, text as it is), a path as its string.
template <class T> std::string display_form(const T& value) {
    if constexpr (std::is_same_v<T, std::filesystem::path>) return value.string();
    else return fmt::to_string(value);
}

// `pattern` (already translated) with its placeholders filled by the arguments' display forms.
template <class... Args> std::string fill_in(std::string_view pattern, const Args&... args) {
    const std::string texts[] = {display_form(args)..., std::string()};
    std::string_view views[sizeof...(Args) + 1];
    for (std::size_t i = 0; i < sizeof...(Args); ++i) views[i] = texts[i];
    return fill_placeholders(pattern, std::span<const std::string_view>(views, sizeof...(Args)));
}

}  // namespace qz
