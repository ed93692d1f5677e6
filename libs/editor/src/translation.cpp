// The translator hook and the placeholder rule of formatted texts.

#include "qz/editor/translation.h"

namespace qz::editor {

namespace {

Translator g_translator = nullptr;

}  // namespace

void set_translator(Translator translator) { g_translator = translator; }

std::string_view tr(std::string_view german) { return g_translator ? g_translator(german) : german; }

std::string fill_placeholders(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(pattern.size());
    auto next = args.begin();
    std::size_t pos = 0;
    while (true) {
        std::size_t at = pattern.find("{}", pos);
        out.append(pattern.substr(pos, at == std::string_view::npos ? std::string_view::npos : at - pos));
        if (at == std::string_view::npos) break;
        if (next != args.end()) out.append(*next++);
        pos = at + 2;
    }
    return out;
}

}  // namespace qz::editor
