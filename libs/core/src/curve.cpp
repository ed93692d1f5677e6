// The curve layer: segment evaluation, arc length, boxes, winding, nearest points, arcs and stroke
// expansion. Stroke expansion has two engines: the clipper's offsetting for round joins and for miters
// that all stay within the limit, and a union of per-edge, per-join and per-cap polygons for bevels and
// miters that fall back to bevels (the clipper squares those off instead).

#include "qz/core/curve.h"

#include "int_mapping_p.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qz {

using curve::PathEl;
using curve::Segment;

namespace {

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(Point a, double k) { return {a.x * k, a.y * k}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
double len(Point a) { return std::sqrt(a.x * a.x + a.y * a.y); }  // hot: not hypot
Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A few parameters without allocation.
struct Params {
    double t[6];
    int n = 0;
    void push(double v) { t[n++] = v; }
};

// Real roots of a·t² + b·t + c = 0, appended to `out`.
void solve_quadratic(double a, double b, double c, Params& out) {
    double scale = std::fmax(std::abs(a), std::fmax(std::abs(b), std::abs(c)));
    if (!(scale > 0) || !std::isfinite(scale)) return;
    if (std::abs(a) <= 1e-12 * scale) {
        if (std::abs(b) > 1e-12 * scale) out.push(-c / b);
        return;
    }
    double disc = b * b - 4 * a * c;
    if (disc < 0) return;
    double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
    out.push(q / a);
    if (q != 0) out.push(c / q);
}

// Parameters in (0, 1) where the derivative of one axis of the segment vanishes.
void axis_extrema(const Segment& s, bool y, Params& out) {
    auto v = [&](int i) { return y ? s.p[i].y : s.p[i].x; };
    Params roots;
    if (s.kind == Segment::Kind::Quad) {
        double den = v(0) - 2 * v(1) + v(2);
        if (den != 0) roots.push((v(0) - v(1)) / den);
    } else if (s.kind == Segment::Kind::Cubic) {
        double a = -v(0) + 3 * v(1) - 3 * v(2) + v(3);
        double b = 2 * (v(0) - 2 * v(1) + v(2));
        double c = v(1) - v(0);
        solve_quadratic(a, b, c, roots);
    }
    for (int i = 0; i < roots.n; ++i)
        if (roots.t[i] > 0 && roots.t[i] < 1) out.push(roots.t[i]);
}

double control_polygon_length(const Segment& s) {
    switch (s.kind) {
    case Segment::Kind::Line: return len(s.p[1] - s.p[0]);
    case Segment::Kind::Quad: return len(s.p[1] - s.p[0]) + len(s.p[2] - s.p[1]);
    case Segment::Kind::Cubic: return len(s.p[1] - s.p[0]) + len(s.p[2] - s.p[1]) + len(s.p[3] - s.p[2]);
    }
    return 0;
}

// Exact arc length of a quadratic: the integral of 2·sqrt(A t² + B t + C) over [0, 1].
double quad_arclen(const Segment& s) {
    Point d1 = s.p[1] - s.p[0];
    Point d2 = s.p[0] - s.p[1] * 2 + s.p[2];
    double A = dot(d2, d2), B = 2 * dot(d1, d2), C = dot(d1, d1);
    if (!(A > 1e-24 * std::fmax(C, 1e-300))) return len(s.p[2] - s.p[0]);  // a straight, evenly run line
    double cr = cross(d1, d2);
    if (cr * cr <= 1e-16 * A * C) {
        // Collinear control points: the speed is 2·|α + β t| along one direction.
        double beta = std::sqrt(A), alpha = dot(d1, d2) / beta;
        double t0 = -alpha / beta;
        if (t0 > 0 && t0 < 1) return std::abs(alpha) * t0 + std::abs(alpha + beta) * (1 - t0);
        return 2 * std::abs(alpha + beta / 2);
    }
    // ∫ sqrt(Q) = (2At + B)·sqrt(Q)/(4A) + D/(8A^1.5)·ln(2√A√Q + 2At + B), D = 4AC − B² > 0.
    double D = 4 * A * C - B * B;
    double sa = std::sqrt(A);
    auto log_term = [&](double t) {
        double q = std::sqrt(std::fmax(A * t * t + B * t + C, 0.0));
        double w = 2 * A * t + B, r = 2 * sa * q;
        // For w < 0 the sum r + w cancels; use (r + w)(r − w) = D instead.
        return w >= 0 ? std::log(r + w) : std::log(D) - std::log(r - w);
    };
    auto prim = [&](double t) {
        double q = std::sqrt(std::fmax(A * t * t + B * t + C, 0.0));
        return (2 * A * t + B) * q / (4 * A) + D / (8 * A * sa) * log_term(t);
    };
    return 2 * (prim(1) - prim(0));
}

// ∫ |B'(t)| dt over [t0, t1] by 8-point Gauss–Legendre quadrature.
double gauss_length(const Segment& s, double t0, double t1) {
    static constexpr double x[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
    static constexpr double w[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
    double h = (t1 - t0) / 2, m = (t0 + t1) / 2, sum = 0;
    for (int i = 0; i < 4; ++i) {
        Point a = s.deriv(m - h * x[i]), b = s.deriv(m + h * x[i]);
        sum += w[i] * (len(a) + len(b));
    }
    return h * sum;
}

// Adaptive quadrature: halves are split until they agree with their whole within the accuracy.
double adaptive_length(const Segment& s, double t0, double t1, double whole, double accuracy, int depth) {
    double mid = (t0 + t1) / 2;
    double left = gauss_length(s, t0, mid), right = gauss_length(s, mid, t1);
    double halves = left + right;
    if (!std::isfinite(halves) || std::abs(halves - whole) <= accuracy || depth >= 24) return halves;
    return adaptive_length(s, t0, mid, left, accuracy / 2, depth + 1) +
           adaptive_length(s, mid, t1, right, accuracy / 2, depth + 1);
}

double cubic_arclen(const Segment& s, double accuracy) {
    // Very long curves at a fine accuracy: a relative floor keeps the subdivision bounded.
    double acc = std::fmax(accuracy, 1e-12 * control_polygon_length(s));
    return adaptive_length(s, 0, 1, gauss_length(s, 0, 1), acc, 0);
}

}  // namespace

Box map_box(const Affine& m, const Box& b) {
    Point c[4] = {m.apply({b.x0, b.y0}), m.apply({b.x1, b.y0}), m.apply({b.x1, b.y1}), m.apply({b.x0, b.y1})};
    Box r{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const Point& p : c) r = r.united({p.x, p.y, p.x, p.y});
    return r;
}

namespace curve {

CurvePath transform(const CurvePath& path, const Affine& m) {
    CurvePath out = path;
    for (PathEl& el : out)
        for (int i = 0; i < el.count(); ++i) el.p[i] = m.apply(el.p[i]);
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Segments

Point Segment::eval(double t) const {
    double u = 1 - t;
    switch (kind) {
    case Kind::Line: return lerp(p[0], p[1], t);
    case Kind::Quad: return p[0] * (u * u) + p[1] * (2 * u * t) + p[2] * (t * t);
    case Kind::Cubic: return p[0] * (u * u * u) + p[1] * (3 * u * u * t) + p[2] * (3 * u * t * t) + p[3] * (t * t * t);
    }
    return p[0];
}

Point Segment::deriv(double t) const {
    double u = 1 - t;
    switch (kind) {
    case Kind::Line: return p[1] - p[0];
    case Kind::Quad: return (p[1] - p[0]) * (2 * u) + (p[2] - p[1]) * (2 * t);
    case Kind::Cubic:
        return (p[1] - p[0]) * (3 * u * u) + (p[2] - p[1]) * (6 * u * t) + (p[3] - p[2]) * (3 * t * t);
    }
    return {};
}

Segment Segment::subsegment(double t0, double t1) const {
    Point a = eval(t0), b = eval(t1);
    double h = t1 - t0;
    switch (kind) {
    case Kind::Line: return line(a, b);
    case Kind::Quad: return quad(a, a + deriv(t0) * (h / 2), b);
    case Kind::Cubic: return cubic(a, a + deriv(t0) * (h / 3), b - deriv(t1) * (h / 3), b);
    }
    return *this;
}

double Segment::arclen(double accuracy) const {
    switch (kind) {
    case Kind::Line: return len(p[1] - p[0]);
    case Kind::Quad: return quad_arclen(*this);
    case Kind::Cubic: return cubic_arclen(*this, accuracy);
    }
    return 0;
}

double Segment::inv_arclen(double s, double accuracy) const {
    if (!(s > 0)) return 0;
    double total = arclen(accuracy * 0.25);
    if (!(s < total)) return 1;
    if (kind == Kind::Line) return s / total;
    // Newton steps on the measured length, kept inside a shrinking bracket.
    double lo = 0, hi = 1, t = s / total;
    for (int i = 0; i < 64; ++i) {
        double err = subsegment(0, t).arclen(accuracy * 0.25) - s;
        if (std::abs(err) <= accuracy * 0.5) break;
        if (err > 0) hi = t;
        else lo = t;
        Point d = deriv(t);
        double next = t - err / std::hypot(d.x, d.y);
        t = next > lo && next < hi ? next : (lo + hi) / 2;
        if (hi - lo < 1e-15) break;
    }
    return t;
}

Box Segment::bounding_box() const {
    Point a = start(), b = end();
    Box box{std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x), std::fmax(a.y, b.y)};
    if (kind == Kind::Line) return box;
    Params ts;
    axis_extrema(*this, false, ts);
    axis_extrema(*this, true, ts);
    for (int i = 0; i < ts.n; ++i) {
        Point q = eval(ts.t[i]);
        box = box.united({q.x, q.y, q.x, q.y});
    }
    return box;
}

namespace {

double line_dist_sq(Point a, Point b, Point q) {
    Point ab = b - a;
    double l2 = dot(ab, ab);
    double t = l2 > 0 ? std::clamp(dot(q - a, ab) / l2, 0.0, 1.0) : 0.0;
    if (t != t) t = 0;
    Point d = q - lerp(a, b, t);
    return dot(d, d);
}

}  // namespace

double Segment::nearest_sq(Point q, double accuracy) const {
    if (kind == Kind::Line) return line_dist_sq(p[0], p[1], q);
    // The flattened curve lies within half the accuracy of the curve, so its distance is close enough.
    int n = flatten_steps(*this, accuracy * 0.5);
    double best = INFINITY;
    Point prev = p[0];
    for (int i = 1; i <= n; ++i) {
        Point next = i == n ? end() : eval(double(i) / n);
        best = std::fmin(best, line_dist_sq(prev, next, q));
        prev = next;
    }
    return best;
}

int Segment::winding(Point q) const {
    if (kind == Kind::Line) {
        Point a = p[0], b = p[1];
        bool up = a.y <= q.y && q.y < b.y, down = b.y <= q.y && q.y < a.y;
        if (!up && !down) return 0;
        double x = a.x + (q.y - a.y) * (b.x - a.x) / (b.y - a.y);
        return x > q.x ? (up ? 1 : -1) : 0;
    }
    int n = kind == Kind::Quad ? 3 : 4;
    double ymin = p[0].y, ymax = p[0].y, xmin = p[0].x, xmax = p[0].x;
    for (int i = 1; i < n; ++i) {  // std::min/max: inlined, unlike fmin/fmax; NaN only makes the box odd
        ymin = std::min(ymin, p[i].y), ymax = std::max(ymax, p[i].y);
        xmin = std::min(xmin, p[i].x), xmax = std::max(xmax, p[i].x);
    }
    if (!(q.y >= ymin && q.y <= ymax) || !(xmax > q.x)) return 0;
    Params ts;
    ts.push(0);
    axis_extrema(*this, true, ts);
    if (ts.n == 3 && ts.t[1] > ts.t[2]) std::swap(ts.t[1], ts.t[2]);  // at most two extrema after the 0
    ts.push(1);
    int w = 0;
    for (int i = 0; i + 1 < ts.n; ++i) {
        double t0 = ts.t[i], t1 = ts.t[i + 1];
        double y0 = i == 0 ? start().y : eval(t0).y;
        double y1 = i + 2 == ts.n ? end().y : eval(t1).y;
        bool up = y0 <= q.y && q.y < y1, down = y1 <= q.y && q.y < y0;
        if (!up && !down) continue;
        double x;
        if (xmin > q.x) {
            x = xmin;
        } else {
            // y is monotonic on [t0, t1]: bisect for the crossing.
            double lo = t0, hi = t1;
            for (int k = 0; k < 60 && hi - lo > 1e-15; ++k) {
                double mid = (lo + hi) / 2;
                if ((eval(mid).y < q.y) == up) lo = mid;
                else hi = mid;
            }
            x = eval((lo + hi) / 2).x;
        }
        if (x > q.x) w += up ? 1 : -1;
    }
    return w;
}

std::vector<Segment> segments(const CurvePath& path, bool close_all) {
    std::vector<Segment> out;
    for_each_segment(path, [&](const Segment& s) { out.push_back(s); }, close_all);
    return out;
}

Box bounding_box(const CurvePath& path) {
    Box box;
    bool empty = true;
    for_each_segment(path, [&](const Segment& s) {
        Box b = s.bounding_box();
        box = empty ? b : box.united(b);
        empty = false;
    });
    return box;
}

// ---------------------------------------------------------------------------------------------------------
// Flattening

int flatten_steps(const Segment& s, double tolerance) {
    // Uniform steps bound the chord error by max|B''| / (8 n²).
    double dd;
    if (s.kind == Segment::Kind::Line) return 1;
    if (s.kind == Segment::Kind::Quad) {
        dd = 2 * len(s.p[0] - s.p[1] * 2 + s.p[2]);
    } else {
        dd = 6 * std::fmax(len(s.p[0] - s.p[1] * 2 + s.p[2]), len(s.p[1] - s.p[2] * 2 + s.p[3]));
    }
    if (!std::isfinite(dd)) return 1;
    double n = std::ceil(std::sqrt(dd / (8 * tolerance)));
    if (!(n >= 1)) return 1;  // degenerate, or a tolerance that is not a number
    if (n > kMaxFlattenSteps) return kMaxFlattenSteps;
    return int(n);
}

// ---------------------------------------------------------------------------------------------------------
// Arcs

Point cos_sin(double angle) {
    double q = angle / (std::numbers::pi / 2);
    double r = std::round(q);
    if (std::abs(q - r) < 1e-14 && std::abs(r) < 1e9) {
        switch (((long long)(r) % 4 + 4) % 4) {
        case 0: return {1, 0};
        case 1: return {0, 1};
        case 2: return {-1, 0};
        default: return {0, -1};
        }
    }
    return {std::cos(angle), std::sin(angle)};
}

Point Arc::point_at(double angle) const {
    Point rot = cos_sin(rotation), cs = cos_sin(angle);
    double x = radii.x * cs.x, y = radii.y * cs.y;
    return {center.x + rot.x * x - rot.y * y, center.y + rot.y * x + rot.x * y};
}

int arc_cubic_count(const Arc& arc, double tolerance) {
    double scaled_err = std::fmax(std::abs(arc.radii.x), std::abs(arc.radii.y)) / tolerance;
    double n_err = std::fmax(std::pow(1.1163 * scaled_err, 1.0 / 6.0), 3.999999);
    double n = std::ceil(n_err * std::abs(arc.sweep) / (2 * std::numbers::pi));
    if (!(n >= 1)) return 1;
    if (n > kMaxFlattenSteps) return kMaxFlattenSteps;
    return int(n);
}

void append_arc_cubics(const Arc& arc, double tolerance, CurvePath& out) {
    int n = arc_cubic_count(arc, tolerance);
    double step = arc.sweep / n;
    double arm = 4.0 / 3.0 * std::tan(step / 4);
    Point rot = cos_sin(arc.rotation);
    auto tangent = [&](double a) {
        Point cs = cos_sin(a);
        double x = -arc.radii.x * cs.y, y = arc.radii.y * cs.x;
        return Point{rot.x * x - rot.y * y, rot.y * x + rot.x * y};
    };
    double a0 = arc.start_angle;
    Point p0 = arc.point_at(a0);
    for (int i = 1; i <= n; ++i) {
        double a1 = arc.start_angle + step * i;
        Point p1 = arc.point_at(a1);
        out.push_back(PathEl::curve_to(p0 + tangent(a0) * arm, p1 - tangent(a1) * arm, p1));
        a0 = a1;
        p0 = p1;
    }
}

CurvePath collect_arc_elements(const Arc& arc, double tolerance) {
    CurvePath out{PathEl::move_to(arc.point_at(arc.start_angle))};
    append_arc_cubics(arc, tolerance, out);
    return out;
}

CurvePath collect_rounded_rect_elements(const RoundedRect& rr, double tolerance) {
    const Box& b = rr.rect;
    double r = rr.radius;
    constexpr double q = std::numbers::pi / 2;
    CurvePath out{PathEl::move_to({b.x0, b.y0 + r})};
    append_arc_cubics({{b.x0 + r, b.y0 + r}, {r, r}, 2 * q, q, 0}, tolerance, out);
    out.push_back(PathEl::line_to({b.x1 - r, b.y0}));
    append_arc_cubics({{b.x1 - r, b.y0 + r}, {r, r}, 3 * q, q, 0}, tolerance, out);
    out.push_back(PathEl::line_to({b.x1, b.y1 - r}));
    append_arc_cubics({{b.x1 - r, b.y1 - r}, {r, r}, 0, q, 0}, tolerance, out);
    out.push_back(PathEl::line_to({b.x0 + r, b.y1}));
    append_arc_cubics({{b.x0 + r, b.y1 - r}, {r, r}, q, q, 0}, tolerance, out);
    out.push_back(PathEl::close_path());
    return out;
}

Arc ellipse_arc(const Box& box) {
    Point c{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
    double w = std::abs(box.x1 - box.x0) / 2, h = std::abs(box.y1 - box.y0) / 2;
    if (w >= h) return {c, {w, h}, 0, 2 * std::numbers::pi, 0};
    return {c, {h, w}, 0, 2 * std::numbers::pi, std::numbers::pi / 2};
}

// ---------------------------------------------------------------------------------------------------------
// Stroke expansion

namespace {

using ClipperLib::IntPoint;
using IntPath = ClipperLib::Path;
using IntPaths = ClipperLib::Paths;

// One flattened subpath: its points, whether each is a corner of the source path (rather than a point
// inside a flattened curve), and whether it was closed.
struct Polyline {
    std::vector<Point> pts;
    std::vector<bool> corner;
    bool closed = false;
    bool cap_start = true, cap_end = true;  // false: a butt end where a long polyline was cut into chunks
    bool drawn = false;                     // a bare move draws nothing, not even a dot
};

std::vector<Polyline> flatten_for_stroke(const CurvePath& path, double tolerance) {
    std::vector<Polyline> out;
    Point start{}, last{};
    bool have = false;
    auto add = [&](Point p, bool corner) {
        Polyline& pl = out.back();
        if (!pl.pts.empty() && len(p - pl.pts.back()) <= 1e-9) {
            if (corner) pl.corner.back() = true;
            return;
        }
        pl.pts.push_back(p);
        pl.corner.push_back(corner);
    };
    auto begin = [&](Point p) {
        out.emplace_back();
        start = last = p;
        have = true;
        add(p, true);
    };
    for (const PathEl& el : path) {
        switch (el.kind) {
        case PathEl::Kind::MoveTo: begin(el.p[0]); break;
        case PathEl::Kind::LineTo:
        case PathEl::Kind::QuadTo:
        case PathEl::Kind::CurveTo: {
            Point to = el.p[el.count() - 1];
            if (!have || out.back().closed) begin(have ? start : to);
            Segment seg = el.kind == PathEl::Kind::LineTo ? Segment::line(last, to)
                          : el.kind == PathEl::Kind::QuadTo ? Segment::quad(last, el.p[0], to)
                                                            : Segment::cubic(last, el.p[0], el.p[1], to);
            int n = flatten_steps(seg, tolerance);
            for (int i = 1; i < n; ++i) add(seg.eval(double(i) / n), false);
            add(to, true);
            out.back().drawn = true;
            last = to;
            break;
        }
        case PathEl::Kind::ClosePath:
            if (!have) break;
            out.back().closed = out.back().drawn = true;
            last = start;
            break;
        }
    }
    std::erase_if(out, [](const Polyline& pl) { return !pl.drawn; });
    for (Polyline& pl : out)
        if (pl.closed && pl.pts.size() > 1 && len(pl.pts.back() - pl.pts.front()) <= 1e-9) {
            pl.pts.pop_back();
            pl.corner.pop_back();
            pl.corner.front() = true;
        }
    return out;
}

// The turning angle's cosine test of the clipper: a miter is kept while 1 + cos φ ≥ 2 / limit².
bool miter_within_limit(Point d1, Point d2, double limit) { return 1 + dot(d1, d2) >= 2 / (limit * limit); }

Point unit(Point d) {
    double l = len(d);
    return l > 0 ? d * (1 / l) : Point{1, 0};
}

// Our own expansion, for the joins the clipper's offsetting cannot make (bevels, and miters beyond the
// limit, which it squares off). As the clipper does, each polyline becomes one outline, forward along its
// left side and back along its right, that winds positively over the stroke; joins go round the outer side
// and through the vertex on the inner side, and the union of all outlines under the positive rule is the
// stroke area.
struct OutlineBuilder {
    const detail::IntMapping& map;
    double hw, tolerance;
    LineJoin join;
    LineCap cap;
    double limit;
    IntPaths outlines;
    IntPath cur;

    void emit(Point p) {
        IntPoint q = map.to(p);
        if (cur.empty() || !(cur.back() == q)) cur.push_back(q);
    }
    int arc_steps(double sweep) const {
        double step = tolerance < hw ? 2 * std::acos(1 - tolerance / hw) : std::numbers::pi / 2;
        double n = std::ceil(std::abs(sweep) / step);
        return !(n >= 1) ? 1 : n > 4096 ? 4096 : int(n);
    }
    // Points of the arc around c from angle a0 over `sweep`, end points included.
    void arc(Point c, double a0, double sweep) {
        int n = arc_steps(sweep);
        for (int i = 0; i <= n; ++i) {
            double a = a0 + sweep * i / n;
            emit({c.x + hw * std::cos(a), c.y + hw * std::sin(a)});
        }
    }
    Point left(Point d) const { return {-d.y * hw, d.x * hw}; }

    // The left side at vertex p between the unit directions d1 (in) and d2 (out).
    void vertex(Point p, Point d1, Point d2, bool corner) {
        Point n1 = left(d1), n2 = left(d2);
        double cr = cross(d1, d2), dt = dot(d1, d2);
        if (std::abs(cr) < 1e-12 && dt > 0) {
            emit(p + n1);
            return;
        }
        if (cr > 0 && !(std::abs(cr) < 1e-12)) {
            // Inner side: through the vertex, so the outline's winding stays right.
            emit(p + n1);
            emit(p);
            emit(p + n2);
            return;
        }
        LineJoin j = corner ? join : LineJoin::Round;
        if (j == LineJoin::Round) {
            double sweep = std::abs(cr) < 1e-12 ? -std::numbers::pi : std::atan2(cr, dt);
            arc(p, std::atan2(n1.y, n1.x), sweep);
        } else if (j == LineJoin::Miter && miter_within_limit(d1, d2, limit)) {
            emit(p + n1);
            emit(p + (n1 + n2) * (1 / (1 + dt)));
            emit(p + n2);
        } else {
            emit(p + n1);
            emit(p + n2);
        }
    }
    // From the left side to the right side around the end point p, d pointing out of the line.
    void end_cap(Point p, Point d, bool capped) {
        Point n = left(d);
        LineCap cap = capped ? this->cap : LineCap::Butt;
        if (cap == LineCap::Round) {
            arc(p, std::atan2(n.y, n.x), -std::numbers::pi);
        } else if (cap == LineCap::Square) {
            Point e = d * hw;
            emit(p + n);
            emit(p + n + e);
            emit(p - n + e);
            emit(p - n);
        } else {
            emit(p + n);
            emit(p - n);
        }
    }
    void side(const std::vector<Point>& p, const std::vector<bool>& corner, bool closed, bool capped = true) {
        std::size_t n = p.size();
        for (std::size_t i = 0; i < n; ++i) {
            bool first = i == 0, last = i + 1 == n;
            if (!closed && first) {
                emit(p[0] + left(unit(p[1] - p[0])));
            } else if (!closed && last) {
                end_cap(p[n - 1], unit(p[n - 1] - p[n - 2]), capped);
            } else {
                Point prev = p[(i + n - 1) % n], next = p[(i + 1) % n];
                vertex(p[i], unit(p[i] - prev), unit(next - p[i]), corner[i]);
            }
        }
    }
    void finish() {
        if (cur.size() >= 3) {
            // Our outlines wind negatively in the clipper's orientation; flip them for the positive rule.
            std::reverse(cur.begin(), cur.end());
            outlines.push_back(std::move(cur));
        }
        cur.clear();
    }
    // A cap of its own at end point p (d pointing out of the line), for ends the clipper draws butt.
    void cap_piece(Point p, Point d) {
        if (cap == LineCap::Round) return dot_piece(p);
        if (cap != LineCap::Square) return;
        Point n = left(d), e = d * hw;
        for (Point q : {p + n, p + n + e, p - n + e, p - n}) emit(q);
        if (cur.size() >= 3 && !ClipperLib::Orientation(cur)) std::reverse(cur.begin(), cur.end());
        if (cur.size() >= 3) outlines.push_back(std::move(cur));
        cur.clear();
    }
    void dot_piece(Point c) {
        if (cap == LineCap::Round) {
            arc(c, 0, 2 * std::numbers::pi);
        } else if (cap == LineCap::Square) {
            for (Point q : {Point{c.x - hw, c.y - hw}, Point{c.x + hw, c.y - hw}, Point{c.x + hw, c.y + hw},
                            Point{c.x - hw, c.y + hw}})
                emit(q);
        }
        if (cur.size() >= 3 && !ClipperLib::Orientation(cur)) std::reverse(cur.begin(), cur.end());
        if (cur.size() >= 3) outlines.push_back(std::move(cur));
        cur.clear();
    }

    void polyline(const Polyline& pl) {
        const auto& p = pl.pts;
        if (p.empty()) return;
        if (p.size() == 1) return dot_piece(p[0]);
        std::vector<Point> rp(p.rbegin(), p.rend());
        std::vector<bool> rc(pl.corner.rbegin(), pl.corner.rend());
        if (pl.closed) {
            side(p, pl.corner, true);
            finish();
            side(rp, rc, true);
            finish();
        } else {
            side(p, pl.corner, false, pl.cap_end);
            side(rp, rc, false, pl.cap_start);
            finish();
        }
    }
};

bool needs_own_engine(const std::vector<Polyline>& lines, const StrokeParams& st) {
    if (st.join == LineJoin::Round) return false;
    if (st.join == LineJoin::Bevel) return true;
    for (const Polyline& pl : lines) {
        std::size_t n = pl.pts.size();
        if (n < 3 && !(pl.closed && n == 2)) continue;
        for (std::size_t i = pl.closed ? 0 : 1; i < (pl.closed ? n : n - 1); ++i) {
            if (!pl.corner[i]) continue;
            Point d1 = unit(pl.pts[i] - pl.pts[(i + n - 1) % n]), d2 = unit(pl.pts[(i + 1) % n] - pl.pts[i]);
            if (!miter_within_limit(d1, d2, st.miter_limit)) return true;
        }
    }
    return false;
}

// Points per piece of work. The clipper merges its output fragments in time proportional to their size,
// so one sweep over a long wiggly outline takes quadratic time; long polylines are therefore cut into
// chunks that overlap by one edge (so that every vertex keeps its join inside some chunk) with butt ends
// at the cuts, and each group of chunks is expanded and united on its own. The result is a set of
// outlines that may overlap one another, each winding once over its area: filled with the non-zero rule
// they cover exactly the stroke.
constexpr std::size_t kChunkPoints = 512;

std::vector<Polyline> chunked(std::vector<Polyline> lines) {
    std::vector<Polyline> out;
    for (Polyline& pl : lines) {
        std::size_t n = pl.pts.size();
        if (n <= kChunkPoints) {
            out.push_back(std::move(pl));
            continue;
        }
        std::vector<Point> q = pl.pts;
        std::vector<bool> qc = pl.corner;
        if (pl.closed) {
            // Run once around and over the first edge again, so every vertex lies inside some chunk.
            q.push_back(pl.pts[0]), q.push_back(pl.pts[1]);
            qc.push_back(pl.corner[0]), qc.push_back(pl.corner[1]);
        }
        std::size_t m = q.size();
        for (std::size_t a = 0;;) {
            std::size_t b = std::min(a + kChunkPoints, m - 1);
            Polyline c;
            c.pts.assign(q.begin() + long(a), q.begin() + long(b) + 1);
            c.corner.assign(qc.begin() + long(a), qc.begin() + long(b) + 1);
            c.cap_start = !pl.closed && a == 0 && pl.cap_start;
            c.cap_end = !pl.closed && b == m - 1 && pl.cap_end;
            out.push_back(std::move(c));
            if (b == m - 1) break;
            a = b - 1;
        }
    }
    return out;
}

// The united stroke area of a group of polylines, on the clipper's offsetting where it draws the same
// joins, else on our own outlines.
IntPaths expand_group(const std::vector<Polyline>& group, const StrokeParams& st, const detail::IntMapping& map,
                      double hw, double tolerance) {
    IntPaths result;
    OutlineBuilder own{map, hw, tolerance, st.join, st.cap, st.miter_limit, {}, {}};
    if (needs_own_engine(group, st)) {
        for (const Polyline& pl : group) own.polyline(pl);
        ClipperLib::Clipper c;
        c.AddPaths(own.outlines, ClipperLib::ptSubject, true);
        c.Execute(ClipperLib::ctUnion, result, ClipperLib::pftPositive, ClipperLib::pftPositive);
        return result;
    }
    ClipperLib::ClipperOffset off(st.miter_limit, tolerance * map.s);
    ClipperLib::JoinType jt = st.join == LineJoin::Round ? ClipperLib::jtRound : ClipperLib::jtMiter;
    ClipperLib::EndType open_end = st.cap == LineCap::Round  ? ClipperLib::etOpenRound
                                   : st.cap == LineCap::Butt ? ClipperLib::etOpenButt
                                                             : ClipperLib::etOpenSquare;
    for (const Polyline& pl : group) {
        const auto& p = pl.pts;
        // The clipper draws a dot by its join type, not its cap: dots are pieces of our own.
        if (p.size() == 1) {
            own.dot_piece(p[0]);
            continue;
        }
        IntPath ip;
        ip.reserve(p.size());
        for (Point q : p) ip.push_back(map.to(q));
        ClipperLib::EndType et = open_end;
        if (pl.closed) {
            et = ClipperLib::etClosedLine;
        } else if (!pl.cap_start || !pl.cap_end) {
            et = ClipperLib::etOpenButt;
            if (pl.cap_start) own.cap_piece(p[0], unit(p[0] - p[1]));
            if (pl.cap_end) own.cap_piece(p.back(), unit(p.back() - p[p.size() - 2]));
        }
        off.AddPath(ip, jt, et);
    }
    off.Execute(result, hw * map.s);
    if (!own.outlines.empty()) {
        ClipperLib::Clipper c;
        c.AddPaths(result, ClipperLib::ptSubject, true);
        c.AddPaths(own.outlines, ClipperLib::ptClip, true);
        c.Execute(ClipperLib::ctUnion, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    }
    return result;
}

}  // namespace

CurvePath stroke(const CurvePath& path, const StrokeParams& st, double tolerance) {
    CurvePath out;
    double hw = st.width / 2;
    if (!(hw > 0) || !(hw <= detail::kMaxMappedMagnitude) || !(tolerance > 0)) return out;
    std::vector<Polyline> lines = flatten_for_stroke(path, tolerance / 2);
    Box box;
    bool empty = true;
    for (const Polyline& pl : lines)
        for (Point p : pl.pts) detail::extend_box(box, p, empty);
    if (empty) return out;
    double grow = hw * (std::fmax(st.miter_limit, 1.5) + 1);
    Box grown{box.x0 - grow, box.y0 - grow, box.x1 + grow, box.y1 + grow};
    auto map = detail::IntMapping::fit(grown);
    if (!map || !finite({box.x0, box.y0}) || !finite({box.x1, box.y1})) return out;

    IntPaths result;
    try {
        std::vector<Polyline> group;
        std::size_t group_points = 0;
        auto flush = [&] {
            IntPaths part = expand_group(group, st, *map, hw, tolerance / 2);
            result.insert(result.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
            group.clear();
            group_points = 0;
        };
        for (Polyline& chunk : chunked(std::move(lines))) {
            group_points += chunk.pts.size();
            group.push_back(std::move(chunk));
            if (group_points >= kChunkPoints) flush();
        }
        if (!group.empty()) flush();
    } catch (...) {
        return {};
    }
    for (const IntPath& poly : result) {
        if (poly.size() < 3) continue;
        out.push_back(PathEl::move_to(map->from(poly[0])));
        for (std::size_t i = 1; i < poly.size(); ++i) out.push_back(PathEl::line_to(map->from(poly[i])));
        out.push_back(PathEl::close_path());
    }
    return out;
}

}  // namespace curve
}  // namespace qz
