#pragma once
// Synthetic SDL input events for tests, as SDL reports real ones.

#include <SDL.h>

#include <cstring>
#include <string>

namespace qz::ui::testing {

// The scancode of a keycode on SDL's default US layout (SDL's own lookup needs its video subsystem).
SDL_Scancode default_scancode(SDL_Keycode key);

inline SDL_Event key_event(SDL_Keycode sym, bool down, Uint16 mod = 0, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    if (e.key.keysym.scancode == SDL_SCANCODE_UNKNOWN) e.key.keysym.scancode = default_scancode(sym);
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
}

// A virtual game controller with every standard button and axis (the game-controller subsystem must be
// up): its device index, or a negative value with SDL_GetError saying why.
inline int attach_virtual_gamepad() {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "qz test pad";
    return SDL_JoystickAttachVirtualEx(&d);
}

inline SDL_Event button_event(bool down, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.clicks = 1;
    return e;
}

inline SDL_Event motion_event(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// Text of at most 31 bytes.
inline SDL_Event text_event(const std::string& text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text.c_str(), sizeof e.text.text - 1);
    return e;
}

inline SDL_Event wheel_event(float y, bool flipped = false) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.preciseY = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return e;
}

inline SDL_Event window_event(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    return e;
}

// The offscreen driver reports pointer and focus changes of its own (enter, leave, focus, a motion to
// where it thinks the pointer is), sometimes late, in the middle of a test's synthetic input, which then
// loses the pointer. Tests take pointer and focus from their own events only: the synthetic ones carry
// no window id, the driver's do.
inline void ignore_driver_focus_events() {
    SDL_SetEventFilter(
        [](void*, SDL_Event* e) -> int {
            switch (e->type) {
            case SDL_MOUSEMOTION: return e->motion.windowID == 0;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: return e->button.windowID == 0;
            case SDL_MOUSEWHEEL: return e->wheel.windowID == 0;
            case SDL_WINDOWEVENT:
                if (e->window.windowID == 0) return 1;
                switch (e->window.event) {
                case SDL_WINDOWEVENT_ENTER:
                case SDL_WINDOWEVENT_LEAVE:
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_FOCUS_LOST: return 0;
                default: return 1;
                }
            default: return 1;
            }
        },
        nullptr);
}

// The path is copied; SDL's reader of the event frees it.
inline SDL_Event drop_event(const std::string& path) {
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(path.c_str());
    return e;
}

}  // namespace qz::ui::testing
