// The paint tools: the bucket, ink bottle and eyedropper presses with the four paint edits they make, the
// eraser's region, and the gradient transform tool's handles and drag maths.

#include "qz/editor/paint_tools.h"

#include "qz/core/bounds.h"
#include "qz/core/curve.h"
#include "qz/core/geom.h"
#include "qz/editor/edit_rules.h"

#include <cmath>
#include <utility>

namespace qz::editor {

// Brings any width into the range 0.1 to 200: NaN and negative values give 0.1, infinity gives
// 200.
double held_stroke_width(double width) { return std::isnan(width) ? 0.1 : std::fmin(std::fmax(width, 0.1), 200.0); }

// A gradient is represented by its first stop, or by opaque black when it has no stops. Paints
// without a single colour to show, such as bitmaps, give mid grey.
Rgba paint_preview_color(const Paint& paint) {
    if (const auto* s = paint.get<Paint::Solid>()) return s->color;
    if (const auto* l = paint.get<Paint::Linear>()) return l->stops.empty() ? Rgba{0, 0, 0, 255} : l->stops.front().color;
    if (const auto* r = paint.get<Paint::Radial>()) return r->stops.empty() ? Rgba{0, 0, 0, 255} : r->stops.front().color;
    return {128, 128, 128, 255};
}

// ---------------------------------------------------------------------------------------------------------
// The paint edits

void EditorState::set_text_color(Rgba color) {
    edit_selected_elements([&](Element& e) {
        if (TextBox* t = e.get<TextBox>()) t->color = color;
    });
}

void EditorState::set_shape_fill(const Paint& paint) {
    edit_selected_elements([&](Element& e) {
        if (Shape* s = e.get<Shape>()) s->fill = paint;
    });
}

void EditorState::set_shape_stroke(const StrokeStyle& stroke) {
    edit_selected_elements([&](Element& e) {
        if (Shape* s = e.get<Shape>()) s->stroke = stroke;
    });
}

// The element must also be selected, since the edit visits only the selection; other selected
// shapes keep their fills.
void EditorState::set_fill_geometry(std::uint64_t element, const Paint& paint) {
    edit_selected_elements([&](Element& e) {
        if (e.id != element) return;
        if (Shape* s = e.get<Shape>()) s->fill = paint;
    });
}

// ---------------------------------------------------------------------------------------------------------
// Paint bucket, ink bottle and eyedropper

namespace {

// The hit becomes the only selected element, on its layer.
void select_hit(EditorState& state, const StageItem& hit) {
    // The bucket and the ink bottle call this before their edit, because the set_ commands above
    // act on the selection and not on the hit.
    state.current_layer = hit.layer;
    state.selection = {hit.element.id};
}

// A shape without a fill or stroke leaves the matching settings as they were; picking never
// switches the fill off.
void pick_from_shape(EditorState& state, const Shape& shape) {
    if (shape.fill) {
        state.fill_color = paint_preview_color(*shape.fill);
        state.fill_on = true;
    }
    if (shape.stroke) {
        const StrokeStyle& st = *shape.stroke;
        state.stroke_color = paint_preview_color(st.paint);
        // Held to the panel's range: a stored width of 1e300 would make every later stroke empty.
        state.stroke_width = held_stroke_width(st.width);
        state.dash = st.dash;
        state.width_profile = {st.taper[0], st.taper[1]};
    }
}

}  // namespace

// The bucket recolours text and fills shapes, the ink bottle affects shapes only, and the
// eyedropper changes tool settings without touching the selection or the document. A press that
// hits nothing, or another kind of element, has no effect.
void paint_press(EditorState& state, Tool tool, double x, double y) {
    if (tool != Tool::PaintBucket && tool != Tool::InkBottle && tool != Tool::Eyedropper) return;
    const std::optional<StageItem> hit = stage_hit_test(state, x, y);
    if (!hit) return;
    if (const TextBox* text = hit->element.get<TextBox>()) {
        if (tool == Tool::PaintBucket) {
            select_hit(state, *hit);
            state.set_text_color(state.fill_color);
        } else if (tool == Tool::Eyedropper) {
            state.fill_color = text->color;
        }
    } else if (const Shape* shape = hit->element.get<Shape>()) {
        switch (tool) {
        case Tool::PaintBucket: {
            // Over the shape's own box, so that a gradient spans the shape; the fill switch is not asked.
            const Paint paint = state.tool_fill(state.fill_color, path_bounds(shape->path));
            select_hit(state, *hit);
            state.set_shape_fill(paint);
            break;
        }
        case Tool::InkBottle:
            select_hit(state, *hit);
            state.set_shape_stroke(state.tool_stroke());
            break;
        // Only the eyedropper arrives here, since the check at the top lets just three tools
        // through.
        default: pick_from_shape(state, *shape); break;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Eraser

Path eraser_region(std::span<const Point> points, double size) {
    if (points.empty()) return {};
    curve::CurvePath line;
    // The spare slot is for the extra point a nearly motionless press adds below.
    line.reserve(points.size() + 1);
    line.push_back(curve::PathEl::move_to(points[0]));
    for (std::size_t i = 1; i < points.size(); ++i) line.push_back(curve::PathEl::line_to(points[i]));
    // Two almost equal points give the stroker no usable direction, so a third one is added 0.01
    // to the right of the start. Points 0.004 apart get it, points 0.02 apart do not.
    if (points.size() == 2 && std::hypot(points[1].x - points[0].x, points[1].y - points[0].y) < 0.01)
        line.push_back(curve::PathEl::line_to({points[0].x + 0.01, points[0].y}));
    // Round joins and caps make the outline match the area a round eraser sweeps along the track.
    const curve::StrokeParams style{size, LineJoin::Round, LineCap::Round, 4};
    return path_from_curve_path(curve::stroke(line, style, 0.1));
}

// No points means an empty region and no change. Without a layer id, erase considers the shapes of
// all layers and skips locked and hidden layers itself.
void erase_stroke(EditorState& state, std::span<const Point> points, bool current_layer_only) {
    const Path region = eraser_region(points, state.eraser_size);
    if (region.empty()) return;
    state.erase(region, current_layer_only ? std::optional<std::uint64_t>(state.current_layer) : std::nullopt);
}

// ---------------------------------------------------------------------------------------------------------
// Gradient transform

namespace {

Point midpoint(Point a, Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }
Point plus(Point a, Point d) { return {a.x + d.x, a.y + d.y}; }
double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The element's matrix when it can be inverted well enough to follow the pointer.
std::optional<Affine> invertible_matrix(const Element& e) {
    const Affine m = to_affine(e.transform);
    // The comparison is negated so that a NaN determinant is rejected too; a plain "less than
    // 1e-12" would let it pass.
    if (!m.is_finite() || !(std::abs(m.determinant()) >= 1e-12) || !m.inverse()) return std::nullopt;
    return m;
}

// Calls fn(item, matrix, fill) for each selected shape with a fill and an invertible matrix, in order.
template <class Fn> void for_each_filled(const EditorState& state, Fn&& fn) {
    for (const StageItem& item : state.selected_items()) {
        const Shape* shape = item.element.get<Shape>();
        if (!shape || !shape->fill) continue;
        // A false result from fn ends the whole walk, which is how grip_fill_handle stops at its
        // first match.
        if (const std::optional<Affine> m = invertible_matrix(item.element))
            if (!fn(item, *m, *shape->fill)) return;
    }
}

// Handles are worked out in the element's own coordinates and carried to the stage by m. The kind
// numbers are a contract with dragged_fill: 0 and 1 are the ends of a linear gradient and 2 its
// middle, 0 and 1 are the centre and radius of a radial one, and 0 and 1 are the origin and far
// corner of a bitmap. A solid fill adds no handles.
void append_handles(const Document& doc, const Affine& m, const Paint& fill, std::uint64_t id,
                    std::vector<FillHandle>& out) {
    auto add = [&](Point p, std::uint8_t kind) { out.push_back({m.apply(p), kind, id}); };
    if (const auto* l = fill.get<Paint::Linear>()) {
        add(l->start, 0);
        add(l->end, 1);
        add(midpoint(l->start, l->end), 2);
    } else if (const auto* r = fill.get<Paint::Radial>()) {
        add(r->center, 0);
        // The radius handle sits level with the centre: centre (50, 40) with radius 30 puts it at
        // (80, 40) before m is applied.
        add({r->center.x + r->radius, r->center.y}, 1);
    } else if (const auto* b = fill.get<Paint::Bitmap>()) {
        // This size is used when the asset is not found or is not an image, so the two handles
        // still appear.
        double w = 100, h = 100;
        if (const Asset* asset = doc.find_asset(b->asset))
            if (const AssetKind::Image* image = asset->image()) {
                w = image->width;
                h = image->height;
            }
        const Affine xf = Affine::from_array(b->xf);
        add(xf.apply({0, 0}), 0);
        add(xf.apply({w, h}), 1);
    }
}

}  // namespace

std::vector<FillHandle> gradient_handles(const EditorState& state) {
    std::vector<FillHandle> handles;
    for_each_filled(state, [&](const StageItem& item, const Affine& m, const Paint& fill) {
        append_handles(state.document, m, fill, item.element.id, handles);
        return true;
    });
    return handles;
}

// The first handle less than 8 screen units from the press wins, in selection order, even if a
// later one is nearer. Measuring after to_screen keeps the reach the same at every zoom level.
std::optional<FillGrip> grip_fill_handle(const EditorState& state, const StageView& view, ScreenPoint press) {
    std::optional<FillGrip> grip;
    std::vector<FillHandle> handles;
    for_each_filled(state, [&](const StageItem& item, const Affine& m, const Paint& fill) {
        handles.clear();
        append_handles(state.document, m, fill, item.element.id, handles);
        for (const FillHandle& h : handles) {
            const ScreenPoint s = view.to_screen(h.point.x, h.point.y);
            if (std::hypot(double(s.x) - press.x, double(s.y) - press.y) < 8) {
                // The inverse can be dereferenced because invertible_matrix has already turned
                // away matrices without one. The grip also keeps the fill as it was at the press,
                // which is what dragged_fill expects as its saved paint.
                grip = FillGrip{h, *m.inverse(), fill};
                return false;
            }
        }
        return true;
    });
    return grip;
}

// Each result is computed from the saved paint and the original press, not from the previous
// result, so rounding does not build up over a long drag.
std::optional<Paint> dragged_fill(const Paint& saved, std::uint8_t kind, const Affine& inverse, Point press,
                                  Point pointer) {
    // Both points are taken back into the element's coordinates, where the fill is stored, so a
    // rotated or scaled element still follows the pointer.
    const Point q = inverse.apply(pointer), s = inverse.apply(press);
    const Point d{q.x - s.x, q.y - s.y};
    Paint paint = saved;
    if (auto* l = paint.get<Paint::Linear>()) {
        // An end handle jumps to the pointer itself, while the middle handle shifts both ends by
        // the drag distance and so keeps the gradient's length and angle.
        if (kind == 0) l->start = q;
        else if (kind == 1) l->end = q;
        else if (kind == 2) {
            l->start = plus(l->start, d);
            l->end = plus(l->end, d);
        }
    } else if (auto* r = paint.get<Paint::Radial>()) {
        // The centre moves by the drag distance, leaving the radius alone. The radius becomes the
        // pointer's distance from the centre, held to at least 0.5 so that the gradient cannot
        // collapse.
        if (kind == 0) r->center = plus(r->center, d);
        else if (kind == 1) r->radius = std::fmax(distance(q, r->center), 0.5);
    } else if (auto* b = paint.get<Paint::Bitmap>()) {
        // The last two entries are the translation, the point where the image origin lands, so
        // changing only them moves the bitmap without resizing it.
        auto& [xa, xb, xc, xd, xe, xf] = b->xf;
        if (kind == 0) {
            xe += d.x;
            xf += d.y;
        } else if (kind == 1) {
            // A uniform scale about the image origin.
            const Point origin{xe, xf};
            // With the origin at (10, 10), a press at (110, 10) and the pointer at (60, 10), the
            // factor is 50 / 100 = 0.5 and the image halves. The lower bound keeps a press on the
            // origin itself from dividing by zero.
            const double factor = distance(q, origin) / std::fmax(distance(s, origin), 1e-6);
            xa *= factor;
            xb *= factor;
            xc *= factor;
            xd *= factor;
        }
    }
    // A pointer beyond the element's reach (or an overflow) writes nothing, not NaN or infinity.
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(s.x) || !std::isfinite(s.y) || !is_finite(paint))
        return std::nullopt;
    return paint;
}

}  // namespace qz::editor
