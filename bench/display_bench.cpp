// The display list of one frame of a generated document: shapes spread over 100 symbol instances nested
// five deep (20 chains of 5 symbols), half of the shapes on tweened spans; and of a crowd of plain clips. The
// cost per frame should grow linearly with the number of shapes, and of clips.

#include "measure.h"

#include "qz/core/display.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

using namespace qz;
using Clock = std::chrono::steady_clock;

constexpr int kChains = 20;
constexpr int kDepth = 5;
constexpr std::uint32_t kSpan = 10;  // a tween from frame 0 to frame 10

Element star(std::uint64_t id, double x, double y) {
    Element e;
    e.id = id;
    e.transform.x = x;
    e.transform.y = y;
    Shape s;
    s.path = {PathCmd::move_to(0, -10), PathCmd::line_to(3, -3), PathCmd::line_to(10, 0), PathCmd::line_to(3, 3),
              PathCmd::line_to(0, 10), PathCmd::cubic_to(-5, 8, -8, 5, -10, 0), PathCmd::close()};
    s.fill = Paint::solid({200, 80, 40, 255});
    StrokeStyle stroke;
    stroke.paint = Paint::solid({0, 0, 0, 255});
    stroke.width = 1;
    s.stroke = stroke;
    e.kind = std::move(s);
    return e;
}

Keyframe key(std::uint32_t start, std::uint32_t duration, std::vector<Element> elements) {
    Keyframe k;
    k.start = start;
    k.duration = duration;
    k.elements = std::move(elements);
    return k;
}

// 100 graphic symbols; symbol (chain c, level l) holds its share of the shapes on a still layer and a
// tweened layer, and an instance of level l + 1 of its chain. The root places the 20 chain heads.
Document make_document(int shapes) {
    Document d = Document::make(800, 600, 30);
    const int symbols = kChains * kDepth;
    const int per_symbol = std::max(1, shapes / symbols);
    std::uint64_t id = 1000;
    auto symbol_id = [](int chain, int level) { return std::uint64_t(10 + chain * kDepth + level); };
    for (int c = 0; c < kChains; ++c) {
        for (int l = 0; l < kDepth; ++l) {
            Symbol s;
            s.id = symbol_id(c, l);
            s.name = "Symbol " + std::to_string(s.id);
            s.kind = SymbolKind::Graphic;
            std::vector<Element> still, from, to;
            for (int i = 0; i < per_symbol; ++i) {
                double x = (i % 20) * 12.0, y = (i / 20) * 12.0;
                if (i % 2 == 0) {
                    still.push_back(star(id++, x, y));
                } else {
                    Element a = star(id++, x, y);
                    Element b = a;
                    b.transform.x += 30;
                    b.transform.rotation = 90;
                    b.alpha = 0.5f;
                    from.push_back(std::move(a));
                    to.push_back(std::move(b));
                }
            }
            if (l + 1 < kDepth) {
                Element inst;
                inst.id = id++;
                inst.transform = {5, 5, 0.9, 0.9, 10, 0};
                inst.kind = Instance{symbol_id(c, l + 1), 0, LoopMode::Loop};
                still.push_back(std::move(inst));
            }
            Layer still_layer = Layer::make(id++);
            still_layer.keyframes = {key(0, kSpan + 1, std::move(still))};
            Layer tween_layer = Layer::make(id++);
            tween_layer.keyframes = {key(0, kSpan, std::move(from)), key(kSpan, 1, std::move(to))};
            tween_layer.keyframes[0].tween = TweenSpec{};
            s.timeline.layers = {std::move(tween_layer), std::move(still_layer)};
            d.symbols.push_back(std::move(s));
        }
    }
    std::vector<Element> heads;
    for (int c = 0; c < kChains; ++c) {
        Element inst;
        inst.id = id++;
        inst.transform = {double(c % 5) * 150, double(c / 5) * 150, 1, 1, 0, 0};
        inst.kind = Instance{symbol_id(c, 0), 0, LoopMode::Loop};
        heads.push_back(std::move(inst));
    }
    d.root.layers[0].keyframes = {key(0, 100, std::move(heads))};
    d.next_id = id;
    return d;
}

// A main timeline of `count` clips of one square symbol, in a grid over the stage.
Document clips_document(int count) {
    Document d = Document::make(1000, 1000, 30);
    Symbol s;
    s.id = 10;
    s.name = "Feld";
    s.kind = SymbolKind::MovieClip;
    Layer sl = Layer::make(11);
    Element square = star(12, 0, 0);
    sl.keyframes = {key(0, 1, {square})};
    s.timeline.layers = {sl};
    d.symbols.push_back(s);
    std::vector<Element> clips;
    for (int i = 0; i < count; ++i) {
        Element e;
        e.id = 100 + std::uint64_t(i);
        e.transform.x = (i % 200) * 5.0;
        e.transform.y = (i / 200) * 5.0;
        e.kind = Instance{10, 0, LoopMode::Loop};
        clips.push_back(std::move(e));
    }
    d.root.layers[0].keyframes = {key(0, 1, std::move(clips))};
    d.next_id = 100 + std::uint64_t(count);
    return d;
}

// The list of 1,000, 10,000 and 20,000 plain clips: what one clip costs should not grow with the crowd.
void clip_figures() {
    const std::vector<int> sizes{1000, 10000, 20000};
    std::vector<Document> documents;
    for (int n : sizes) documents.push_back(clips_document(n));
    const std::vector<double> best = bench::best_ms_in_turns(
        documents.size(), [&](std::size_t i) { display_list(documents[i], documents[i].root, 0, true); });
    std::printf("\n");
    bench::print_cost_per_unit("display_list of plain clips", "clip", sizes, best);
}

}  // namespace

int main() {
    std::printf("display_list, one frame inside the tweens (100 instances, 5 deep, half the shapes tweened)\n");
    std::printf("%10s %10s %12s %14s\n", "shapes", "items", "ms/frame", "ns/shape");
    for (int shapes : {1'000, 10'000, 100'000}) {
        Document d = make_document(shapes);
        std::size_t items = display_list(d, d.root, 5, true).size();
        int runs = 0;
        double best = 1e300;
        auto until = Clock::now() + std::chrono::milliseconds(1500);
        while (runs < 3 || (Clock::now() < until && runs < 500)) {
            auto t = Clock::now();
            auto list = display_list(d, d.root, 5, true);
            best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t).count());
            items = std::max(items, list.size());
            ++runs;
        }
        std::printf("%10d %10zu %12.3f %14.1f\n", shapes, items, best, best * 1e6 / shapes);
    }
    clip_figures();
    return 0;
}
