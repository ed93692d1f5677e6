/*
 * Checks boolean operations on paths, the smoothing of their outlines back into curves, and the
 * erasing of regions from shapes. Results are mostly judged by area, command counts and hit tests,
 * since the starting corner and direction of a result are not fixed. The small helpers build
 * regular polygons, flatten paths into contours and measure signed areas for this. Later tests
 * move from single operations to folds over several paths, then to erasing fills and strokes, and
 * to cutting a region down to the part near a shape.
 */
#include "qz/core/boolean.h"

#include "qz/core/bounds.h"
#include "qz/core/geom.h"
#include "qz/core/shape.h"

#include "geom_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace qz;
using V = PathCmd::Verb;

std::size_t count(const Path& p, V v) {
    return std::size_t(std::count_if(p.begin(), p.end(), [&](const PathCmd& c) { return c.verb == v; }));
}

// Shoelace formula: the sign tells the direction of the contour and the modulo joins the last
// point to the first. For (0,0), (1,0), (1,1), (0,1) the sum is 2 and the area +1; in reverse
// order it is -1.
double signed_area(const Contour& c) {
    double s = 0;
    for (std::size_t i = 0; i < c.size(); ++i) s += c[i].x * c[(i + 1) % c.size()].y - c[(i + 1) % c.size()].x * c[i].y;
    return s / 2;
}

std::vector<Contour> contours(const Path& p) {
    std::vector<Contour> out;
    for (auto& pl : flatten_path(p, 0.01)) out.push_back(pl);
    return out;
}

// The first corner lies at (r, 0), and close() draws the last side, so a polygon of n corners has
// n - 1 line commands.
Path regular(int n, double r) {
    std::vector<Point> pts;
    for (int i = 0; i < n; ++i) pts.push_back({r * std::cos(2 * std::numbers::pi * i / n), r * std::sin(2 * std::numbers::pi * i / n)});
    Path p{PathCmd::move_to(pts[0].x, pts[0].y)};
    for (int i = 1; i < n; ++i) p.push_back(PathCmd::line_to(pts[i].x, pts[i].y));
    p.push_back(PathCmd::close());
    return p;
}

TEST(Boolean, UnionOfIdenticalSquares) {
    Path sq = test::square(0, 0, 100);
    Path r = boolean_op(sq, sq, BoolOp::Union, FillRule::NonZero);
    // Move, three lines and a close: the fourth side is left to the close. Any corner may come
    // first, so the corners are looked up below instead of compared by position.
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].verb, V::M);
    EXPECT_EQ(count(r, V::L), 3u);
    EXPECT_EQ(r[4].verb, V::Z);
    std::vector<Point> pts;
    for (int i = 0; i < 4; ++i) pts.push_back(r[std::size_t(i)].end());
    for (Point want : {Point{0, 0}, Point{100, 0}, Point{100, 100}, Point{0, 100}})
        EXPECT_NE(std::find(pts.begin(), pts.end(), want), pts.end()) << want.x << "," << want.y;
}

TEST(Boolean, EmptyResultsAndEmptyOperands) {
    Path a = test::square(0, 0, 10), far = test::square(100, 100, 10), big = test::square(-10, -10, 50);
    EXPECT_TRUE(boolean_op(a, far, BoolOp::Intersect, FillRule::NonZero).empty());
    EXPECT_TRUE(boolean_op(a, big, BoolOp::Difference, FillRule::NonZero).empty());
    EXPECT_TRUE(boolean_op({}, a, BoolOp::Intersect, FillRule::NonZero).empty());
    EXPECT_TRUE(boolean_op({}, {}, BoolOp::Union, FillRule::NonZero).empty());
    Path u = boolean_op({}, a, BoolOp::Union, FillRule::NonZero);
    EXPECT_NEAR(test::path_area(u), 100, 1e-9);
    // The squares do not touch, so Xor keeps both: 100 + 100.
    EXPECT_NEAR(test::path_area(boolean_op(a, far, BoolOp::Xor, FillRule::NonZero)), 200, 1e-9);
}

