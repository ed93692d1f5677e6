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
// Button 1 is the primary, 2 the middle and 3 the secondary button.
struct PointerButtonEvent {
    int button = 1;
    bool down = false;
    Point position;
    int clicks = 1;
};
// The pointer left the window.
struct PointerLeaveEvent {};
// Notches; `flipped` when the system reports natural scrolling (the deltas are then inverted).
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

struct FrameInput {
    std::vector<InputEvent> events;
    // State at the frame's end.
    Modifiers modifiers;
    std::optional<Point> pointer;  // none while the pointer is outside the window
    bool primary_down = false;
    double dt = 0;  // seconds since the previous frame

    // True when a not consumed key event of this frame pressed `key` (repeats included when asked).
    bool key_pressed(SDL_Keycode key, bool with_repeats = true) const;
    bool has_close_request() const;
};

// Collects SDL events into a `FrameInput` and keeps the state that outlives one frame.
class InputCollector {
public:
    // Takes one SDL event; events that carry no input are ignored. Returns whether it was taken.
    bool add(const SDL_Event& event);
    // The frame's input; `dt` is the frame's duration. Starts the next frame.
    FrameInput take(double dt);
    // Feeds the toolkit: pointer, buttons (a press and release within one frame still show as a press),
    // wheel, keys, modifiers and typed text of this frame.
    void feed(ImGuiIO& io, const FrameInput& input) const;

private:
    FrameInput frame_;
    bool pressed_in_frame_[3] = {false, false, false};
    bool buttons_down_[3] = {false, false, false};
};

// Maps SDL's modifier bits.
Modifiers modifiers_from(std::uint16_t sdl_mod);
// Sets ImGui's pre-1.87 key map to SDL scancodes, as `InputCollector::feed` writes them.
void set_imgui_key_map(ImGuiIO& io);

}  // namespace qz::ui
