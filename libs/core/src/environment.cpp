/*
 * Reads a path from an environment variable and gives none when it is unset, empty or relative.
 */
#include "qz/core/environment.h"

#include <cstdlib>

namespace qz {

std::optional<std::filesystem::path> absolute_path_from_env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    std::filesystem::path p(v);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

}  // namespace qz
