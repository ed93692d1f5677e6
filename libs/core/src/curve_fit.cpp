// Curve fitting of freehand polylines: clean the points, cut them into smooth runs at corners, and fit each
// run with least-squares cubics (chord-length parameters refined by Newton steps), splitting at the worst
// point until every point lies within the accuracy.
//
// The error of a fit is measured from each point to the curve at that point's parameter, which is never
// less than the distance to the curve itself, so an accepted fit keeps the accuracy promise for certain.
// Work stays near n log n: runs longer than kMaxPiece points are cut first (the pieces share the tangent at
// the cut), and splitting stops after kMaxDepth levels, where what is left becomes lines.

#include "qz/core/curve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace qz::curve {

namespace {

constexpr std::size_t kMaxPiece = 4096;
constexpr int kMaxDepth = 32;
constexpr int kReparameterizeRounds = 4;

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(double k, Point a) { return {k * a.x, k * a.y}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
bool finite(Point a) { return std::isfinite(a.x) && std::isfinite(a.y); }

// The unit vector along `d`; (0, 0) when it has no direction (zero, or not finite).
Point unit(Point d) {
    const double l = std::hypot(d.x, d.y);
    if (!(l > 0) || !std::isfinite(l)) return {0, 0};
    return {d.x / l, d.y / l};
}

struct Cubic {
    Point p0, c1, c2, p3;
    Point eval(double t) const {
        const double s = 1 - t;
        return s * s * s * p0 + 3 * s * s * t * c1 + 3 * s * t * t * c2 + t * t * t * p3;
    }
    Point d1(double t) const {
        const double s = 1 - t;
        return 3 * s * s * (c1 - p0) + 6 * s * t * (c2 - c1) + 3 * t * t * (p3 - c2);
    }
    Point d2(double t) const { return 6 * (1 - t) * (c2 - 2 * c1 + p0) + 6 * t * (p3 - 2 * c2 + c1); }
};

class Fitter {
public:
    Fitter(const std::vector<Point>& points, double accuracy, CurvePath& out)
        : p_(points), accuracy_(accuracy), out_(out) {}

    // The points first … last (last > first), leaving first along `t0` and reaching last against `t1`
    // (both unit vectors pointing into the piece, or zero).
    void fit(std::size_t first, std::size_t last, Point t0, Point t1, int depth) {
        if (last - first == 1 || (!finite(t0) || !finite(t1))) return lines(first, last);
        if (line(first, last)) return;
        if (depth >= kMaxDepth) return lines(first, last);

        chord_parameters(first, last);
        Cubic c = least_squares(first, last, t0, t1);
        std::size_t worst = first;
        double error = max_error(c, first, last, worst);
        for (int round = 0; round < kReparameterizeRounds && !(error <= accuracy_); ++round) {
            reparameterize(c, first, last);
            const Cubic next = least_squares(first, last, t0, t1);
            std::size_t next_worst = first;
            const double next_error = max_error(next, first, last, next_worst);
            if (!(next_error < error) && error == error) break;
            c = next;
            error = next_error;
            worst = next_worst;
        }
        if (error <= accuracy_ && finite(c.c1) && finite(c.c2) && stays_near(c, first, last)) {
            out_.push_back(PathEl::curve_to(c.c1, c.c2, p_[last]));
            return;
        }
        // Split strictly inside, so that both halves shrink.
        const std::size_t k = std::clamp(worst, first + 1, last - 1);
        const Point t = split_tangent(k);
        fit(first, k, t0, t, depth + 1);
        fit(k, last, -1 * t, t1, depth + 1);
    }

    // The tangent at an inner point k, pointing back along the path: the direction from its next to its
    // previous point, or from itself to the previous one where the path turns back exactly.
    Point split_tangent(std::size_t k) const {
        const Point t = unit(p_[k - 1] - p_[k + 1]);
        return t.x == 0 && t.y == 0 ? unit(p_[k - 1] - p_[k]) : t;
    }

    // The chord from first to last, when every point between lies within the accuracy of it.
    bool line(std::size_t first, std::size_t last) {
        if (!fits_chord(first, last)) return false;
        out_.push_back(PathEl::line_to(p_[last]));
        return true;
    }

private:
    void lines(std::size_t first, std::size_t last) {
        for (std::size_t i = first + 1; i <= last; ++i) out_.push_back(PathEl::line_to(p_[i]));
    }

    // Whether every inner point lies within the accuracy of the straight chord: then the chord is the fit.
    bool fits_chord(std::size_t first, std::size_t last) const {
        const Point a = p_[first], d = p_[last] - a;
        const double dd = dot(d, d);
        if (!(dd > 0) || !std::isfinite(dd)) return false;
        for (std::size_t i = first + 1; i < last; ++i) {
            const Point v = p_[i] - a;
            const double t = std::clamp(dot(v, d) / dd, 0.0, 1.0);
            const Point e = v - t * d;
            if (!(std::hypot(e.x, e.y) <= accuracy_)) return false;
        }
        return true;
    }

    // Whether the cubic keeps within the piece's box, widened by the accuracy and a quarter of the longest
    // step (what a curve through sparse points may bulge out between them): meeting every point at its
    // parameter does not stop a curve from looping away between two of them.
    bool stays_near(const Cubic& c, std::size_t first, std::size_t last) const {
        Box box{p_[first].x, p_[first].y, p_[first].x, p_[first].y};
        for (std::size_t i = first + 1; i <= last; ++i) box = box.united({p_[i].x, p_[i].y, p_[i].x, p_[i].y});
        const double m = accuracy_ + longest_step_ / 4;
        const Box reach = Segment::cubic(c.p0, c.c1, c.c2, c.p3).bounding_box();
        return reach.x0 >= box.x0 - m && reach.y0 >= box.y0 - m && reach.x1 <= box.x1 + m && reach.y1 <= box.y1 + m;
    }

    void chord_parameters(std::size_t first, std::size_t last) {
        u_.assign(last - first + 1, 0.0);
        longest_step_ = 0;
        for (std::size_t i = first + 1; i <= last; ++i) {
            const Point d = p_[i] - p_[i - 1];
            const double step = std::hypot(d.x, d.y);
            longest_step_ = std::fmax(longest_step_, step);
            u_[i - first] = u_[i - first - 1] + step;
        }
        const double total = u_.back();
        length_ = total;
        for (double& u : u_) u = total > 0 ? u / total : 0;
        u_.back() = 1;
    }

    // The cubic from first to last with its handles along t0 and t1 whose lengths minimise the squared
    // distances at the current parameters; where that system is degenerate, or gives a handle that is not
    // positive or longer than the piece's polyline (a run that turns back can ask for a far loop that
    // meets each point at its parameter yet strays far between them), both handles are a third of the
    // chord.
    Cubic least_squares(std::size_t first, std::size_t last, Point t0, Point t1) const {
        const Point a = p_[first], b = p_[last];
        // Relative to the start, so large coordinates keep their precision.
        const Point bl = b - a;
        double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
        for (std::size_t i = first; i <= last; ++i) {
            const double u = u_[i - first], s = 1 - u;
            const double b1 = 3 * s * s * u, b2 = 3 * s * u * u, b3 = u * u * u;
            const Point a1 = b1 * t0, a2 = b2 * t1;
            c00 += dot(a1, a1);
            c01 += dot(a1, a2);
            c11 += dot(a2, a2);
            const Point rest = (p_[i] - a) - (b2 + b3) * bl;
            x0 += dot(a1, rest);
            x1 += dot(a2, rest);
        }
        const double chord = std::hypot(bl.x, bl.y);
        const double det = c00 * c11 - c01 * c01;
        double al = chord / 3, ar = chord / 3;
        if (std::fabs(det) > 1e-12 * std::fabs(c00 * c11)) {
            const double l = (x0 * c11 - x1 * c01) / det, r = (c00 * x1 - c01 * x0) / det;
            const double eps = 1e-6 * chord;
            if (l > eps && r > eps && l <= length_ && r <= length_) {
                al = l;
                ar = r;
            }
        }
        return {a, a + al * t0, b + ar * t1, b};
    }

    // The largest distance from a point to the cubic at its parameter, and the inner point where it is
    // (NaN counts as the worst).
    double max_error(const Cubic& c, std::size_t first, std::size_t last, std::size_t& worst) const {
        double error = 0;
        worst = (first + last) / 2;
        for (std::size_t i = first + 1; i < last; ++i) {
            const Point e = c.eval(u_[i - first]) - p_[i];
            const double d = std::hypot(e.x, e.y);
            if (!(d <= error)) {
                error = d;
                worst = i;
                if (d != d) return d;
            }
        }
        return error;
    }

    // One Newton step per inner parameter towards the nearest point of the curve.
    void reparameterize(const Cubic& c, std::size_t first, std::size_t last) {
        for (std::size_t i = first + 1; i < last; ++i) {
            double& u = u_[i - first];
            const Point q = c.eval(u) - p_[i], q1 = c.d1(u), q2 = c.d2(u);
            const double den = dot(q1, q1) + dot(q, q2);
            if (den != 0 && std::isfinite(den)) {
                const double next = u - dot(q, q1) / den;
                if (std::isfinite(next)) u = std::clamp(next, 0.0, 1.0);
            }
        }
    }

    const std::vector<Point>& p_;
    double accuracy_;
    CurvePath& out_;
    std::vector<double> u_;  // the parameters of the piece being fitted
    double length_ = 0;      // its polyline's length
    double longest_step_ = 0;  // and its longest step
};

}  // namespace

CurvePath simplify_polyline(std::span<const Point> points, double accuracy, double angle_threshold) {
    if (!(accuracy >= 0)) accuracy = 0;
    if (!(angle_threshold >= 0)) angle_threshold = 0;

    std::vector<Point> p;
    p.reserve(points.size());
    for (const Point& q : points)
        if (finite(q) && (p.empty() || !(q == p.back()))) p.push_back(q);

    CurvePath out;
    if (p.empty()) return out;
    out.push_back(PathEl::move_to(p[0]));
    if (p.size() == 1) return out;

    Fitter fitter(p, accuracy, out);
    const std::size_t n = p.size();
    std::size_t start = 0;
    for (std::size_t i = 1; i < n; ++i) {
        bool corner = i == n - 1;
        if (!corner) {
            const Point in = unit(p[i] - p[i - 1]), out_dir = unit(p[i + 1] - p[i]);
            corner = std::fabs(cross(in, out_dir)) > angle_threshold * std::fabs(dot(in, out_dir));
        }
        if (!corner) continue;
        // The run start … i (one line when it is straight), else cut into pieces of at most kMaxPiece
        // points that share their tangents.
        if (fitter.line(start, i)) {
            start = i;
            continue;
        }
        Point t0 = unit(p[start + 1] - p[start]);
        std::size_t a = start;
        while (i - a + 1 > kMaxPiece) {
            const std::size_t b = a + kMaxPiece - 1;
            const Point t = fitter.split_tangent(b);
            fitter.fit(a, b, t0, t, 0);
            t0 = -1 * t;
            a = b;
        }
        fitter.fit(a, i, t0, unit(p[i - 1] - p[i]), 0);
        start = i;
    }
    return out;
}

}  // namespace qz::curve
