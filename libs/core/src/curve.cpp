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
double len(Point a) { return std::hypot(a.x, a.y); }
Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Real roots of a·t² + b·t + c = 0, appended to `out`.
void solve_quadratic(double a, double b, double c, std::vector<double>& out) {
    double scale = std::fmax(std::abs(a), std::fmax(std::abs(b), std::abs(c)));
    if (!(scale > 0) || !std::isfinite(scale)) return;
    if (std::abs(a) <= 1e-12 * scale) {
        if (std::abs(b) > 1e-12 * scale) out.push_back(-c / b);
        return;
    }
    double disc = b * b - 4 * a * c;
    if (disc < 0) return;
    double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
    out.push_back(q / a);
    if (q != 0) out.push_back(c / q);
}

// Parameters in (0, 1) where the derivative of one axis of the segment vanishes.
void axis_extrema(const Segment& s, bool y, std::vector<double>& out) {
    auto v = [&](int i) { return y ? s.p[i].y : s.p[i].x; };
    std::vector<double> roots;
    if (s.kind == Segment::Kind::Quad) {
        double den = v(0) - 2 * v(1) + v(2);
        if (den != 0) roots.push_back((v(0) - v(1)) / den);
    } else if (s.kind == Segment::Kind::Cubic) {
        double a = -v(0) + 3 * v(1) - 3 * v(2) + v(3);
        double b = 2 * (v(0) - 2 * v(1) + v(2));
        double c = v(1) - v(0);
        solve_quadratic(a, b, c, roots);
    }
    for (double t : roots)
        if (t > 0 && t < 1) out.push_back(t);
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

// Arc length of a cubic by subdivision: the mean of chord and control polygon once they agree.
double cubic_arclen(const Segment& s, double accuracy, int depth) {
    double lp = control_polygon_length(s);
    double lc = len(s.p[3] - s.p[0]);
    if (!std::isfinite(lp)) return lp + lc;
    if (lp - lc <= accuracy || depth >= 24) return (lp + lc) / 2;
    Segment a = s.subsegment(0, 0.5), b = s.subsegment(0.5, 1);
    return cubic_arclen(a, accuracy / 2, depth + 1) + cubic_arclen(b, accuracy / 2, depth + 1);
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
    case Kind::Cubic: {
        // Very long curves at a fine accuracy: keep the subdivision bounded by a relative floor.
        double acc = std::fmax(accuracy, 1e-9 * control_polygon_length(*this));
        return cubic_arclen(*this, acc, 0);
    }
    }
    return 0;
}

double Segment::inv_arclen(double s, double accuracy) const {
    if (!(s > 0)) return 0;
    double total = arclen(accuracy * 0.5);
    if (!(s < total)) return 1;
    if (kind == Kind::Line) return s / total;
    // Bisection on the measured length from the start; stops once the bracket is shorter than the accuracy.
    double lo = 0, hi = 1;
    for (int i = 0; i < 64; ++i) {
        if (control_polygon_length(subsegment(lo, hi)) <= accuracy * 0.5) break;
        double mid = (lo + hi) / 2;
        if (subsegment(0, mid).arclen(accuracy * 0.25) < s) lo = mid;
        else hi = mid;
    }
    return (lo + hi) / 2;
}

Box Segment::bounding_box() const {
    Point a = start(), b = end();
    Box box{std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x), std::fmax(a.y, b.y)};
    if (kind == Kind::Line) return box;
    std::vector<double> ts;
    axis_extrema(*this, false, ts);
    axis_extrema(*this, true, ts);
    for (double t : ts) {
        Point q = eval(t);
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
    for (int i = 1; i < n; ++i) {
        ymin = std::fmin(ymin, p[i].y), ymax = std::fmax(ymax, p[i].y);
        xmin = std::fmin(xmin, p[i].x), xmax = std::fmax(xmax, p[i].x);
    }
    if (!(q.y >= ymin && q.y <= ymax) || !(xmax > q.x)) return 0;
    std::vector<double> ts{0};
    axis_extrema(*this, true, ts);
    std::sort(ts.begin(), ts.end());
    ts.push_back(1);
    int w = 0;
    for (std::size_t i = 0; i + 1 < ts.size(); ++i) {
        double t0 = ts[i], t1 = ts[i + 1];
        double y0 = i == 0 ? start().y : eval(t0).y;
        double y1 = i + 2 == ts.size() ? end().y : eval(t1).y;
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
            last = to;
            break;
        }
        case PathEl::Kind::ClosePath:
            if (!have) break;
            out.back().closed = true;
            last = start;
            break;
        }
    }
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

struct PieceBuilder {
    const detail::IntMapping& map;
    double hw, tolerance;
    IntPaths pieces;

