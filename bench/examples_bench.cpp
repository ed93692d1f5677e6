// The built-in examples: building and serialising each document (the editor builds the welcome movie at
// every start), and one tick of the golf game while the sausage is in flight, with and without the render
// list a host builds after it.

#include <qz/core/project_file.h>
#include <qz/examples/examples.h>
#include <qz/runtime/runtime.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace qz;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The best of `runs` timings of `fn`, in milliseconds.
template <class Fn> double best_ms(int runs, Fn&& fn) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        fn();
        best = std::min(best, ms_since(t0));
    }
    return best;
}

struct FlightTimes {
    std::vector<double> tick, tick_and_render;
};

bool info_shown(runtime::World& w) {
    const runtime::WorldObject* info = w.get(w.find(w.root, "info").value_or(0));
    return info && info->visible.value_or(true);
}

// One full-power shot; the ticks from the hit until the sausage comes to rest.
FlightTimes time_flight() {
    runtime::Runtime rt = runtime::create_runtime(examples::build_golf_example());
    runtime::World& w = *rt.world;
    auto step = [&](FlightTimes* into) {
        auto t0 = Clock::now();
        runtime::tick(rt);
        double tick_ms = ms_since(t0);
        w.render_list();
        double all_ms = ms_since(t0);
        w.sound_commands.clear();
        if (into) {
            into->tick.push_back(tick_ms);
            into->tick_and_render.push_back(all_ms);
        }
    };
    w.input.mouse_x = 500;
    w.input.mouse_y = 200;
    w.input.mouse_down = w.input.mouse_pressed = true;
    for (int i = 0; i < 45; ++i) step(nullptr);
    w.input.mouse_down = false;
    w.input.mouse_released = true;
    for (int i = 0; i < 3; ++i) step(nullptr);  // the swing
    FlightTimes times;
    for (int i = 0; i < 5000 && !info_shown(w); ++i) step(&times);
    if (!w.log_lines.empty()) std::printf("log: %s\n", w.log_lines.front().c_str());
    return times;
}

void report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms) sum += v;
    std::printf("golf tick in flight, %s: mean %.3f ms, median %.3f ms, max %.3f ms over %zu ticks\n", what,
                sum / double(ms.size()), ms[ms.size() / 2], ms.back(), ms.size());
}

}  // namespace

int main() {
    for (const examples::Example& e : examples::example_table()) {
        std::size_t bytes = 0;
        double build = best_ms(10, [&] { (void)e.build(); });
        double both = best_ms(10, [&] { bytes = save_project(e.build())->size(); });
        std::printf("%s: build %.2f ms, build and serialise %.2f ms (%zu bytes)\n", std::string(e.id).c_str(), build,
                    both, bytes);
    }

    // The best of five shots, taken as the one with the smallest mean tick.
    FlightTimes best;
    double best_mean = 1e300;
    for (int run = 0; run < 5; ++run) {
        FlightTimes t = time_flight();
        if (t.tick.empty()) continue;
        double mean = 0;
        for (double v : t.tick) mean += v;
        mean /= double(t.tick.size());
        if (mean < best_mean) {
            best_mean = mean;
            best = std::move(t);
        }
    }
    if (best.tick.empty()) {
        std::printf("golf: the shot never flew\n");
        return 1;
    }
    report("runtime tick", best.tick);
    report("tick and render list", best.tick_and_render);
    return 0;
}
