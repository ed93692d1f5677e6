// Path conversions, transforms, flattening collectors, resampling and interpolation of paths and paints.

#include "qz/core/geom.h"

#include "qz/core/color.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qz {

using curve::PathEl;
using curve::Segment;

namespace {

// Degrees per radian: multiply to get degrees, divide to get radians.
constexpr double kDeg = 180.0 / std::numbers::pi;

Point lerp_point(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
double dist(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Shared walk of the two flattening collectors. A first walk only counts the points of each polyline
// (into `count`), so that the second reserves them (from `sizes`) instead of regrowing long polylines.
template <bool Polylines>
std::vector<Polyline> flatten_impl(const Path& path, double tolerance, std::vector<std::size_t>* count,
                                   const std::vector<std::size_t>* sizes) {
    std::vector<Polyline> out;
    // `have` stays false until the first move, so drawing commands before it add no points.
    bool have = false, after_close = false;
    Point start{}, last{};
    auto append = [&](Point p) {
        // The counting walk must return here, since it never adds to `out` and out.back() would
        // have no element.
        if (count) {
            ++count->back();
            return;
        }
        if constexpr (Polylines) {
            // Drops a point within 1e-6 of the one before. The negated comparison also drops it
            // when the distance is not a number.
            if (!out.back().empty() && !(dist(p, out.back().back()) > 1e-6)) return;
        }
        out.back().push_back(p);
    };
    for (const PathCmd& c : path) {
        switch (c.verb) {
        case PathCmd::Verb::M:
            if (count) {
                count->push_back(0);
            } else {
                out.emplace_back();
                // The extra place is for the closing point, which the counting walk leaves out.
                // The counts only guide the reservation, so storing fewer points than counted does
                // no harm.
                if (sizes && out.size() <= sizes->size()) out.back().reserve((*sizes)[out.size() - 1] + 1);
            }
            append({c.v[0], c.v[1]});
            have = true;
            after_close = false;
            start = last = {c.v[0], c.v[1]};
            break;
        case PathCmd::Verb::L:
            if (have) append({c.v[0], c.v[1]});
            last = {c.v[0], c.v[1]};
            break;
        case PathCmd::Verb::Q:
        case PathCmd::Verb::C: {
            Point to = c.end();
            if (have && !after_close) {
                Segment seg = c.verb == PathCmd::Verb::Q
                                  ? Segment::quad(last, {c.v[0], c.v[1]}, to)
                                  : Segment::cubic(last, {c.v[0], c.v[1]}, {c.v[2], c.v[3]}, to);
                int n = curve::flatten_steps(seg, tolerance);
                if (count) {
                    count->back() += std::size_t(n);
                } else {
                    // The start is already the last stored point, so only i = 1 to n - 1 are
                    // evaluated and the exact end follows, free of rounding. With n = 4 that means
                    // t = 0.25, 0.5, 0.75 and then `to`.
                    for (int i = 1; i < n; ++i) append(seg.eval(double(i) / n));
                    append(to);
                }
            }
            last = to;
            break;
        }
        case PathCmd::Verb::Z:
            if (have && !count) {
                if constexpr (Polylines) {
                    // Closed subpaths end on their first point, once.
                    Polyline& pl = out.back();
                    // A lone point is repeated, so a move followed by a close yields two points.
                    // An end already within 1e-6 of the start is left as it is.
                    if (!pl.empty() && (pl.size() == 1 || dist(pl.back(), pl.front()) > 1e-6))
                        pl.push_back(pl.front());
                }
                after_close = true;
                last = start;
            }
            break;
        }
    }
    return out;
}

// Both walks need the same path and tolerance, so that entry i of `sizes` belongs to polyline i.
template <bool Polylines> std::vector<Polyline> flatten_collect(const Path& path, double tolerance) {
    std::vector<std::size_t> sizes;
    flatten_impl<Polylines>(path, tolerance, &sizes, nullptr);
    return flatten_impl<Polylines>(path, tolerance, nullptr, &sizes);
}

}  // namespace

curve::CurvePath path_to_curve_path(const Path& path) {
    curve::CurvePath out;
    out.reserve(path.size());
    for (const PathCmd& c : path) {
        PathEl el;
        // The cast relies on both verb enums having matching values; `path_from_curve_path` relies
        // on the same in reverse.
        el.kind = PathEl::Kind(c.verb);
        for (int i = 0; i < el.count(); ++i) el.p[i] = {c.v[2 * i], c.v[2 * i + 1]};
        out.push_back(el);
    }
    return out;
}

Path path_from_curve_path(const curve::CurvePath& path) {
    Path out;
    out.reserve(path.size());
    for (const PathEl& el : path) {
        PathCmd c;
        c.verb = PathCmd::Verb(el.kind);
        for (int i = 0; i < el.count(); ++i) c.v[2 * i] = el.p[i].x, c.v[2 * i + 1] = el.p[i].y;
        out.push_back(c);
    }
    return out;
}

Path transform_path(const Path& path, const Affine& m) {
    Path out = path;
    for (PathCmd& c : out)
        for (int i = 0; i < c.arity(); i += 2) {
            // Mapping end and control points is enough, because an affine map of a Bézier's
            // control points gives the mapped curve.
            Point p = m.apply({c.v[i], c.v[i + 1]});
            c.v[i] = p.x;
            c.v[i + 1] = p.y;
        }
    return out;
}

// Keeps repeated points and does not add a closing point, unlike `flatten_polylines`.
std::vector<Polyline> flatten_path(const Path& path, double tolerance) { return flatten_collect<false>(path, tolerance); }

std::vector<Polyline> flatten_contours(const Path& path, double tolerance) {
    std::vector<Polyline> out = flatten_path(path, tolerance);
    // Fewer than three points enclose no area.
    std::erase_if(out, [](const Polyline& p) { return p.size() < 3; });
    return out;
}

std::vector<Polyline> flatten_polylines(const Path& path, double tolerance) {
    return flatten_collect<true>(path, tolerance);
}

// Skew applies first, then scale and rotation, then the move. A rotation of 90 degrees at unit
// scale gives a = 0, b = 1, c = -1, d = 0, which takes (1, 0) to (0, 1).
Affine to_affine(const Transform& t) {
    double th = t.rotation / kDeg, k = t.skew_x / kDeg;
    // What cos, sin and tan give for a zero angle (of either sign), without calling them.
    double c = 1, s = th;
    if (th != 0) c = std::cos(th), s = std::sin(th);
    if (k != 0) k = std::tan(k);
    return {t.scale_x * c, t.scale_x * s, t.scale_y * (k * c - s), t.scale_y * (k * s + c), t.x, t.y};
}

// Rotation and scale_x come from the image of the x axis, so scale_x is never negative and a
// mirror appears as a negative scale_y. The matrix a = -1, b = 0, c = 0, d = 1 becomes rotation
// 180, scale_x 1, scale_y -1: the fields may differ from those first given to `to_affine` while
// the matrix agrees.
Transform from_affine(const Affine& m) {
    Transform t;
    double r = std::atan2(m.b, m.a);
    t.scale_x = std::hypot(m.a, m.b);
    // The determinant equals scale_x times scale_y. A collapsed x axis gives 0 here instead of a
    // division by nearly zero.
    t.scale_y = std::abs(t.scale_x) > 1e-12 ? (m.a * m.d - m.b * m.c) / t.scale_x : 0;
    // Turning (c, d) back by the rotation leaves scale_y times the tangent of the skew as its x
    // part.
    double k = std::abs(t.scale_y) > 1e-12 ? (m.c * std::cos(r) + m.d * std::sin(r)) / t.scale_y : 0;
    t.skew_x = std::atan(k) * kDeg;
    t.rotation = r * kDeg;
    t.x = m.e;
    t.y = m.f;
    return t;
}

Paint transform_paint(const Paint& paint, const Affine& m) {
    Paint out = paint;
    if (auto* l = out.get<Paint::Linear>()) {
        l->start = m.apply(l->start);
        l->end = m.apply(l->end);
    } else if (auto* r = out.get<Paint::Radial>()) {
        r->center = m.apply(r->center);
        // A radius cannot follow uneven scaling, so it grows by the square root of the area
        // factor: scaling by 2 and 8 has determinant 16 and multiplies the radius by 4.
        r->radius *= std::sqrt(std::abs(m.determinant()));
    } else if (auto* b = out.get<Paint::Bitmap>()) {
        // The bitmap's own matrix still applies first, then `m`.
        b->xf = (m * Affine::from_array(b->xf)).to_array();
    }
    return out;
}

std::vector<double> segment_lengths(const std::vector<Segment>& segments, double accuracy) {
    std::vector<double> out;
    out.reserve(segments.size());
    for (const Segment& s : segments) out.push_back(s.arclen(accuracy));
    return out;
}

// Samples each subpath at equal steps of arc length, so that paths with different commands end up
// with comparable point lists. Subpaths without segments are left out, so the result can be
// shorter than the number of moves.
std::vector<SubpathSample> resample_subpaths(const Path& path) {
    struct Raw {
        Point start;
        std::vector<Segment> segs;
        bool closed = false;
    };
    std::vector<Raw> raws;
    Point last{};
    for (const PathCmd& c : path) {
        if (c.verb == PathCmd::Verb::M) {
            raws.push_back({{c.v[0], c.v[1]}, {}, false});
            last = {c.v[0], c.v[1]};
            continue;
        }
        if (raws.empty()) continue;
        switch (c.verb) {
        case PathCmd::Verb::L: raws.back().segs.push_back(Segment::line(last, c.end())); break;
        case PathCmd::Verb::Q: raws.back().segs.push_back(Segment::quad(last, {c.v[0], c.v[1]}, c.end())); break;
        case PathCmd::Verb::C:
            raws.back().segs.push_back(Segment::cubic(last, {c.v[0], c.v[1]}, {c.v[2], c.v[3]}, c.end()));
            break;
        case PathCmd::Verb::Z: raws.back().closed = true; continue;
        case PathCmd::Verb::M: break;
        }
        last = c.end();
    }

    std::vector<SubpathSample> out;
    for (Raw& r : raws) {
        if (r.segs.empty()) continue;
        Point first = r.start, end = r.segs.back().end();
        bool near = dist(end, first) <= 1e-6;
        // An open subpath ending on its start counts as closed. A closed one with a gap gets a
        // real closing line, so that its length is sampled too.
        if (!r.closed && near) r.closed = true;
        else if (r.closed && !near) r.segs.push_back(Segment::line(end, first));
        std::vector<double> lens = segment_lengths(r.segs, 0.05);
        double total = 0;
        for (double l : lens) total += l;
        // Both cases take 48 steps. An open subpath needs a 49th point for its end, while on a
        // closed one that point would repeat the first.
        int n = r.closed ? 48 : 49;
        SubpathSample sample;
        sample.closed = r.closed;
        sample.points.reserve(n);
        for (int j = 0; j < n; ++j) {
            // `s` starts as the distance along the subpath and becomes the distance within segment
            // i. With lengths 30 and 18, j = 40 starts at 40, passes the first segment and lands
            // 10 into the second.
            double s = j * total / 48;
            std::size_t i = 0;
            while (i < r.segs.size() && s > lens[i]) s -= lens[i++];
            // Rounding can carry `s` past the last segment, in which case the end point is used.
            if (i == r.segs.size()) {
                sample.points.push_back(r.segs.back().end());
                continue;
            }
            // A segment without length has no distance to invert, so its start is taken.
            double t = lens[i] > 0 ? r.segs[i].inv_arclen(s, 0.01) : 0;
            sample.points.push_back(r.segs[i].eval(t));
        }
        out.push_back(std::move(sample));
    }
    return out;
}

void catmull_rom_path(const std::vector<Point>& p, bool closed, Path& out) {
    const long n = long(p.size());
    if (n == 0) return;
    auto at = [&](long i) -> Point {
        // The second remainder is needed because i % n is negative for a negative i: with n = 4,
        // index -1 gives -1, then 3.
        if (closed) return p[std::size_t(((i % n) + n) % n)];
        // On an open curve the neighbours beyond either end are the end points themselves.
        return p[std::size_t(std::clamp(i, 0L, n - 1))];
    };
    out.push_back(PathCmd::move_to(p[0].x, p[0].y));
    // A closed curve has one more piece, from the last point back to the first. A single open
    // point yields just the move.
    long m = closed ? n : n - 1;
    for (long j = 0; j < m; ++j) {
        Point a = at(j), b = at(j + 1), pa = at(j - 1), nb = at(j + 2);
        // The tangent at a point is half the vector between its neighbours, and a cubic's handle
        // is a third of the tangent, hence the 6. With x values 0, 6 and 12 for pa, a and b, c1
        // lies at 6 + 12 / 6 = 8.
        Point c1{a.x + (b.x - pa.x) / 6, a.y + (b.y - pa.y) / 6};
        Point c2{b.x - (nb.x - a.x) / 6, b.y - (nb.y - a.y) / 6};
        out.push_back(PathCmd::cubic_to(c1.x, c1.y, c2.x, c2.y, b.x, b.y));
    }
    if (closed) out.push_back(PathCmd::close());
}

Path lerp_path(const Path& a, const Path& b, double t) {
    bool same = a.size() == b.size();
    for (std::size_t i = 0; same && i < a.size(); ++i) same = a[i].verb == b[i].verb;
    // Paths whose commands differ cannot be blended number by number, so `a` holds until t reaches
    // 1 and `b` then replaces it.
    if (!same) return t < 1 ? a : b;
    Path out = a;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < a[i].arity(); ++k) out[i].v[k] = a[i].v[k] + (b[i].v[k] - a[i].v[k]) * t;
    return out;
}

namespace {

// Reads b at each index of a, so the caller must make sure the sizes match, as `lerp_paint` does.
std::vector<GradientStop> lerp_stops(const std::vector<GradientStop>& a, const std::vector<GradientStop>& b,
                                     float t) {
    std::vector<GradientStop> out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        out[i].offset = a[i].offset + (b[i].offset - a[i].offset) * t;
        out[i].color = lerp_rgba(a[i].color, b[i].color, t);
    }
    return out;
}

}  // namespace

Paint lerp_paint(const Paint& a, const Paint& b, float t) {
    double td = t;
    if (auto* sa = a.get<Paint::Solid>(); sa && b.is<Paint::Solid>())
        return Paint::solid(lerp_rgba(sa->color, b.get<Paint::Solid>()->color, t));
    if (auto* la = a.get<Paint::Linear>()) {
        if (auto* lb = b.get<Paint::Linear>(); lb && lb->stops.size() == la->stops.size())
            return Paint::Linear{lerp_point(la->start, lb->start, td), lerp_point(la->end, lb->end, td),
                                 lerp_stops(la->stops, lb->stops, t)};
    }
    if (auto* ra = a.get<Paint::Radial>()) {
        if (auto* rb = b.get<Paint::Radial>(); rb && rb->stops.size() == ra->stops.size())
            return Paint::Radial{lerp_point(ra->center, rb->center, td), ra->radius + (rb->radius - ra->radius) * td,
                                 lerp_stops(ra->stops, rb->stops, t)};
    }
    // Reached for differing kinds, unequal stop counts and bitmap paints, which switch at t = 1
    // instead of blending.
    return t < 1 ? a : b;
}

}  // namespace qz
