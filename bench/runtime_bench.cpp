// The world of a playing movie at scale: building it from a document of many instances, its render list
// per frame, and hit testing the pointer against every instance.

#include "measure.h"

#include "qz/runtime/world.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace qz;
using namespace qz::runtime;
using Clock = std::chrono::steady_clock;

namespace {

// A main timeline with `count` named clips of one square symbol, laid out in a grid.
Document grid_document(int count) {
    Document d;
    d.width = 1000;
    d.height = 1000;
    d.fps = 24;
    Symbol s;
    s.id = 1;
    s.name = "Feld";
    s.kind = SymbolKind::MovieClip;
    Layer sl;
    sl.id = 2;
    Keyframe sk;
    sk.duration = 1;
    Element sq;
    sq.id = 3;
    Shape shape;
    shape.path = {PathCmd::move_to(0, 0), PathCmd::line_to(8, 0), PathCmd::line_to(8, 8), PathCmd::line_to(0, 8),
                  PathCmd::close()};
    shape.fill = Paint::solid({200, 40, 40, 255});
    sq.kind = shape;
    sk.elements.push_back(sq);
    sl.keyframes.push_back(sk);
    s.timeline.layers.push_back(sl);
    d.symbols.push_back(s);

    Layer l;
    l.id = 4;
    Keyframe k;
    k.duration = 1;
    for (int i = 0; i < count; ++i) {
        Element e;
        e.id = 10 + std::uint64_t(i);
        e.name = "feld" + std::to_string(i);
        e.transform.x = (i % 100) * 10.0;
        e.transform.y = (i / 100) * 10.0;
        e.kind = Instance{1, 0, LoopMode::Loop};
        k.elements.push_back(e);
    }
    l.keyframes.push_back(k);
    d.root.layers.push_back(l);
    return d;
}

template <class Fn> double mean_ms(int runs, Fn&& fn) {
    auto t0 = Clock::now();
    for (int i = 0; i < runs; ++i) fn();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / runs;
}

// The render list of 1,000, 10,000 and 20,000 plain clips: what one clip costs should not grow with the
// crowd.
void render_list_figures() {
    const std::vector<int> sizes{1000, 10000, 20000};
    std::vector<std::unique_ptr<World>> worlds;
    for (int n : sizes) {
        worlds.push_back(std::make_unique<World>(std::make_shared<const Document>(grid_document(n))));
        worlds.back()->render_list();
    }
    const std::vector<double> best =
        bench::best_ms_in_turns(worlds.size(), [&](std::size_t i) { worlds[i]->render_list(); });
    bench::print_cost_per_unit("render list of plain clips", "clip", sizes, best);
}

}  // namespace

int main() {
    auto doc10k = std::make_shared<const Document>(grid_document(10000));
    double build = mean_ms(5, [&] { World w(doc10k); });
    std::printf("build World, 10,000 instances: %.2f ms\n", build);

    render_list_figures();

    World w(doc10k);
    w.render_list();
    // Scripts registered pointer handlers on every other instance.
    std::unordered_set<std::uint64_t> with_handlers;
    for (const auto& [id, o] : w.instances)
        if (id % 2 == 0) with_handlers.insert(id);
    auto per_query_us = [&](auto&& query) {
        const int queries = 2000;
        int hits = 0;
        auto t0 = Clock::now();
        for (int i = 0; i < queries; ++i) hits += query((i * 37) % 1000 + 0.5, (i * 91) % 1000 + 0.5).has_value();
        double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / queries;
        return std::pair(us, hits);
    };
    auto [pointer_us, pointer_hits] = per_query_us([&](double x, double y) { return w.interactive_at(x, y, with_handlers); });
    auto [button_us, button_hits] = per_query_us([&](double x, double y) { return w.button_at(x, y); });
    std::printf("hit test pointer against 10,000 instances: %.1f us per query (%d hits); buttons only: %.1f us\n",
                pointer_us, pointer_hits, button_us);
    return 0;
}
