// The stage tools' work per frame, best of runs taking turns: one move frame with snapping over 1,000 stage
// items with 10 selected; a hit test missing 1,000 shapes of 50 segments, on one layer and on a layer each;
// a lasso release of 2,000 points over 1,000 items; a subselection press on a shape of 10,000 commands, with
// the overlay's geometry (the flattened outline on the screen and every command's points placed); the
// selection frame of 10 of 1,000 items.

#include "measure.h"
#include "stage_grid.h"

#include "qz/core/geom.h"
#include "qz/editor/stage_tools.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

using namespace qz;
using namespace qz::editor;

// `count` polygons in rows of 40, all on one layer or each on a layer of its own.
EditorState stage_of(int count, int segments, bool layer_each = false) {
    Document d = Document::make(2000, 2000, 24);
    for (int i = 0; i < count; ++i) {
        if (i == 0 || layer_each) {
            Layer l;
            l.id = 10'000 + std::uint64_t(i);
            l.name = "L";
            Keyframe k;
            k.duration = 1;
            l.keyframes.push_back(std::move(k));
            d.root.layers.push_back(std::move(l));
        }
        d.root.layers.back().keyframes[0].elements.push_back(
            bench::grid_polygon(100 + i, 30 + (i % 40) * 45, 30 + (i / 40) * 45, segments, 8));
    }
    d.next_id = 100'000;
    return EditorState::make(std::move(d));
}

}  // namespace

int main() {
    // Move frame.
    EditorState s = stage_of(1000, 8);
    s.document.guides = {{true, 333}, {false, 444}};
    for (int i = 0; i < 10; ++i) s.selection.push_back(100 + i * 37);
    const auto items = s.selected_items();
    const TransformSnapshot snapshot = transform_snapshot(items);
    const Box bounds = *items_bounds(s, items);
    std::vector<std::uint64_t> excluded;
    for (const auto& [id, t] : snapshot) excluded.push_back(id);
    std::vector<SnapLine> lines;
    int step = 0;

    // Hit tests.
    EditorState h = stage_of(1000, 50);
    EditorState hl = stage_of(1000, 50, true);

    // Lasso: a wavy loop of 2,000 points over the items.
    EditorState l = stage_of(1000, 8);
    Path lasso;
    for (int i = 0; i < 2000; ++i) {
        const double a = 2 * std::numbers::pi * i / 2000, r = 600 + 40 * std::sin(a * 37);
        const double x = 900 + r * std::cos(a), y = 600 + r * std::sin(a);
        lasso.push_back(i == 0 ? PathCmd::move_to(x, y) : PathCmd::line_to(x, y));
    }
    lasso.push_back(PathCmd::close());
    const auto layers = selectable_layers(l);

    // Subselection on 10,000 commands.
    EditorState p = stage_of(1, 10'000);
    p.selection = {100};
    const StageView view{{0, 0}, 4, {100, 100}};
    std::size_t sink = 0;

    const std::vector<double> best = bench::best_ms_in_turns(6, [&](std::size_t which) {
        switch (which) {
        case 0: {
            const Point q{200 + (step++ % 50), 300};
            const Point d = move_offset(lines, s, {200, 300}, q, bounds, false, true, excluded);
            write_transforms(s, moved(snapshot, d.x, d.y));
            break;
        }
        case 1: sink += stage_hit_test(h, -500, -500).has_value(); break;
        case 2: {
            const auto all = l.stage_items();
            select_ids(l, lasso_select_ids(all, layers, l, lasso), false);
            break;
        }
        case 3: {
            sink += pick_path_point(p, view, {140, 100}).has_value();
            const auto picked = p.selected_items();
            const Shape& shape = *picked[0].element.get<Shape>();
            const Affine m = to_affine(picked[0].element.transform);
            const Affine screen = Affine{4, 0, 0, 4, 100, 100} * m;
            for (const Polyline& poly : flatten_path(transform_path(shape.path, screen), 0.3)) sink += poly.size();
            for (const PathCmd& c : shape.path)
                for (const PathPoint& pt : path_cmd_points(c)) sink += view.to_screen(m.apply(pt.point).x, 0).x > 0;
            break;
        }
        case 4: sink += stage_hit_test(hl, -500, -500).has_value(); break;
        case 5: sink += s.selection_frame().has_value(); break;
        }
    });
    std::printf("move frame, snapping, 1,000 items, 10 selected: %.3f ms (budget 2)\n", best[0]);
    std::printf("hit test missing 1,000 shapes of 50 segments:   %.3f ms (budget 1)\n", best[1]);
    std::printf("the same, each shape on a layer of its own:     %.3f ms\n", best[4]);
    std::printf("lasso release, 2,000 points over 1,000 items:   %.3f ms (budget 10)\n", best[2]);
    std::printf("subselection press + overlay geometry, 10,000:  %.3f ms (budget 3)\n", best[3]);
    std::printf("selection frame, 10 of 1,000 items selected:    %.3f ms\n", best[5]);
    std::printf("(%zu)\n", sink);
    return 0;
}
