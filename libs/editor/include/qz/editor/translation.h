#pragma once
// The one hook through which every text of the editor's model reaches the user. The texts are German
// literals; the editor shell installs its translation lookup, and without one the German stays.
// Placeholders follow the one rule of qz/core/translation.h.

#include <qz/core/translation.h>

#include <string>
#include <string_view>

namespace qz::editor {

// German text in, the text to show out; the result must live as long as the program (a table row or
// the argument itself).
using Translator = std::string_view (*)(std::string_view german);

// Installs the lookup (null restores the German). Call it before the first command, on the UI thread.
void set_translator(Translator translator);

// The installed lookup of a German text.
std::string_view tr(std::string_view german);

// `tr` of the pattern, then its placeholders filled with the arguments' display forms.
template <class... Args> std::string trf(std::string_view pattern, const Args&... args) {
    return fill_in(tr(pattern), args...);
}

}  // namespace qz::editor
