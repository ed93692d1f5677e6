#pragma once
// What a host writes into a running movie before each tick (`InputState`) and what the movie's scripts
// leave for the host afterwards (`HostRequests`). Key and button names are texts; keys are lower-cased.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qz::runtime {

struct InputState {
    std::string typed_text;               // characters typed since the last tick (host appends)
    std::vector<std::string> key_events;  // keys that went down since the last tick, in order
    std::set<std::string> keys_held;
    std::set<std::string> keys_pressed;   // went down since the last tick
    std::set<std::string> keys_released;  // went up since the last tick
    std::set<std::string> pad_held;
    std::set<std::string> pad_pressed;    // gamepad buttons that went down since the last tick
    std::map<std::string, double> pad_axes;
    bool pad_connected = false;
    double mouse_x = 0, mouse_y = 0;  // stage pixels
    double wheel = 0;                 // summed since the last tick
    bool mouse_down = false;
    bool mouse_pressed = false;   // went down since the last tick
    bool mouse_released = false;  // went up since the last tick

    // Empties what belongs to one tick only; held sets, axes, the pointer and `mouse_down` stay.
    void clear_per_tick();
};

// Requests for the host; a request set twice before the host takes it keeps the last value.
struct HostRequests {
    std::optional<std::string> cursor;
    std::optional<std::string> open_url;
    bool quit = false;
    std::optional<bool> fullscreen;
    bool operator==(const HostRequests&) const = default;
};

}  // namespace qz::runtime
