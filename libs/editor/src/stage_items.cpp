// What the stage shows at the current frame, the stage box of an element, and the paints of new shapes.

#include "state_p.h"

#include "qz/core/bounds.h"
#include "qz/core/geom.h"
#include "qz/core/tween.h"

#include <cmath>

namespace qz::editor {

using namespace detail;

// Gathers what is visible at one frame and derives the selection lists, stage boxes and tool
// paints from it. StageElements holds pointers and no copies: they lead into the document's
// keyframes, or into tweened_ for spans whose elements are computed. Such a list must therefore
// not be kept across an edit of the document. The EditorState methods copy elements out of it into
// StageItem lists, which the free functions then filter, measure or reduce to layer ids.
StageElements::StageElements(const Timeline& timeline, std::uint32_t frame) {
    for (const Layer* layer : stage_layers(timeline)) {
        // What `layer_elements_at` gives: a span shown as stored is its own elements, only a tween makes new.
        const std::optional<std::size_t> span = keyframe_index_at(*layer, frame);
        if (!span) continue;
        const std::vector<Element>* shown = &layer->keyframes[*span].elements;
        // The tween's result is a temporary, so tweened_ takes it over and keeps it alive for the
        // pointers stored in items_.
        if (is_tweened_span(*layer, *span)) shown = &tweened_.emplace_back(layer_elements_at(timeline, *layer, frame));
        for (const Element& e : *shown) items_.push_back({layer->id, &e});
    }
}

// Copies each shown element, so the list stays valid after later edits.
std::vector<StageItem> EditorState::stage_items() const {
    const StageElements shown(*this);
    std::vector<StageItem> items;
    items.reserve(shown.size());
    for (const StageElement& item : shown) items.push_back({item.layer, *item.element});
    return items;
}

std::vector<StageItem> EditorState::selected_items() const {
    // Only the selected elements are copied.
    const IdSet selected = id_set(selection);
    std::vector<StageItem> items;
    // An empty selection returns before the frame's elements, and with them any tweens, are worked
    // out.
    if (selected.empty()) return items;
    for (const StageElement& item : StageElements(*this))
        if (selected.contains(item.element->id)) items.push_back({item.layer, *item.element});
    return items;
}

Box EditorState::element_bounds(const Element& element) const {
    // Makes a fresh measure for a single element. Loops should create one BoundsMeasure and call
    // the other overload, as selected_bounds does.
    BoundsMeasure measure(document);
    return element_bounds(element, measure);
}

Box EditorState::element_bounds(const Element& element, BoundsMeasure& measure) const {
    // The measured box is in the element's own coordinates, and the element's transform carries it
    // to the stage.
    return map_box(to_affine(element.transform), measure.element_bounds(element));
}

// Gradients run from `color` to gradient_color across the box. For (-20, -10, 20, 10), the linear
// one goes from (-20, 0) to (20, 0), and the radial one has its centre at (0, 0) and a radius of
// 20, half the longer side.
Paint EditorState::tool_fill(Rgba color, const Box& box) const {
    std::vector<GradientStop> stops{{0.0f, color}, {1.0f, gradient_color}};
    const double mid_y = (box.y0 + box.y1) / 2;
    switch (fill_kind) {
    case FillKind::Solid: break;
    case FillKind::LinearGradient: return Paint::Linear{{box.x0, mid_y}, {box.x1, mid_y}, std::move(stops)};
    case FillKind::RadialGradient: {
        // A radius of at least 1 keeps the radial gradient usable for a very small box.
        const double radius = std::fmax(std::fmax(box.x1 - box.x0, box.y1 - box.y0) / 2, 1.0);
        return Paint::Radial{{(box.x0 + box.x1) / 2, mid_y}, radius, std::move(stops)};
    }
    }
    return Paint::solid(color);
}

StrokeStyle EditorState::tool_stroke() const {
    StrokeStyle s;
    s.paint = Paint::solid(stroke_color);
    s.width = stroke_width;
    s.cap = LineCap::Round;
    s.join = LineJoin::Round;
    s.dash = dash;
    s.taper = {width_profile.first, width_profile.second};
    return s;
}

void retain_selected_items(std::vector<StageItem>& items, const EditorState& state) {
    const IdSet selected = id_set(state.selection);
    std::erase_if(items, [&](const StageItem& item) { return !selected.contains(item.element.id); });
}

std::vector<std::uint64_t> editable_layer_ids(const std::vector<Layer>& layers) {
    std::vector<std::uint64_t> ids;
    for (const Layer& l : layers)
        if (l.visible && !l.locked) ids.push_back(l.id);
    return ids;
}

// Gives one entry for each selected item in item order, so a layer with two selected items appears
// twice.
std::vector<std::uint64_t> selected_layer_ids(const std::vector<StageItem>& items,
                                              const std::vector<std::uint64_t>& selection) {
    const IdSet selected = id_set(selection);
    std::vector<std::uint64_t> ids;
    for (const StageItem& item : items)
        if (selected.contains(item.element.id)) ids.push_back(item.layer);
    return ids;
}

std::vector<std::pair<std::uint64_t, Box>> selected_bounds(const std::vector<StageItem>& items,
                                                           const EditorState& state) {
    std::vector<std::pair<std::uint64_t, Box>> out;
    out.reserve(items.size());
    BoundsMeasure measure(state.document);
    for (const StageItem& item : items) out.emplace_back(item.element.id, state.element_bounds(item.element, measure));
    return out;
}

}  // namespace qz::editor
