#pragma once
// Folders named by the environment.

#include <filesystem>
#include <optional>

namespace qz {

// The path in the environment variable `name` when it is set, not empty and absolute; else none, so that a
// relative value never makes the working folder decide where files go.
std::optional<std::filesystem::path> absolute_path_from_env(const char* name);

}  // namespace qz
