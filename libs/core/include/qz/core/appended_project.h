#pragma once
// A project appended to a program: the standalone movie the editor publishes and the player starts into.
//
// Layout: the program's bytes, then the project's bytes (L of them), L as an unsigned 64-bit little-endian
// number, then the eight bytes "QZDPROJ1". Nothing follows the magic.

#include "qz/core/bytes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

namespace qz {

inline constexpr std::string_view kAppendedProjectMagic = "QZDPROJ1";
inline constexpr std::size_t kAppendedProjectTrailerSize = 16;  // the length and the magic

// The project's byte range (offset, length) in a file of `file_size` bytes whose last 16 bytes are
// `tail`; none when the magic is missing or the length does not fit (L ≤ size − 16).
std::optional<std::pair<std::uint64_t, std::uint64_t>> appended_project_range(ByteView tail,
                                                                               std::uint64_t file_size);

// Reads only the trailer and then the project range of a regular file; none without a valid trailer
// or when the project is larger than a readable input file.
std::optional<Bytes> read_appended_project(const std::filesystem::path& program);

// `program` without the project it already carries. When it is longer than 16 bytes and ends in the
// magic, with n the length stored before the magic, c = len − 16 − n in unsigned 64-bit arithmetic, and
// c ≤ len, its first c bytes; otherwise (also when the subtraction wrapped) all of it.
ByteView without_appended_project(ByteView program);

// `program` without its old project, then `project`, its length and the magic.
Bytes append_project(ByteView program, ByteView project);

}  // namespace qz
