/*
 * Checks the builders that turn plain numbers into paths: rectangles, ellipses, polygons, stars
 * and the shape that shows a bitmap. Tests compare the command order first where it matters, then
 * end points, exactly where possible and within a tolerance after trigonometry. Odd input, such as
 * swapped corners or too few sides, must still give a defined path.
 */
#include "qz/core/shape.h"

#include "qz/core/geom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qz;
using V = PathCmd::Verb;

std::vector<V> verbs(const Path& p) {
    std::vector<V> v;
    for (const PathCmd& c : p) v.push_back(c.verb);
    return v;
}

TEST(Shape, RectPathKeepsCornerOrder) {
    EXPECT_EQ(rect_path({0, 0, 64, 32}), (Path{PathCmd::move_to(0, 0), PathCmd::line_to(64, 0),
                                               PathCmd::line_to(64, 32), PathCmd::line_to(0, 32), PathCmd::close()}));
    // The corners are not sorted: x comes from the second one, 0, and y from the first, 10.
    EXPECT_EQ(rect_path({10, 10, 0, 0})[1], PathCmd::line_to(0, 10));
}

TEST(Shape, RoundedRect) {
    Path p = rounded_rect_path({0, 0, 40, 100}, 30);  // radius limited to 20
    EXPECT_EQ(verbs(p), (std::vector<V>{V::M, V::C, V::L, V::C, V::L, V::C, V::L, V::C, V::Z}));
    EXPECT_EQ(p[0], PathCmd::move_to(0, 20));
    EXPECT_EQ(p[1].end(), (Point{20, 0}));
    EXPECT_EQ(p[2], PathCmd::line_to(20, 0));  // straight top piece of length 0
    EXPECT_EQ(p[3].end(), (Point{40, 20}));
    EXPECT_EQ(p[4], PathCmd::line_to(40, 80));
    EXPECT_EQ(p[5].end(), (Point{20, 100}));
    EXPECT_EQ(p[6], PathCmd::line_to(20, 100));
    EXPECT_EQ(p[7].end(), (Point{0, 80}));
    // The first arc runs from 180° to 270°: its control points hug the top-left corner.
    EXPECT_NEAR(p[1].v[0], 0, 1e-12);
    EXPECT_NEAR(p[1].v[1], 20 - 20 * 0.5522847498, 1e-6);
    // Only the radius's magnitude counts, and swapped corners are sorted here, unlike in
    // rect_path.
    EXPECT_EQ(rounded_rect_path({0, 0, 40, 100}, -5), rounded_rect_path({0, 0, 40, 100}, 5));
    EXPECT_EQ(rounded_rect_path({40, 100, 0, 0}, 5), rounded_rect_path({0, 0, 40, 100}, 5));
    // The start is (x0, y0 + radius), so here the NaN edge has given way to 100 and the radius is
    // 0.
    EXPECT_EQ(rounded_rect_path({0, NAN, 40, 100}, 5)[0], PathCmd::move_to(0, 100));
    Path zero = rounded_rect_path({0, 0, 10, 10}, 0);
    // A zero radius keeps its arcs as curves of no length, so the command order stays the same.
    EXPECT_EQ(zero[1], PathCmd::cubic_to(0, 0, 0, 0, 0, 0));
    EXPECT_GT(rounded_rect_path({0, 0, 1000, 1000}, 400).size(), 9u);
}

TEST(Shape, Ellipse) {
    Path wide = ellipse_path({0, 0, 100, 50});
    EXPECT_EQ(verbs(wide), (std::vector<V>{V::M, V::C, V::C, V::C, V::C}));
    EXPECT_EQ(wide[0], PathCmd::move_to(100, 25));
    EXPECT_EQ(wide.back().end(), (Point{100, 25}));
    EXPECT_EQ(wide[1].end(), (Point{50, 50}));  // clockwise on the stage: right, bottom, left, top
    Path tall = ellipse_path({0, 0, 50, 100});
    EXPECT_EQ(tall[0], PathCmd::move_to(25, 100));
    EXPECT_EQ(tall[1].end(), (Point{0, 50}));
    // Bigger ellipses need more than four curves to stay within the tolerance.
    EXPECT_GT(ellipse_path({0, 0, 1000, 1000}).size(), 5u);
    // Within tolerance 0.1 of the true ellipse.
    for (const auto& s : curve::segments(path_to_curve_path(wide)))
        for (int i = 0; i <= 20; ++i) {
            Point q = s.eval(i / 20.0);
            double e = std::hypot((q.x - 50) / 50, (q.y - 25) / 25);
            // On the true ellipse e is 1; straying 0.1 along the short radius of 25 changes it by
            // 0.004.
            EXPECT_NEAR(e, 1, 0.1 / 25);
        }
}

TEST(Shape, PolygonAndStar) {
    Path tri = polygon_path(3, 10);
    EXPECT_EQ(polygon_path(0, 10), tri);
    EXPECT_EQ(polygon_path(2, 10), tri);
    EXPECT_EQ(verbs(tri), (std::vector<V>{V::M, V::L, V::L, V::Z}));
    EXPECT_EQ(tri[0], PathCmd::move_to(0, -10));
    EXPECT_GT(tri[1].v[0], 0);  // clockwise: the second vertex lies to the right

    Path star = star_path(5, 100, 0.5);
    ASSERT_EQ(star.size(), 11u);
    // The first inner vertex has radius 50 and lies 36° past the top: x is 50 sin 36°, y is -50
    // cos 36°.
    EXPECT_NEAR(star[1].v[0], 29.389262614623657, 1e-9);
    EXPECT_NEAR(star[1].v[1], -40.45084971874737, 1e-9);
    // The inner ratio is held between 0.05 and 1, hence radius 5 for 0 and 100 for 3.
    EXPECT_NEAR(std::hypot(star_path(5, 100, 0)[1].v[0], star_path(5, 100, 0)[1].v[1]), 5, 1e-9);
    EXPECT_NEAR(std::hypot(star_path(5, 100, 3)[1].v[0], star_path(5, 100, 3)[1].v[1]), 100, 1e-9);
    // The point count is capped at 2^20; two vertices per point and the close make the size.
    EXPECT_EQ(star_path(4000000000u, 1, 0.5).size(), 2u * (1u << 20) + 1);
}

TEST(Shape, BitmapRect) {
    Shape s = bitmap_rect_shape(7, 64, 32);
    EXPECT_EQ(s.path, rect_path({0, 0, 64, 32}));
    ASSERT_TRUE(s.fill);
    const auto* b = s.fill->get<Paint::Bitmap>();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->asset, 7u);
    EXPECT_EQ(b->xf, (std::array<double, 6>{1, 0, 0, 1, 0, 0}));
    EXPECT_FALSE(b->repeat);
    EXPECT_FALSE(s.stroke);
    EXPECT_EQ(s.fill_rule, FillRule::NonZero);
}

}  // namespace
