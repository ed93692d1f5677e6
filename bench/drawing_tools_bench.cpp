// The drawing tools' commits and the curve fitter, best of runs taking turns: the brush's and the pencil's
// commit of a freehand stroke of 2,000 points at zoom 1 (fitting, outline, element), and the fitter alone
// on strokes of 2,000, 20,000 and 200,000 points, with its cost per n log2 n.

#include "measure.h"

#include "qz/core/curve.h"
#include "qz/editor/shape_tools.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using namespace qz;

// A hand-drawn stroke: points about 1.2 units apart along a wandering curve with a slight tremor and a
// sharp turn every 500 points.
std::vector<Point> freehand(int n) {
    std::vector<Point> p;
    p.reserve(std::size_t(n));
    double x = 0, y = 0, heading = 0;
    for (int i = 0; i < n; ++i) {
        heading += 0.02 * std::sin(i * 0.013) + (i % 500 == 499 ? 2.0 : 0.0);
        x += 1.2 * std::cos(heading);
        y += 1.2 * std::sin(heading);
        p.push_back({x + 0.15 * std::sin(i * 1.7), y + 0.15 * std::cos(i * 2.3)});
    }
    return p;
}

}  // namespace

int main() {
    const std::vector<Point> stroke = freehand(2000);
    editor::EditorState s = editor::EditorState::make(Document::make(550, 400, 24));
    s.zoom = 1;
    std::size_t segments = 0;
    const std::vector<double> commit = bench::best_ms_in_turns(2, [&](std::size_t i) {
        const editor::Tool tool = i == 0 ? editor::Tool::Brush : editor::Tool::Pencil;
        const auto e = editor::stroke_shape(s, tool, stroke, 1);
        segments = e ? e->get<Shape>()->path.size() : 0;
    });
    std::printf("commit of a 2,000-point stroke, best run\n  brush  %8.3f ms (limit 20)\n  pencil %8.3f ms (limit 10)\n",
                commit[0], commit[1]);
    std::printf("  (pencil path: %zu commands)\n", segments);

    const std::vector<int> sizes{2000, 20000, 200000};
    std::vector<std::vector<Point>> strokes;
    for (int n : sizes) strokes.push_back(freehand(n));
    std::vector<std::size_t> out(sizes.size());
    const std::vector<double> fit = bench::best_ms_in_turns(sizes.size(), [&](std::size_t i) {
        out[i] = curve::simplify_polyline(strokes[i], 0.6, 0.6).size();
    });
    std::printf("\nthe curve fitter at accuracy 0.6, best run\n%10s %12s %12s %16s\n", "points", "ms", "elements",
                "ns/(n log2 n)");
    double lo = 1e300, hi = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const double n = sizes[i], per = fit[i] * 1e6 / (n * std::log2(n));
        lo = std::fmin(lo, per);
        hi = std::fmax(hi, per);
        std::printf("%10d %12.3f %12zu %16.3f\n", sizes[i], fit[i], out[i], per);
    }
    std::printf("cost per n log2 n, largest over smallest: %.2f\n", hi / lo);
    return 0;
}
