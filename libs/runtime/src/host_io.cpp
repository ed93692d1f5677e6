// Host input, host requests and the world log.

#include "qz/runtime/world.h"

#include "qz/log/log.h"

namespace qz::runtime {

void InputState::clear_per_tick() {
    typed_text.clear();
    key_events.clear();
    keys_pressed.clear();
    keys_released.clear();
    pad_pressed.clear();
    wheel = 0;
    mouse_pressed = false;
    mouse_released = false;
}

// Key names are folded to lower case byte by byte for A to Z only, so "A" and "a" share one entry
// while other characters stay as they came.
void World::set_key(std::string_view name, bool down) {
    std::string k(name);
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (down) {
        // A repeated down event for a held key adds no new press, because the insert reports
        // false, but it is still queued as a key event.
        if (input.keys_held.insert(k).second) input.keys_pressed.insert(k);
        input.key_events.push_back(std::move(k));
    } else if (input.keys_held.erase(k)) {
        input.keys_released.insert(std::move(k));
    }
}

void World::set_gamepad_button(std::string_view name, bool down) {
    input.pad_connected = true;
    std::string k(name);
    if (down) {
        if (input.pad_held.insert(k).second) input.pad_pressed.insert(std::move(k));
    } else {
        input.pad_held.erase(k);
    }
}

HostRequests World::take_requests() { return std::exchange(requests, HostRequests{}); }

// One byte beyond the limit is kept so that warn() still sees an overlong line and ends it with
// the ellipsis.
void World::log(std::string_view line) { warn(std::string(line.substr(0, kMaxLogLineBytes + 1))); }

void World::warn(std::string line) {
    if (line.size() > kMaxLogLineBytes) {
        const std::string_view ellipsis = "…";
        std::size_t n = kMaxLogLineBytes - ellipsis.size();
        while (n > 0 && (std::uint8_t(line[n]) & 0xC0) == 0x80) --n;  // not inside a UTF-8 sequence
        line.resize(n);
        line += ellipsis;
    }
    static const auto logger = qz::log::get("qz_runtime::world");
    if (logger->should_log(qz::log::Level::info)) logger->info("[trace] {}", line);
    bool full = log_lines.size() >= kMaxLogLines;
    log_lines.push_back(std::move(line));
    // A full log loses a block of its oldest lines at once, so the costly shift at the front
    // doesn't happen on each new line.
    if (full) log_lines.erase(log_lines.begin(), log_lines.begin() + kLogTrim);
}

}  // namespace qz::runtime
