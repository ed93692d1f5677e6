#pragma once
// The one hook through which every text of the editor's model reaches the user. The texts are German
// literals; the editor shell installs its translation lookup, and without one the German stays.

#include <fmt/format.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace qz::editor {

// German text in, the text to show out; the result must live as long as the program (a table row or
// the argument itself).
using Translator = std::string_view (*)(std::string_view german);

// Installs the lookup (null restores the German). Call it before the first command, on the UI thread.
void set_translator(Translator translator);

// The installed lookup of a German text.
std::string_view tr(std::string_view german);

// `pattern` with each "{}" from left to right replaced by the next argument; a "{}" without an argument
// left is dropped, surplus arguments are ignored and no other brace is special.
std::string fill_placeholders(std::string_view pattern, std::initializer_list<std::string_view> args);

// `tr` of the pattern, then its placeholders filled with the arguments' display forms.
template <class... Args> std::string trf(std::string_view pattern, const Args&... args) {
    const std::string texts[] = {fmt::to_string(args)..., std::string()};
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return fill_placeholders(tr(pattern), {std::string_view(texts[I])...});
    }(std::index_sequence_for<Args...>{});
}

}  // namespace qz::editor
