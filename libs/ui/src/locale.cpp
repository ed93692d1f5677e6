// The user's locale from the environment, as the C library would choose it for messages.

#include "qz/ui/platform.h"

#include <cstdlib>

namespace qz::ui {

std::optional<std::string> locale_from_environment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        std::string_view s(v);
        if (s == "C" || s == "POSIX") continue;
        return std::string(s);
    }
    return std::nullopt;
}

}  // namespace qz::ui
