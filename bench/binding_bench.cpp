// Script binding benchmarks: ticks of movies whose instances move themselves from enter-frame handlers,
// building a runtime whose keyframes carry 1,000 scripts, and property reads and writes from one script.

#include <qz/runtime/runtime.h>

#include <chrono>
#include <cstdio>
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

void bench_ticks(int n) {
    Runtime rt = create_runtime(crowd(n));
    if (rt.world->instances.size() != std::size_t(n) + 1 || !rt.world->log_lines.empty()) {
        std::printf("setup failed: %zu instances, %zu log lines\n", rt.world->instances.size(), rt.world->log_lines.size());
        return;
    }
    for (int i = 0; i < 5; ++i) tick(rt);
    const int ticks = 60;
    auto t = Clock::now();
    for (int i = 0; i < ticks; ++i) tick(rt);
    std::printf("tick, %5d instances with enter-frame handlers: %8.3f ms per tick\n", n, ms_since(t) / ticks);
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
    bench_create();
    bench_properties();
    return 0;
}
