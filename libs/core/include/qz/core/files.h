#pragma once
// Reading the files a user hands to a program (command line, drops, dialogs). Only regular files are
// read: a FIFO would block and a device may never end. Nothing above `kMaxInputFile` is read whole.

#include "qz/core/bytes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qz {

inline constexpr std::uint64_t kMaxInputFile = std::uint64_t(2) << 30;  // 2 GiB

// An open regular file (closed on drop).
class RegularFile {
public:
    // None for a missing file, a directory, FIFO, socket or device.
    static std::optional<RegularFile> open(const std::filesystem::path& path);
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&&) = delete;
    ~RegularFile();

    std::uint64_t size() const { return size_; }
    // Exactly `length` bytes from `offset`, or none when the file is shorter or cannot be read.
    std::optional<Bytes> read_at(std::uint64_t offset, std::uint64_t length) const;

private:
    RegularFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// The whole regular file, or none (not a regular file, unreadable, larger than `kMaxInputFile`).
std::optional<Bytes> read_regular_file(const std::filesystem::path& path);

// Why `path` cannot be opened for reading, in the system's words ("No such file or directory",
// "Permission denied"); none when it opens. What opens but `read_regular_file` still refuses (a folder,
// FIFO or device, a file above `kMaxInputFile`) is skipped without a word.
std::optional<std::string> open_failure(const std::filesystem::path& path);

// The last component of a path as UTF-8 (ill-formed bytes replaced), or none when the path has none
// (it is empty, a bare root or ends in ".."); trailing "/" and "." are skipped as path readers do.
std::optional<std::string> file_name_of(const std::filesystem::path& path);

}  // namespace qz
