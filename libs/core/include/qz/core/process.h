#pragma once
// Child programs: found on the absolute entries of PATH only (a relative entry would make the working
// folder decide what runs; posix_spawnp would search those too), regular executable files only, started
// with an argument vector through posix_spawn (never a shell), their standard output optionally
// captured, its standard input optionally a pipe we write, its standard error optionally drained by a
// thread that keeps the last bytes, and always reaped.

#include "qz/core/result.h"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qz {

// The first executable `name` in the absolute entries of `path_list` (a PATH text); `name` itself when
// it is an absolute path to an executable. None otherwise.
std::optional<std::filesystem::path> find_program(std::string_view name, std::string_view path_list);
// The same over the process's PATH.
std::optional<std::filesystem::path> find_program(std::string_view name);

struct SpawnOptions {
    std::filesystem::path program;
    std::vector<std::string> args;  // without the program name
    bool capture_stdout = false;    // else standard output goes where ours goes
    std::optional<std::filesystem::path> stdout_file, stderr_file;  // appended to
    bool quiet_stderr = false;      // standard error to /dev/null
    bool pipe_stdin = false;        // else standard input is /dev/null
    // Standard error read by a thread while the child runs (so that it never stalls on a full pipe),
    // keeping the last `stderr_keep` bytes.
    bool capture_stderr = false;
    std::size_t stderr_keep = 64 * 1024;
    std::vector<std::pair<std::string, std::string>> env;  // set in the child's environment
    std::vector<std::string> unset_env;
};

class ChildProcess {
public:
    static Result<ChildProcess> spawn(const SpawnOptions& options);
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    // A child still running is left to finish; it is reaped by `reap_children` or adopted by init at exit.
    ~ChildProcess();

    // Reads what the child wrote so far and, once it has ended, its exit status (-1 for a signal).
    std::optional<int> poll();
    // Waits for the end; returns the exit status.
    int wait();
    // Waits at most `limit` for the end; the exit status, or none while it still runs.
    std::optional<int> wait_for(std::chrono::milliseconds limit);
    // SIGTERM, then waits.
    void terminate();
    // SIGKILL to the child's pid, then reaps it.
    void kill();
    const std::string& output() const { return output_; }
    pid_t pid() const { return pid_; }

    enum class WriteStatus : std::uint8_t { Written, Stalled };
    // Writes all of `bytes` into the standard input pipe, continuing partial and interrupted writes.
    // Stalled when no byte could be written for `stall`; the system's error otherwise (EPIPE once the
    // child has closed its input).
    Result<WriteStatus> write_input(std::span<const std::uint8_t> bytes, std::chrono::milliseconds stall);
    // Closes the standard input pipe, so that the child sees the end of its input.
    void close_input();
    // The last bytes the child wrote to its standard error; complete once it has ended.
    std::string error_output();

private:
    struct ErrorDrain;
    ChildProcess() = default;
    void read_output(bool until_eof);
    void finish_drain();
    pid_t pid_ = -1;
    int out_fd_ = -1;
    int in_fd_ = -1;
    std::optional<int> status_;
    std::string output_;
    std::unique_ptr<ErrorDrain> drain_;
};

// Reaps children that were left running by a dropped `ChildProcess` (call once per frame).
void reap_children();

// Ignores SIGPIPE for the whole process, so that writing to a child that has ended fails with EPIPE instead
// of ending the program. `ChildProcess::spawn` does it before the first child starts.
void ignore_sigpipe();

}  // namespace qz
