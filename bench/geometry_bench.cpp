// Figures of the geometry core: flattening, point hit tests, boolean operations, stroke outlines and
// shape tweens, on fixed pseudo-random input. Prints one line per measurement.

#include "qz/core/boolean.h"
#include "qz/core/bounds.h"
#include "qz/core/geom.h"
#include "qz/core/stroke.h"
#include "qz/core/tween.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

namespace {

using namespace qz;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Runs `fn` until at least `min_seconds` have passed; returns seconds per call.
template <class Fn> double time_per_call(Fn&& fn, double min_seconds = 0.5) {
    // The do loop calls fn at least once, so the division below is never by zero, and one call
    // longer than min_seconds is still measured. The clock is read after every call, which counts
    // towards the result.
    int calls = 0;
    auto t0 = Clock::now();
    do {
        fn();
        ++calls;
    } while (seconds_since(t0) < min_seconds);
    return seconds_since(t0) / calls;
}

// A closed, wavy loop of `n` cubic segments around (cx, cy); control points wobble by up to `wobble`
// times the segment length, so the loop stays simple at any segment count.
Path wavy_loop(int n, double cx, double cy, double r, double wobble, std::mt19937& rng) {
    // Arc length of one segment. With 10000 segments at radius 400 it is 0.25, so a wobble of 0.4
    // moves a control point by at most 0.1.
    double seg = 2 * std::numbers::pi * r / n;
    std::uniform_real_distribution<double> jitter(-wobble * seg, wobble * seg);
    auto pt = [&](double a, double rr) { return Point{cx + rr * std::cos(a), cy + rr * std::sin(a)}; };
    Path p;
    Point start = pt(0, r);
    p.push_back(PathCmd::move_to(start.x, start.y));
    for (int i = 1; i <= n; ++i) {
        double a0 = 2 * std::numbers::pi * (i - 1) / n, a1 = 2 * std::numbers::pi * i / n;
        Point c1 = pt(a0 + (a1 - a0) / 3, r + jitter(rng)), c2 = pt(a0 + 2 * (a1 - a0) / 3, r + jitter(rng));
        // The last segment ends exactly on the start point, so closing the path adds no extra
        // edge. The other end points get a smaller jitter than the control points.
        Point e = i == n ? start : pt(a1, r + jitter(rng) * 0.3);
        p.push_back(PathCmd::cubic_to(c1.x, c1.y, c2.x, c2.y, e.x, e.y));
    }
    p.push_back(PathCmd::close());
    return p;
}

void bench_flatten() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(0, 1000);
    Path p{PathCmd::move_to(u(rng), u(rng))};
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
        if (i % 2) p.push_back(PathCmd::quad_to(u(rng), u(rng), u(rng), u(rng)));
        else p.push_back(PathCmd::cubic_to(u(rng), u(rng), u(rng), u(rng), u(rng), u(rng)));
    }
    std::size_t points = 0;
    double t = time_per_call([&] {
        // Reset on each call, so the printed count is that of one pass however often the timer
        // repeats it.
        points = 0;
        for (const Polyline& pl : flatten_path(p, 0.25)) points += pl.size();
    });
    std::printf("flatten: %d random cubic/quadratic segments at 0.25: %.1f ms, %.2f M segments/s, %zu points\n", n,
                t * 1e3, n / t / 1e6, points);
}

void bench_hit_test() {
    std::mt19937 rng(2);
    Shape s;
    // The loop has radius 400 in the 1000 × 1000 square the points are drawn from, so about half
    // of them should hit (π * 400² / 1000² = 0.50). A count far from 500 points to a wrong result,
    // not just a slow one.
    s.path = wavy_loop(10000, 500, 500, 400, 0.4, rng);
    s.fill = Paint::solid({0, 0, 0, 255});
    s.stroke = StrokeStyle{Paint::solid({}), 2, LineCap::Round, LineJoin::Round, {}, {1, 1}};
    std::uniform_real_distribution<double> u(0, 1000);
    std::vector<Point> pts(1000);
    for (Point& p : pts) p = {u(rng), u(rng)};
    int hits = 0;
    // One call tests all 1000 points, hence pts.size() / t for the tests per second.
    double t = time_per_call([&] {
        hits = 0;
        for (const Point& p : pts) hits += shape_hit_test(s, p.x, p.y, 1);
    });
    std::printf("hit test: 10000-segment filled and stroked shape: %.0f tests/s (%d of %zu points hit)\n",
                pts.size() / t, hits, pts.size());
}