    void add(const std::vector<Point>& poly) {
        IntPath ip;
        ip.reserve(poly.size());
        for (Point p : poly) ip.push_back(map.to(p));
        if (ip.size() < 3) return;
        if (!ClipperLib::Orientation(ip)) std::reverse(ip.begin(), ip.end());
        pieces.push_back(std::move(ip));
    }
    int arc_steps(double sweep) const {
        double step = tolerance < hw ? 2 * std::acos(1 - tolerance / hw) : std::numbers::pi / 2;
        double n = std::ceil(std::abs(sweep) / step);
        return !(n >= 1) ? 1 : n > 4096 ? 4096 : int(n);
    }
    void fan(Point c, double a0, double sweep, bool with_center) {
        std::vector<Point> poly;
        if (with_center) poly.push_back(c);
        int n = arc_steps(sweep);
        for (int i = 0; i <= n; ++i) {
            double a = a0 + sweep * i / n;
            poly.push_back({c.x + hw * std::cos(a), c.y + hw * std::sin(a)});
        }
        add(poly);
    }
    void disc(Point c) { fan(c, 0, 2 * std::numbers::pi, false); }
    // A zero-length subpath: a disc for round caps, an axis-aligned square for square caps.
    void dot_piece(Point c, LineCap cap) {
        if (cap == LineCap::Round) disc(c);
        else if (cap == LineCap::Square)
            add({{c.x - hw, c.y - hw}, {c.x + hw, c.y - hw}, {c.x + hw, c.y + hw}, {c.x - hw, c.y + hw}});
    }
    void edge(Point a, Point b) {
        Point n = unit(Point{-(b.y - a.y), b.x - a.x}) * hw;
        add({a + n, b + n, b - n, a - n});
    }
    void join(Point p, Point d1, Point d2, LineJoin join, double limit) {
        double cr = cross(d1, d2), dt = dot(d1, d2);
        if (std::abs(cr) < 1e-12 && dt > 0) return;
        Point n1{-d1.y * hw, d1.x * hw}, n2{-d2.y * hw, d2.x * hw};
        Point o1 = cr > 0 ? n1 * -1 : n1, o2 = cr > 0 ? n2 * -1 : n2;
        if (join == LineJoin::Round) {
            double sweep = (std::abs(cr) < 1e-12 && dt < 0) ? -std::numbers::pi : std::atan2(cr, dt);
            fan(p, std::atan2(o1.y, o1.x), sweep, true);
        } else if (join == LineJoin::Miter && miter_within_limit(d1, d2, limit)) {
            add({p, p + o1, p + (o1 + o2) * (1 / (1 + dt)), p + o2});
        } else {
            add({p, p + o1, p + o2});
        }
    }
    void cap(Point p, Point d, LineCap cap) {
        if (cap == LineCap::Round) {
            disc(p);
        } else if (cap == LineCap::Square) {
            Point n{-d.y * hw, d.x * hw};
            Point e = d * hw;
            add({p + n, p + n + e, p - n + e, p - n});
        }
    }
};

void own_stroke(const std::vector<Polyline>& lines, const StrokeParams& st, PieceBuilder& b) {
    for (const Polyline& pl : lines) {
        const auto& p = pl.pts;
        std::size_t n = p.size();
        if (n == 0) continue;
        if (n == 1) {
            b.dot_piece(p[0], st.cap);
            continue;
        }
        std::size_t edges = pl.closed ? n : n - 1;
        for (std::size_t i = 0; i < edges; ++i) b.edge(p[i], p[(i + 1) % n]);
        for (std::size_t i = pl.closed ? 0 : 1; i < (pl.closed ? n : n - 1); ++i) {
            Point prev = p[(i + n - 1) % n], next = p[(i + 1) % n];
            Point d1 = unit(p[i] - prev), d2 = unit(next - p[i]);
            b.join(p[i], d1, d2, pl.corner[i] ? st.join : LineJoin::Round, st.miter_limit);
        }
        if (!pl.closed) {
            b.cap(p[0], unit(p[0] - p[1]), st.cap);
            b.cap(p[n - 1], unit(p[n - 1] - p[n - 2]), st.cap);
        }
    }
}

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
        if (needs_own_engine(lines, st)) {
            PieceBuilder b{*map, hw, tolerance / 2, {}};
            own_stroke(lines, st, b);
            ClipperLib::Clipper c;
            c.AddPaths(b.pieces, ClipperLib::ptSubject, true);
            c.Execute(ClipperLib::ctUnion, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        } else {
            ClipperLib::ClipperOffset off(st.miter_limit, tolerance / 2 * map->s);
            ClipperLib::JoinType jt = st.join == LineJoin::Round ? ClipperLib::jtRound : ClipperLib::jtMiter;
            ClipperLib::EndType open_end = st.cap == LineCap::Round   ? ClipperLib::etOpenRound
                                           : st.cap == LineCap::Butt ? ClipperLib::etOpenButt
                                                                     : ClipperLib::etOpenSquare;
            // The clipper draws a dot by its join type, not its cap: dots are added as pieces of our own.
            PieceBuilder dots{*map, hw, tolerance / 2, {}};
            for (const Polyline& pl : lines) {
                if (pl.pts.size() == 1) {
                    dots.dot_piece(pl.pts[0], st.cap);
                    continue;
                }
                IntPath ip;
                ip.reserve(pl.pts.size());
                for (Point p : pl.pts) ip.push_back(map->to(p));
                off.AddPath(ip, jt, pl.closed ? ClipperLib::etClosedLine : open_end);
            }
            off.Execute(result, hw * map->s);
            if (!dots.pieces.empty()) {
                ClipperLib::Clipper c;
                c.AddPaths(result, ClipperLib::ptSubject, true);
                c.AddPaths(dots.pieces, ClipperLib::ptClip, true);
                c.Execute(ClipperLib::ctUnion, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
            }
        }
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
