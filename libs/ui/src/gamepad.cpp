// SDL game controllers: button, axis and trigger names, and the context that owns the opened pads.

#include "qz/ui/gamepad.h"

#include <algorithm>
#include <utility>

namespace qz::ui {

// Keeps SDL game controllers open and turns the frame's controller events into named gamepad
// events. open starts the subsystem and opens the pads already present; handle then follows pads
// as they come and go, translates buttons and sticks, and treats triggers as buttons. pads_, keyed
// by SDL instance id, holds the handles and the trigger state between frames.
std::optional<std::string_view> gamepad_button_name(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return "a";
    case SDL_CONTROLLER_BUTTON_B: return "b";
    case SDL_CONTROLLER_BUTTON_X: return "x";
    case SDL_CONTROLLER_BUTTON_Y: return "y";
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return "lb";
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return "rb";
    case SDL_CONTROLLER_BUTTON_BACK: return "select";
    case SDL_CONTROLLER_BUTTON_START: return "start";
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return "ls";
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return "rs";
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return "up";
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return "down";
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return "left";
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return "right";
    default: return std::nullopt;
    }
}

std::optional<std::string_view> gamepad_axis_name(int axis) {
    switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX: return "left_x";
    case SDL_CONTROLLER_AXIS_LEFTY: return "left_y";
    case SDL_CONTROLLER_AXIS_RIGHTX: return "right_x";
    case SDL_CONTROLLER_AXIS_RIGHTY: return "right_y";
    default: return std::nullopt;
    }
}

// The range is lopsided: -32768 / 32767 falls just below -1, so it is clamped.
double gamepad_axis_value(std::int16_t v) { return std::clamp(double(v) / 32767.0, -1.0, 1.0); }

std::optional<GamepadContext> GamepadContext::open() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return std::nullopt;
    GamepadContext c;
    // Set before any pad is opened, so the destructor balances the successful SDL_InitSubSystem.
    c.active_ = true;
    for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i) c.open_device(i);
    return c;
}

// Leaves the source without pads and inactive, so its destructor neither closes the handles nor
// quits the subsystem a second time.
GamepadContext::GamepadContext(GamepadContext&& other) noexcept
    : pads_(std::exchange(other.pads_, {})), active_(std::exchange(other.active_, false)) {}

GamepadContext::~GamepadContext() {
    // Pads are closed while the subsystem is still running; their handles are not valid after it
    // quits.
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
    if (active_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Takes a device index, which can shift as devices come and go, and stores the pad under its
// lasting instance id. A pad already open is skipped, since SDL counts opens and each would need
// its own close.
void GamepadContext::open_device(int index) {
    if (!SDL_IsGameController(index)) return;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    if (id < 0 || pads_.contains(id)) return;
    if (SDL_GameController* c = SDL_GameControllerOpen(index)) pads_[id].controller = c;
}

bool GamepadContext::any_connected() const {
    return std::any_of(pads_.begin(), pads_.end(),
                       [](const auto& p) { return SDL_GameControllerGetAttached(p.second.controller); });
}

std::vector<GamepadEvent> GamepadContext::handle(FrameInput& input) {
    using K = GamepadEvent::Kind;
    std::vector<GamepadEvent> out;
    for (InputEvent& e : input.events) {
        const ControllerEvent* c = e.get<ControllerEvent>();
        if (!c || e.consumed) continue;
        switch (c->kind) {
        case ControllerEvent::Kind::Added:
            // Pads attached when the context opened are reported here too.
            open_device(c->which);
            // Asks whether the pad is open, not whether this call opened it. A joystick that is no
            // game controller, or one that failed to open, reports nothing.
            if (pads_.contains(SDL_JoystickGetDeviceInstanceID(c->which))) out.push_back({K::Connected, {}, 0, true});
            break;
        case ControllerEvent::Kind::Removed: {
            auto it = pads_.find(c->which);
            if (it == pads_.end()) break;
            SDL_GameControllerClose(it->second.controller);
            pads_.erase(it);
            // Runs after the erase, so the closed handle is not queried and the flag tells whether
            // another pad is still attached.
            out.push_back({K::Disconnected, {}, 0, any_connected()});
            break;
        }
        case ControllerEvent::Kind::Button:
            // Buttons without a name, such as the guide button, are dropped.
            if (auto name = gamepad_button_name(c->control))
                out.push_back({c->down ? K::ButtonDown : K::ButtonUp, std::string(*name), 0, true});
            break;
        case ControllerEvent::Kind::Axis: {
            if (c->control == SDL_CONTROLLER_AXIS_TRIGGERLEFT || c->control == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
                auto it = pads_.find(c->which);
                if (it == pads_.end()) break;
                int t = c->control == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? 0 : 1;
                // A reference into the pad's entry, so the state lasts across frames and each
                // pad's two triggers are tracked apart.
                bool& down = it->second.trigger_down[t];
                double v = gamepad_axis_value(c->value);
                // The stored state allows one press until the trigger falls below kTriggerUp, so
                // further movement while it is held adds no events.
                if (!down && v > kTriggerDown) {
                    down = true;
                    out.push_back({K::ButtonDown, t == 0 ? "lt" : "rt", 0, true});
                } else if (down && v < kTriggerUp) {
                    down = false;
                    out.push_back({K::ButtonUp, t == 0 ? "lt" : "rt", 0, true});
                }
            } else if (auto name = gamepad_axis_name(c->control)) {
                out.push_back({K::Axis, std::string(*name), gamepad_axis_value(c->value), true});
            }
            break;
        }
        }
    }
    return out;
}

}  // namespace qz::ui
