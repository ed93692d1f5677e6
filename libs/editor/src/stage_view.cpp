// The stage hit test: the topmost item first, in each element's own space.

#include "qz/editor/stage_view.h"

#include "qz/core/bounds.h"
#include "qz/core/geom.h"
#include "state_p.h"

#include <algorithm>
#include <cmath>

namespace qz::editor {

using namespace detail;

std::optional<StageItem> stage_hit_test(const EditorState& state, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    // The items refer to the document, which nothing changes before the hit is copied out.
    const StageElements items(state);
    const LayersById layers(state.current_timeline());
    // One measure for all the boxes this search takes: each symbol's frame is measured once.
    BoundsMeasure measure(state.document);
    const Layer* layer = nullptr;
    std::optional<std::uint64_t> layer_id;
    for (std::size_t i = items.size(); i-- > 0;) {
        const StageElement& item = items[i];
        // Items come layer by layer; the flags are those of the first layer of the id.
        if (item.layer != layer_id) {
            layer_id = item.layer;
            layer = layers.find(item.layer);
        }
        if (!layer || !layer->visible || layer->locked) continue;
        const Element& e = *item.element;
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
        if (hit) return StageItem{item.layer, e};
    }
    return std::nullopt;
}

}  // namespace qz::editor
