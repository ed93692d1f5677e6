// The stage tools' geometry and edits. Sections: selection frame · snapping · box and lasso · move, scale
// and rotate · pen · subselection.

#include "qz/editor/stage_tools.h"

#include "qz/core/bounds.h"
#include "qz/core/curve.h"
#include "qz/core/geom.h"
#include "qz/editor/edit_rules.h"
#include "state_p.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qz::editor {

using namespace detail;

namespace {

// Holds the calculations behind the stage tools: frames and handles, snapping, hit tests,
// transforms, pen paths and the editing of single path points. Most functions take the state and
// pointer positions and return a value. Changes to elements go through EditorState methods, while
// the selection and the chosen point are written directly. A transform starts with
// transform_snapshot; moved, transformed and drag_path_point work from saved values and not from
// the document, so repeated calls do not build on each other. Input that gives no usable result is
// answered with nullopt, false or an unchanged path.
bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool contains(std::span<const std::uint64_t> ids, std::uint64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

Point centre(const Box& b) { return {(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2}; }

// The integer nearest to z, halves away from zero.
double nearest(double z) { return std::round(z); }

// g·N(z / g) − z: how far the grid's nearest line lies from z; 0 without a usable grid.
double grid_offset(const EditorState& s, double z) {
    // The result is a distance to add and not a position. With a grid of 10, 23 gives -3, while 25
    // gives 5 because halves round away from zero.
    const double g = s.grid_size;
    if (!s.snap_to_grid || !(g > 0) || !std::isfinite(g)) return 0;
    const double d = g * nearest(z / g) - z;
    // A huge z or a tiny grid can overflow the division; the value is then left where it is.
    return std::isfinite(d) ? d : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Selection frame

std::optional<SelectionFrame> EditorState::selection_frame() const {
    const std::vector<StageItem> items = selected_items();
    if (items.empty()) return std::nullopt;
    // A single element keeps its own untransformed box plus its transform, so the frame turns and
    // skews with it. The qz:: prefix picks the core function; the member of the same name would
    // give the stage box.
    if (items.size() == 1)
        return SelectionFrame{qz::element_bounds(document, items[0].element), to_affine(items[0].element.transform)};
    Box b = element_bounds(items[0].element);
    // Several elements have no common axes, so their stage boxes are united and the frame is
    // upright.
    for (std::size_t i = 1; i < items.size(); ++i) b = b.united(element_bounds(items[i].element));
    return SelectionFrame{b, Affine::identity()};
}

// The signs select the low edge, the middle or the high edge on each axis. On a box from (0, 0) to
// (40, 20), the handle {-1, 0} is at (0, 10).
Point handle_point(const Box& b, Handle h) {
    auto at = [](int sign, double lo, double hi) { return sign < 0 ? lo : sign > 0 ? hi : (lo + hi) / 2; };
    return {at(h.sx, b.x0, b.x1), at(h.sy, b.y0, b.y1)};
}

// Negating both signs gives the opposite point, which scaling holds fixed: for {-1, 0} on that box
// it is (40, 10).
Point handle_anchor(const Box& b, Handle h) { return handle_point(b, {-h.sx, -h.sy}); }

ScreenPoint handle_screen(const SelectionFrame& frame, const StageView& view, Handle h) {
    const Point p = frame.matrix.apply(handle_point(frame.bounds, h));
    return view.to_screen(p.x, p.y);
}

// Works in screen space, so the handle stays 22 pixels from the frame at any zoom. With the centre
// at (100, 100) and the top middle at (100, 60), the direction is (0, -1) and the handle lies at
// (100, 38).
ScreenPoint rotation_handle(const SelectionFrame& frame, const StageView& view) {
    const Point c = frame.matrix.apply(centre(frame.bounds));
    const Point t = frame.matrix.apply({(frame.bounds.x0 + frame.bounds.x1) / 2, frame.bounds.y0});
    const ScreenPoint cs = view.to_screen(c.x, c.y), ts = view.to_screen(t.x, t.y);
    float dx = ts.x - cs.x, dy = ts.y - cs.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len != 0) {
        dx /= len;
        dy /= len;
    }
    // After the division the length is about 1, or 0 for a frame without height. In the second
    // case, or with numbers that are not finite, the handle goes straight up.
    if (!std::isfinite(dx) || !std::isfinite(dy) || !(std::sqrt(dx * dx + dy * dy) > 0.5f)) {
        dx = 0;
        dy = -1;
    }
    return {ts.x + 22 * dx, ts.y + 22 * dy};
}

std::optional<Box> items_bounds(const EditorState& state, const std::vector<StageItem>& items) {
    if (items.empty()) return std::nullopt;
    Box b = state.element_bounds(items[0].element);
    for (std::size_t i = 1; i < items.size(); ++i) b = b.united(state.element_bounds(items[i].element));
    return b;
}

// Saves each id with its transform, in item order. duplicate_in_place relies on that order when it
// swaps the ids.
TransformSnapshot transform_snapshot(const std::vector<StageItem>& items) {
    TransformSnapshot out;
    out.reserve(items.size());
    for (const StageItem& i : items) out.emplace_back(i.element.id, i.element.transform);
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Snapping

SnapTargets snap_targets(const EditorState& state, std::span<const std::uint64_t> excluded) {
    SnapTargets t;
    // A vertical guide fixes an x position and a horizontal one a y position. Guides are added
    // first, which lets them win ties in snap_point.
    if (state.show_guides && state.snap_to_guides)
        for (const GuideLine& g : state.document.guides) (g.vertical ? t.x : t.y).push_back(g.pos);
    if (!state.snap_to_objects) return t;
    // Callers pass the elements being dragged here; otherwise those would snap to their own edges.
    const IdSet left_out(excluded.begin(), excluded.end());
    const LayersById layers(state.current_timeline());
    for (const StageElement& item : StageElements(state)) {
        if (left_out.contains(item.element->id)) continue;
        const Layer* layer = layers.find(item.layer);
        if (!layer || !layer->visible) continue;
        const Box b = state.element_bounds(*item.element);
        // Each element offers both edges and its middle on each axis.
        t.x.insert(t.x.end(), {b.x0, (b.x0 + b.x1) / 2, b.x1});
        t.y.insert(t.y.end(), {b.y0, (b.y0 + b.y1) / 2, b.y1});
    }
    // The document's edges and middle count only while edit_path is empty. A 550 x 400 document
    // then adds 0, 275 and 550 for x and 0, 200 and 400 for y.
    if (state.edit_path.empty()) {
        const double w = state.document.width, h = state.document.height;
        t.x.insert(t.x.end(), {0.0, w / 2, w});
        t.y.insert(t.y.end(), {0.0, h / 2, h});
    }
    return t;
}

// Snaps the two axes separately, so a point may take a guide on x and the grid on y. `lines` is
// emptied first and receives at most one line for each axis.
Point snap_point(std::vector<SnapLine>& lines, const EditorState& state, double x, double y,
                 std::span<const std::uint64_t> excluded) {
    lines.clear();
    const SnapTargets t = snap_targets(state, excluded);
    // Six screen pixels in stage units: 3 at zoom 2, and 12 at zoom 0.5.
    const double tolerance = 6.0 / double(state.zoom);
    auto axis = [&](double v, const std::vector<double>& candidates, bool vertical) {
        std::optional<double> best;
        // The strict comparison keeps the earlier of two equally near candidates.
        for (double c : candidates)
            if (std::abs(c - v) <= tolerance && (!best || std::abs(c - v) < std::abs(*best - v))) best = c;
        if (best) {
            lines.push_back({vertical, *best});
            return *best;
        }
        // The grid is used only when no candidate is within the tolerance, and it adds no line to
        // `lines`.
        return v + grid_offset(state, v);
    };
    const double sx = axis(x, t.x, true);
    const double sy = axis(y, t.y, false);
    return {sx, sy};
}

// ---------------------------------------------------------------------------------------------------------
// Box and lasso selection

std::vector<std::uint64_t> selectable_layers(const EditorState& state) {
    return editable_layer_ids(state.current_timeline().layers);
}

std::vector<std::uint64_t> box_select_ids(const std::vector<StageItem>& items, std::span<const std::uint64_t> layers,
                                          const EditorState& state, const Box& box) {
    std::vector<std::uint64_t> out;
    // The sides must be in order: with x0 greater than x1 the overlap comes out negative and
    // nothing is selected.
    if (!finite({box.x0, box.y0}) || !finite({box.x1, box.y1})) return out;
    for (const StageItem& item : items) {
        if (!contains(layers, item.layer)) continue;
        const Box b = state.element_bounds(item.element);
        const double w = std::min(b.x1, box.x1) - std::max(b.x0, box.x0);
        const double h = std::min(b.y1, box.y1) - std::max(b.y0, box.y0);
        // The boxes must share an area. An element from 0 to 10 and a selection starting at 10
        // only touch, so the width is 0 and the element is not taken.
        if (w > 0 && h > 0) out.push_back(item.element.id);
    }
    return out;
}

std::vector<std::uint64_t> lasso_select_ids(const std::vector<StageItem>& items,
                                            std::span<const std::uint64_t> layers, const EditorState& state,
                                            const Path& path) {
    std::vector<std::uint64_t> out;
    // The outline as closed polygons (curves flattened finely), tested by a tight crossing loop: a release
    // tests up to five points of every item against thousands of edges.
    std::vector<Polyline> polygons = flatten_path(path, 0.01);
    // A single point encloses nothing, and the code below reads the first point of the first
    // polygon, so short polygons are removed before that.
    std::erase_if(polygons, [](const Polyline& p) { return p.size() < 2; });
    if (polygons.empty()) return out;
    // Starts at a real point of the lasso and not at the origin, so the box covers just the
    // outline. Points outside it are rejected without walking the edges.
    Box reach{polygons[0][0].x, polygons[0][0].y, polygons[0][0].x, polygons[0][0].y};
    for (const Polyline& poly : polygons)
        for (const Point& p : poly) reach = reach.united({p.x, p.y, p.x, p.y});
    auto inside = [&](Point q) {
        if (!finite(q) || !(q.x >= reach.x0 && q.x <= reach.x1 && q.y >= reach.y0 && q.y <= reach.y1)) return false;
        int winding = 0;
        for (const Polyline& poly : polygons) {
            const std::size_t n = poly.size();
            // j starts at the last point, so the edge that closes the polygon is tested as well.
            for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
                const Point& a = poly[j];
                const Point& b = poly[i];
                const double cross = (b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y);
                // An edge counts when one end is at or below q.y in value and the other strictly
                // above it, so a shared vertex is not counted twice and horizontal edges drop out.
                // For the square (0, 0), (10, 0), (10, 10), (0, 10) and q = (5, 5), only the edge
                // at x = 10 has the right sign, which gives a winding of 1.
                if (a.y <= q.y) {
                    if (b.y > q.y && cross > 0) ++winding;
                } else if (b.y <= q.y && cross < 0) {
                    --winding;
                }
            }
        }
        // Not zero rather than odd, so an area circled twice in the same direction still counts as
        // inside.
        return winding != 0;
    };
    for (const StageItem& item : items) {
        if (!contains(layers, item.layer)) continue;
        const Box b = state.element_bounds(item.element);
        // An item is taken when the centre of its stage box is inside. Only otherwise are the
        // corners tested, and then at least three of the four must be inside.
        bool taken = inside(centre(b));
        if (!taken) {
            int corners = 0;
            for (Point q : {Point{b.x0, b.y0}, Point{b.x1, b.y0}, Point{b.x1, b.y1}, Point{b.x0, b.y1}})
                corners += inside(q);
            taken = corners >= 3;
        }
        if (taken) out.push_back(item.element.id);
    }
    return out;
}

// Keeps the order of what was selected before and appends only new ids. Adding 5, 3, 5 to a
// selection of 3 gives 3, 5.
void select_ids(EditorState& state, const std::vector<std::uint64_t>& ids, bool additive) {
    if (!additive) state.selection.clear();
    IdSet selected = id_set(state.selection);
    for (std::uint64_t id : ids)
        if (selected.insert(id).second) state.selection.push_back(id);
}

// ---------------------------------------------------------------------------------------------------------
// Move, scale and rotate

Point move_offset(std::vector<SnapLine>& lines, const EditorState& state, Point start, Point q, const Box& bounds,
                  bool axis_lock, bool snap, std::span<const std::uint64_t> excluded) {
    double dx = q.x - start.x, dy = q.y - start.y;
    if (axis_lock) {
        // The larger movement is kept; when both are equal, the vertical one stays.
        if (std::abs(dx) > std::abs(dy)) dy = 0;
        else dx = 0;
    }
    if (!snap) return {dx, dy};
    lines.clear();
    const SnapTargets t = snap_targets(state, excluded);
    const double tolerance = 6.0 / double(state.zoom);
    // Tries the low edge, middle and high edge of the moved box against each candidate and takes
    // the smallest correction. With bounds from 10 to 30 and an offset of 7, the edges are at 17,
    // 27 and 37; a candidate at 40 is 3 away, so the offset becomes 10.
    auto axis = [&](double lo, double hi, double offset, const std::vector<double>& candidates, bool vertical) {
        std::optional<double> best, best_at;
        for (double edge : {lo + offset, (lo + hi) / 2 + offset, hi + offset})
            for (double c : candidates) {
                const double d = c - edge;
                if (std::abs(d) <= tolerance && (!best || std::abs(d) < std::abs(*best))) {
                    best = d;
                    best_at = c;
                }
            }
        if (best) {
            lines.push_back({vertical, *best_at});
            return offset + *best;
        }
        // Without a candidate, the low edge alone is aligned to the grid, so the box keeps its
        // size and its other edge may lie between grid lines.
        return offset + grid_offset(state, lo + offset);
    };
    dx = axis(bounds.x0, bounds.x1, dx, t.x, true);
    dy = axis(bounds.y0, bounds.y1, dy, t.y, false);
    return {dx, dy};
}

void duplicate_in_place(EditorState& state, TransformSnapshot& snapshot) {
    // The selection before the paste is the only sign of success: a paste that worked selects the
    // copies and so changes it.
    const std::vector<std::uint64_t> before = state.selection;
    state.copy();
    state.paste(true);
    if (state.selection == before) return;  // refused: the originals keep moving
    // Replaces ids by position and keeps the saved transforms, so the drag goes on with the copies
    // from the same starting places. The pasted selection must therefore be in the snapshot's
    // order.
    for (std::size_t i = 0; i < snapshot.size() && i < state.selection.size(); ++i)
        snapshot[i].first = state.selection[i];
}

// All or nothing: one transform that is not finite refuses the whole move, so a group cannot be
// moved in part.
std::optional<TransformSnapshot> moved(const TransformSnapshot& snapshot, double dx, double dy) {
    TransformSnapshot out = snapshot;
    for (auto& [id, t] : out) {
        t.x += dx;
        t.y += dy;
        if (!is_finite(t)) return std::nullopt;
    }
    return out;
}

// Scales around the point opposite the handle. On an upright box of 100 x 50, dragging the lower
// right corner to (150, 50) gives the factors 1.5 and 1; with `uniform` both become 1.5.
std::optional<Affine> scale_affine(const SelectionFrame& frame, Handle handle, Point q, bool uniform) {
    const Affine& f = frame.matrix;
    const double det = f.determinant();
    // A frame that is nearly flat cannot be inverted reliably. The negated comparison also refuses
    // a NaN determinant.
    if (!(std::abs(det) >= 1e-12) || !f.is_finite()) return std::nullopt;
    const std::optional<Affine> inverse = f.inverse();
    if (!inverse) return std::nullopt;
    const Point h = handle_point(frame.bounds, handle), o = handle_anchor(frame.bounds, handle);
    // The pointer is moved into the frame's own coordinates, so a turned element is scaled along
    // its own sides.
    const Point p = inverse->apply(q);
    // A factor of 1 leaves an axis alone when the handle does not control it, or when the box has
    // no extent there and the division would have no meaning.
    double fx = handle.sx != 0 && std::abs(h.x - o.x) > 1e-9 ? (p.x - o.x) / (h.x - o.x) : 1;
    double fy = handle.sy != 0 && std::abs(h.y - o.y) > 1e-9 ? (p.y - o.y) / (h.y - o.y) : 1;
    // Only corner handles scale uniformly. The larger factor is used for both axes while each
    // keeps its sign, so dragging past the anchor still mirrors.
    if (uniform && handle.sx != 0 && handle.sy != 0) {
        auto sign = [](double v) { return std::isnan(v) ? v : std::copysign(1.0, v); };
        const double m = std::max(std::abs(fx), std::abs(fy));
        fx = m * sign(fx);
        fy = m * sign(fy);
    }
    // A factor of 0 would flatten the element for good, since its transform could no longer be
    // inverted. The size is held at 0.01 or more with the sign kept, so -0.004 becomes -0.01.
    auto least = [](double v) { return v == 0 ? 0.01 : std::abs(v) < 0.01 ? std::copysign(0.01, v) : v; };
    fx = least(fx);
    fy = least(fy);
    // Read from right to left: from the stage into the frame, anchor to the origin, scale, anchor
    // back, and out to the stage again. This order is what keeps the anchor in place.
    const Affine a = f * Affine::translate(o.x, o.y) * Affine::scale(fx, fy) * Affine::translate(-o.x, -o.y) * *inverse;
    if (!a.is_finite()) return std::nullopt;
    return a;
}

// `start_angle` is the pointer's angle around `c` when the drag began, so the rotation is zero at
// that moment.
Affine rotate_affine(Point c, double start_angle, Point q, bool steps) {
    double theta = std::atan2(q.y - c.y, q.x - c.x) - start_angle;
    if (steps) {
        constexpr double step = std::numbers::pi / 12;
        // The turn is stepped and not the element's final angle. A turn of 50 degrees is 3.33
        // steps of 15 and becomes 45.
        theta = nearest(theta / step) * step;
    }
    const double cs = std::cos(theta), sn = std::sin(theta);
    return Affine::translate(c.x, c.y) * Affine{cs, sn, -sn, cs, 0, 0} * Affine::translate(-c.x, -c.y);
}

std::optional<TransformSnapshot> transformed(const TransformSnapshot& snapshot, const Affine& a) {
    TransformSnapshot out = snapshot;
    for (auto& [id, t] : out) {
        // The stage change is multiplied on the left, so it acts after the element's own
        // transform. The product is then split back into transform fields.
        t = from_affine(a * to_affine(t));
        if (!is_finite(t)) return std::nullopt;
    }
    return out;
}

bool write_transforms(EditorState& state, const std::optional<TransformSnapshot>& transforms) {
    // A refused calculation arrives here as nullopt and leaves the state untouched.
    if (!transforms) return false;
    state.apply_transforms(*transforms);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Pen

namespace {

bool has_handle(const PenPoint& p) {
    // A handle closer than 0.01 to its anchor counts as absent, so a plain click gives a corner
    // point.
    return std::hypot(p.anchor.x - p.handle.x, p.anchor.y - p.handle.y) >= 0.01;
}

// `handle` is the control on the outgoing side, and the incoming control is its mirror image
// through the anchor. For an anchor at (10, 0) with its handle at (15, 0), the curve arrives
// through (5, 0). The segment is straight only when neither end has a handle.
PathCmd pen_segment(const PenPoint& a, const PenPoint& b) {
    if (!has_handle(a) && !has_handle(b)) return PathCmd::line_to(b.anchor.x, b.anchor.y);
    return PathCmd::cubic_to(a.handle.x, a.handle.y, 2 * b.anchor.x - b.handle.x, 2 * b.anchor.y - b.handle.y,
                             b.anchor.x, b.anchor.y);
}

bool path_finite(const Path& path) {
    for (const PathCmd& c : path)
        for (int i = 0; i < c.arity(); ++i)
            if (!std::isfinite(c.v[i])) return false;
    return true;
}

}  // namespace

Path points_to_path(std::span<const PenPoint> points, bool closed) {
    Path path;
    if (points.empty()) return path;
    // One command for each point, plus the closing segment and the close command.
    path.reserve(points.size() + 2);
    path.push_back(PathCmd::move_to(points[0].anchor.x, points[0].anchor.y));
    for (std::size_t i = 1; i < points.size(); ++i) path.push_back(pen_segment(points[i - 1], points[i]));
    if (closed) {
        // The closing segment is drawn explicitly, so the handles of the last and first points
        // shape it too; a close command alone would give a straight line.
        path.push_back(pen_segment(points.back(), points.front()));
        path.push_back(PathCmd::close());
    }
    return path;
}

std::optional<Element> pen_shape(const EditorState& state, std::vector<PenPoint> points, bool closed) {
    if (points.size() < 2) return std::nullopt;
    // Reads the vector anew on each call, so the loop below sees the new last pair after a pop. It
    // needs at least two points.
    auto gap = [&] {
        const Point a = points[points.size() - 1].anchor, b = points[points.size() - 2].anchor;
        return std::hypot(a.x - b.x, a.y - b.y);
    };
    // Drops final points that lie less than 0.5 from the one before, so the path does not end in a
    // tiny segment. When only two points are left and they are that close, there is no shape.
    while (gap() < 0.5) {
        if (points.size() == 2) return std::nullopt;
        points.pop_back();
    }
    Path path = points_to_path(points, closed);
    if (!path_finite(path)) return std::nullopt;
    const Box box = curve::bounding_box(path_to_curve_path(path));
    const Point c = centre(box);
    path = transform_path(path, Affine::translate(-c.x, -c.y));
    Shape shape;
    shape.path = std::move(path);
    // An open path gets no fill, even when fill is switched on.
    if (closed && state.fill_on)
        shape.fill = state.tool_fill(state.fill_color, {box.x0 - c.x, box.y0 - c.y, box.x1 - c.x, box.y1 - c.y});
    // The stroke may be left out only when a fill remains. An open path drawn with the stroke off
    // still gets one, or it would be invisible.
    if (shape.fill && !state.stroke_on) shape.stroke.reset();
    else shape.stroke = state.tool_stroke();
    shape.fill_rule = FillRule::NonZero;
    Element e;
    e.transform.x = c.x;
    e.transform.y = c.y;
    e.kind = std::move(shape);
    if (!is_finite(e)) return std::nullopt;
    return e;
}

// ---------------------------------------------------------------------------------------------------------
// Subselection

CmdPoints path_cmd_points(const PathCmd& cmd) {
    // The anchor is put first whenever a command has points. anchor_before and without_point read
    // items[0] and depend on that order, although the end point comes last in the command's own
    // numbers.
    CmdPoints out;
    const auto& v = cmd.v;
    switch (cmd.verb) {
    case PathCmd::Verb::M:
    case PathCmd::Verb::L: out.items[out.count++] = {PathPointKind::Anchor, {v[0], v[1]}}; break;
    case PathCmd::Verb::Q:
        out.items[out.count++] = {PathPointKind::Anchor, {v[2], v[3]}};
        out.items[out.count++] = {PathPointKind::FirstControl, {v[0], v[1]}};
        break;
    case PathCmd::Verb::C:
        out.items[out.count++] = {PathPointKind::Anchor, {v[4], v[5]}};
        out.items[out.count++] = {PathPointKind::FirstControl, {v[0], v[1]}};
        out.items[out.count++] = {PathPointKind::SecondControl, {v[2], v[3]}};
        break;
    case PathCmd::Verb::Z: break;
    }
    return out;
}

std::optional<Point> anchor_before(const Path& path, std::size_t index) {
    // Searches strictly before `index` and skips close commands, which have no points. An index
    // beyond the end is cut back to the path's length.
    for (std::size_t j = std::min(index, path.size()); j-- > 0;) {
        const CmdPoints points = path_cmd_points(path[j]);
        if (points.count) return points.items[0].point;
    }
    return std::nullopt;
}

std::optional<PointHit> pick_path_point(const EditorState& state, const StageView& view, ScreenPoint at) {
    // Items are tried in order and the first with any point in reach wins, even when a later item
    // has a nearer one.
    for (const StageItem& item : state.selected_items()) {
        const Shape* shape = item.element.get<Shape>();
        if (!shape) continue;
        const Affine m = to_affine(item.element.transform);
        // A nearly flat transform is skipped because the hit must carry an inverse, which takes
        // stage positions back to path coordinates.
        if (!(std::abs(m.determinant()) >= 1e-12)) continue;
        const std::optional<Affine> inverse = m.inverse();
        if (!inverse) continue;
        std::optional<PointHit> best;
        double best_score = 0;
        for (std::size_t i = 0; i < shape->path.size(); ++i)
            for (const PathPoint& p : path_cmd_points(shape->path[i])) {
                const Point s = m.apply(p.point);
                const ScreenPoint sp = view.to_screen(s.x, s.y);
                const double d = std::hypot(double(sp.x) - at.x, double(sp.y) - at.y);
                if (!(d < 7)) continue;
                // The half pixel lets a control point win when it lies on its anchor: at a
                // distance of 3 the anchor scores 3.5 and the control 3. Otherwise a covered
                // control could not be reached.
                const double score = p.kind == PathPointKind::Anchor ? d + 0.5 : d;
                if (!best || score < best_score) {
                    best = PointHit{item.element.id, i, p.kind, *inverse, {}};
                    best_score = score;
                }
            }
        if (best) {
            // The path is copied once for the winner and not for each candidate on the way.
            best->path = shape->path;
            return best;
        }
    }
    return std::nullopt;
}

namespace {

void set_point(PathCmd& cmd, int at, Point p) {
    cmd.v[at] = p.x;
    cmd.v[at + 1] = p.y;
}

Point get_point(const PathCmd& cmd, int at) { return {cmd.v[at], cmd.v[at + 1]}; }

void shift_point(PathCmd& cmd, int at, Point d) {
    cmd.v[at] += d.x;
    cmd.v[at + 1] += d.y;
}

// `around` + r × unit(around − q), or none when r is 0 or q is `around`.
std::optional<Point> opposite(Point around, double r, Point q) {
    const double dx = around.x - q.x, dy = around.y - q.y, len = std::hypot(dx, dy);
    // With `around` at (10, 0), r = 4 and q = (7, 0), the result is (14, 0).
    if (!(r > 0) || !(len > 0)) return std::nullopt;
    return Point{around.x + r * dx / len, around.y + r * dy / len};
}

// The range check lets callers ask about index + 1 at the end of a path.
bool is(const Path& path, std::size_t i, PathCmd::Verb verb) { return i < path.size() && path[i].verb == verb; }

}  // namespace

Path drag_path_point(const Path& saved, std::size_t index, PathPointKind kind, Point q, bool alt) {
    using V = PathCmd::Verb;
    // Edits a copy, so `saved` can serve for each step of a drag. An index outside the path, or a
    // kind the command does not have, returns the copy unchanged.
    Path path = saved;
    if (index >= path.size()) return path;
    std::optional<Point> old;
    for (const PathPoint& p : path_cmd_points(path[index]))
        if (p.kind == kind) {
            old = p.point;
            break;
        }
    if (!old) return path;
    PathCmd& cmd = path[index];
    switch (kind) {
    case PathPointKind::SecondControl:
        set_point(cmd, 2, q);
        // The joint between two curves is kept smooth: the next curve's first control turns to
        // face away from the dragged one but keeps its own distance from the anchor. Alt moves the
        // dragged control alone.
        if (!alt && is(path, index + 1, V::C)) {
            const Point a = cmd.end();
            const Point next = get_point(path[index + 1], 0);
            if (auto o = opposite(a, std::hypot(next.x - a.x, next.y - a.y), q)) set_point(path[index + 1], 0, *o);
        }
        break;
    case PathPointKind::FirstControl:
        set_point(cmd, 0, q);
        // The same rule in the other direction: the joint is the anchor before this command, and
        // the previous curve's second control is turned.
        if (!alt && index > 0 && is(path, index - 1, V::C))
            if (const std::optional<Point> s = anchor_before(path, index)) {
                const Point prev = get_point(path[index - 1], 2);
                if (auto o = opposite(*s, std::hypot(prev.x - s->x, prev.y - s->y), q))
                    set_point(path[index - 1], 2, *o);
            }
        break;
    case PathPointKind::Anchor: {
        const Point d{q.x - old->x, q.y - old->y};
        // The end point is the last pair of numbers: position 0 for M and L, 2 for Q and 4 for C.
        set_point(cmd, cmd.arity() - 2, q);
        // The cubic controls on both sides of the anchor move by the same amount, so the tangents
        // at it keep their direction and length.
        if (cmd.verb == V::C) shift_point(cmd, 2, d);
        if (is(path, index + 1, V::C)) shift_point(path[index + 1], 0, d);
        // The last anchor of a closed subpath may lie on the starting point. Both have to move
        // together, or the outline would open there and gain a short closing line.
        if (is(path, index + 1, V::Z)) {
            std::size_t m = index;
            // Walks back to the M that starts this subpath. If there is none, m wraps round to a
            // huge value and the test m < index fails.
            while (m-- > 0 && path[m].verb != V::M) {}
            if (m < index && path[m].verb == V::M) {
                const Point start = get_point(path[m], 0);
                // The start follows only when it was at the anchor's old position; a start placed
                // elsewhere is a point of its own.
                if (std::hypot(start.x - old->x, start.y - old->y) <= 1e-6) {
                    set_point(path[m], 0, q);
                    if (is(path, m + 1, V::C)) shift_point(path[m + 1], 0, d);
                }
            }
        }
        break;
    }
    }
    return path;
}

void EditorState::edit_paths(std::uint64_t element, const Path& path) {
    // One number that is not finite refuses the whole path before any edit begins.
    if (!path_finite(path)) return;
    edit_selected_elements([&](Element& e) {
        if (e.id != element) return;
        if (Shape* s = e.get<Shape>()) s->path = path;
    });
}

namespace {

// The path without the point at `index`, by the deletion's rules; none when the path keeps it.
std::optional<Path> without_point(Path path, std::size_t index) {
    const auto drawn =
        std::count_if(path.begin(), path.end(), [](const PathCmd& c) { return c.verb != PathCmd::Verb::Z; });
    // Needs three drawn commands, so that at least two are left and the path still has a segment.
    if (drawn < 3 || index >= path.size()) return std::nullopt;
    switch (path[index].verb) {
    case PathCmd::Verb::M: {
        if (index + 1 >= path.size()) return std::nullopt;
        const CmdPoints next = path_cmd_points(path[index + 1]);
        if (!next.count) return std::nullopt;
        // The next point takes over as the start and its segment disappears: deleting the first
        // point of (0, 0), (10, 0), (10, 10) leaves a path from (10, 0) to (10, 10).
        set_point(path[index], 0, next.items[0].point);
        path.erase(path.begin() + std::ptrdiff_t(index) + 1);
        return path;
    }
    case PathCmd::Verb::Z: return std::nullopt;
    // Commands store only where they end, so the following segment now starts at the point before
    // the removed one.
    default: path.erase(path.begin() + std::ptrdiff_t(index)); return path;
    }
}

}  // namespace

bool EditorState::delete_path_point(std::uint64_t element, std::size_t index) {
    // Decided on the shape as shown, so that a refusal inserts no keyframe.
    std::optional<Path> result;
    for (const StageItem& item : selected_items())
        if (item.element.id == element) {
            if (const Shape* s = item.element.get<Shape>()) result = without_point(s->path, index);
            break;
        }
    if (!result) return false;
    bool removed = false;
    edit_selected_elements([&](Element& e) {
        // The `removed` flag limits the deletion to one visit; a second visit with the same index
        // would take away another point.
        if (e.id != element || removed) return;
        Shape* s = e.get<Shape>();
        if (!s) return;
        // The rules are applied again to the path actually being edited, so the index is checked
        // against that path too.
        if (std::optional<Path> p = without_point(s->path, index)) {
            s->path = std::move(*p);
            removed = true;
        }
    });
    return removed;
}

// The chosen point is an id with an index that edits can leave outdated. It counts only while the
// element is selected, is a shape and has that many commands.
std::optional<std::pair<std::uint64_t, std::size_t>> live_chosen_point(const EditorState& state) {
    if (!state.chosen_point) return std::nullopt;
    const auto [id, index] = *state.chosen_point;
    for (const StageItem& item : state.selected_items())
        if (item.element.id == id) {
            const Shape* shape = item.element.get<Shape>();
            if (shape && index < shape->path.size()) return state.chosen_point;
            return std::nullopt;
        }
    return std::nullopt;
}

bool delete_selected_point(EditorState& state) {
    const auto chosen = live_chosen_point(state);
    // Cleared before the deletion and even when that is refused, since the same index would name
    // another point afterwards. `chosen` is a copy and stays usable.
    state.chosen_point.reset();
    return chosen && state.delete_path_point(chosen->first, chosen->second);
}

}  // namespace qz::editor
