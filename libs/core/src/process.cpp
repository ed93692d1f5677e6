// posix_spawn with an argument vector, optional pipes and files for the standard streams, and reaping.

#include "qz/core/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qz {
namespace {

bool is_executable_file(const std::filesystem::path& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

// Children dropped while still running; reaped later so that none stays a zombie.
std::mutex orphans_mutex;
std::vector<pid_t> orphans;

int exit_status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

}  // namespace

std::optional<std::filesystem::path> find_program(std::string_view name, std::string_view path_list) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string_view::npos) {
        std::filesystem::path p(name);
        if (p.is_absolute() && is_executable_file(p)) return p;
        return std::nullopt;
    }
    while (true) {
        auto colon = path_list.find(':');
        std::string_view dir = path_list.substr(0, colon);
        if (dir.starts_with('/')) {
            std::filesystem::path p = std::filesystem::path(dir) / name;
            if (is_executable_file(p)) return p;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        path_list.remove_prefix(colon + 1);
    }
}

std::optional<std::filesystem::path> find_program(std::string_view name) {
    const char* path = std::getenv("PATH");
    return find_program(name, path ? path : "");
}

void ignore_sigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

Result<ChildProcess> ChildProcess::spawn(const SpawnOptions& o) {
    ignore_sigpipe();
    std::vector<std::string> env_text;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        std::string_view key = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [k, v] : o.env) replaced |= key == k;
        for (const auto& k : o.unset_env) replaced |= key == k;
        if (!replaced) env_text.emplace_back(entry);
    }
    for (const auto& [k, v] : o.env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : env_text) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::string program = o.program.native();
    std::vector<std::string> args_text{program};
    args_text.insert(args_text.end(), o.args.begin(), o.args.end());
    std::vector<char*> argv;
    for (auto& s : args_text) argv.push_back(s.data());
    argv.push_back(nullptr);

    int pipe_fds[2] = {-1, -1};
    if (o.capture_stdout && pipe2(pipe_fds, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (o.capture_stdout) posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    else if (o.stdout_file)
        posix_spawn_file_actions_addopen(&actions, 1, o.stdout_file->c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (o.stderr_file)
        posix_spawn_file_actions_addopen(&actions, 2, o.stderr_file->c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    else if (o.quiet_stderr)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Ignored signals would stay ignored across exec: the child gets SIGPIPE's default back.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (o.capture_stdout) ::close(pipe_fds[1]);
    if (rc != 0) {
        if (o.capture_stdout) ::close(pipe_fds[0]);
        return fail(program + ": " + std::strerror(rc));
    }
    ChildProcess c;
    c.pid_ = pid;
    c.out_fd_ = o.capture_stdout ? pipe_fds[0] : -1;
    if (c.out_fd_ >= 0) fcntl(c.out_fd_, F_SETFL, fcntl(c.out_fd_, F_GETFL) | O_NONBLOCK);
    return c;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), out_fd_(std::exchange(other.out_fd_, -1)),
      status_(std::exchange(other.status_, std::nullopt)), output_(std::move(other.output_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        this->~ChildProcess();
        new (this) ChildProcess(std::move(other));
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (out_fd_ >= 0) ::close(out_fd_);
    if (pid_ > 0 && !status_) {
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) == 0) {
            std::lock_guard lock(orphans_mutex);
            orphans.push_back(pid_);
        }
    }
}

void ChildProcess::read_output(bool until_eof) {
    if (out_fd_ < 0) return;
    char buf[4096];
    while (true) {
        if (until_eof) {
            pollfd p{out_fd_, POLLIN, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR) break;
        }
        ssize_t n = ::read(out_fd_, buf, sizeof buf);
        if (n > 0) {
            output_.append(buf, std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && until_eof) continue;
        if (n == 0) {
            ::close(out_fd_);
            out_fd_ = -1;
        }
        break;
    }
}

std::optional<int> ChildProcess::poll() {
    if (status_) return status_;
    read_output(false);
    int raw = 0;
    pid_t r = waitpid(pid_, &raw, WNOHANG);
    if (r == pid_) {
        read_output(true);  // whatever the child wrote just before it ended
        status_ = exit_status(raw);
    } else if (r < 0 && errno == ECHILD) {
        status_ = -1;
    }
    return status_;
}

int ChildProcess::wait() {
    if (status_) return *status_;
    read_output(true);
    int raw = 0;
    while (waitpid(pid_, &raw, 0) < 0) {
        if (errno != EINTR) {
            status_ = -1;
            return -1;
        }
    }
    status_ = exit_status(raw);
    return *status_;
}

void ChildProcess::terminate() {
    if (status_ || pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (out_fd_ >= 0) {
        ::close(out_fd_);
        out_fd_ = -1;
    }
    wait();
}

void reap_children() {
    std::lock_guard lock(orphans_mutex);
    std::erase_if(orphans, [](pid_t pid) {
        int raw = 0;
        pid_t r = waitpid(pid, &raw, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

}  // namespace qz
