// Atomic file replacement: temp file, write, fsync, rename, fsync of the folder.

#include "qz/core/atomic_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qz {

namespace fs = std::filesystem;

namespace {

// The file a chain of symbolic links ends at (the path itself when it is no link); at most 40 links, as
// the kernel allows.
std::optional<fs::path> resolve_links(fs::path path) {
    for (int i = 0; i < 40; ++i) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        fs::path target = fs::read_symlink(path, ec);
        if (ec) return std::nullopt;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return std::nullopt;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes, int& err) {
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        p += n;
        left -= std::size_t(n);
    }
    return true;
}

}  // namespace

Result<void> write_file_atomic(const fs::path& requested, std::span<const std::uint8_t> bytes,
                               std::optional<mode_t> mode) {
    auto failure = [&](int err) {
        return fail(fmt::format("{} konnte nicht geschrieben werden", requested.string()), std::strerror(err));
    };
    if (requested.empty()) return failure(ENOENT);  // as opening "" would fail
    auto resolved = resolve_links(requested);
    if (!resolved) return failure(ELOOP);
    const fs::path& path = *resolved;
    if (!path.has_filename()) return failure(EISDIR);

    if (!mode) {
        struct stat st {};
        mode = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? mode_t(st.st_mode & 07777) : mode_t(0644);
    }
    fs::path folder = path.parent_path();
    std::string temp = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // O_EXCL: never an existing file or a planted link
    if (fd < 0) return failure(errno);

    int err = 0;
    bool ok = ::fchmod(fd, *mode) == 0 || (err = errno, false);
    ok = ok && write_all(fd, bytes, err);
    ok = ok && (::fsync(fd) == 0 || (err = errno, false));
    if (::close(fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    ok = ok && (::rename(temp.c_str(), path.c_str()) == 0 || (err = errno, false));
    if (!ok) {
        ::unlink(temp.c_str());
        return failure(err);
    }
    // The rename itself reaches the disk only with the folder's entry.
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

Result<void> write_file_atomic(const fs::path& path, std::string_view text, std::optional<mode_t> mode) {
    return write_file_atomic(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, mode);
}

}  // namespace qz
