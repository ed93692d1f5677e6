#pragma once
// Versions as the update check compares them.

#include <cstdint>
#include <string_view>
#include <vector>

namespace qz::editor_app {

// The version this build carries.
inline constexpr std::string_view kInstalledVersion = "0.2.0";

// The numeric parts of a version: split at every "." and "-", each piece an unsigned 32-bit decimal
// (an optional leading "+"), anything else 0; "1.2.3-beta" gives 1, 2, 3, 0 and "" a single 0.
std::vector<std::uint32_t> version_parts(std::string_view version);
// Leading lower-case "v"s removed from both, the parts compared in order with missing ones as 0: true when
// the first that differs is larger in `remote`.
bool is_newer_version(std::string_view remote, std::string_view installed);

}  // namespace qz::editor_app
