#include "qz/examples/export_example.h"

#include "qz/examples/examples.h"

#include <qz/core/project_file.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace qz::examples {
namespace {

std::string errno_text() { return std::generic_category().message(errno); }

// Creates or replaces `path` with `bytes`; the error text on failure.
std::optional<std::string> write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno_text();
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::string why = errno_text();
            ::close(fd);
            return why;
        }
        done += std::size_t(n);
    }
    if (::close(fd) != 0) return errno_text();
    return std::nullopt;
}

}  // namespace

std::optional<int> run_export_example(std::span<const std::string> args, std::ostream& err) {
    if (args.size() < 2 || args[1] != "--export-example") return std::nullopt;
    const std::string target = args.size() > 2 ? args[2] : "Willkommen.qzd";
    const std::string_view id = args.size() > 3 ? std::string_view(args[3]) : "willkommen";

    auto bytes = save_project(build_example(id));
    if (!bytes) {
        err << "serialize example: " << bytes.error().to_string() << '\n';
        return EXIT_FAILURE;
    }
    if (auto why = write_file(target, *bytes)) {
        err << "write example: " << *why << '\n';
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

}  // namespace qz::examples
