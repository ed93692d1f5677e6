// The user's locale from the environment, as the C library would choose it for messages, and the
// interface language it gives.

#include "qz/ui/platform.h"

#include <cstdlib>

namespace qz::ui {

std::optional<std::string> locale_from_environment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        const std::string_view s(v);
        // "C.UTF-8" is the C locale with another character set: it names no language either.
        const std::string_view base = s.substr(0, s.find_first_of(".@"));
        if (base == "C" || base == "POSIX") continue;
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
