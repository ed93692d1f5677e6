// Publishing onto any player file: the result always carries exactly the new project where the player's
// start-up looks for it, and publishing the result again replaces just that project (unless the result is
// the trailer alone: 16 bytes are never cut).
// Input: two bytes k (little-endian), then the player's first k bytes followed by the project.

#include <qz/core/appended_project.h>

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::size_t k = std::min<std::size_t>(std::size_t(data[0]) | std::size_t(data[1]) << 8, size - 2);
    std::span<const std::uint8_t> player(data + 2, k), project(data + 2 + k, size - 2 - k);

    auto kept = qz::without_appended_project(player);
    if (kept.data() != player.data() || kept.size() > player.size()) std::abort();
    qz::Bytes out = qz::append_project(player, project);
    if (out.size() != kept.size() + project.size() + 16 || !std::equal(kept.begin(), kept.end(), out.begin()))
        std::abort();
    auto range = qz::appended_project_range(std::span(out).last(16), out.size());
    if (!range || range->first != kept.size() || range->second != project.size()) std::abort();
    if (!std::equal(project.begin(), project.end(), out.begin() + std::ptrdiff_t(kept.size()))) std::abort();

    if (out.size() > 16) {
        const std::uint8_t other[] = {'n', 'e', 'w'};
        qz::Bytes again = qz::append_project(out, other);
        if (again.size() != kept.size() + 3 + 16 || !std::equal(kept.begin(), kept.end(), again.begin()) ||
            !std::equal(std::begin(other), std::end(other), again.begin() + std::ptrdiff_t(kept.size())))
            std::abort();
    }
    return 0;
}
