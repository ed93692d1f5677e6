#pragma once
// The names under which keys reach a playing movie's scripts (and the editor's key texts): lower-case
// ASCII, the same on every keyboard layout for the named keys, the layout's character for the others.

#include <SDL.h>

#include <optional>
#include <string>

namespace qz::ui {

// "up", "enter", "f5", "a", "7", "/" …; none for keys without a name (Insert, modifiers, media keys).
// Printable ASCII keycodes give their character lower-cased, keypad digits the digit, F1–F24 "f1"…"f24".
std::optional<std::string> key_name(SDL_Keycode key);

}  // namespace qz::ui
