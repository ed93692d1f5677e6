// The translator hook.

#include "qz/editor/translation.h"

namespace qz::editor {

namespace {

// Holds the one translator tr asks; while it is null, tr returns the German text unchanged.
Translator g_translator = nullptr;

}  // namespace

void set_translator(Translator translator) { g_translator = translator; }

std::string_view tr(std::string_view german) { return g_translator ? g_translator(german) : german; }

}  // namespace qz::editor
