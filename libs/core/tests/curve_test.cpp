#include "qz/core/curve.h"

#include "geom_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace qz;
using curve::PathEl;
using curve::Segment;

TEST(Curve, QuadraticArcLengthMatchesIntegration) {
    struct Case {
        Segment seg;
    } cases[] = {
        {Segment::quad({0, 0}, {50, 100}, {100, 0})},
        {Segment::quad({0, 0}, {50, 0}, {100, 0})},       // straight, evenly run
        {Segment::quad({0, 0}, {200, 0}, {100, 0})},      // collinear, runs past its end and back
        {Segment::quad({0, 0}, {1e-7, 1e-7}, {10, 0})},   // nearly straight
        {Segment::quad({0, 0}, {100, 1e-9}, {-100, 0})},  // sharp kink
    };
    for (const Case& c : cases) {
        double sum = 0;
        Point prev = c.seg.start();
        for (int i = 1; i <= 200000; ++i) {
            Point p = c.seg.eval(i / 200000.0);
            sum += std::hypot(p.x - prev.x, p.y - prev.y);
            prev = p;
        }
        EXPECT_NEAR(c.seg.arclen(0.01), sum, 1e-5 * std::fmax(1, sum));
    }
}

TEST(Curve, CubicArcLengthAndInverseWithinAccuracy) {
    // A quarter circle of radius 100: length 50π.
    double k = 4.0 / 3.0 * std::tan(std::numbers::pi / 8) * 100;
    Segment q = Segment::cubic({100, 0}, {100, k}, {k, 100}, {0, 100});
    EXPECT_NEAR(q.arclen(0.01), 50 * std::numbers::pi, 0.05);
    double total = q.arclen(0.01);
    for (double s : {0.0, 10.0, 40.0, 100.0, total}) {
        double t = q.inv_arclen(s, 0.01);
        EXPECT_NEAR(q.subsegment(0, t).arclen(0.001), s, 0.02) << s;
    }
    EXPECT_EQ(q.inv_arclen(-1, 0.01), 0);
    EXPECT_EQ(q.inv_arclen(1e9, 0.01), 1);
    // Degenerate and hostile inputs end quickly.
    Segment dot = Segment::cubic({5, 5}, {5, 5}, {5, 5}, {5, 5});
    EXPECT_EQ(dot.arclen(0.01), 0);
    Segment nan = Segment::cubic({0, 0}, {NAN, 0}, {1, 1}, {2, 2});
    EXPECT_TRUE(std::isnan(nan.arclen(0.01)));
    Segment huge = Segment::cubic({0, 0}, {1e300, 1e300}, {-1e300, 1e300}, {1, 0});
    EXPECT_GT(huge.arclen(1e-9), 0);
}

TEST(Curve, TightBoxUsesExtremaNotControlPoints) {
    Segment c = Segment::cubic({0, 0}, {0, 100}, {100, 100}, {100, 0});
    Box b = c.bounding_box();
    EXPECT_DOUBLE_EQ(b.x0, 0);
    EXPECT_DOUBLE_EQ(b.x1, 100);
    EXPECT_NEAR(b.y1, 75, 1e-12);
    Segment q = Segment::quad({0, 0}, {50, 100}, {100, 0});
    EXPECT_NEAR(q.bounding_box().y1, 50, 1e-12);
    EXPECT_EQ(curve::bounding_box({}), Box{});
}

TEST(Curve, FlatteningStaysWithinToleranceAndIsBounded) {
    Segment c = Segment::cubic({0, 0}, {30, 200}, {170, -200}, {200, 0});
    for (double tol : {1.0, 0.25, 0.05}) {
        int n = curve::flatten_steps(c, tol);
        // Every chord midpoint lies within the tolerance of the curve.
        for (int i = 0; i < n; ++i) {
            Point a = c.eval(double(i) / n), b = c.eval(double(i + 1) / n);
            Point m{(a.x + b.x) / 2, (a.y + b.y) / 2};
            double best = INFINITY;
            for (int k = 0; k <= 200; ++k) {
                Point p = c.eval((i + k / 200.0) / n);
                best = std::fmin(best, std::hypot(p.x - m.x, p.y - m.y));
            }
            EXPECT_LE(best, tol);
        }
    }
    Segment huge = Segment::cubic({0, 0}, {1e12, 1e12}, {-1e12, 1e12}, {1, 0});
    EXPECT_EQ(curve::flatten_steps(huge, 1e-6), curve::kMaxFlattenSteps);
    EXPECT_EQ(curve::flatten_steps(Segment::cubic({0, 0}, {NAN, 0}, {1, 1}, {2, 2}), 0.1), 1);
    EXPECT_EQ(curve::flatten_steps(Segment::cubic({0, 0}, {INFINITY, 0}, {1, 1}, {2, 2}), 0.1), 1);
    EXPECT_EQ(curve::flatten_steps(c, 0), curve::kMaxFlattenSteps);
}

