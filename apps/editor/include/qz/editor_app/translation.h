#pragma once
// The editor's interface language and its German-to-English lookup (the mechanism of qz/core/translation.h
// over the editor's table). Every interface text is written in German where it is used and passes `tr` (or
// `trf`, which fills "{}" placeholders) when it is drawn or stored; in English mode `tr` gives the English
// text of the translation table's row, from a map built on the first English lookup.

#include <qz/core/translation.h>

#include <span>
#include <string>
#include <string_view>

namespace qz::editor_app {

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

// Whether the process-wide map has been built (tests: German lookups never build it).
bool translation_map_built();

// `tr` of the pattern with its placeholders filled by the arguments' display forms. The arguments are not
// translated: pass `tr` of one that should be.
template <class... Args> std::string trf(std::string_view pattern, const Args&... args) {
    return fill_in(tr(pattern), args...);
}

}  // namespace qz::editor_app
