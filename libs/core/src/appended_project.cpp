// Finding, cutting and appending the project a standalone program carries.

#include "qz/core/appended_project.h"

#include "qz/core/files.h"

#include <algorithm>

namespace qz {

namespace {

// Compares the last 8 bytes with the magic, so `bytes` must hold at least 8; both callers check
// the size first. The cast makes magic characters above 0x7F compare equal where `char` is signed.
bool ends_in_magic(ByteView bytes) {
    auto magic = bytes.last(8);
    return std::equal(magic.begin(), magic.end(), kAppendedProjectMagic.begin(),
                      [](std::uint8_t b, char c) { return b == std::uint8_t(c); });
}

// Reads the first 8 bytes as a little-endian number, the order `append_project` writes: 2C 01 and
// six zeros give 300.
std::uint64_t stored_length(ByteView trailer) {
    std::uint64_t length = 0;
    for (int i = 7; i >= 0; --i) length = length << 8 | trailer[std::size_t(i)];
    return length;
}

}  // namespace

std::optional<std::pair<std::uint64_t, std::uint64_t>> appended_project_range(ByteView tail, std::uint64_t n) {
    if (tail.size() != kAppendedProjectTrailerSize || n < kAppendedProjectTrailerSize) return std::nullopt;
    if (!ends_in_magic(tail)) return std::nullopt;
    std::uint64_t length = stored_length(tail);
    // Compared by subtraction, which cannot wrap after the size check above, whereas adding the
    // trailer size to a huge stored length could. With 1000 bytes before the trailer, a length of
    // 300 gives the range (700, 300).
    if (length > n - kAppendedProjectTrailerSize) return std::nullopt;
    return std::pair{n - kAppendedProjectTrailerSize - length, length};
}

std::optional<Bytes> read_appended_project(const std::filesystem::path& program) {
    auto file = RegularFile::open(program);
    if (!file || file->size() < kAppendedProjectTrailerSize) return std::nullopt;
    // Only the trailer is read at first; the size check above keeps this offset from wrapping
    // below zero.
    auto tail = file->read_at(file->size() - kAppendedProjectTrailerSize, kAppendedProjectTrailerSize);
    if (!tail) return std::nullopt;
    auto range = appended_project_range(*tail, file->size());
    if (!range) return std::nullopt;
    return file->read_at(range->first, range->second);  // none above the input size bound
}

ByteView without_appended_project(ByteView program) {
    const std::uint64_t size = program.size();
    if (size <= kAppendedProjectTrailerSize || !ends_in_magic(program)) return program;
    std::uint64_t n = stored_length(program.last(kAppendedProjectTrailerSize));
    // Wraps for a stored length beyond the file; then nothing is cut.
    std::uint64_t cut = size - kAppendedProjectTrailerSize - n;
    return cut <= size ? program.first(cut) : program;
}

// A project already carried is cut off first, so appending again replaces it. The layout is
// program, project, 8 length bytes, magic.
Bytes append_project(ByteView program, ByteView project) {
    ByteView kept = without_appended_project(program);
    Bytes out;
    out.reserve(kept.size() + project.size() + kAppendedProjectTrailerSize);
    out.insert(out.end(), kept.begin(), kept.end());
    out.insert(out.end(), project.begin(), project.end());
    for (std::size_t i = 0; i < 8; ++i) out.push_back(std::uint8_t(std::uint64_t(project.size()) >> (8 * i)));
    out.insert(out.end(), kAppendedProjectMagic.begin(), kAppendedProjectMagic.end());
    return out;
}

}  // namespace qz
