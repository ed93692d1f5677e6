#pragma once
// The editor's interface language and its German-to-English lookup. Every interface text is written in
// German where it is used and passes `tr` (or `trf`, which fills "{}" placeholders) when it is drawn or
// stored; in English mode `tr` gives the English text of the translation table's row, from a map built
// on the first English lookup. A text that no row holds stays German. There are no message ids, resource
// files or plural rules.

#include <fmt/format.h>

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace qz::editor_app {

// One row of the table: constant texts that live for the whole run; the map refers to them.
struct TranslationPair {
    const char* german;
    const char* english;
};

// The rows, in table order: the shell's texts first, then those the other parts of the editor added.
std::span<const TranslationPair> translation_table();
// The number of rows of the shell's texts at the start of the table.
inline constexpr std::size_t kShellRows = 471;

// The process-wide interface language, read by `tr` on every call (true: English).
void set_english(bool english);
bool english();

// German text in; in English mode the English text of the row whose German text equals it byte for byte,
// else the argument itself. Never allocates; the result lives as long as the argument or the program.
const char* tr(const char* german);
std::string_view tr(std::string_view german);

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
// Whether the process-wide map has been built (tests: German lookups never build it).
bool translation_map_built();

// `pattern` with each "{}" from left to right replaced by the next argument; a "{}" for which none is left
// is dropped, surplus arguments are ignored, and no other brace is special.
std::string fill_placeholders(std::string_view pattern, std::span<const std::string> args);

// The display form of an argument: fmt's default form (550, 29.97, text as it is), a path as its string.
template <class T> std::string display_form(const T& value) {
    if constexpr (std::is_same_v<T, std::filesystem::path>) return value.string();
    else return fmt::to_string(value);
}

// `tr` of the pattern with its placeholders filled by the arguments' display forms. The arguments are not
// translated: pass `tr` of one that should be.
template <class... Args> std::string trf(std::string_view pattern, const Args&... args) {
    const std::string texts[] = {display_form(args)..., std::string()};
    return fill_placeholders(tr(pattern), std::span<const std::string>(texts, sizeof...(Args)));
}

}  // namespace qz::editor_app
