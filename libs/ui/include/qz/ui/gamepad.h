#pragma once
// Gamepads through SDL's game-controller layer, turned into the names a movie's scripts read. SDL's
// standard layout already reports a stick pushed up as a negative Y value, which is what scripts expect,
// so no axis is negated. Triggers, which SDL reports as axes, become "lt"/"rt" presses.

#include "qz/ui/frame_input.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::ui {

// A trigger counts as pressed above this share of its travel and as released below the second.
inline constexpr double kTriggerDown = 0.75;
inline constexpr double kTriggerUp = 0.65;

struct GamepadEvent {
    enum class Kind : std::uint8_t { ButtonDown, ButtonUp, Axis, Connected, Disconnected };
    Kind kind = Kind::Connected;
    std::string name;          // buttons and axes
    double value = 0;          // axes: −1..1
    bool any_connected = true; // Disconnected: whether another pad is still attached
    bool operator==(const GamepadEvent&) const = default;
};

// "a", "b", "x", "y", "lb", "rb", "select", "start", "ls", "rs", "up", "down", "left", "right"; none for
// the guide, misc, paddle and touchpad buttons.
std::optional<std::string_view> gamepad_button_name(int sdl_button);
// "left_x", "left_y", "right_x", "right_y"; none for the triggers (see `GamepadContext`).
std::optional<std::string_view> gamepad_axis_name(int sdl_axis);
// An axis value v / 32767, clamped to −1..1.
double gamepad_axis_value(std::int16_t v);

// The game-controller subsystem and every opened pad. Dropping the context closes the pads and quits the
// subsystem again.
class GamepadContext {
public:
    // Initialises the subsystem and opens the pads attached now; none when SDL has no controller support.
    static std::optional<GamepadContext> open();
    GamepadContext(GamepadContext&& other) noexcept;
    GamepadContext& operator=(GamepadContext&&) = delete;
    GamepadContext(const GamepadContext&) = delete;
    ~GamepadContext();

    // The frame's controller entries as named events, in order (pads attached later are opened here).
    std::vector<GamepadEvent> handle(FrameInput& input);
    bool any_connected() const;

private:
    GamepadContext() = default;
    struct Pad {
        SDL_GameController* controller = nullptr;
        bool trigger_down[2] = {false, false};
    };
    void open_device(int device_index);
    std::map<SDL_JoystickID, Pad> pads_;
    bool active_ = false;
};

}  // namespace qz::ui
