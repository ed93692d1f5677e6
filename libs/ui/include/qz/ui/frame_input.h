#pragma once
// One UI frame's input: the SDL events of the frame in arrival order, reduced to what the programs read,
// and the state at the frame's end. The toolkit (Dear ImGui, which in this version has no ordered event
// queue) is fed from this record, so the window loop and a headless harness drive it the same way.
// Entries carry a `consumed` flag: a handler that acts on an entry (a shortcut) marks it so that later
// readers of the same frame skip it.

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct ImGuiIO;

namespace qz::ui {

struct Point {
    float x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    Point min, max;
    bool contains(Point p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
    Point center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    bool operator==(const Rect&) const = default;
};

struct Modifiers {
    bool shift = false, ctrl = false, alt = false, super = false;
    bool operator==(const Modifiers&) const = default;
};

struct KeyEvent {
    SDL_Keycode keycode = SDLK_UNKNOWN;  // follows the keyboard layout
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
    Modifiers modifiers;  // held while the key went down or up
    bool down = false;
    bool repeat = false;  // an auto-repeated press
};
struct TextEvent {
    std::string text;  // UTF-8
};
struct PointerMoveEvent {
    Point position;  // points, window coordinates
};
// Button 1 is the primary, 2 the middle and 3 the secondary button, 4 and 5 the extra ones.
struct PointerButtonEvent {
    int button = 1;
    bool down = false;
    Point position;
    int clicks = 1;  // 2 for the second press (and its release) of a double click
};
// The pointer left the window.
struct PointerLeaveEvent {};
// Notches (see `kWheelPoints`); `flipped` when the system reports natural scrolling (the deltas are then
// inverted).
struct WheelEvent {
    float x = 0, y = 0;
    bool flipped = false;
};
// A game-controller event as SDL reports it; `which` is a device index for Added, an instance id else.
struct ControllerEvent {
    enum class Kind : std::uint8_t { Added, Removed, Button, Axis };
    Kind kind = Kind::Button;
    std::int32_t which = 0;
    int control = 0;  // SDL_GameControllerButton or SDL_GameControllerAxis
    bool down = false;
    std::int16_t value = 0;
};
// A file dropped onto the window; the path as the system gave it (bytes, not necessarily UTF-8).
struct DropEvent {
    std::string path;
};
// The user asked to close the window. The loop closes it unless a handler consumed the entry.
struct CloseEvent {};

using InputEventData = std::variant<KeyEvent, TextEvent, PointerMoveEvent, PointerButtonEvent, PointerLeaveEvent,
                                    WheelEvent, ControllerEvent, DropEvent, CloseEvent>;

struct InputEvent {
    InputEventData data;
    bool consumed = false;

    template <class T> T* get() { return std::get_if<T>(&data); }
    template <class T> const T* get() const { return std::get_if<T>(&data); }
};

// Points scrolled per wheel notch.
inline constexpr float kWheelPoints = 50;

struct HeldKey {
    SDL_Keycode keycode = SDLK_UNKNOWN;
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
};

struct FrameInput {
    std::vector<InputEvent> events;
    // State at the frame's end.
    Modifiers modifiers;
    std::optional<Point> pointer;  // none while the pointer is outside the window
    bool primary_down = false;
    std::uint32_t buttons_down = 0;  // bit b − 1 for button b held (primary, middle, secondary, extras)
    std::vector<HeldKey> keys_down;  // keys held, in the order they went down
    double dt = 0;  // seconds since the previous frame

    // True when a not consumed key event of this frame pressed `key`, whatever the modifiers (repeats
    // included when asked). Nothing is consumed.
    bool key_pressed(SDL_Keycode key, bool with_repeats = true) const;
    bool key_held(SDL_Keycode key) const;
    bool button_held(int button) const { return button >= 1 && button <= 32 && (buttons_down >> (button - 1)) & 1; }
    // A shortcut: whether a not consumed press of `key` (repeats too) had matching modifiers; every such
    // press is marked consumed. Ctrl must be exactly as given. For letters and digits Shift and Alt must be
    // exact too; for other keys the given ones must be held and an extra Shift or Alt is allowed (so a
    // variant with Shift is tested before the one without). Super is not looked at.
    bool consume_shortcut(Modifiers mods, SDL_Keycode key);
    // The frame's scrolling in points (`kWheelPoints` per notch, natural scrolling undone; x grows to the
    // right, y upwards as the wheel turns away from the user). While Ctrl is held the wheel zooms instead
    // and scrolls nothing.
    Point scroll_delta() const;
    // The frame's zoom factor: 1 without zooming; Ctrl with the wheel gives exp(points / 200), as X11 has
    // no pinch gesture.
    float zoom_delta() const;
    bool has_close_request() const;
    // The next frame's input before its events: the state held at this frame's end, no events.
    FrameInput carried_over() const;
};

// Collects SDL events into a `FrameInput` and keeps the state that outlives one frame.
class InputCollector {
public:
    // Takes one SDL event; events that carry no input are ignored. Returns whether it was taken.
    bool add(const SDL_Event& event);
    // The frame's input; `dt` is the frame's duration. Starts the next frame.
    FrameInput take(double dt);

private:
    FrameInput frame_;
};

// Feeds the toolkit from a frame's input, the only way the window loop and the test harness give it
// input: pointer, buttons and keys (one pressed and released within the frame still shows as pressed for
// that frame; a key pressed anew counts as a new press even when it looked held), wheel, modifiers (with
// those held for a press of the frame) and typed text. The toolkit drops private-use characters from typed text, so a frame's text that holds a
// character `to_ui` maps goes, mapped, into `held_text` when given (a text field inserts it itself).
void feed_toolkit(ImGuiIO& io, const FrameInput& input, std::string* held_text = nullptr);

// Maps SDL's modifier bits.
Modifiers modifiers_from(std::uint16_t sdl_mod);
// Sets ImGui's pre-1.87 key map to SDL scancodes, as `InputCollector::feed` writes them.
void set_imgui_key_map(ImGuiIO& io);

}  // namespace qz::ui
