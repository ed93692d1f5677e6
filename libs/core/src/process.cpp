// posix_spawn with an argument vector, optional pipes and files for the standard streams, and reaping.

#include "qz/core/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts child programs, feeds and reads them over pipes, and collects their exit status. A spawn
// prepares the environment, arguments and standard streams, then returns an object that owns the
// pid and the parent's pipe ends. Standard output is read on the caller's thread inside poll and
// wait, standard error by a thread of its own for each child that captures it. A stored status is
// final: later calls return it without waiting on the pid again. A child dropped while running
// joins a mutex-guarded list that reap_children works off.
extern char** environ;

namespace qz {
namespace {

// Directories usually carry execute permission too, so the regular-file test is what rules them
// out. stat follows links, so a link to a program counts.
bool is_executable_file(const std::filesystem::path& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

// Children dropped while still running; reaped later so that none stays a zombie.
std::mutex orphans_mutex;
std::vector<pid_t> orphans;

// A child ended by a signal has no exit code and gives -1; one that calls exit(3) gives 3.
int exit_status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

}  // namespace

// Reads the child's standard error on a thread of its own until the end of the stream, or, once the owner
// has seen the child end, until nothing more is waiting (a grandchild may hold the pipe open for good).
struct ChildProcess::ErrorDrain {
    int fd = -1;
    // How many bytes text() returns at most. The buffer may grow to twice that between trims: with
    // 1000, a tail of 2000 bytes stays and one of 2001 is cut to its last 1000.
    std::size_t keep = 0;
    // Looked at only when a poll finds nothing to read, so bytes already waiting in the pipe are
    // still taken after it is set.
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::string tail;
    std::thread thread;

