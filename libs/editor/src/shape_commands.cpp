// The commands that change the outlines of shapes by boolean operations: combining the selected shapes
// into one, and erasing a region from every shape it meets. Both work in stage coordinates.

#include "state_p.h"

#include "qz/editor/edit_rules.h"
#include "qz/editor/translation.h"

#include "qz/core/bounds.h"
#include "qz/core/boolean.h"
#include "qz/core/geom.h"
#include "qz/core/stroke.h"

#include <algorithm>
#include <cmath>

namespace qz::editor {

using namespace detail;

namespace {

// What a shape covers as a fill: its path, or the outline of its stroke when it has only a stroke.
Path covered_path(const Shape& s) { return !s.fill && s.stroke ? stroke_outline(s.path, *s.stroke) : s.path; }

// True when the region overlaps what the shape paints, fill or stroke.
bool region_meets(const Shape& s, const Path& region) {
    if (s.fill && !boolean_op(s.path, region, BoolOp::Intersect, s.fill_rule).empty()) return true;
    return s.stroke && !boolean_op(stroke_outline(s.path, *s.stroke), region, BoolOp::Intersect, FillRule::NonZero).empty();
}

// The region flattened once, as the boolean operations flatten it, each contour with its box.
struct RegionContours {
    std::vector<Polyline> contours;
    std::vector<Box> boxes;

    // The contours whose boxes meet `box` (stage units), mapped by `m`, as closed polylines.
    Path near(const Box& box, const Affine& m) const {
        Path out;
        for (std::size_t i = 0; i < contours.size(); ++i) {
            const Box& b = boxes[i];
            if (!(b.x1 >= box.x0 && b.x0 <= box.x1 && b.y1 >= box.y0 && b.y0 <= box.y1)) continue;
            const Polyline& c = contours[i];
            for (std::size_t j = 0; j < c.size(); ++j) {
                const Point p = m.apply(c[j]);
                out.push_back(j == 0 ? PathCmd::move_to(p.x, p.y) : PathCmd::line_to(p.x, p.y));
            }
            out.push_back(PathCmd::close());
        }
        return out;
    }
};

RegionContours region_contours(const Path& region) {
    RegionContours r;
    r.contours = flatten_contours(region, 0.15);
    for (const Polyline& c : r.contours) {
        Box b{c[0].x, c[0].y, c[0].x, c[0].y};
        for (const Point& p : c) b = b.united({p.x, p.y, p.x, p.y});
        r.boxes.push_back(b);
    }
    return r;
}

}  // namespace

void EditorState::combine_shapes(CombineOp op) {
    if (std::uint8_t(op) > std::uint8_t(CombineOp::Xor)) return;
    std::vector<StageItem> shapes = selected_items();
    const Timeline& t = current_timeline();
    std::erase_if(shapes, [&](const StageItem& item) {
        const Layer* l = find_layer(t, item.layer);
        return !item.element.is<Shape>() || !l || l->locked;
    });
    if (shapes.size() < 2) {
        status = tr("Mindestens zwei Formen auswählen");
        return;
    }

    const std::uint64_t layer = shapes.front().layer;
    if (layer_refuses(*this, layer)) return;

    std::vector<Path> operands;
    for (const StageItem& item : shapes)
        operands.push_back(transform_path(covered_path(*item.element.get<Shape>()), to_affine(item.element.transform)));
    Path result;
    const StageItem* style = nullptr;
    if (op == CombineOp::Difference) {
        // The topmost shape punches its outline out of the union of the others.
        Path top = std::move(operands.back());
        operands.pop_back();
        result = boolean_op(boolean_op_all(operands, BoolOp::Union), top, BoolOp::Difference, FillRule::NonZero);
        style = &shapes.front();
    } else {
        result = boolean_op_all(operands, BoolOp(std::uint8_t(op)));
        style = &shapes.back();
    }
    if (result.empty()) {
        status = tr("Die Formen überschneiden sich nicht");
        return;
    }
    const Box box = path_bounds(result);
    const Point c{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
    const Shape& s = *style->element.get<Shape>();
    const Affine placed = Affine::translate(-c.x, -c.y) * to_affine(style->element.transform);
    Shape combined;
    combined.path = transform_path(result, Affine::translate(-c.x, -c.y));
    if (s.fill) combined.fill = transform_paint(*s.fill, placed);
    else if (s.stroke) combined.fill = transform_paint(s.stroke->paint, placed);
    if (s.fill) combined.stroke = s.stroke;
    auto id = take_ids(*this);
    if (!id) return;

    selection.clear();
    for (const StageItem& item : shapes) selection.push_back(item.element.id);
    delete_selection();
    Element e;
    e.id = *id;
    e.transform.x = c.x;
    e.transform.y = c.y;
    e.kind = std::move(combined);
    current_layer = layer;
    pending_change = true;
    add_element(std::move(e));
}

void EditorState::erase(const Path& region, std::optional<std::uint64_t> only_layer) {
    // Every shape's pieces first, so that the ids of all further pieces are taken before anything changes.
    struct Erased {
        const StageItem* item;
        std::vector<Shape> pieces;
    };
    const std::vector<StageItem> items = stage_items();
    const RegionContours contours = region_contours(region);
    std::vector<Erased> erased;
    std::uint64_t ids_needed = 0;
    for (const StageItem& item : items) {
        const Shape* shape = item.element.get<Shape>();
        if (!shape || (only_layer && item.layer != *only_layer)) continue;
        const Layer* layer = find_layer(current_timeline(), item.layer);
        if (!layer || layer->locked || !layer->visible) continue;
        const Affine m = to_affine(item.element.transform);
        if (std::abs(m.determinant()) < 1e-12) continue;
        auto inverse = m.inverse();
        if (!inverse) continue;
        // Only the part of the region within the shape's reach takes part: the rest cannot change it.
        const Path local = region_near_shape(*shape, contours.near(map_box(m, shape_reach(*shape)), *inverse));
        if (local.empty()) continue;
        auto pieces = erase_shape(*shape, local);
        // A shape whose box the region crosses but whose paint it misses stays as it is.
        if (!pieces || !region_meets(*shape, local)) continue;
        if (pieces->size() > 1) ids_needed += pieces->size() - 1;
        erased.push_back({&item, std::move(*pieces)});
    }
    if (erased.empty()) return;
    auto first = take_ids(*this, ids_needed);
    if (!first) return;

    // The first piece keeps the shape's id, every further one takes the next fresh id.
    std::uint64_t next = *first;
    bool touched = false;
    for (Erased& x : erased) {
        std::vector<Element> parts;
        for (std::size_t i = 0; i < x.pieces.size(); ++i) {
            Element part = x.item->element;
            part.kind = std::move(x.pieces[i]);
            if (i > 0) part.id = next++;
            parts.push_back(std::move(part));
        }
        Layer* target = find_layer(timeline_mut(), x.item->layer);
        if (!target) continue;
        std::vector<Element>& list = target->keyframes[keyframe_for_edit(*target, current_frame)].elements;
        auto at = std::find_if(list.begin(), list.end(), [&](const Element& e) { return e.id == x.item->element.id; });
        if (at != list.end()) {
            at = list.erase(at);
            list.insert(at, std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
        }
        touched = true;
    }
    if (!touched) return;
    selection.clear();
    pending_change = true;
}

}  // namespace qz::editor