TEST(Boolean, DifferenceLeavesAHole) {
    Path r = boolean_op(test::square(0, 0, 100), test::square(25, 25, 50), BoolOp::Difference, FillRule::NonZero);
    auto cs = contours(r);
    ASSERT_EQ(cs.size(), 2u);
    // Under NonZero a hole needs this: the outer contour winds once one way and the inner once the
    // other, which sums to 0 inside the hole. With equal directions the sum would be 2 and the
    // hole would fill.
    EXPECT_LT(signed_area(cs[0]) * signed_area(cs[1]), 0);  // opposite directions
    Shape s{r, Paint::solid({}), std::nullopt, FillRule::NonZero};
    EXPECT_FALSE(shape_hit_test(s, 50, 50, 0));
    EXPECT_TRUE(shape_hit_test(s, 10, 10, 0));
}

TEST(Boolean, UnionOfCirclesKeepsCornersAndSmoothsArcs) {
    // Both circles have radius 50 and their centres lie 50 apart, so they meet at x = 25 and y =
    // ±sqrt(2500 - 625) = ±43.3.
    Path a = test::circle(0, 0, 50), b = test::circle(50, 0, 50);
    Path r = boolean_op(a, b, BoolOp::Union, FillRule::NonZero);
    EXPECT_EQ(count(r, V::M), 1u);
    EXPECT_GT(count(r, V::C), 6u);
    // Segments end on the two meeting points (25, ±43.3).
    for (double y : {-43.30127, 43.30127}) {
        bool found = false;
        for (const PathCmd& c : r)
            if (c.verb != V::Z && std::hypot(c.end().x - 25, c.end().y - y) < 0.2) found = true;
        EXPECT_TRUE(found) << y;
    }
    // Two circle areas minus the lens they share, which would otherwise count twice: about 15708 -
    // 3071 = 12637. One percent of slack covers flattening and refitting the arcs.
    double want = 2 * (std::numbers::pi * 2500) - (2 * 2500 * std::acos(0.5) - 25 * std::sqrt(4 * 2500 - 2500));
    EXPECT_NEAR(test::path_area(r), want, 0.01 * want);
}

// The outline turns by 36 degrees at each corner of the ten-sided polygon and by 30 at each corner
// of the twelve-sided one. The first must keep its corners as lines, while the second is taken for
// a smooth curve. Changing the corner threshold or the smoothing conditions can tip either case.
TEST(Boolean, PolygonsSurviveAndCurvesSmooth) {
    Path ten = boolean_op(regular(10, 100), {}, BoolOp::Union, FillRule::NonZero);
    EXPECT_EQ(count(ten, V::C), 0u);
    EXPECT_EQ(count(ten, V::L), 10u);  // the last run closes back onto the first corner
    Path twelve = boolean_op(regular(12, 100), {}, BoolOp::Union, FillRule::NonZero);
    EXPECT_EQ(count(twelve, V::L), 0u);
    EXPECT_GT(count(twelve, V::C), 0u);
    EXPECT_EQ(count(twelve, V::M), 1u);
}

TEST(Boolean, SmoothContourPieceCounts) {
    // Spreads n points evenly over a circle whose circumference is the given perimeter, so a test
    // picks length and point count separately.
    auto ring = [](double perimeter, int n) {
        double r = perimeter / (2 * std::numbers::pi);
        Contour c;
        for (int i = 0; i < n; ++i) c.push_back({r * std::cos(2 * std::numbers::pi * i / n), r * std::sin(2 * std::numbers::pi * i / n)});
        return c;
    };
    // A small loop keeps 8 pieces and its area: with 2 it would fold onto a line.
    const Path small = smooth_contour(ring(10, 40), 0.6);
    EXPECT_EQ(count(small, V::C), 8u);
    // The radius is about 1.59 and the area about 7.96, so the 2 percent of slack is about 0.16.
    // The absolute value leaves the direction of the result open.
    const double r = 10 / (2 * std::numbers::pi);
    double area = 0;
    for (const Polyline& poly : flatten_path(small, 0.0001))
        for (std::size_t i = 0; i < poly.size(); ++i)
            area += (poly[i].x * poly[(i + 1) % poly.size()].y - poly[(i + 1) % poly.size()].x * poly[i].y) / 2;
    EXPECT_NEAR(std::abs(area), std::numbers::pi * r * r, 0.02 * std::numbers::pi * r * r);
    // Piece counts grow more slowly than length: perimeter 500 gives 20 pieces, and four times
    // that gives 32, not 80.
    EXPECT_EQ(count(smooth_contour(ring(2000, 400), 0.6), V::C), 32u);
    EXPECT_EQ(count(smooth_contour(ring(500, 100), 0.6), V::C), 20u);
    // Two or fewer distinct points: empty.
    EXPECT_TRUE(smooth_contour({{0, 0}, {0, 0}, {1, 1}, {1, 1 + 1e-7}, {0, 0}}, 0.6).empty());
    // A square: four corners, four lines.
    Path sq = smooth_contour({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0.6);
    // smooth_contour writes the last side as an explicit line back to the start before the close,
    // giving six commands.
    EXPECT_EQ(sq, (Path{PathCmd::move_to(0, 0), PathCmd::line_to(10, 0), PathCmd::line_to(10, 10), PathCmd::line_to(0, 10),
                        PathCmd::line_to(0, 0), PathCmd::close()}));
    // contours_to_path: contours under 3 points dropped, 4 points stay polygons even with smoothing.
    Path cp = contours_to_path({{{{0, 0}, {1, 1}}, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}}}, true, 0.6);
    // Five commands are the square's move, three lines and close. Here the last side is left to
    // the close, unlike the six commands smooth_contour gives for a square.
    EXPECT_EQ(cp.size(), 5u);
}

