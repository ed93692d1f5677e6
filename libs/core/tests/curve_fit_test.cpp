/*
 * Checks curve::simplify_polyline by what a fitted path must keep rather than by stored curves.
 * expect_guarantees runs the fitter on a stroke, works out the usable points again with cleaned(),
 * and then tests the path's two ends, its segment count, its corners, its extent and, through
 * distance_to, how near it passes to the points. The strokes come from sampled() or from small
 * loops, and a table pairs them with an accuracy and a corner threshold. Where the result is known
 * in advance, as for one point or a straight line, the tests compare the path itself.
 */
#include "qz/core/curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qz;
using curve::PathEl;
using curve::Segment;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Distance from q to the segment: the best of 128 samples, then refined by bisection of the parameter.
double distance_to(const Segment& s, Point q) {
    auto d = [&](double t) {
        const Point p = s.eval(t);
        return std::hypot(p.x - q.x, p.y - q.y);
    };
    constexpr int n = 128;
    int best = 0;
    for (int i = 1; i <= n; ++i)
        if (d(double(i) / n) < d(double(best) / n)) best = i;
    // The nearest point is sought between the neighbours of the best sample. The clamps keep t in
    // 0 … 1: best = 0 gives [0, 1/128], best = 128 gives [127/128, 1].
    double lo = std::fmax(0, (best - 1.0) / n), hi = std::fmin(1, (best + 1.0) / n);
    // A round keeps two thirds of the interval, so a hundred rounds shrink it to about 2.5e-18 of
    // its width, past what a double can resolve.
    for (int i = 0; i < 100; ++i) {
        const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        (d(a) < d(b) ? hi : lo) = d(a) < d(b) ? b : a;
    }
    // The sample competes with the refined value, because the search by thirds can settle in the
    // worse of two dips. Both are distances to points on the curve, so the result may be too large
    // but not too small, and a passed check in the caller holds.
    return std::fmin(d(best / double(n)), d((lo + hi) / 2));
}

// The cleaned points as the fitter sees them: finite, no repeats.
std::vector<Point> cleaned(const std::vector<Point>& in) {
    std::vector<Point> p;
    // A point is compared with the last one kept, not with its neighbour in the input, so (3, 4),
    // NaN, (3, 4) gives one point.
    for (const Point& q : in)
        if (std::isfinite(q.x) && std::isfinite(q.y) && (p.empty() || !(q == p.back()))) p.push_back(q);
    return p;
}

// Every guarantee of the fitter on one polyline.
void expect_guarantees(const std::string& name, const std::vector<Point>& input, double accuracy, double threshold) {
    // Names the stroke in the failures below. An ASSERT here leaves this function alone, so the
    // caller goes on with its next stroke.
    SCOPED_TRACE(name);
    const curve::CurvePath out = curve::simplify_polyline(input, accuracy, threshold);
    const std::vector<Point> p = cleaned(input);
    // A stroke passed in must keep at least two points after cleaning; front(), back() and size()
    // - 1 below rely on it.
    ASSERT_GE(p.size(), 2u);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].kind, PathEl::Kind::MoveTo);
    EXPECT_EQ(out[0].p[0], p.front());
    const std::vector<Segment> segs = curve::segments(out);
    ASSERT_FALSE(segs.empty());
    EXPECT_EQ(segs.back().end(), p.back());
    // Joining the points one by one takes p.size() - 1 segments; the fit may not need more.
    EXPECT_LE(segs.size(), p.size() - 1);
    for (const PathEl& el : out)
        for (int i = 0; i < el.count(); ++i) EXPECT_TRUE(std::isfinite(el.p[i].x) && std::isfinite(el.p[i].y));

    // Corners are segment ends.
    std::vector<Point> ends;
    for (const Segment& s : segs) ends.push_back(s.end());
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
        const double ax = p[i].x - p[i - 1].x, ay = p[i].y - p[i - 1].y, bx = p[i + 1].x - p[i].x, by = p[i + 1].y - p[i].y;
        // Cleaning left no equal neighbours, so neither length is zero and the divisions below are
        // defined.
        const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
        // Sine and cosine of the turn. The test below compares |tan| with the threshold: at 0.6 a
        // turn of 45° is a corner (1 > 0.6), one of 90° too (cosine 0), but one of 170° is not
        // (0.18), since it counts as turning back.
        const double cr = (ax * by - ay * bx) / (la * lb), dt = (ax * bx + ay * by) / (la * lb);
        if (std::fabs(cr) > threshold * std::fabs(dt)) {
            EXPECT_NE(std::find(ends.begin(), ends.end(), p[i]), ends.end()) << "corner " << i;
        }
    }

    // No loop away from the points: each segment within the box of the points it spans (the stroke's
    // box here), widened by the accuracy and a quarter of the longest step.
    Box hull{p[0].x, p[0].y, p[0].x, p[0].y};
    double step = 0;
    for (std::size_t i = 1; i < p.size(); ++i) {
        hull = hull.united({p[i].x, p[i].y, p[i].x, p[i].y});
        step = std::fmax(step, std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y));
    }
    const Box reach = curve::bounding_box(out);
    const double m = accuracy + step / 4 + 1e-9;
    EXPECT_TRUE(reach.x0 >= hull.x0 - m && reach.y0 >= hull.y0 - m && reach.x1 <= hull.x1 + m && reach.y1 <= hull.y1 + m);

    // Every point within the accuracy of the path.
    std::vector<Box> boxes;
    // distance_to evaluates the curve over 600 times, so the boxes rule out far segments first.
    for (const Segment& s : segs) boxes.push_back(s.bounding_box());
    const double within = accuracy + 1e-9;
    for (std::size_t i = 0; i < p.size(); ++i) {
        bool near = false;
        for (std::size_t k = 0; k < segs.size() && !near; ++k) {
            const Box& b = boxes[k];
            // The largest overshoot past the four sides, negative inside the box. It is at most
            // the true distance to the segment, so skipping a larger gap loses no near segment.
            const double gap = std::fmax(std::fmax(b.x0 - p[i].x, p[i].x - b.x1), std::fmax(b.y0 - p[i].y, p[i].y - b.y1));
            near = gap <= within && distance_to(segs[k], p[i]) <= within;
        }
        ASSERT_TRUE(near) << "point " << i << " of " << p.size();
    }
}

