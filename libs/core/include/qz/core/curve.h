#pragma once
// The small 2D curve layer the geometry rests on: curve paths and their segments, adaptive flattening,
// arc length and its inverse, tight boxes, winding numbers, nearest points, circular and elliptical arcs
// as cubics, and stroke expansion. Every geometric operation of the core goes through these functions,
// so that one approximation (and one set of bounds against hostile input) serves them all.
//
// Sections: boxes · curve paths · segments · flattening · arcs · stroke expansion · curve fitting.

#include "qz/core/affine.h"
#include "qz/core/model.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace qz {

// An axis-aligned box (x0, y0) – (x1, y1).
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    // The smallest box holding both (NaN coordinates are ignored in favour of the other side).
    Box united(const Box& o) const {
        return {std::fmin(x0, o.x0), std::fmin(y0, o.y0), std::fmax(x1, o.x1), std::fmax(y1, o.y1)};
    }
    bool operator==(const Box&) const = default;
};

// The box of the four corners of `b` mapped through `m`.
Box map_box(const Affine& m, const Box& b);

namespace curve {

// ---------------------------------------------------------------------------------------------------------
// Curve paths

// One element of a curve path: the same five kinds as `PathCmd`, with its points as `Point`s.
struct PathEl {
    enum class Kind : std::uint8_t { MoveTo, LineTo, QuadTo, CurveTo, ClosePath };
    Kind kind = Kind::ClosePath;
    std::array<Point, 3> p{};  // MoveTo/LineTo: p[0]; QuadTo: p[0] control, p[1] end; CurveTo: p[0..2]

    static PathEl move_to(Point a) { return {Kind::MoveTo, {a}}; }
    static PathEl line_to(Point a) { return {Kind::LineTo, {a}}; }
    static PathEl quad_to(Point c, Point a) { return {Kind::QuadTo, {c, a}}; }
    static PathEl curve_to(Point c1, Point c2, Point a) { return {Kind::CurveTo, {c1, c2, a}}; }
    static PathEl close_path() { return {}; }
    // Number of points the kind carries: 1, 1, 2, 3, 0.
    int count() const {
        return kind == Kind::QuadTo ? 2 : kind == Kind::CurveTo ? 3 : kind == Kind::ClosePath ? 0 : 1;
    }
    bool operator==(const PathEl& o) const {
        if (kind != o.kind) return false;
        for (int i = 0; i < count(); ++i)
            if (!(p[i] == o.p[i])) return false;
        return true;
    }
};

using CurvePath = std::vector<PathEl>;

// Every point of every element mapped through `m`.
CurvePath transform(const CurvePath& path, const Affine& m);

// ---------------------------------------------------------------------------------------------------------
// Segments

// A line, quadratic or cubic piece with its start point: p[0] start, then the element's points.
struct Segment {
    enum class Kind : std::uint8_t { Line, Quad, Cubic };
    Kind kind = Kind::Line;
    std::array<Point, 4> p{};

    static Segment line(Point a, Point b) { return {Kind::Line, {a, b}}; }
    static Segment quad(Point a, Point c, Point b) { return {Kind::Quad, {a, c, b}}; }
    static Segment cubic(Point a, Point c1, Point c2, Point b) { return {Kind::Cubic, {a, c1, c2, b}}; }

