// Boolean shape operations on the polygon clipper, and the rebuilding of curves from its contours.

#include "qz/core/boolean.h"

#include "qz/core/bounds.h"
#include "qz/core/geom.h"
#include "qz/core/stroke.h"

#include "int_mapping_p.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

using ClipperLib::IntPoint;

// A value outside the four enumerators falls through to the union.
ClipperLib::ClipType clip_type(BoolOp op) {
    switch (op) {
    case BoolOp::Union: return ClipperLib::ctUnion;
    case BoolOp::Intersect: return ClipperLib::ctIntersection;
    case BoolOp::Difference: return ClipperLib::ctDifference;
    case BoolOp::Xor: return ClipperLib::ctXor;
    }
    return ClipperLib::ctUnion;
}

// The clipper's tree as shapes: each outer contour with its holes, islands inside holes as shapes of
// their own. Walked with an explicit stack, as nesting can be deep.
std::vector<ContourShape> tree_to_shapes(const ClipperLib::PolyTree& tree, const detail::IntMapping& map) {
    std::vector<ContourShape> out;
    auto contour = [&](const ClipperLib::Path& p) {
        Contour c;
        c.reserve(p.size());
        for (const IntPoint& q : p) c.push_back(map.from(q));
        return c;
    };
    std::vector<const ClipperLib::PolyNode*> stack;
    // Pushed in reverse, so that popping visits the outer contours in the tree's order.
    for (auto it = tree.Childs.rbegin(); it != tree.Childs.rend(); ++it) stack.push_back(*it);
    while (!stack.empty()) {
        const ClipperLib::PolyNode* outer = stack.back();
        stack.pop_back();
        ContourShape shape{contour(outer->Contour)};
        std::vector<const ClipperLib::PolyNode*> islands;
        // The levels alternate: children of an outer contour are its holes, and children of a hole
        // are outer contours again. The islands wait on the stack as further outer contours.
        for (const ClipperLib::PolyNode* hole : outer->Childs) {
            shape.push_back(contour(hole->Contour));
            for (const ClipperLib::PolyNode* island : hole->Childs) islands.push_back(island);
        }
        out.push_back(std::move(shape));
        // Goes on top of the stack, so the islands of this contour come out before its next
        // sibling.
        for (auto it = islands.rbegin(); it != islands.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

double dist(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// Flattens both paths, maps them to the clipper's integers, clips, and rebuilds curves from the
// resulting contours. The result is empty when no mapping fits, when the clipper fails or throws,
// and when no area is left.
Path boolean_op(const Path& a, const Path& b, BoolOp op, FillRule rule) {
    std::vector<Polyline> pa = flatten_contours(a, 0.15), pb = flatten_contours(b, 0.15);
    Box box;
    bool empty = true;
    // One box over both operands, since they must share one mapping for their integer coordinates
    // to be comparable.
    for (const auto* polys : {&pa, &pb})
        for (const Polyline& pl : *polys)
            for (Point p : pl) detail::extend_box(box, p, empty);
    auto map = detail::IntMapping::fit(box);
    if (!map) return {};
    auto to_int = [&](const std::vector<Polyline>& polys) {
        ClipperLib::Paths out;
        out.reserve(polys.size());
        for (const Polyline& pl : polys) {
            ClipperLib::Path ip;
            ip.reserve(pl.size());
            for (Point p : pl) ip.push_back(map->to(p));
            out.push_back(std::move(ip));
        }
        return out;
    };
    ClipperLib::PolyFillType fill = rule == FillRule::NonZero ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd;
    ClipperLib::PolyTree tree;
    try {
        ClipperLib::Clipper c;
        c.AddPaths(to_int(pa), ClipperLib::ptSubject, true);
        // The roles matter for the difference, which takes the clip paths `b` away from the
        // subject `a`. The last argument marks the contours as closed.
        c.AddPaths(to_int(pb), ClipperLib::ptClip, true);
        if (!c.Execute(clip_type(op), tree, fill, fill)) return {};
    } catch (...) {
        return {};
    }
    return contours_to_path(tree_to_shapes(tree, *map), true, 0.6);
}

// Folds from the left, so a difference takes every later path away from the first. A single path
// comes back as it is, without flattening; otherwise each step flattens and smooths the previous
// result again.
Path boolean_op_all(const std::vector<Path>& paths, BoolOp op) {
    if (paths.empty()) return {};
    Path acc = paths.front();
    for (std::size_t i = 1; i < paths.size(); ++i) acc = boolean_op(acc, paths[i], op, FillRule::NonZero);
    return acc;
}

namespace {

// One side of a convex window, as the inside test and the crossing point of an edge.
struct ClipSide {
    int axis;     // 0 x, 1 y
    double at;    // the window's edge
    bool below;   // inside is coordinate <= at
    // A point exactly on the edge counts as inside on either kind of side.
    bool inside(Point p) const { return below ? coord(p) <= at : coord(p) >= at; }
    double coord(Point p) const { return axis == 0 ? p.x : p.y; }
    // Needs `a` and `b` on different sides of the edge, which keeps the divisor from being zero.
    // The clipped coordinate is set to `at` itself, free of rounding. From (0, 0) to (10, 20) with
    // x cut at 4, t is 0.4 and the result (4, 8).
    Point cross(Point a, Point b) const {
        const double t = (at - coord(a)) / (coord(b) - coord(a));
        return axis == 0 ? Point{at, a.y + (b.y - a.y) * t} : Point{a.x + (b.x - a.x) * t, at};
    }
};

// Sutherland–Hodgman against one side: the parts outside become runs along the edge, which keeps the
// winding number of every point inside.
void clip_against(const std::vector<Point>& in, const ClipSide& side, std::vector<Point>& out) {
    // `in` and `out` must be different vectors, as the output is cleared before the input is read.
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        // The last point is paired with the first, so the polygon is closed without repeating its
        // start.
        const Point a = in[i], b = in[(i + 1) % in.size()];
        const bool ia = side.inside(a), ib = side.inside(b);
        if (ia) out.push_back(a);
        // An edge going out adds its start and then the crossing; an edge coming in adds only the
        // crossing, and its end follows as the start of the next edge.
        if (ia != ib) out.push_back(side.cross(a, b));
    }
}

}  // namespace

Box shape_reach(const Shape& shape) {
    const Box b = path_bounds(shape.path);
    double margin = 1;
    if (shape.stroke) {
        // Miters reach at most twice the width (limit 4), tapers scale it, caps and joins stay within.
        const StrokeStyle& st = *shape.stroke;
        // The taper only ever widens the margin, as its factor is at least 1: width 10 with taper
        // (1, 0.5) gives 1 + 40 = 41.
        margin += 4 * std::abs(st.width) * std::fmax(1.0, std::fmax(std::abs(st.taper[0]), std::abs(st.taper[1])));
    }
    return {b.x0 - margin, b.y0 - margin, b.x1 + margin, b.y1 + margin};
}

// Cuts `region` down to the box the shape can reach, as what lies beyond cannot change what is
// erased from it. The result is made of straight closed contours; with a reach or a contour point
// that is not finite, the region is returned uncut.
Path region_near_shape(const Shape& shape, const Path& region) {
    const Box reach = shape_reach(shape);
    if (!std::isfinite(reach.x0) || !std::isfinite(reach.y0) || !std::isfinite(reach.x1) || !std::isfinite(reach.y1))
        return region;
    const std::vector<Polyline> contours = flatten_contours(region, 0.15);
    for (const Polyline& c : contours)
        for (const Point& p : c)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return region;
    const ClipSide sides[] = {{0, reach.x0, false}, {0, reach.x1, true}, {1, reach.y0, false}, {1, reach.y1, true}};
    Path out;
    std::vector<Point> a, b;
    for (const Polyline& c : contours) {
        Box box{c[0].x, c[0].y, c[0].x, c[0].y};
        for (const Point& p : c) box = box.united({p.x, p.y, p.x, p.y});
        // A contour wholly beyond one side is dropped; one that merely touches the box is kept.
        if (box.x1 < reach.x0 || box.x0 > reach.x1 || box.y1 < reach.y0 || box.y0 > reach.y1) continue;
        a.assign(c.begin(), c.end());
        // A contour wholly inside the box skips the clipping and keeps its flattened points
        // unchanged.
        const bool within = box.x0 >= reach.x0 && box.x1 <= reach.x1 && box.y0 >= reach.y0 && box.y1 <= reach.y1;
        if (!within)
            for (const ClipSide& side : sides) {
                clip_against(a, side, b);
                // `a` holds the latest result after every side, so each side cuts what the
                // previous ones left.
                std::swap(a, b);
            }
        // Fewer than three points enclose no area.
        if (a.size() < 3) continue;
        out.push_back(PathCmd::move_to(a[0].x, a[0].y));
        for (std::size_t i = 1; i < a.size(); ++i) out.push_back(PathCmd::line_to(a[i].x, a[i].y));
        out.push_back(PathCmd::close());
    }
    return out;
}

// Returns no value when the bounds show that the region misses the shape, and an empty vector when
// nothing of the shape is left; callers must tell the two apart. Otherwise there is one shape for
// what remains of the fill and one for the stroke.
std::optional<std::vector<Shape>> erase_shape(const Shape& shape, const Path& region) {
    Box b1 = path_bounds(shape.path), b2 = path_bounds(region);
    auto overlaps = [&](const Box& x) {
        // Strict comparisons: boxes that only share an edge do not overlap.
        return std::fmax(x.x0, b2.x0) < std::fmin(x.x1, b2.x1) && std::fmax(x.y0, b2.y0) < std::fmin(x.y1, b2.y1);
    };
    bool hit = overlaps(b1);
    if (!hit && shape.stroke) {
        double w = shape.stroke->width;
        hit = overlaps({b1.x0 - w, b1.y0 - w, b1.x1 + w, b1.y1 + w});
    }
    if (!hit) return std::nullopt;
    // With the far parts of the region gone, `boolean_op` fits its integer mapping to a box around
    // the shape instead of one around the whole region.
    const Path near = region_near_shape(shape, region);
    std::vector<Shape> out;
    if (shape.fill) {
        Path r = boolean_op(shape.path, near, BoolOp::Difference, shape.fill_rule);
        // The shape's own fill rule was used up in the clipping, so the remainder is filled by the
        // non-zero rule. It carries no stroke, which would otherwise also run along the cut.
        if (!r.empty()) out.push_back(Shape{std::move(r), shape.fill, std::nullopt, FillRule::NonZero});
    }
    if (shape.stroke) {
        // The stroke is turned into its outline and becomes a filled shape with the stroke's
        // paint. It is added after the fill, keeping it behind the fill in the list.
        Path o = stroke_outline(shape.path, *shape.stroke);
        Path r = boolean_op(o, near, BoolOp::Difference, FillRule::NonZero);
        if (!r.empty()) out.push_back(Shape{std::move(r), shape.stroke->paint, std::nullopt, FillRule::NonZero});
    }
    return out;
}

Path contours_to_path(const std::vector<ContourShape>& shapes, bool smoothing, double tol) {
    Path out;
    for (const ContourShape& shape : shapes)
        for (const Contour& c : shape) {
            if (c.size() < 3) continue;
            // Triangles and quadrilaterals keep their exact straight sides even with smoothing on.
            if (smoothing && c.size() > 4) {
                Path s = smooth_contour(c, tol);
                out.insert(out.end(), s.begin(), s.end());
                continue;
            }
            out.push_back(PathCmd::move_to(c[0].x, c[0].y));
            for (std::size_t i = 1; i < c.size(); ++i) out.push_back(PathCmd::line_to(c[i].x, c[i].y));
            out.push_back(PathCmd::close());
        }
    return out;
}

// Splits the closed contour at its corners and turns each run between them into one line or a
// chain of cubics. Fewer than three distinct points give an empty path.
Path smooth_contour(const std::vector<Point>& input, double tol) {
    // 1. Clean-up of repeated points.
    std::vector<Point> p;
    p.reserve(input.size());
    for (const Point& q : input)
        if (p.empty() || dist(q, p.back()) > 1e-6) p.push_back(q);
    // The contour closes by itself, so an end that repeats the start would add an edge without
    // direction.
    if (p.size() > 1 && dist(p.back(), p.front()) <= 1e-6) p.pop_back();
    if (p.size() <= 2) return {};
    const std::size_t n = p.size();
    auto at = [&](std::size_t i) -> const Point& { return p[i % n]; };

    // 2.–3. Corners, or one smooth loop.
    std::vector<std::size_t> corners;
    for (std::size_t i = 0; i < n; ++i) {
        // `n` is added before 1 is taken off because the index is unsigned and would wrap at 0.
        const Point &a = p[(i + n - 1) % n], &b = p[i], &c = p[(i + 1) % n];
        Point e1{b.x - a.x, b.y - a.y}, e2{c.x - b.x, c.y - b.y};
        if (std::hypot(e1.x, e1.y) < 1e-9 || std::hypot(e2.x, e2.y) < 1e-9) continue;
        // The signed angle between the incoming and outgoing edge, in radians. The limit of 0.6 is
        // about 34°: a square's 90° is a corner, the 15° steps of a regular 24-gon are not.
        double turn = std::atan2(e1.x * e2.y - e1.y * e2.x, e1.x * e2.x + e1.y * e2.y);
        if (std::abs(turn) > 0.6) corners.push_back(i);
    }
    bool loop = corners.empty();
    // Without corners the whole contour is one run, starting and ending at point 0.
    if (loop) corners.push_back(0);

    // 4.–8. Runs between corners.
    Path out{PathCmd::move_to(p[corners[0]].x, p[corners[0]].y)};
    std::vector<Point> run;
    for (std::size_t k = 0; k < corners.size(); ++k) {
        std::size_t from = corners[k];
        // The last run goes past the end to the first corner: corners 2 and 7 of 10 points give
        // the runs 2 to 7 and 7 to 12, where 12 is point 2 again.
        std::size_t to = k + 1 < corners.size() ? corners[k + 1] : n + corners[0];
        run.clear();
        for (std::size_t i = from; i <= to; ++i) run.push_back(at(i));
        const Point &u = run.front(), &v = run.back();
        double chord = dist(u, v), dev = 0;
        for (const Point& q : run) {
            // Distance from the chord, or from the start when the run returns to it and there is
            // no chord to measure against.
            double d = chord < 1e-9 ? dist(q, u) : std::abs((v.x - u.x) * (q.y - u.y) - (v.y - u.y) * (q.x - u.x)) / chord;
            dev = std::fmax(dev, d);
        }
        // A run this flat becomes one line. With `tol` 0.6 it may deviate by 0.6, with 0.1 still
        // by 0.25; a run that returns to its start never qualifies.
        if (chord > 1e-9 && dev <= std::fmax(tol, 0.25)) {
            out.push_back(PathCmd::line_to(v.x, v.y));
            continue;
        }
        // `cum[i]` is the length along the run up to point i, used to place samples at equal
        // distances.
        std::vector<double> cum(run.size(), 0.0);
        for (std::size_t i = 1; i < run.size(); ++i) cum[i] = cum[i - 1] + dist(run[i - 1], run[i]);
        double total = cum.back();
        // A loop needs at least 8 pieces to stay round: through 2 samples its cubics fold onto one line
        // (no area at all), through 4 it loses an eighth of a circle's area.
        double pieces = std::fmin(std::fmax(std::round(total / 25), loop ? 8.0 : 2.0), 32.0);
        // One piece per 25 units of length, within the limits: a length of 100 gives 4 pieces
        // between corners but 8 in a loop, and no run gets more than 32.
        const long N = long(pieces);
        std::vector<Point> q(std::size_t(N) + 1);
        for (long j = 0; j <= N; ++j) {
            double target = total * double(j) / double(N);
            // Stays at the run's end if rounding puts the last target just above the total length.
            Point sample = run.back();
            for (std::size_t e = 1; e < run.size(); ++e) {
                // The first edge whose end reaches the target holds the sample. With `cum` 0, 10,
                // 30 and target 15 that is the second edge, at t = 5 / 20 = 0.25.
                if (cum[e] >= target) {
                    double len = cum[e] - cum[e - 1];
                    double t = len > 0 ? (target - cum[e - 1]) / len : 0;
                    sample = {run[e - 1].x + (run[e].x - run[e - 1].x) * t, run[e - 1].y + (run[e].y - run[e - 1].y) * t};
                    break;
                }
            }
            q[std::size_t(j)] = sample;
        }
        // In a loop the neighbours wrap around, as sample N is sample 0 again, so the seam is as
        // smooth as the rest; index −1 of 8 becomes 7. Between corners they stop at the run's
        // ends, so no tangent reaches across a corner and it stays sharp.
        auto qi = [&](long i) -> const Point& {
            if (loop) return q[std::size_t(((i % N) + N) % N)];
            return q[std::size_t(std::clamp(i, 0L, N))];
        };
        for (long m = 0; m < N; ++m) {
            const Point &a = qi(m), &b = qi(m + 1), &pa = qi(m - 1), &nb = qi(m + 2);
            // A Catmull-Rom piece as a cubic: the tangent at each end follows its two neighbours.
            // For evenly spaced samples 0, 6, 12, 18 on a line, the piece from 6 to 12 gets its
            // control points at 8 and 10.
            out.push_back(PathCmd::cubic_to(a.x + (b.x - pa.x) / 6, a.y + (b.y - pa.y) / 6, b.x - (nb.x - a.x) / 6,
                                            b.y - (nb.y - a.y) / 6, b.x, b.y));
        }
    }
    out.push_back(PathCmd::close());
    return out;
}

}  // namespace qz