// Samples f at n evenly spaced values from t = 0 to exactly t = 1. n must be at least 2, since n =
// 1 would divide 0 by 0.
std::vector<Point> sampled(int n, auto&& f) {
    std::vector<Point> p;
    for (int i = 0; i < n; ++i) p.push_back(f(double(i) / (n - 1)));
    return p;
}

// Fewer than two usable points leave nothing to fit: none gives an empty path, one a bare move.
// Two give a plain line.
TEST(CurveFit, CleaningDropsBadAndRepeatedPoints) {
    struct Case {
        const char* name;
        std::vector<Point> in;
        curve::CurvePath out;
    } cases[] = {
        {"nothing", {}, {}},
        {"only not finite", {{kNaN, 0}, {0, kInf}, {-kInf, kNaN}}, {}},
        {"one point", {{3, 4}}, {PathEl::move_to({3, 4})}},
        {"a click: two equal points", {{3, 4}, {3, 4}}, {PathEl::move_to({3, 4})}},
        {"repeats around a NaN", {{3, 4}, {kNaN, 1}, {3, 4}}, {PathEl::move_to({3, 4})}},
        {"two points", {{0, 0}, {kInf, 0}, {5, 0}, {5, 0}}, {PathEl::move_to({0, 0}), PathEl::line_to({5, 0})}},
    };
    for (const Case& c : cases) EXPECT_EQ(curve::simplify_polyline(c.in, 0.5, 0.6), c.out) << c.name;
}

// Uneven spacing (t²), and steps of about 1e-4 at coordinates near 1e6, where rounding shifts
// points slightly off the line, must not break the line up.
TEST(CurveFit, PointsOneWayAlongALineGiveOneSegment) {
    for (const std::vector<Point>& in : {sampled(50, [](double t) { return Point{100 * t, 50 * t}; }),
                                         sampled(7, [](double t) { return Point{-3, 1000 * t * t}; }),
                                         sampled(10'000, [](double t) { return Point{1e6 + t, 1e6 - t}; })}) {
        const curve::CurvePath out = curve::simplify_polyline(in, 0.05, 0.6);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[1].kind, PathEl::Kind::LineTo);
        EXPECT_EQ(out[1].p[0], in.back());
    }
}

TEST(CurveFit, SmoothRunsBecomeFewCubics) {
    // A circle's three quarters of 1,000 points at accuracy 0.1 needs only a handful of cubics.
    const auto arc = sampled(1000, [](double t) {
        const double a = 1.5 * std::numbers::pi * t;
        return Point{100 * std::cos(a), 100 * std::sin(a)};
    });
    const curve::CurvePath out = curve::simplify_polyline(arc, 0.1, 0.6);
    // Nine elements are the move and at most eight cubics.
    EXPECT_LE(out.size(), 9u);
    for (std::size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i].kind, PathEl::Kind::CurveTo);
}

TEST(CurveFit, CornersEndRunsAndReversalsDoNot) {
    // An L of two dense legs: the corner is an end point, each leg one segment.
    std::vector<Point> l = sampled(20, [](double t) { return Point{50 * t, 0}; });
    // The second leg begins with the first one's last point, (50, 0). Cleaning drops the repeat,
    // so the corner is judged from its real neighbours.
    for (const Point& q : sampled(20, [](double t) { return Point{50, 50 * t}; })) l.push_back(q);
    const curve::CurvePath out = curve::simplify_polyline(l, 0.1, 0.6);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].p[out[1].count() - 1], (Point{50, 0}));
    EXPECT_EQ(out[2].p[out[2].count() - 1], (Point{50, 50}));

    // Out and back along a line: |cross| = 0, so no corner, yet the turning point is kept within accuracy.
    expect_guarantees("reversal", {{0, 0}, {5, 0}, {10, 0}, {5, 0}, {0, 0}}, 0.1, 0.6);
}