TEST(Boolean, FillRulesOfTheOperands) {
    Path twice = test::square(0, 0, 10);
    Path again = test::square(0, 0, 10);
    twice.insert(twice.end(), again.begin(), again.end());
    // Both copies run the same way, so the inside has winding number 2: even, hence outside under
    // EvenOdd, but not zero, hence filled under NonZero.
    EXPECT_TRUE(boolean_op(twice, {}, BoolOp::Union, FillRule::EvenOdd).empty());
    EXPECT_NEAR(test::path_area(boolean_op(twice, {}, BoolOp::Union, FillRule::NonZero)), 100, 1e-9);
}

// One bad coordinate in either operand empties the whole result, even for a union whose other
// operand is a valid square.
TEST(Boolean, BadCoordinatesGiveEmptyResults) {
    Path sq = test::square(0, 0, 10);
    EXPECT_TRUE(boolean_op({PathCmd::move_to(0, 0), PathCmd::line_to(NAN, 0), PathCmd::line_to(5, 5), PathCmd::close()}, sq,
                           BoolOp::Union, FillRule::NonZero)
                    .empty());
    EXPECT_TRUE(boolean_op(sq, test::square(INFINITY, 0, 1), BoolOp::Union, FillRule::NonZero).empty());
    EXPECT_TRUE(boolean_op(sq, test::square(std::ldexp(1.0, 501), 0, 1), BoolOp::Union, FillRule::NonZero).empty());
    // 2^500 itself maps.
    Path huge = test::square(std::ldexp(1.0, 500) - std::ldexp(1.0, 480), 0, std::ldexp(1.0, 470));
    EXPECT_FALSE(boolean_op(huge, {}, BoolOp::Union, FillRule::NonZero).empty());
    // Tiny shapes use the finest grid and still come back.
    EXPECT_NEAR(test::path_area(boolean_op(test::square(0, 0, 1e-6), {}, BoolOp::Union, FillRule::NonZero)), 1e-12, 1e-16);
}

TEST(Boolean, FoldOverPaths) {
    EXPECT_TRUE(boolean_op_all({}, BoolOp::Union).empty());
    Path sq = test::square(0, 0, 10);
    // A single path comes back command for command, not rebuilt by an operation.
    EXPECT_EQ(boolean_op_all({sq}, BoolOp::Union), sq);
    Path r = boolean_op_all({sq, test::square(5, 0, 10), test::square(10, 0, 10)}, BoolOp::Union);
    // The squares cover x from 0 to 20 at height 10, so overlaps count once: 200. Below, the three
    // share x from 7 to 10, which gives 30.
    EXPECT_NEAR(test::path_area(r), 200, 1e-9);
    Path i = boolean_op_all({sq, test::square(5, 0, 10), test::square(7, 0, 10)}, BoolOp::Intersect);
    EXPECT_NEAR(test::path_area(i), 30, 1e-9);
}

