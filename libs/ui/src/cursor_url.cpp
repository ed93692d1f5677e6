// The cursor names of movies and the gate in front of the links they open.

#include "qz/ui/cursor.h"
#include "qz/ui/platform.h"
#include "qz/ui/url.h"

#include <qz/log/log.h>

namespace qz::ui {

// Maps a cursor name to a Cursor and decides whether a requested link is opened. Names are
// compared exactly, case included, and an unknown one gives the arrow. open_requested_url() tests
// the link's scheme, then the user action, then the time since gate.last_opened, and the first
// test that fails sets the decision. A request that passes stamps the gate and goes to the
// platform.
Cursor cursor_for_request(std::string_view name) {
    if (name == "none" || name == "hidden") return Cursor::Hidden;
    if (name == "hand" || name == "pointer") return Cursor::Hand;
    if (name == "text") return Cursor::Text;
    if (name == "move") return Cursor::Move;
    if (name == "wait") return Cursor::Wait;
    if (name == "grab") return Cursor::Grab;
    if (name == "cross" || name == "crosshair") return Cursor::Crosshair;
    return Cursor::Arrow;
}

bool is_openable_url(std::string_view url) {
    return url.size() > 6 && (url.starts_with("http://") || url.starts_with("https://") || url.starts_with("mailto:"));
}

UrlDecision open_requested_url(Platform& platform, UrlGate& gate, std::string_view url, bool user_action,
                               std::string_view log_target) {
    auto logger = qz::log::get(log_target);
    // A clock that went back (now before last_opened) does not count as too soon; otherwise the
    // gate would stay shut until the old time came round again.
    double now = platform.now();
    UrlDecision d = UrlDecision::Opened;
    if (!is_openable_url(url)) d = UrlDecision::NotOpenable;
    else if (!user_action) d = UrlDecision::NoUserAction;
    else if (gate.last_opened && now - *gate.last_opened < kUrlInterval && now >= *gate.last_opened)
        d = UrlDecision::TooSoon;
    switch (d) {
    case UrlDecision::NotOpenable: logger->info("Link nicht geöffnet (kein http-, https- oder mailto-Link): {}", url); break;
    case UrlDecision::NoUserAction: logger->info("Link nicht geöffnet (ohne Klick oder Tastendruck): {}", url); break;
    case UrlDecision::TooSoon: logger->info("Link nicht geöffnet (höchstens einer pro Sekunde): {}", url); break;
    default:
        // Stamped before the attempt, so a failed open starts the interval too.
        gate.last_opened = now;
        if (platform.open_url(std::string(url))) {
            logger->info("Link geöffnet: {}", url);
        } else {
            logger->info("Link nicht geöffnet (kein xdg-open): {}", url);
            d = UrlDecision::Failed;
        }
        break;
    }
    return d;
}

}  // namespace qz::ui
