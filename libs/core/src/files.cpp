// Regular files only, opened without blocking and read within a size bound.

#include "qz/core/files.h"

#include "qz/core/text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace qz {

std::optional<RegularFile> RegularFile::open(const std::filesystem::path& path) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Tests the open descriptor rather than the path, so the file checked is the file read later
    // even if the path is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return std::nullopt;
    }
    return RegularFile(fd, std::uint64_t(st.st_size));
}

// The source is left with -1, which its destructor skips, so the descriptor is closed once.
RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<Bytes> RegularFile::read_at(std::uint64_t offset, std::uint64_t length) const {
    // The offset is tested first so that the subtraction cannot wrap. With size 10 and offset 8, a
    // length of 3 exceeds the remaining 2 and is refused.
    if (offset > size_ || length > size_ - offset || length > kMaxInputFile) return std::nullopt;
    Bytes out(length);
    std::uint64_t done = 0;
    while (done < length) {
        // pread may return fewer bytes than asked, hence the loop, and it leaves the descriptor's
        // file position alone.
        ssize_t n = pread(fd_, out.data() + done, std::size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;  // the file shrank or cannot be read
        done += std::uint64_t(n);
    }
    return out;
}

std::optional<Bytes> read_regular_file(const std::filesystem::path& path) {
    auto file = RegularFile::open(path);
    if (!file || file->size() > kMaxInputFile) return std::nullopt;
    return file->read_at(0, file->size());
}

// Opens with the same flags as RegularFile::open to learn the system's reason. None means the open
// succeeded, which a directory also does.
std::optional<std::string> open_failure(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    return std::string(std::strerror(errno));
}

std::optional<std::string> file_name_of(const std::filesystem::path& path) {
    // Trailing separators and "." components name the component before them ("a/b/." is "b").
    std::string_view s = path.native();
    // Strips one character per pass: "a/b/./" becomes "a/b/.", "a/b/", then "a/b". A bare "/" or
    // "." ends up empty and gives none.
    while (true) {
        if (s.ends_with("/")) s.remove_suffix(1);
        else if (s == "." || s.ends_with("/.")) s.remove_suffix(1);
        else break;
    }
    auto slash = s.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? s : s.substr(slash + 1);
    if (name.empty() || name == "..") return std::nullopt;
    return utf8_lossy(name);
}

}  // namespace qz