TEST(Curve, WindingOfCurvesAgreesWithFlattening) {
    // A closed blob of two cubics; compare exact winding with a finely flattened polygon.
    curve::CurvePath blob{PathEl::move_to({0, 0}), PathEl::curve_to({0, -80}, {100, -80}, {100, 0}),
                          PathEl::quad_to({50, 120}, {0, 0}), PathEl::close_path()};
    Path flat;
    for (auto& pl : flatten_path(path_from_curve_path(blob), 1e-4)) {
        flat.push_back(PathCmd::move_to(pl[0].x, pl[0].y));
        for (std::size_t i = 1; i < pl.size(); ++i) flat.push_back(PathCmd::line_to(pl[i].x, pl[i].y));
        flat.push_back(PathCmd::close());
    }
    auto flat_c = path_to_curve_path(flat);
    for (double y = -70; y <= 70; y += 7.3)
        for (double x = -10; x <= 110; x += 6.1) {
            int w1 = 0, w2 = 0;
            curve::for_each_segment(blob, [&](const Segment& s) { w1 += s.winding({x, y}); });
            curve::for_each_segment(flat_c, [&](const Segment& s) { w2 += s.winding({x, y}); });
            EXPECT_EQ(w1, w2) << x << "," << y;
        }
}

TEST(Curve, SegmentsCloseAndSkipLeadingCloses) {
    curve::CurvePath p{PathEl::close_path(), PathEl::line_to({5, 5}), PathEl::move_to({0, 0}),
                       PathEl::line_to({10, 0}), PathEl::line_to({10, 10}), PathEl::close_path(),
                       PathEl::move_to({0, 0}), PathEl::line_to({1, 0})};
    auto segs = curve::segments(p);
    ASSERT_EQ(segs.size(), 5u);
    EXPECT_EQ(segs[0].start(), (Point{5, 5}));  // a first line without a move starts at its own end
    EXPECT_EQ(segs[3].start(), (Point{10, 10}));
    EXPECT_EQ(segs[3].end(), (Point{0, 0}));
    EXPECT_EQ(curve::segments(p, true).size(), 6u);  // the open last subpath is closed as a fill closes it
}

TEST(Curve, ArcCountsFollowTheRadius) {
    curve::Arc full{{0, 0}, {100, 100}, 0, 2 * std::numbers::pi, 0};
    EXPECT_EQ(curve::arc_cubic_count(full, 0.1), 4);
    full.radii = {366, 366};
    EXPECT_EQ(curve::arc_cubic_count(full, 0.1), 4);
    full.radii = {368, 368};
    EXPECT_EQ(curve::arc_cubic_count(full, 0.1), 5);
    full.radii = {NAN, NAN};
    EXPECT_EQ(curve::arc_cubic_count(full, 0.1), 4);
    full.radii = {1e300, 1e300};
    EXPECT_EQ(curve::arc_cubic_count(full, 1e-300), curve::kMaxFlattenSteps);
    // The cubic circle stays within the tolerance of the true circle.
    for (double r : {1.0, 50.0, 500.0, 5000.0}) {
        curve::CurvePath c = curve::collect_arc_elements({{0, 0}, {r, r}, 0, 2 * std::numbers::pi, 0}, 0.1);
        for (const Segment& s : curve::segments(c))
            for (int i = 0; i <= 32; ++i) {
                Point p = s.eval(i / 32.0);
                EXPECT_NEAR(std::hypot(p.x, p.y), r, 0.1);
            }
    }
}

double stroke_area(const Path& p, curve::StrokeParams st) {
    return test::path_area(path_from_curve_path(curve::stroke(path_to_curve_path(p), st, 0.05)));
}

