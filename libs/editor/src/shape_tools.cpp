// The drawing tools' shapes: the line, rectangle, ellipse and polygon/star built from a drag, and the
// pencil's and brush's freehand strokes fitted into curves.

#include "qz/editor/shape_tools.h"

#include "qz/core/bounds.h"
#include "qz/core/curve.h"
#include "qz/core/geom.h"
#include "qz/core/shape.h"
#include "qz/core/stroke.h"
#include "qz/editor/edit_rules.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace qz::editor {

namespace {

// Turns a finished drag, or the points collected during a freehand stroke, into one new stage
// element. build_tool_shape picks a builder by the current tool. Each builder writes its path
// around a local origin and puts the stage position into the element's transform, then adds the
// paints taken from the EditorState. For freehand strokes, add_stroke_point thins the points as
// they arrive and stroke_shape later fits them. None of these functions changes the state, and a
// result that is too small or not finite comes back as nullopt.
constexpr double kPi = std::numbers::pi;

// Rounds an angle to the nearest multiple of `step`, with the exact cosine and sine of the result.
Point rounded_direction(double angle, double step) { return curve::cos_sin(std::round(angle / step) * step); }

// The element at (x, y) holding the shape, when every number is finite.
std::optional<Element> shape_element(Shape shape, double x, double y, std::uint64_t id) {
    Element e;
    e.id = id;
    e.transform.x = x;
    e.transform.y = y;
    e.kind = std::move(shape);
    if (!is_finite(e)) return std::nullopt;
    return e;
}

// Rectangles, ellipses and polygons: a fill unless only the stroke is switched on (with both off the fill
// stays, so the shape does not vanish), and the tool stroke when it is on.
void tool_paints(const EditorState& s, Shape& shape, const Box& local) {
    // A gradient fill is laid out over `local`, so the box must be in the shape's own coordinates
    // and not in the stage's.
    if (s.fill_on || !s.stroke_on) shape.fill = s.tool_fill(s.fill_color, local);
    if (s.stroke_on) shape.stroke = s.tool_stroke();
}

// Shift keeps the drag's length and turns it to the nearest 45 degrees: from (0, 0) to (10, 4) is
// 21.8 degrees, which rounds to 0, so the line ends at (10.77, 0).
std::optional<Element> line_shape(const EditorState& s, Point a, Point b, bool shift, std::uint64_t id) {
    if (shift) {
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const Point dir = rounded_direction(std::atan2(b.y - a.y, b.x - a.x), kPi / 4);
        b = {a.x + length * dir.x, a.y + length * dir.y};
    }
    // Written as a negated >= so that a NaN length is refused together with drags shorter than 1.
    if (!(std::hypot(b.x - a.x, b.y - a.y) >= 1)) return std::nullopt;
    const Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
    Shape shape;
    shape.path = {PathCmd::move_to(a.x - mid.x, a.y - mid.y), PathCmd::line_to(b.x - mid.x, b.y - mid.y)};
    shape.stroke = s.tool_stroke();
    return shape_element(std::move(shape), mid.x, mid.y, id);
}

// Shift is applied to the far corner first, then alt mirrors that corner through the start. From
// (10, 10) to (30, 15), shift gives the far corner (30, 30), and alt then gives the near corner
// (-10, -10), so a square of 40 is centred on the start.
std::optional<Element> box_shape(const EditorState& s, Point a, Point b, ShapeModifiers m, std::uint64_t id) {
    Point far = b;
    if (m.shift) {
        // A drag straight along one axis still makes a square, towards + on the other.
        const double dx = b.x - a.x, dy = b.y - a.y, size = std::fmax(std::fabs(dx), std::fabs(dy));
        far = {a.x + (dx < 0 ? -size : size), a.y + (dy < 0 ? -size : size)};
    }
    const Point near = m.alt ? Point{2 * a.x - far.x, 2 * a.y - far.y} : a;
    // A drag may run in either direction on each axis, so the corners are sorted here and the
    // later width and height cannot be negative.
    const Box box{std::fmin(near.x, far.x), std::fmin(near.y, far.y), std::fmax(near.x, far.x),
                  std::fmax(near.y, far.y)};
    if (!(box.width() >= 1 && box.height() >= 1)) return std::nullopt;
    const Point c{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
    const Box local{box.x0 - c.x, box.y0 - c.y, box.x1 - c.x, box.y1 - c.y};
    Shape shape;
    if (s.tool == Tool::Ellipse) shape.path = ellipse_path(local);
    else if (s.corner_radius > 0) shape.path = rounded_rect_path(local, s.corner_radius);
    else shape.path = rect_path(local);
    tool_paints(s, shape, local);
    return shape_element(std::move(shape), c.x, c.y, id);
}

// The start is the centre and the element's origin, and the pointer distance is the outer radius.
// For a pointer straight to the right, atan2 gives 0 and the angle becomes 90 degrees, which
// carries the top vertex (0, -r) to (r, 0).
std::optional<Element> polygon_shape(const EditorState& s, Point a, Point b, bool shift, std::uint64_t id) {
    const double dx = b.x - a.x, dy = b.y - a.y, r = std::hypot(dx, dy);
    if (!(r >= 1)) return std::nullopt;
    // Both figures start with a vertex straight up; the quarter turn makes it point at the pointer.
    double angle = std::atan2(dy, dx) + kPi / 2;
    // Steps of 15 degrees. The quarter turn is six whole steps, so adding it before rounding does
    // not shift the grid of angles.
    if (shift) angle = std::round(angle / (kPi / 12)) * (kPi / 12);
    const Point cs = curve::cos_sin(angle);
    const Path upright = s.star ? star_path(s.corners, r, s.inner_radius) : polygon_path(s.corners, r);
    Shape shape;
    shape.path = transform_path(upright, Affine{cs.x, cs.y, -cs.y, cs.x, 0, 0});
    // The bounds are taken after the turn, so a gradient spans the figure as it is drawn and not
    // its upright form.
    tool_paints(s, shape, path_bounds(shape.path));
    return shape_element(std::move(shape), a.x, a.y, id);
}

}  // namespace

// Tools other than Line and PolygonStar fall through to the box builder, which is the only one
// that reads alt.
std::optional<Element> build_tool_shape(const EditorState& state, double start_x, double start_y, double end_x,
                                        double end_y, ShapeModifiers modifiers, std::uint64_t id) {
    const Point a{start_x, start_y}, b{end_x, end_y};
    switch (state.tool) {
    case Tool::Line: return line_shape(state, a, b, modifiers.shift, id);
    case Tool::PolygonStar: return polygon_shape(state, a, b, modifiers.shift, id);
    default: return box_shape(state, a, b, modifiers, id);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Pencil and brush

void add_stroke_point(std::vector<Point>& points, Point p, float zoom) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    // The distance is 0.75 of a screen pixel, so at zoom 2 it is 0.375 units. It is measured from
    // the last kept point, so slow movement adds up until a point is accepted.
    if (points.empty() || std::hypot(p.x - points.back().x, p.y - points.back().y) > 0.75 / double(zoom))
        points.push_back(p);
}

// The fitting tolerance shrinks as the user zooms in: 0.6 at zoom 1, 0.3 at zoom 2, and the floor
// of 0.05 from zoom 12 upwards.
double stroke_accuracy(float zoom) { return std::fmax(0.6 / double(zoom), 0.05); }

// The brush is three times the stroke width and at least 6 wide: a width of 5 gives 15, a width of
// 1 gives 6.
double brush_width(double stroke_width) { return std::fmax(stroke_width, 2) * 3; }

// Gives the live stroke's colour and its width in screen pixels. A stroke width of 4 at zoom 2
// previews as 8 for the pencil and 24 for the brush, which paints with the fill colour.
std::optional<StrokePreview> stroke_preview(const EditorState& state, Tool tool) {
    StrokePreview p;
    const double zoom = state.zoom;
    if (tool == Tool::Pencil) p = {state.stroke_color, float(std::fmax(state.stroke_width * zoom, 1))};
    else if (tool == Tool::Brush) p = {state.fill_color, float(brush_width(state.stroke_width) * zoom)};
    else return std::nullopt;
    if (p.color.a == 0 || !(p.width > 0)) return std::nullopt;
    return p;
}

// Both tools start from the same fitted centreline. The pencil keeps it as an open path with a
// stroke, while the brush turns it into an outline and fills that.
std::optional<Element> stroke_shape(const EditorState& state, Tool tool, std::span<const Point> points,
                                    std::uint64_t id) {
    if (tool != Tool::Pencil && tool != Tool::Brush) return std::nullopt;
    const double accuracy = stroke_accuracy(state.zoom);
    const curve::CurvePath centreline = curve::simplify_polyline(points, accuracy, 0.6);
    Shape shape;
    curve::CurvePath outline;
    if (tool == Tool::Pencil) {
        outline = centreline;
        shape.stroke = state.tool_stroke();
    } else {
        const double w = brush_width(state.stroke_width);
        const auto [start, end] = state.width_profile;
        // Only a profile of exactly 1 at both ends takes the plain outline. With a width of 12, a
        // profile of (0.5, 1) tapers from 6 to 12.
        if (start == 1.0 && end == 1.0)
            outline = curve::stroke(centreline, {w, LineJoin::Round, LineCap::Round, 4}, accuracy / 2);
        else
            outline = path_to_curve_path(tapered_stroke_outline(path_from_curve_path(centreline), w * start, w * end));
        shape.fill = Paint::solid(state.fill_color);
    }
    const Box box = curve::bounding_box(outline);
    const Point c{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
    shape.path = transform_path(path_from_curve_path(outline), Affine::translate(-c.x, -c.y));
    return shape_element(std::move(shape), c.x, c.y, id);
}

std::vector<ScreenPoint> stage_points_to_screen(std::span<const Point> points, const StageView& view) {
    std::vector<ScreenPoint> out;
    out.reserve(points.size());
    for (const Point& p : points) out.push_back(view.to_screen(p.x, p.y));
    return out;
}

}  // namespace qz::editor
