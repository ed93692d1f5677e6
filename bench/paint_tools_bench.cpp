// The eraser's release (the region of the stroke outline, then the erase of every shape it meets) over 500
// shapes of 50 segments each (25 × 20 on a grid of 45 units), filled, then filled and stroked, best of runs
// from the same stage: a diagonal stroke of 300 raw points through the grid, and a click on one shape; then
// long strokes over the filled stage.

#include "measure.h"
#include "stage_grid.h"

#include "qz/editor/paint_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

using namespace qz;
using namespace qz::editor;

EditorState stage_of(int count, int segments, bool stroked) {
    std::optional<StrokeStyle> stroke;
    if (stroked) stroke = StrokeStyle{Paint::solid({0, 0, 0, 255}), 2, LineCap::Round, LineJoin::Round, {}, {1, 1}};
    EditorState s = bench::grid_stage(count, 25, segments, 16, stroke);
    s.current_layer = 1;
    return s;
}

// The best and the median of `runs` releases, each from a fresh copy of the stage (the copy untimed).
std::pair<double, double> release_ms(const EditorState& stage, const std::vector<Point>& points, int runs,
                                     std::size_t& pieces) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        EditorState s = stage;
        times.push_back(1000 * bench::time_of([&] { erase_stroke(s, points, false); }));
        pieces = s.stage_items().size();
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

}  // namespace

int main() {
    std::vector<Point> stroke;
    for (int i = 0; i < 300; ++i) {
        const double t = i / 299.0;
        stroke.push_back({20 + 1100 * t, 20 + 880 * t + 6 * std::sin(i * 0.7)});
    }
    const std::vector<Point> click{{480, 480}, {480, 480}};
    for (const bool stroked : {false, true}) {
        const EditorState stage = stage_of(500, 50, stroked);
        std::size_t pieces = 0, click_pieces = 0;
        const auto [best, median] = release_ms(stage, stroke, 30, pieces);
        const auto [click_best, click_median] = release_ms(stage, click, 30, click_pieces);
        std::printf("%s shapes:\n", stroked ? "filled and stroked" : "filled");
        std::printf("  eraser release, 300-point stroke over 500 shapes of 50 segments: best %.2f ms, median %.2f ms%s "
                    "(%zu stage items after)\n",
                    best, median, stroked ? "" : " (budget 30)", pieces);
        std::printf("  eraser click on one of them:                                    best %.2f ms, median %.2f ms "
                    "(%zu stage items after)\n",
                    click_best, click_median, click_pieces);
    }
    // Long strokes over the filled stage: a scribble of 100,000 points (a spiral, 0.75 units apart) and a zigzag
    // of 2,000 exact reversals across the stage.
    const EditorState filled = stage_of(500, 50, false);
    std::vector<Point> scribble, zigzag;
    for (int i = 0; i < 100'000; ++i) {
        const double a = std::sqrt(i * 1.0) * 0.35, r = 2 * a;
        scribble.push_back({600 + r * std::cos(a), 450 + r * std::sin(a)});
    }
    for (int i = 0; i < 2'000; ++i) zigzag.push_back({20 + (i % 2) * 1100.0, 20 + 880.0 * i / 1'999});
    for (const auto& [name, points] : {std::pair{"scribble of 100,000 points", &scribble}, {"zigzag of 2,000 reversals ", &zigzag}}) {
        std::size_t after = 0;
        const auto [b, m] = release_ms(filled, *points, 3, after);
        std::printf("eraser release, %s over the filled stage: best %.0f ms, median %.0f ms (%zu stage items after)\n",
                    name, b, m, after);
    }
    return 0;
}