TEST(Curve, StrokeAreasOfJoinsAndCaps) {
    const double pi = std::numbers::pi;
    Path line{PathCmd::move_to(0, 0), PathCmd::line_to(100, 0)};
    struct Case {
        LineCap cap;
        double area;
    } caps[] = {{LineCap::Butt, 1000}, {LineCap::Square, 1100}, {LineCap::Round, 1000 + pi * 25}};
    for (const Case& c : caps) EXPECT_NEAR(stroke_area(line, {10, LineJoin::Round, c.cap, 4}), c.area, 2);

    // A right angle: legs 100 long, width 10, butt caps. Inner overlap 25; bevel adds 12.5, miter 25,
    // round a quarter disc of radius 5.
    Path corner{PathCmd::move_to(0, 0), PathCmd::line_to(100, 0), PathCmd::line_to(100, 100)};
    double base = 2 * 1000 - 25;
    struct JoinCase {
        LineJoin join;
        double area;
    } joins[] = {{LineJoin::Bevel, base + 12.5}, {LineJoin::Miter, base + 25}, {LineJoin::Round, base + pi * 25 / 4 * 4 / 4}};
    for (const JoinCase& j : joins)
        EXPECT_NEAR(stroke_area(corner, {10, j.join, LineCap::Butt, 4}), j.area, 1) << int(j.join);

    // A sharp spike exceeds the miter limit of 4 and falls back to a bevel.
    Path spike{PathCmd::move_to(0, 0), PathCmd::line_to(100, 0), PathCmd::line_to(0, 10)};
    double bevel = stroke_area(spike, {4, LineJoin::Bevel, LineCap::Butt, 4});
    double miter = stroke_area(spike, {4, LineJoin::Miter, LineCap::Butt, 4});
    EXPECT_NEAR(miter, bevel, 0.5);
}

TEST(Curve, StrokeEnginesAgreeOnRoundJoins) {
    // Our own outlines (bevel: a smooth curve has no corners, so every vertex joins round) and the clipper's
    // offsetting (round joins) give the same area on a smooth closed curve.
    Path c = test::circle(0, 0, 50);
    double round = stroke_area(c, {8, LineJoin::Round, LineCap::Butt, 4});
    double bevel = stroke_area(c, {8, LineJoin::Bevel, LineCap::Butt, 4});
    double exact = std::numbers::pi * (54 * 54 - 46 * 46);
    EXPECT_NEAR(round, exact, 0.05 * 2 * std::numbers::pi * 54 * 2);
    EXPECT_NEAR(bevel, exact, 0.05 * 2 * std::numbers::pi * 54 * 2);
}

TEST(Curve, StrokeOfBadInputIsEmptyOrDefined) {
    auto st = curve::StrokeParams{10, LineJoin::Round, LineCap::Round, 4};
    EXPECT_TRUE(curve::stroke({}, st, 0.05).empty());
    EXPECT_TRUE(curve::stroke({PathEl::move_to({0, 0}), PathEl::line_to({NAN, 0})}, st, 0.05).empty());
    EXPECT_TRUE(curve::stroke({PathEl::move_to({0, 0}), PathEl::line_to({INFINITY, 0})}, st, 0.05).empty());
    // Far thinner than the integer grid of so long a line: nothing, but no failure.
    EXPECT_TRUE(curve::stroke({PathEl::move_to({0, 0}), PathEl::line_to({1e200, 0})}, st, 0.05).empty());
    EXPECT_NEAR(stroke_area({PathCmd::move_to(0, 0), PathCmd::line_to(1e6, 0)}, {10, LineJoin::Round, LineCap::Butt, 4}),
                1e7, 1);
    EXPECT_TRUE(curve::stroke({PathEl::move_to({0, 0}), PathEl::line_to({std::ldexp(1.0, 501), 0})}, st, 0.05).empty());
    st.width = 0;
    EXPECT_TRUE(curve::stroke({PathEl::move_to({0, 0}), PathEl::line_to({1, 0})}, st, 0.05).empty());
    // A zero-length subpath: a dot with round caps, nothing with butt caps.
    st.width = 10;
    Path dot{PathCmd::move_to(5, 5), PathCmd::line_to(5, 5)};
    EXPECT_NEAR(stroke_area(dot, st), std::numbers::pi * 25, 0.05 * 32);
    st.cap = LineCap::Butt;
    EXPECT_EQ(stroke_area(dot, st), 0);
    st.cap = LineCap::Square;
    EXPECT_NEAR(stroke_area(dot, st), 100, 1e-6);
    // A bare move draws nothing; a closed zero-length subpath is a dot.
    st.cap = LineCap::Round;
    EXPECT_EQ(stroke_area({PathCmd::move_to(5, 5)}, st), 0);
    EXPECT_NEAR(stroke_area({PathCmd::move_to(5, 5), PathCmd::close()}, st), std::numbers::pi * 25, 0.05 * 32);
    // A closed two-point subpath runs there and back: round joins make a stadium, bevels a plain bar.
    Path there_and_back{PathCmd::move_to(0, 0), PathCmd::line_to(20, 0), PathCmd::close()};
    EXPECT_NEAR(stroke_area(there_and_back, {10, LineJoin::Round, LineCap::Butt, 4}), 200 + std::numbers::pi * 25, 2);
    EXPECT_NEAR(stroke_area(there_and_back, {10, LineJoin::Bevel, LineCap::Butt, 4}), 200, 1e-6);
    EXPECT_NEAR(stroke_area(there_and_back, {10, LineJoin::Miter, LineCap::Round, 4}), 200, 1e-6);
}

}  // namespace