void bench_boolean() {
    // Each size is ten times the one before, so the printed times show how the cost grows with the
    // number of segments.
    for (int n : {200, 2000, 20000}) {
        std::mt19937 rng(3);
        // Both loops have radius 300 and their centres are about 155 apart, so the outlines cross
        // and neither operation has a trivial answer.
        Path a = wavy_loop(n, 0, 0, 300, 0.4, rng), b = wavy_loop(n, 150, 40, 300, 0.4, rng);
        double tu = time_per_call([&] { boolean_op(a, b, BoolOp::Union, FillRule::NonZero); }, 1.0);
        double td = time_per_call([&] { boolean_op(a, b, BoolOp::Difference, FillRule::NonZero); }, 1.0);
        // The points are counted outside the timed calls, only to tell how large the polygons are.
        std::size_t points = 0;
        for (const Path* p : {&a, &b})
            for (const Polyline& pl : flatten_contours(*p, 0.15)) points += pl.size();
        std::printf("boolean_op: two shapes of %d curved segments (%zu polygon points): Union %.2f ms/op, "
                    "Difference %.2f ms/op\n",
                    n, points, tu * 1e3, td * 1e3);
    }
}

// A hand-drawn line of 10,000 steps of 10 units, lines and gentle quadratics. `looping` makes its heading
// drift so that it circles over itself about 30 times; otherwise it meanders along without crossing.
Path scribble(bool looping) {
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> turn(-0.25, 0.25);
    Path p{PathCmd::move_to(0, 0)};
    double x = 0, y = 0, heading = 0;
    for (int i = 0; i < 10000; ++i) {
        // The drift of 0.02 adds up to 200 radians over 10000 steps, about 32 turns. Without
        // looping the heading is computed afresh from the sine and stays within 0.8 + 0.25 = 1.05
        // radians, less than a right angle, so x grows at every step and the line cannot cross
        // itself.
        heading = looping ? heading + turn(rng) + 0.02 : 0.8 * std::sin(i * 0.01) + turn(rng);
        double nx = x + 10 * std::cos(heading), ny = y + 10 * std::sin(heading);
        if (i % 2) p.push_back(PathCmd::line_to(nx, ny));
        else p.push_back(PathCmd::quad_to((x + nx) / 2 - 2 * std::sin(heading), (y + ny) / 2 + 2 * std::cos(heading), nx, ny));
        x = nx, y = ny;
    }
    return p;
}

// Times both scribbles with each of the three joins. scribble seeds its own generator, so all
// joins get the same path.
void bench_stroke() {
    for (bool looping : {false, true}) {
        Path p = scribble(looping);
        for (LineJoin join : {LineJoin::Round, LineJoin::Miter, LineJoin::Bevel}) {
            StrokeStyle st{Paint::solid({}), 6, LineCap::Round, join, {}, {1, 1}};
            std::size_t size = 0;
            double t = time_per_call([&] { size = stroke_outline(p, st).size(); }, 1.0);
            const char* name = join == LineJoin::Round ? "round" : join == LineJoin::Miter ? "miter" : "bevel";
            std::printf("stroke_outline: 10000-segment %s path, %s joins: %.1f ms (%zu commands)\n",
                        looping ? "self-overlapping" : "meandering", name, t * 1e3, size);
        }
    }
}

// Compares two cases: cubics against the straight edges of a star, and two loops built of the same
// commands.
void bench_tween() {
    std::mt19937 rng(5);
    Shape a, b;
    a.path = wavy_loop(500, 0, 0, 100, 0.4, rng);
    b.path.push_back(PathCmd::move_to(150, 0));
    for (int i = 1; i < 500; ++i) {
        // Corners alternate between radius 150 and 90. The 499 lines and the closing edge make 500
        // edges, as many as a has cubics.
        double ang = 2 * std::numbers::pi * i / 500, r = i % 2 ? 150 : 90;
        b.path.push_back(PathCmd::line_to(r * std::cos(ang), r * std::sin(ang)));
    }
    b.path.push_back(PathCmd::close());
    a.fill = Paint::solid({255, 0, 0, 255});
    b.fill = Paint::solid({0, 0, 255, 255});
    int frame = 0;
    double t = time_per_call([&] {
        // Cycles through 1/25 to 24/25, as the frames between two keyframes would. The ends 0 and
        // 1 are left out, so each call has a real mixture to compute.
        float tt = float(frame++ % 24 + 1) / 25;
        lerp_shape(a, b, tt);
    }, 1.0);
    // Copying a keeps its fill, so only the coordinates of the path differ.
    Shape c = a;
    c.path = wavy_loop(500, 20, 0, 110, 0.4, rng);
    double same = time_per_call([&] { lerp_shape(a, c, 0.5f); });
    std::printf("shape tween: 500-segment shapes of different structure: %.0f frames/s; same structure: %.0f frames/s\n",
                1 / t, 1 / same);
}

}  // namespace

// The order is free: each measurement seeds its own generator, so one can be moved or left out
// without changing the input of the others.
int main() {
    bench_flatten();
    bench_hit_test();
    bench_boolean();
    bench_stroke();
    bench_tween();
    return 0;
}
