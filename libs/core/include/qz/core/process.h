#pragma once
// Child programs: found on the absolute entries of PATH only (a relative entry would make the working
// folder decide what runs; posix_spawnp would search those too), regular executable files only, started
// with an argument vector through posix_spawn (never a shell), their standard output optionally
// captured, and always reaped.

#include "qz/core/result.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>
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
    // SIGTERM, then waits.
    void terminate();
    const std::string& output() const { return output_; }
    pid_t pid() const { return pid_; }

private:
    ChildProcess() = default;
    void read_output(bool until_eof);
    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::optional<int> status_;
    std::string output_;
};

// Reaps children that were left running by a dropped `ChildProcess` (call once per frame).
void reap_children();

// Ignores SIGPIPE for the whole process, so that writing to a child that has ended fails with EPIPE instead
// of ending the program. `ChildProcess::spawn` does it before the first child starts.
void ignore_sigpipe();

}  // namespace qz
