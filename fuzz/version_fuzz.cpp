// The version comparison of the update check on any two texts (split at the first NUL): it never fails,
// gives one part per piece, is irreflexive and one-sided, and ignores leading "v"s.

#include <qz/editor_app/version.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using qz::editor_app::is_newer_version;
using qz::editor_app::version_parts;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto nul = text.find('\0');
    std::string_view remote = text.substr(0, nul);
    std::string_view installed = nul == std::string_view::npos ? std::string_view("0.2.0") : text.substr(nul + 1);

    std::size_t pieces = 1 + std::size_t(std::count_if(remote.begin(), remote.end(), [](char c) { return c == '.' || c == '-'; }));
    if (version_parts(remote).size() != pieces) std::abort();
    if (is_newer_version(remote, remote)) std::abort();
    bool newer = is_newer_version(remote, installed);
    if (newer && is_newer_version(installed, remote)) std::abort();
    if (newer != is_newer_version("v" + std::string(remote), installed)) std::abort();
    return 0;
}
