// The stage hit test: the topmost item first, in each element's own space.

#include "qz/editor/stage_view.h"

#include "qz/core/bounds.h"
#include "qz/core/geom.h"

#include <algorithm>
#include <cmath>

namespace qz::editor {

std::optional<StageItem> stage_hit_test(const EditorState& state, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    const std::vector<Layer>& layers = state.current_timeline().layers;
    auto layer_of = [&](std::uint64_t id) -> const Layer* {
        auto it = std::find_if(layers.begin(), layers.end(), [&](const Layer& l) { return l.id == id; });
        return it == layers.end() ? nullptr : &*it;
    };
    std::vector<StageItem> items = state.stage_items();
    // One measure for all the boxes this search takes: each symbol's frame is measured once.
    BoundsMeasure measure(state.document);
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const Layer* layer = layer_of(it->layer);
        if (!layer || !layer->visible || layer->locked) continue;
        const Element& e = it->element;
        const Affine m = to_affine(e.transform);
        const double det = m.determinant();
        if (!(std::abs(det) >= 1e-12)) continue;  // singular, or not a number
        const std::optional<Affine> inverse = m.inverse();
        if (!inverse) continue;
        const Point p = inverse->apply({x, y});
        const double tol = (4.0 / double(state.zoom)) / std::fmax(std::sqrt(std::abs(det)), 1e-6);
        bool hit = false;
        if (const Shape* shape = e.get<Shape>()) {
            hit = shape_hit_test(*shape, p.x, p.y, tol);
        } else {
            const Box b = measure.element_bounds(e);
            hit = b.x0 - tol <= p.x && p.x < b.x1 + tol && b.y0 - tol <= p.y && p.y < b.y1 + tol;
        }
        if (hit) return std::move(*it);
    }
    return std::nullopt;
}

}  // namespace qz::editor
