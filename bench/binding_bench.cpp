// Script binding benchmarks: ticks of movies whose instances move themselves from enter-frame handlers or
// from the scripts of their own frames, building runtimes whose keyframes carry many scripts, a frame that
// removes every clip, requests against 100,000 installed handlers, timers and tweens each, instances created
// and removed every tick, dropping a big runtime, and property reads and writes from one script.

#include <qz/runtime/runtime.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A movie whose first frame creates `n` clips, each turning and moving itself once per tick.
Document crowd(int n) {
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
    d.root.layers[0].keyframes[0].script = "for i in 0.." + std::to_string(n) + " { let k = create(\"Punkt\"); k.x = i % 800; k.y = i / 8; }";
    d.next_id = 10;
    return d;
}

// The same crowd moved by the scripts of a two-frame symbol: each tick enters the other keyframe, whose
// script moves the clip. The root gives every clip a click handler, so that as many handlers are installed
// as in the crowd above; with `own_handlers` the first keyframe's script registers it instead, and each of
// its runs replaces the handler of the last.
Document frame_script_crowd(int n, bool own_handlers) {
    Document d = crowd(n);
    const std::string move = R"(
        let o = me();
        o.x += 1.5;
        o.rotation += 3.0;
        if o.x > 800.0 { o.x = 0.0; }
    )";
    const std::string click = "o.on_click(|| { o.alpha = 0.5; });";
    Layer l = Layer::make(3);
    l.keyframes[0].script = own_handlers ? move + click : move;
    Keyframe second = l.keyframes[0];
    second.start = 1;
    second.script = move;
    l.keyframes.push_back(second);
    d.symbols[0].timeline.layers = {l};
    if (!own_handlers)
        d.root.layers[0].keyframes[0].script = "for i in 0.." + std::to_string(n) +
            " { let o = create(\"Punkt\"); o.x = i % 800; o.y = i / 8; " + click + " }";
    return d;
}

// Milliseconds per tick of the movie: the median and the best of single ticks, after a few to warm up; none
// when it did not build as meant. One movie runs at a time.
struct TickTimes {
    double median = 0, best = 0;
};

std::optional<TickTimes> ms_per_tick(Document d, std::size_t instances, int ticks) {
    Runtime rt = create_runtime(std::move(d));
    if (rt.world->instances.size() != instances || !rt.world->log_lines.empty()) {
        std::printf("setup failed: %zu instances, %zu log lines\n", rt.world->instances.size(), rt.world->log_lines.size());
        return std::nullopt;
    }
    for (int i = 0; i < 5; ++i) tick(rt);
    std::vector<double> times;
    for (int i = 0; i < ticks; ++i) {
        auto t = Clock::now();
        tick(rt);
        times.push_back(ms_since(t));
    }
    if (!rt.world->log_lines.empty()) std::printf("the movie logged: %s\n", rt.world->log_lines.front().c_str());
    std::sort(times.begin(), times.end());
    return TickTimes{times[times.size() / 2], times.front()};
}

void bench_ticks(int n) {
    const int ticks = n >= 20000 ? 40 : 60;
    auto h = ms_per_tick(crowd(n), std::size_t(n) + 1, ticks);
    auto s = ms_per_tick(frame_script_crowd(n, false), std::size_t(n) + 1, ticks);
    auto r = ms_per_tick(frame_script_crowd(n, true), std::size_t(n) + 1, ticks);
    if (!h || !s || !r) return;
    std::printf("tick, %5d instances with enter-frame handlers: %8.3f ms per tick (median; best %.3f)\n", n, h->median,
                h->best);
    std::printf("tick, %5d instances running frame scripts:     %8.3f ms per tick (median; best %.3f; %.2fx the handlers)\n",
                n, s->median, s->best, s->median / h->median);
    std::printf("  the same, each script replacing its handler:  %8.3f ms per tick (median; best %.3f; %.2fx the handlers)\n",
                r->median, r->best, r->median / h->median);
}