// Three outcomes matter: no value when the region misses the shape, an empty list when nothing of
// it remains, and otherwise the shapes that replace it.
TEST(Boolean, EraseShape) {
    Shape s{test::square(0, 0, 10), Paint::solid({1, 2, 3, 255}), std::nullopt, FillRule::EvenOdd};
    EXPECT_FALSE(erase_shape(s, test::square(100, 100, 5)));
    auto all = erase_shape(s, test::square(-5, -5, 30));
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->empty());
    auto half = erase_shape(s, test::square(5, -5, 30));
    ASSERT_TRUE(half);
    ASSERT_EQ(half->size(), 1u);
    // The region starts at x = 5, which leaves 5 × 10. The remainder carries NonZero although the
    // source shape used EvenOdd.
    EXPECT_NEAR(test::path_area((*half)[0].path), 50, 1e-9);
    EXPECT_EQ((*half)[0].fill, s.fill);
    EXPECT_EQ((*half)[0].fill_rule, FillRule::NonZero);

    // A stroke reaching the region although the fill's box misses it.
    Shape stroked = s;
    stroked.stroke = StrokeStyle{Paint::solid({9, 9, 9, 255}), 6, LineCap::Butt, LineJoin::Miter, {}, {1, 1}};
    // The stroke reaches 3 beyond the square, to x = 13, so a region starting at 11 cuts the
    // stroke but not the fill, which ends at 10.
    auto e = erase_shape(stroked, test::square(11, 0, 5));
    ASSERT_TRUE(e);
    // Fill and stroke come back as separate shapes. The cut stroke is now an ordinary filled
    // outline in the stroke's paint, with no stroke of its own.
    ASSERT_EQ(e->size(), 2u);
    EXPECT_EQ((*e)[1].fill, stroked.stroke->paint);
    EXPECT_FALSE((*e)[1].stroke);
    double outline = 16 * 16 - 4 * 4;  // the undashed stroke of width 6 with miter joins
    EXPECT_LT(test::path_area((*e)[1].path), outline);
    // The region removes a piece 2 wide and 5 high from 240, leaving about 230; the bounds accept
    // 219 to 240.
    EXPECT_GT(test::path_area((*e)[1].path), outline - 2 * 10 - 1);
}

TEST(Boolean, TheRegionNearAShapeErasesAsTheWholeRegion) {
    Shape s{test::circle(50, 50, 20), Paint::solid({1, 2, 3, 255}),
            StrokeStyle{Paint::solid({9, 9, 9, 255}), 4, LineCap::Butt, LineJoin::Miter, {}, {1, 2}}, FillRule::NonZero};
    EXPECT_EQ(shape_reach(s), (Box{30 - 33, 30 - 33, 70 + 33, 70 + 33}));  // 1 + 4 × width 4 × taper 2
    // A band crossing the shape and contours far from it.
    Path region = {PathCmd::move_to(-1000, 45), PathCmd::line_to(1000, 40), PathCmd::line_to(1000, 52),
              PathCmd::line_to(48, 55), PathCmd::line_to(-1000, 57), PathCmd::close()};
    for (const Path& far : {test::square(500, 500, 10), test::circle(-300, 0, 5)})
        region.insert(region.end(), far.begin(), far.end());
    const Path near = region_near_shape(s, region);
    const Box b = path_bounds(near);
    // The reach runs from -3 to 103 on x, so a band from -1000 to 1000 must be cut to it and the
    // far contours must not widen it.
    EXPECT_GE(b.x0, -3);
    EXPECT_LE(b.x1, 103);
    // Difference and intersection together show that the cut-down region leaves the same inside
    // and outside of the shape. The 0.5 is an area tolerance.
    for (const BoolOp op : {BoolOp::Difference, BoolOp::Intersect})
        EXPECT_NEAR(test::path_area(boolean_op(s.path, near, op, FillRule::NonZero)),
                    test::path_area(boolean_op(s.path, region, op, FillRule::NonZero)), 0.5)
            << int(op);
    // A contour holding the whole reach becomes the reach box.
    EXPECT_NEAR(test::path_area(region_near_shape(s, test::square(-2000, -2000, 4000))), 106.0 * 106.0, 1e-6);
    // Numbers that are not finite: the region as it was.
    Shape bad = s;
    bad.stroke->width = std::numeric_limits<double>::infinity();
    EXPECT_EQ(region_near_shape(bad, region), region);
}

}  // namespace
