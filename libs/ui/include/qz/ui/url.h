#pragma once
// Links that a movie asks its host to open. Only web and mail links qualify, and a movie may open one
// only in answer to the user: in a frame that forwarded a press of the pointer or of a key (not an
// auto-repeat), and at most one per second, so that a script cannot open a tab every tick.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qz::ui {

class Platform;

// Longer than 6 bytes and beginning with "http://", "https://" or "mailto:" (exact case).
bool is_openable_url(std::string_view url);

inline constexpr double kUrlInterval = 1.0;  // seconds between two opened links

// The one-per-second gate over the links opened so far.
struct UrlGate {
    std::optional<double> last_opened;  // platform clock, seconds
};

enum class UrlDecision : std::uint8_t { Opened, NotOpenable, NoUserAction, TooSoon, Failed };

// Decides on one requested link, opens it through the platform when allowed and logs the outcome at info
// under `log_target`. `user_action`: the frame that carried the request forwarded a press.
UrlDecision open_requested_url(Platform& platform, UrlGate& gate, std::string_view url, bool user_action,
                               std::string_view log_target);

}  // namespace qz::ui