// `n` clips placed on the main timeline, each running a first-frame script that registers a handler.
void bench_create_placed(int n) {
    Document d = frame_script_crowd(0, true);
    Keyframe& k = d.root.layers[0].keyframes[0];
    k.script.clear();
    for (int i = 0; i < n; ++i) {
        Element e;
        e.id = 100 + std::uint64_t(i);
        e.transform.x = i % 800;
        e.kind = Instance{2, 0, LoopMode::Loop};
        k.elements.push_back(std::move(e));
    }
    d.next_id = 100 + std::uint64_t(n);
    auto t = Clock::now();
    Runtime rt = create_runtime(std::move(d));
    double ms = ms_since(t);
    std::printf("create_runtime, %5d placed clips with scripts:   %8.3f ms (%.2f us per script, %zu handlers)\n", n, ms,
                ms * 1000.0 / n, rt.handlers.size());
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

// A main timeline whose first frame holds `n` placed clips and whose second, where it stops, none: the
// tick that enters it removes them all.
void bench_leave_frame(int n) {
    Document d = frame_script_crowd(0, false);
    Layer& l = d.root.layers[0];
    l.keyframes[0].script.clear();
    l.keyframes[0].duration = 1;
    for (int i = 0; i < n; ++i) {
        Element e;
        e.id = 100 + std::uint64_t(i);
        e.kind = Instance{2, 0, LoopMode::Loop};
        l.keyframes[0].elements.push_back(std::move(e));
    }
    Keyframe last;
    last.start = 1;
    last.duration = 1;
    last.script = "stop();";
    l.keyframes.push_back(std::move(last));
    d.symbols[0].timeline.layers[0].keyframes[0].script.clear();
    d.symbols[0].timeline.layers[0].keyframes[1].script.clear();
    d.next_id = 100 + std::uint64_t(n);
    Runtime rt = create_runtime(std::move(d));
    const std::size_t before = rt.world->instances.size();
    auto t = Clock::now();
    tick(rt);
    std::printf("the tick leaving a frame of %5d clips:         %8.3f ms (%zu instances left of %zu)\n", n, ms_since(t),
                rt.world->instances.size(), before);
}

// Requests against a movie that has as many handlers, timers and tweens installed as it may (100,000 of
// each): 10,000 calls of one function in one script, then the script's requests applied.
void bench_requests() {
    Document d = Document::make(800, 600, 24);
    Runtime rt = create_runtime(d);
    const script::FnPtr never("nie");
    const std::uint64_t root = rt.world->root;
    for (std::size_t i = 0; i < kMaxHandlers; ++i) rt.handlers.push_back({never, std::nullopt, "nie", nullptr, root});
    for (std::uint64_t i = 1; i <= kMaxTimers; ++i)
        rt.timers.push_back({std::nullopt, never, std::nullopt, nullptr, i, root, 1e12});
    for (std::uint64_t i = 1; i <= kMaxTweens; ++i)
        rt.tweens.push_back({std::nullopt, nullptr, std::nullopt, "p" + std::to_string(i), "linear", kMaxTimers + i, root,
                             0, 0, 0, 1e12});
    rt.script_state->last_id = kMaxTimers + kMaxTweens;
    struct Case {
        const char* what;
        const char* script;
    };
    const Case cases[] = {
        {"cancel of an id that names nothing", "for i in 0..10000 { cancel(0); }"},
        {"stop_tweens of an object without tweens", "let o = create_empty(); for i in 0..10000 { stop_tweens(o); }"},
        {"off of a key without handlers", "for i in 0..10000 { off(me(), \"click\"); }"},
        {"tween of one property, replacing the last", "for i in 0..10000 { tween(me(), \"x\", 1.0, 1000.0); }"},
    };
    for (const Case& c : cases) {
        auto ast = rt.engine->compile(c.script);
        if (!ast) return;
        script::Scope scope;
        auto t = Clock::now();
        rt.current_compiled = *ast;
        auto v = rt.engine->run(**ast, scope);
        rt.apply_script_requests();
        double ms = ms_since(t);
        if (!v) std::printf("request script failed: %s\n", v.error().to_string().c_str());
        std::printf("%-44s %8.3f us per call (%zu handlers, %zu timers, %zu tweens)\n", c.what, ms * 1000.0 / 10000,
                    rt.handlers.size(), rt.timers.size(), rt.tweens.size());
    }
}

// Dropping a runtime of 20,000 clips whose handlers' closures hold the clips' variables.
void bench_drop() {
    std::optional<Runtime> big = create_runtime(crowd(20000));
    tick(*big);
    auto t = Clock::now();
    big.reset();
    std::printf("dropping a runtime of 20,000 clips:             %8.3f ms\n", ms_since(t));
}

// 5,000 clips moving from enter-frame handlers while the root creates 10 more and removes the 10 oldest
// every tick.
void bench_removals() {
    Document d = crowd(5000);
    d.root.layers[0].keyframes[0].script += R"(
        let made = [];
        on_enter_frame(|| {
            for i in 0..10 { made.push(create("Punkt")); }
            if made.len > 20 { for i in 0..10 { remove(made.shift()); } }
        });
    )";
    auto c = ms_per_tick(d, 5001, 40);
    auto s = ms_per_tick(crowd(5000), 5001, 40);
    if (c && s)
        std::printf("tick, 5000 instances, 10 created and removed:  %8.3f ms per tick (median; %.2fx without)\n", c->median,
                    c->median / s->median);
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

int main(int argc, char** argv) {
    // A word names one group to run alone: ticks, create, leave, requests, drop, removals, properties; after
    // "ticks", a number runs that size alone.
    const std::string_view only = argc > 1 ? argv[1] : "";
    const int size = argc > 2 ? std::atoi(argv[2]) : 0;
    auto run = [&](std::string_view group) { return only.empty() || only == group; };
    if (run("ticks")) {
        for (int n : {1000, 5000, 20000})
            if (size == 0 || size == n) bench_ticks(n);
    }
    if (run("create")) {
        bench_create();
        for (int n : {1000, 5000, 20000}) bench_create_placed(n);
    }
    if (run("leave"))
        for (int n : {1000, 5000, 20000}) bench_leave_frame(n);
    if (run("requests")) bench_requests();
    if (run("drop")) bench_drop();
    if (run("removals")) bench_removals();
    if (run("properties")) bench_properties();
    return 0;
}
