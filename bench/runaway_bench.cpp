// Movies that run away: timers and enter-frame handlers that double every tick until their caps, and 2,000
// enter-frame handlers that never end. Each movie plays in a child process of its own, so that the peak
// memory reported is that movie's alone.

#include <qz/runtime/runtime.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

using namespace qz;
using namespace qz::runtime;
using Clock = std::chrono::steady_clock;

namespace {

struct Movie {
    const char* name;
    const char* script;
    int ticks;
    std::size_t (*entries)(const Runtime&);
    std::size_t cap;  // 0: no cap to wait for
};

void play(const Movie& m) {
    Document d = Document::make(800, 600, 24);
    d.root.layers[0].keyframes[0].script = m.script;
    Runtime rt = create_runtime(d);
    int capped_at = m.cap ? -1 : 0;
    std::vector<double> after;  // milliseconds of each tick once the cap is reached
    for (int i = 1; i <= m.ticks; ++i) {
        auto t = Clock::now();
        tick(rt);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
        rt.world->log_lines.clear();  // as a host takes them after every tick
        if (capped_at < 0 && m.entries(rt) >= m.cap) capped_at = i;
        else if (capped_at >= 0) after.push_back(ms);
    }
    std::sort(after.begin(), after.end());
    double median = after.empty() ? 0 : after[after.size() / 2], worst = after.empty() ? 0 : after.back();
    if (m.cap)
        std::printf("%-42s cap at tick %d, then %zu ticks: median %6.2f ms, worst %6.2f ms (%zu entries)\n", m.name,
                    capped_at, after.size(), median, worst, m.entries(rt));
    else
        std::printf("%-42s %zu ticks: median %6.2f ms, worst %6.2f ms\n", m.name, after.size(), median, worst);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const Movie movies[] = {
        {"doubling timers, 100 ticks:", "fn s() { every(0.0, Fn(\"s\")); } s();", 100,
         [](const Runtime& rt) { return rt.timers.size(); }, kMaxTimers},
        {"doubling enter-frame handlers, 100 ticks:", "fn h() { on_enter_frame(Fn(\"h\")); } h();", 100,
         [](const Runtime& rt) { return rt.handlers.size(); }, kMaxHandlers},
        {"2,000 endless enter-frame handlers:", "for i in 0..2000 { on_enter_frame(|| { loop {} }); }", 5,
         [](const Runtime& rt) { return rt.handlers.size(); }, 0},
    };
    const char* only = argc > 1 ? argv[1] : nullptr;  // a word of one movie's name plays that movie alone
    for (const Movie& m : movies) {
        if (only && !std::string_view(m.name).contains(only)) continue;
        std::fflush(stdout);
        pid_t child = ::fork();
        if (child == 0) {
            play(m);
            std::_Exit(0);
        }
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        std::printf("%-42s peak memory %ld MB%s\n", "", usage.ru_maxrss / 1024,
                    WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : " (the movie did not finish)");
    }
    return 0;
}
