#pragma once
// Measuring a piece of work for the benchmarks: its time, the best times of runs that take turns, and its
// peak memory in a fresh process. For the peak the benchmark starts itself again with "--peak <arg> <result
// file>"; the child does the work for <arg> and writes its peak resident memory. VmHWM belongs to the
// process image, unlike the rusage figure, which a spawned child inherits from its parent across exec.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace qz::bench {

// Seconds that `f` takes.
template <class F> double time_of(F&& f) {
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The value of a result (an import, a load), or its error printed and the benchmark ended.
template <class R> auto value_or_exit(R&& result, const char* what) {
    if (!result) {
        std::printf("%s failed: %s\n", what, result.error().to_string().c_str());
        std::exit(1);
    }
    return std::move(*result);
}

// Seconds from `start` to now.
inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds of CPU time the whole process (every thread) has used: what an idle program costs the machine.
inline double process_cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Milliseconds of CPU time this thread has used: a run the scheduler interrupted does not count the wait,
// which a shared machine would otherwise charge more often to the longer runs.
inline double thread_ms() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The best thread time of `run(i)` for each i below `count`, the runs taking turns (eight rounds of 150 ms of
// runs each), so that a busy machine slows all of them alike.
template <class F> std::vector<double> best_ms_in_turns(std::size_t count, F&& run) {
    std::vector<double> best(count, 1e300);
    for (int round = 0; round < 8; ++round)
        for (std::size_t i = 0; i < count; ++i) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
            do {
                const double t = thread_ms();
                run(i);
                best[i] = std::min(best[i], thread_ms() - t);
            } while (std::chrono::steady_clock::now() < until);
        }
    return best;
}

// Prints the best time of each size and its cost per unit in µs, and how far apart the costs per unit lie.
inline void print_cost_per_unit(const char* title, const char* unit, const std::vector<int>& sizes,
                                const std::vector<double>& best_ms) {
    std::printf("%s, best run\n%10s %12s %12s\n", title, (std::string(unit) + "s").c_str(), "ms",
                ("us/" + std::string(unit)).c_str());
    double lo = 1e300, hi = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const double per_unit = best_ms[i] * 1000 / sizes[i];
        lo = std::min(lo, per_unit);
        hi = std::max(hi, per_unit);
        std::printf("%10d %12.3f %12.3f\n", sizes[i], best_ms[i], per_unit);
    }
    std::printf("cost per %s, largest over smallest: %.2f\n", unit, hi / lo);
}

inline std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// This process's peak resident memory in bytes.
inline long peak_resident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6) * 1024L;
    return -1;
}

struct PeakChild {
    std::string arg, result;
    // Call when the work is done.
    void report() const { std::ofstream(result) << peak_resident(); }
};

// Set when this process was started by `peak_of_child`.
inline std::optional<PeakChild> peak_child(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--peak") return PeakChild{argv[2], argv[3]};
    return std::nullopt;
}

// The peak resident memory, in bytes, of a fresh copy of this program doing the work for `arg`; -1 when
// it fails.
inline long peak_of_child(const std::string& arg) {
    char result_template[] = "/tmp/qz_bench_peak_XXXXXX";
    int fd = mkstemp(result_template);
    if (fd < 0) return -1;
    close(fd);
    std::string program = "/proc/self/exe", flag = "--peak", in = arg, result = result_template;
    char* argv[] = {program.data(), flag.data(), in.data(), result.data(), nullptr};
    pid_t pid;
    long peak = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            auto text = read_file(result);
            peak = std::atol(std::string(text.begin(), text.end()).c_str());
        }
    }
    std::remove(result.c_str());
    return peak;
}

} // namespace qz::bench