    void run() {
        char buf[8192];
        while (true) {
            pollfd p{fd, POLLIN, 0};
            // The 50 ms limit bounds how long a silent pipe can hide a set stop flag; an endless
            // wait would hang the join while a grandchild holds the pipe.
            int r = ::poll(&p, 1, 50);
            if (r < 0 && errno != EINTR) break;
            if (r <= 0) {
                if (stop.load()) break;
                continue;
            }
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) break;
            std::lock_guard lock(mutex);
            tail.append(buf, std::size_t(n));
            // Trimmed in steps, so that a flood costs amortised constant work per byte.
            if (tail.size() > 2 * keep) tail.erase(0, tail.size() - keep);
        }
    }
    std::string text() {
        std::lock_guard lock(mutex);
        return tail.size() > keep ? tail.substr(tail.size() - keep) : tail;
    }
    // The join comes before the close, or the thread could poll a descriptor number that has since
    // been given to something else.
    ~ErrorDrain() {
        stop = true;
        if (thread.joinable()) thread.join();
        if (fd >= 0) ::close(fd);
    }
};

// A name with a slash is never looked up in the list: it must be an absolute path to an
// executable, so "bin/tool" finds nothing.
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
        // Empty and relative entries are skipped instead of meaning the current directory:
        // "/usr/bin::bin:/bin" searches only /usr/bin and /bin.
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

// Writing to a pipe whose reader is gone would otherwise end this whole process; with the signal
// ignored the write fails with EPIPE, which write_input returns as an error.
void ignore_sigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

Result<ChildProcess> ChildProcess::spawn(const SpawnOptions& o) {
    ignore_sigpipe();
    std::vector<std::string> env_text;
    // Inherited entries that are overridden or unset are left out first, so an override replaces
    // its key instead of adding a second one. A key in both lists ends up set, since o.env is
    // appended afterwards.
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
    // Pointers are taken only once env_text is complete: a later push_back could move the strings
    // and leave them dangling.
    for (auto& s : env_text) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::string program = o.program.native();
    std::vector<std::string> args_text{program};
    args_text.insert(args_text.end(), o.args.begin(), o.args.end());
    std::vector<char*> argv;
    for (auto& s : args_text) argv.push_back(s.data());
    argv.push_back(nullptr);

    // -1 marks an end that is not open or has been handed on, so close_all can run at any stage
    // without closing a descriptor twice.
    int pipe_fds[2] = {-1, -1}, in_fds[2] = {-1, -1}, err_fds[2] = {-1, -1};
    auto close_all = [&] {
        for (int* fds : {pipe_fds, in_fds, err_fds})
            for (int i : {0, 1})
                if (fds[i] >= 0) ::close(std::exchange(fds[i], -1));
    };
    // O_CLOEXEC keeps these ends out of other children, where a stray write end would hold back
    // the end of the stream. The dup2 copies made for the child do not carry the flag.
    if ((o.capture_stdout && pipe2(pipe_fds, O_CLOEXEC) != 0) || (o.pipe_stdin && pipe2(in_fds, O_CLOEXEC) != 0) ||
        (o.capture_stderr && pipe2(err_fds, O_CLOEXEC) != 0)) {
        // Saved first, because the closes may overwrite errno.
        int e = errno;
        close_all();
        return fail(std::string("pipe: ") + std::strerror(e));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (o.pipe_stdin) posix_spawn_file_actions_adddup2(&actions, in_fds[0], 0);
    else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // A pipe wins over a file; with neither, the child shares this process's standard output.
    if (o.capture_stdout) posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    else if (o.stdout_file)
        posix_spawn_file_actions_addopen(&actions, 1, o.stdout_file->c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (o.capture_stderr) posix_spawn_file_actions_adddup2(&actions, err_fds[1], 2);
    else if (o.stderr_file)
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
    // The child's ends are its own now.
    for (int* fd : {&pipe_fds[1], &in_fds[0], &err_fds[1]})
        if (*fd >= 0) ::close(std::exchange(*fd, -1));
    // posix_spawn returns its error number instead of setting errno.
    if (rc != 0) {
        close_all();
        return fail(program + ": " + std::strerror(rc));
    }
    ChildProcess c;
    c.pid_ = pid;
    c.out_fd_ = std::exchange(pipe_fds[0], -1);
    if (c.out_fd_ >= 0) fcntl(c.out_fd_, F_SETFL, fcntl(c.out_fd_, F_GETFL) | O_NONBLOCK);
    c.in_fd_ = std::exchange(in_fds[1], -1);
    if (c.in_fd_ >= 0) {
        fcntl(c.in_fd_, F_SETFL, fcntl(c.in_fd_, F_GETFL) | O_NONBLOCK);
        // A larger pipe takes a video frame in a few writes instead of dozens of 64 KiB round trips;
        // refused above the system's limit, which changes nothing.
        fcntl(c.in_fd_, F_SETPIPE_SZ, 1 << 20);
    }
    if (err_fds[0] >= 0) {
        c.drain_ = std::make_unique<ErrorDrain>();
        c.drain_->fd = std::exchange(err_fds[0], -1);
        c.drain_->keep = o.stderr_keep;
        // The thread holds the heap address of the drain, which stays the same when the
        // ChildProcess is moved.
        ErrorDrain* d = c.drain_.get();
        c.drain_->thread = std::thread([d] { d->run(); });
    }
    return c;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), out_fd_(std::exchange(other.out_fd_, -1)),
      in_fd_(std::exchange(other.in_fd_, -1)), status_(std::exchange(other.status_, std::nullopt)),
      output_(std::move(other.output_)), drain_(std::move(other.drain_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // Destroying first closes the old pipes and passes a still running child to the orphans;
        // the rebuild in place relies on the move constructor not throwing.
        this->~ChildProcess();
        new (this) ChildProcess(std::move(other));
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (out_fd_ >= 0) ::close(out_fd_);
    if (in_fd_ >= 0) ::close(in_fd_);
    if (pid_ > 0 && !status_) {
        int raw = 0;
        // 0 means still running; any other result leaves nothing to reap later.
        if (waitpid(pid_, &raw, WNOHANG) == 0) {
            std::lock_guard lock(orphans_mutex);
            orphans.push_back(pid_);
        }
    }
}

// With until_eof false it takes what is waiting and returns, relying on the non-blocking
// descriptor; with true it sleeps in poll until the stream ends.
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
        // No such child is left to wait for, so its real code is unknown; -1 ends the caller's
        // polling.
        status_ = -1;
    }
    if (status_) finish_drain();
    return status_;
}

// Polls before looking at the clock, so a limit of zero is a single check. Running out of time
// leaves the child running.
std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (auto s = poll()) return s;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Standard output is closed before the wait, which then skips reading to the end of a stream that
// a grandchild might hold open; unread output is lost.
void ChildProcess::kill() {
    if (status_ || pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    close_input();
    if (out_fd_ >= 0) ::close(std::exchange(out_fd_, -1));
    wait();
}

void ChildProcess::finish_drain() {
    if (drain_ && drain_->thread.joinable()) {
        drain_->stop = true;
        drain_->thread.join();
    }
}

std::string ChildProcess::error_output() { return drain_ ? drain_->text() : std::string(); }

void ChildProcess::close_input() {
    if (in_fd_ >= 0) ::close(std::exchange(in_fd_, -1));
}

// The stall limit runs from the last progress, not from the start: with 2000 ms, a child that
// takes some bytes every 1500 ms never stalls. After Stalled, part of the bytes may already be in
// the pipe.
Result<ChildProcess::WriteStatus> ChildProcess::write_input(std::span<const std::uint8_t> bytes,
                                                             std::chrono::milliseconds stall) {
    if (in_fd_ < 0) return fail(std::strerror(EBADF));
    auto deadline = std::chrono::steady_clock::now() + stall;
    while (!bytes.empty()) {
        ssize_t n = ::write(in_fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes = bytes.subspan(std::size_t(n));
            deadline = std::chrono::steady_clock::now() + stall;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return fail(std::strerror(errno));
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return WriteStatus::Stalled;
        pollfd p{in_fd_, POLLOUT, 0};
        // Waits at most a second at a time, which also keeps the value within int; a timeout just
        // tries the write again.
        if (::poll(&p, 1, int(std::min<long long>(left.count(), 1000))) < 0 && errno != EINTR)
            return fail(std::strerror(errno));
    }
    return WriteStatus::Written;
}

int ChildProcess::wait() {
    if (status_) return *status_;
    // Output is drained before waitpid, since a child blocked on a full pipe would never exit.
    read_output(true);
    int raw = 0;
    while (waitpid(pid_, &raw, 0) < 0) {
        if (errno != EINTR) {
            status_ = -1;
            finish_drain();
            return -1;
        }
    }
    status_ = exit_status(raw);
    finish_drain();
    return *status_;
}

// SIGTERM can be handled or delayed by the child, and the wait lasts until it has ended.
void ChildProcess::terminate() {
    if (status_ || pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (out_fd_ >= 0) {
        ::close(out_fd_);
        out_fd_ = -1;
    }
    wait();
}

// Never blocks: pids still running stay listed for the next call, while those reaped here or no
// longer known as children are dropped.
void reap_children() {
    std::lock_guard lock(orphans_mutex);
    std::erase_if(orphans, [](pid_t pid) {
        int raw = 0;
        pid_t r = waitpid(pid, &raw, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

}  // namespace qz