    Point start() const { return p[0]; }
    Point end() const { return p[kind == Kind::Line ? 1 : kind == Kind::Quad ? 2 : 3]; }
    Point eval(double t) const;
    // The derivative with respect to t.
    Point deriv(double t) const;
    // The piece between parameters t0 and t1, as a segment of the same kind.
    Segment subsegment(double t0, double t1) const;
    // Arc length: exact for lines and quadratics, within `accuracy` for cubics.
    double arclen(double accuracy) const;
    // The parameter whose arc length from the start is `s` (clamped to the length), within `accuracy`.
    double inv_arclen(double s, double accuracy) const;
    // The tight box (extreme points, not control points).
    Box bounding_box() const;
    // Squared distance from `q` to the nearest point of the segment, within `accuracy` for curves.
    double nearest_sq(Point q, double accuracy) const;
    // Signed number of crossings of the ray from `q` towards +x (half-open in y, so ends count once).
    int winding(Point q) const;
};

// Calls `fn(const Segment&)` for the segments of a path, in order. A close adds the line back to its
// subpath's start unless the subpath already ends there; with `close_all`, so does the end of every subpath
// without a close (as a fill closes it). A first segment before any move starts at its own end point;
// leading closes are skipped.
// Works on curve paths and on document paths alike.
inline const PathEl& as_path_el(const PathEl& el) { return el; }
inline PathEl as_path_el(const PathCmd& c) {
    PathEl el;
    el.kind = PathEl::Kind(c.verb);
    for (int i = 0; i < el.count(); ++i) el.p[i] = {c.v[2 * i], c.v[2 * i + 1]};
    return el;
}

template <class Elements, class Fn> void for_each_segment(const Elements& path, Fn&& fn, bool close_all = false) {
    Point start{}, last{};
    bool have_point = false, open = false;
    auto close = [&] {
        if (open && !(last == start)) fn(Segment::line(last, start));
        last = start;
        open = false;
    };
    for (const auto& item : path) {
        const PathEl& el = as_path_el(item);
        switch (el.kind) {
        case PathEl::Kind::MoveTo:
            if (close_all) close();
            start = last = el.p[0];
            have_point = true;
            open = false;
            break;
        case PathEl::Kind::LineTo:
        case PathEl::Kind::QuadTo:
        case PathEl::Kind::CurveTo: {
            Point to = el.p[el.count() - 1];
            if (!have_point) start = last = to;
            have_point = open = true;
            if (el.kind == PathEl::Kind::LineTo) fn(Segment::line(last, to));
            else if (el.kind == PathEl::Kind::QuadTo) fn(Segment::quad(last, el.p[0], to));
            else fn(Segment::cubic(last, el.p[0], el.p[1], to));
            last = to;
            break;
        }
        case PathEl::Kind::ClosePath:
            if (!have_point) break;
            open = true;
            close();
            break;
        }
    }
    if (close_all) close();
}

// The segments of a path as a list (see `for_each_segment`).
std::vector<Segment> segments(const CurvePath& path, bool close_all = false);

// The tight box of all segments; (0, 0, 0, 0) for a path without segments.
Box bounding_box(const CurvePath& path);

// ---------------------------------------------------------------------------------------------------------
// Flattening

// Upper bound of line pieces one curve is split into, whatever its size and the tolerance.
inline constexpr int kMaxFlattenSteps = 1 << 14;

// Number of equal parameter steps that keep a quadratic or cubic within `tolerance` of its chord polyline
// (1 for lines, for degenerate curves and for coordinates that are not finite).
int flatten_steps(const Segment& seg, double tolerance);

// Flattens `path`, calling `sink(const PathEl&)` with MoveTo, LineTo and ClosePath elements only. Curves are
// replaced by lines within `tolerance` of them; every element keeps its end point exactly.
template <class Sink> void flatten(const CurvePath& path, double tolerance, Sink&& sink) {
    Point start{}, last{};
    bool have_point = false;
    for (const PathEl& el : path) {
        switch (el.kind) {
        case PathEl::Kind::MoveTo:
            start = last = el.p[0];
            have_point = true;
            sink(el);
            break;
        case PathEl::Kind::LineTo:
            last = el.p[0];
            have_point = true;
            sink(el);
            break;
        case PathEl::Kind::QuadTo:
        case PathEl::Kind::CurveTo: {
            Point from = have_point ? last : el.p[el.count() - 1];
            Segment seg = el.kind == PathEl::Kind::QuadTo ? Segment::quad(from, el.p[0], el.p[1])
                                                          : Segment::cubic(from, el.p[0], el.p[1], el.p[2]);
            int n = flatten_steps(seg, tolerance);
            for (int i = 1; i < n; ++i) sink(PathEl::line_to(seg.eval(double(i) / n)));
            last = seg.end();
            have_point = true;
            sink(PathEl::line_to(last));
            break;
        }
        case PathEl::Kind::ClosePath:
            if (have_point) last = start;
            sink(el);
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Arcs

// An elliptical arc: centre, radii, start angle and sweep (radians, increasing towards +y), and the
// rotation of the x radius axis.
struct Arc {
    Point center;
    Point radii;
    double start_angle = 0;
    double sweep = 0;
    double rotation = 0;

    Point point_at(double angle) const;
};

// cos and sin of an angle in radians, exact (0, ±1) at multiples of a quarter turn.
Point cos_sin(double angle);

// Number of cubics for the arc within `tolerance`: ceil(max(n_err, 3.999999) · |sweep| / 2π) with
// n_err = (1.1163 · max radius / tolerance)^(1/6), so that a full turn takes four cubics up to a radius
// of about 367 at tolerance 0.1. Bounded by kMaxFlattenSteps.
int arc_cubic_count(const Arc& arc, double tolerance);

// Appends the cubics of the arc (no move) to `out`.
void append_arc_cubics(const Arc& arc, double tolerance, CurvePath& out);

// A rectangle with four equal corner radii.
struct RoundedRect {
    Box rect;
    double radius = 0;
};

// The move to the arc's start point, then its cubics; no close.
CurvePath collect_arc_elements(const Arc& arc, double tolerance);
// The outline of a rounded rectangle, clockwise on the stage from (x0, y0 + r): arcs and lines, then a close.
CurvePath collect_rounded_rect_elements(const RoundedRect& rect, double tolerance);

// The ellipse inscribed in a box as an arc: the longer radius first, so the arc starts at the end of the
// longer axis (the right side's middle, or the bottom's middle when taller than wide).
Arc ellipse_arc(const Box& box);

// ---------------------------------------------------------------------------------------------------------
// Stroke expansion

struct StrokeParams {
    double width = 1;
    LineJoin join = LineJoin::Round;
    LineCap cap = LineCap::Round;
    double miter_limit = 4;  // miter length over stroke width; a longer miter becomes a bevel
};

// The closed outlines of the area a stroke covers, within `tolerance`, for filling with the non-zero rule:
// long paths come back as several outlines that overlap where they were cut. Empty for coordinates that
// are not finite or exceed 2^500 in magnitude, and for widths that are not positive.
CurvePath stroke(const CurvePath& path, const StrokeParams& style, double tolerance);

// ---------------------------------------------------------------------------------------------------------
// Curve fitting (curve_fit.cpp)

// A freehand polyline as a few cubics: points that are not finite are dropped, then points equal to the
// one before. A joint where |cross| > `angle_threshold` × |dot| of the incoming and outgoing directions
// ends a smooth run, so it stays a corner; each run is fitted within `accuracy` by least-squares cubics,
// split at the worst point while a fit misses. The first, last and corner points are kept exactly, every
// kept point lies within `accuracy` of the result, and there are never more segments than the polyline
// had. No points give an empty path, one a lone move.
CurvePath simplify_polyline(std::span<const Point> points, double accuracy, double angle_threshold);

}  // namespace curve
}  // namespace qz