TEST(CurveFit, GuaranteesHoldOnStrokesOfEveryKind) {
    // The seed makes runs repeat, though std::normal_distribution may give another walk with
    // another standard library; the guarantees do not depend on which.
    std::mt19937 rng(7);
    std::normal_distribution<double> step(0, 3);
    std::vector<Point> walk{{0, 0}};
    for (int i = 0; i < 3000; ++i) walk.push_back({walk.back().x + step(rng), walk.back().y + step(rng)});
    std::vector<Point> zigzag;
    // Steps of (1, 10) and (1, -10) have |cross| 20 and dot -99, a ratio of 0.2, below 0.6. The
    // peaks are thus no corners, and the accuracy alone has to hold them.
    for (int i = 0; i < 400; ++i) zigzag.push_back({double(i), i % 2 ? 10.0 : 0.0});
    std::vector<Point> reversals;
    for (int i = 0; i < 300; ++i) reversals.push_back({i % 3 == 0 ? 0.0 : i % 3 == 1 ? 40.0 : 20.0, 0.5 * (i % 7)});
    std::vector<Point> long_wave = sampled(20'000, [](double t) { return Point{2000 * t, 40 * std::sin(60 * t)}; });
    std::vector<Point> with_bad = sampled(200, [](double t) { return Point{100 * std::cos(6 * t), 100 * std::sin(6 * t)}; });
    // Index 7 becomes NaN, 14 a copy of 13, and so on up to 196; the first and last points stay as
    // they were.
    for (std::size_t i = 7; i < with_bad.size(); i += 7) with_bad[i] = i % 2 ? Point{kNaN, 1} : with_bad[i - 1];

    struct Case {
        const char* name;
        std::vector<Point> points;
        double accuracy, threshold;
    } cases[] = {
        {"random walk", walk, 0.6, 0.6},
        {"zigzag", zigzag, 0.1, 0.6},
        {"exact reversals", reversals, 0.1, 0.6},
        {"wave of 20,000 points (pieces)", long_wave, 0.05, 0.6},
        {"spiral at zoom 64", sampled(3000, [](double t) { return Point{t * 30 * std::cos(40 * t), t * 30 * std::sin(40 * t)}; }), 0.05, 0.6},
        {"far from the origin", sampled(500, [](double t) { return Point{1e7 + 200 * t, 1e7 + 50 * std::sin(9 * t)}; }), 0.05, 0.6},
        {"tiny", sampled(100, [](double t) { return Point{1e-3 * std::cos(5 * t), 1e-3 * std::sin(5 * t)}; }), 1e-6, 0.6},
        {"with NaN and repeats", with_bad, 0.3, 0.6},
        {"threshold 0: every bend a corner", sampled(60, [](double t) { return Point{100 * t, 100 * t * t}; }), 0.1, 0},
        {"accuracy 0", sampled(60, [](double t) { return Point{100 * t, 30 * std::sin(4 * t)}; }), 0, 0.6},
        // Turning back within one run once asked for a handle 600,000 long.
        {"a short turn back", {{103.46875, -134.53125}, {-134.53125, -134.53125}, {-134.5625, -134.53125}, {-134.53125, -134.53125}}, 0.6, 0.1},
        {"sparse points of a circle", sampled(13, [](double t) { return Point{100 * std::cos(6 * t), 100 * std::sin(6 * t)}; }), 0.6, 0.6},
    };
    // Threshold 0 on the parabola makes the 58 inner points corners, which takes the full 59
    // segments allowed. Accuracy 0 leaves just the 1e-9 slack for rounding.
    for (const Case& c : cases) expect_guarantees(c.name, c.points, c.accuracy, c.threshold);
}

TEST(CurveFit, HugeCoordinatesGiveFiniteOutput) {
    // The step from -1e308 to 1e308 is 2e308, beyond a double, so it overflows to infinity.
    // expect_guarantees would overflow in its own sums too; what is left to check is the ends, the
    // count and finite numbers.
    const std::vector<Point> in{{1e300, -1e300}, {-1e308, 1e308}, {1e308, 1e308}, {0, 0}, {-1e308, -1e300}, {5, 5}};
    const curve::CurvePath out = curve::simplify_polyline(in, 0.5, 0.6);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front().p[0], in.front());
    EXPECT_EQ(out.back().p[out.back().count() - 1], in.back());
    EXPECT_LE(out.size(), in.size());
    for (const PathEl& el : out)
        for (int i = 0; i < el.count(); ++i) EXPECT_TRUE(std::isfinite(el.p[i].x) && std::isfinite(el.p[i].y));
}

}  // namespace
