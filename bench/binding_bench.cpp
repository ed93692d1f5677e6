// Script binding benchmarks: ticks of movies whose instances move themselves from enter-frame handlers
// (also with clips created and removed on every tick), shutting down a movie of many such clips,
// building a runtime whose keyframes carry 1,000 scripts, and property reads and writes from one script.

#include <qz/runtime/runtime.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

using namespace qz;
using namespace qz::runtime;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

Layer one_span_layer(std::uint64_t id, std::uint32_t start, std::string script) {
    Layer l = Layer::make(id);
    l.keyframes[0].start = start;
    l.keyframes[0].script = std::move(script);
    return l;
}

// A movie whose first frame creates `n` clips, each turning and moving itself once per tick; with
// `churn`, the main timeline also creates that many more clips per tick and removes as many of the
// oldest.
Document crowd(int n, int churn = 0) {
    Document d = Document::make(800, 600, 60);
    Symbol s;
    s.id = 2;
    s.name = "Punkt";
    s.linkage = "Punkt";
    s.timeline.layers.push_back(one_span_layer(3, 0, R"(
        let o = me();
        let dx = 1.5;
        o.on_enter_frame(|| {
            o.x += dx;
            o.rotation += 3.0;
            if o.x > 800.0 { o.x = 0.0; }
        });
    )"));
    d.symbols.push_back(std::move(s));
    std::string root = "let live = []; for i in 0.." + std::to_string(n) +
                       " { let k = create(\"Punkt\"); k.x = i % 800; k.y = i / 8; live.push(k); }";
    if (churn)
        root += "on_enter_frame(|| { for i in 0.." + std::to_string(churn) +
                " { live.push(create(\"Punkt\")); remove(live.shift()); } });";
    d.root.layers[0].keyframes[0].script = root;
    d.next_id = 10;
    return d;
}

// Milliseconds per tick, best of three rounds of 60 ticks; -1 when the movie did not start as built.
double ms_per_tick(int n, int churn) {
    Runtime rt = create_runtime(crowd(n, churn));
    if (rt.world->instances.size() != std::size_t(n) + 1 || !rt.world->log_lines.empty()) {
        std::printf("setup failed: %zu instances, %zu log lines\n", rt.world->instances.size(), rt.world->log_lines.size());
        return -1;
    }
    for (int i = 0; i < 5; ++i) tick(rt);
    const int ticks = 60;
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        auto t = Clock::now();
        for (int i = 0; i < ticks; ++i) tick(rt);
        best = std::min(best, ms_since(t) / ticks);
    }
    if (rt.world->instances.size() != std::size_t(n) + 1 || !rt.world->log_lines.empty())
        std::printf("the movie changed: %zu instances, %zu log lines\n", rt.world->instances.size(), rt.world->log_lines.size());
    return best;
}

void bench_ticks(int n) {
    std::printf("tick, %5d instances with enter-frame handlers: %8.3f ms per tick\n", n, ms_per_tick(n, 0));
}

// Clips created and removed every tick cost their own work, not work in proportion to all the others.
void bench_churn(int n, int churn) {
    double still = ms_per_tick(n, 0), moving = ms_per_tick(n, churn);
    std::printf("tick, %5d instances, %d created and removed:   %8.3f ms per tick (%.2fx the tick without)\n", n, churn,
                moving, moving / still);
}

// Shutting a movie down drops one scope per instance, each holding a closure.
void bench_shutdown(int n) {
    double best = 1e300;
    for (int r = 0; r < 3; ++r) {
        auto rt = std::make_unique<Runtime>(create_runtime(crowd(n)));
        auto t = Clock::now();
        rt.reset();
        best = std::min(best, ms_since(t));
    }
    std::printf("shutting down %5d instances with handlers:      %8.3f ms\n", n, best);
}

void bench_create() {
    Document d = Document::make(800, 600, 24);
    d.root.layers.clear();
    for (int i = 0; i < 1000; ++i)
        d.root.layers.push_back(one_span_layer(100 + i, 0,
            "let a" + std::to_string(i) + " = " + std::to_string(i) + "; fn f(x) { x * 2 } if f(a" + std::to_string(i) +
            ") > 5000 { trace(\"gross\"); } on_enter_frame(|| { let t = time(); });"));
    const int runs = 5;
    double total = 0;
    std::size_t cached = 0;
    for (int r = 0; r < runs; ++r) {
        auto t = Clock::now();
        Runtime rt = create_runtime(d);
        total += ms_since(t);
        cached = rt.script_cache.size();
    }
    std::printf("create_runtime, 1000 keyframe scripts:           %8.3f ms (%zu compiled)\n", total / runs, cached);
}

void bench_properties() {
    Document d = Document::make(800, 600, 24);
    Runtime rt = create_runtime(d);
    auto ast = rt.engine->compile(R"(
        let o = create_empty();
        for i in 0..5000 { o.x = o.x + 1.0; }
        o.x
    )");
    if (!ast) return;
    const int runs = 10;
    double total = 0;
    for (int r = 0; r < runs; ++r) {
        script::Scope scope;
        auto t = Clock::now();
        auto v = rt.engine->run(**ast, scope);
        total += ms_since(t);
        if (!v) std::printf("property script failed: %s\n", v.error().to_string().c_str());
    }
    // 5,000 reads and 5,000 writes per run.
    std::printf("property access through get$/set$:                %8.3f us per access\n", total / runs * 1000.0 / 10000.0);
}

}  // namespace

int main() {
    bench_ticks(1000);
    bench_ticks(5000);
    bench_churn(5000, 10);
    bench_shutdown(20000);
    bench_create();
    bench_properties();
    return 0;
}
