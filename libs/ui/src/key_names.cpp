// The key name table. SDL's own key names ("Return", "Keypad 7") are not used: scripts test for the
// fixed lower-case names below.

#include "qz/ui/key_names.h"

#include <string_view>
#include <utility>

namespace qz::ui {

// Turns an SDL keycode into its script name, or nullopt if it has none. The table is tried first,
// then printable ASCII, then keypad digits and function keys by their offset.
std::optional<std::string> key_name(SDL_Keycode key) {
    static constexpr std::pair<SDL_Keycode, std::string_view> named[] = {
        {SDLK_DOWN, "down"},     {SDLK_LEFT, "left"},         {SDLK_RIGHT, "right"},       {SDLK_UP, "up"},
        {SDLK_ESCAPE, "escape"}, {SDLK_TAB, "tab"},           {SDLK_BACKSPACE, "backspace"},
        {SDLK_RETURN, "enter"},  {SDLK_KP_ENTER, "enter"},    {SDLK_SPACE, "space"},       {SDLK_DELETE, "delete"},
        {SDLK_HOME, "home"},     {SDLK_END, "end"},           {SDLK_PAGEUP, "pageup"},     {SDLK_PAGEDOWN, "pagedown"},
    };
    for (auto [code, name] : named)
        if (code == key) return std::string(name);
    if (key > ' ' && key < 0x7F) {
        char c = static_cast<char>(key);
        // Upper-case codes are folded, so 'A' and 'a' both give "a".
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return std::string(1, c);
    }
    // SDL places keypad 0 after 9, so it falls outside the range below.
    if (key == SDLK_KP_0) return "0";
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return std::string(1, static_cast<char>('1' + (key - SDLK_KP_1)));
    if (key >= SDLK_F1 && key <= SDLK_F12) return "f" + std::to_string(key - SDLK_F1 + 1);
    // F13 does not directly follow F12 in SDL's codes, hence a second range: F14 gives 1 + 13 =
    // 14.
    if (key >= SDLK_F13 && key <= SDLK_F24) return "f" + std::to_string(key - SDLK_F13 + 13);
    return std::nullopt;
}

}  // namespace qz::ui
