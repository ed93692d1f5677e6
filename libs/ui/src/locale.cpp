// The user's locale from the environment, as the C library would choose it for messages, and the
// interface language it gives.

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

bool english_for_locale(const std::optional<std::string>& locale) {
    if (!locale) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return !(locale->size() >= 2 && lower((*locale)[0]) == 'd' && lower((*locale)[1]) == 'e');
}

}  // namespace qz::ui
