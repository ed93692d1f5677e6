/*
 * Checks the geometry and colour functions with values that can be worked out by hand: paths and
 * paints under matrices, the split of a matrix into a Transform, colour parsing and blending,
 * flattening, even resampling, smooth curves through points, and interpolation. Exact comparison
 * is used where the arithmetic is expected to come out exactly, and tolerances where angles, roots
 * or curve lengths are involved. Several cases feed in NaN, empty or degenerate input to pin down
 * which result comes back.
 */
#include "qz/core/color.h"
#include "qz/core/geom.h"
#include "qz/core/shape.h"

#include "geom_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace qz;

TEST(Geom, CurvePathBridgeCopiesElementForElement) {
    // The path starts with a line before any move, and the round trip must keep it: the bridge
    // neither repairs nor reorders elements.
    Path p{PathCmd::line_to(1, 2), PathCmd::move_to(0, 0), PathCmd::quad_to(1, 2, 3, 4),
           PathCmd::cubic_to(1, 2, 3, 4, 5, 6), PathCmd::close()};
    curve::CurvePath c = path_to_curve_path(p);
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[3].kind, curve::PathEl::Kind::CurveTo);
    EXPECT_EQ(c[3].p[2], (Point{5, 6}));
    EXPECT_EQ(path_from_curve_path(c), p);
}

TEST(Geom, TransformPathMapsControlPoints) {
    Path p{PathCmd::move_to(1, 1), PathCmd::quad_to(2, 0, 3, 1), PathCmd::close()};
    // This matrix maps x to 2x + 10 and y to 3y + 20, so the control point (2, 0) becomes (14, 20)
    // and the end point (3, 1) becomes (16, 23).
    Path q = transform_path(p, Affine{2, 0, 0, 3, 10, 20});
    EXPECT_EQ(q[1], PathCmd::quad_to(14, 20, 16, 23));
    EXPECT_EQ(q[2].verb, PathCmd::Verb::Z);
}

TEST(Geom, TransformToAffineAndBack) {
    Transform t{10, 20, 2, 3, 90, 0};
    Affine m = to_affine(t);
    // The first column is the x axis scaled by 2 and turned by 90 degrees, (0, 2); the second is
    // the y axis scaled by 3 and turned, (−3, 0).
    EXPECT_NEAR(m.a, 0, 1e-12);
    EXPECT_NEAR(m.b, 2, 1e-12);
    EXPECT_NEAR(m.c, -3, 1e-12);
    EXPECT_NEAR(m.d, 0, 1e-12);
    EXPECT_EQ(m.e, 10);
    EXPECT_EQ(m.f, 20);
    Transform back = from_affine(m);
    EXPECT_NEAR(back.rotation, 90, 1e-12);
    EXPECT_NEAR(back.scale_x, 2, 1e-12);
    EXPECT_NEAR(back.scale_y, 3, 1e-12);

    // scale_x is the length of the first column and so never negative. The flip has to go into a
    // half turn together with a negative scale_y.
    Transform mirror = from_affine({-1, 0, 0, 1, 0, 0});
    EXPECT_NEAR(mirror.rotation, 180, 1e-12);
    EXPECT_NEAR(mirror.scale_x, 1, 1e-12);
    EXPECT_NEAR(mirror.scale_y, -1, 1e-12);
    EXPECT_NEAR(mirror.skew_x, 0, 1e-9);

    // A zero matrix has no direction to read a rotation from and must give plain zeros rather than
    // NaN.
    EXPECT_EQ(from_affine({0, 0, 0, 0, 0, 0}), (Transform{0, 0, 0, 0, 0, 0}));
    // Exactly 1e-12 counts as zero.
    EXPECT_EQ(from_affine({1e-12, 0, 5, 5, 0, 0}).scale_y, 0);

    // Round trip over a table of transforms.
    for (Transform x : {Transform{1, 2, 1.5, -0.5, -170, 30}, Transform{0, 0, 0.2, 4, 180, -60},
                        Transform{-5, 7, 3, 3, 45, 89}}) {
        // The table keeps scale_x positive, since a negative one would come back as a half turn.
        // The skew gets a looser tolerance because its tangent grows steeply near 89 degrees.
        Transform y = from_affine(to_affine(x));
        EXPECT_NEAR(y.x, x.x, 1e-9);
        EXPECT_NEAR(y.scale_x, x.scale_x, 1e-9);
        EXPECT_NEAR(y.scale_y, x.scale_y, 1e-9);
        EXPECT_NEAR(y.rotation, x.rotation, 1e-9);
        EXPECT_NEAR(y.skew_x, x.skew_x, 1e-7);
    }
}

TEST(Geom, PaintUnderMatrix) {
    Paint r = Paint::Radial{{1, 1}, 10, {}};
    EXPECT_EQ(transform_paint(r, Affine::scale(2, 2)).get<Paint::Radial>()->radius, 20);
    // The radius follows the change in area: 2 · 0.5 = 1 leaves it at 10, where averaging the two
    // scales would give 12.5.
    EXPECT_EQ(transform_paint(r, Affine{2, 0, 0, 0.5, 0, 0}).get<Paint::Radial>()->radius, 10);
    EXPECT_EQ(transform_paint(r, Affine::translate(5, 0)).get<Paint::Radial>()->center, (Point{6, 1}));
    Paint l = Paint::Linear{{0, 0}, {1, 0}, {{0, {1, 2, 3, 4}}}};
    Paint lp = transform_paint(l, Affine::scale(3, 1));
    auto* lt = lp.get<Paint::Linear>();
    EXPECT_EQ(lt->end, (Point{3, 0}));
    EXPECT_EQ(lt->stops.size(), 1u);
    Paint b = Paint::Bitmap{7, {1, 0, 0, 1, 5, 0}, false};
    Paint bp = transform_paint(b, Affine::scale(2, 2));
    auto* bt = bp.get<Paint::Bitmap>();
    // The new matrix is applied after the paint's own, so the offset is scaled as well, from 5 to
    // 10.
    EXPECT_EQ(bt->xf, (std::array<double, 6>{2, 0, 0, 2, 10, 0}));
    EXPECT_EQ(transform_paint(Paint::solid({1, 2, 3, 4}), Affine::scale(9, 9)), Paint::solid({1, 2, 3, 4}));
}

TEST(Color, ParseHexColor) {
    // Three digits are doubled each, so "f80" reads as ff8800. Six digits get alpha 255 and eight
    // carry their own. Any number of leading # is skipped, but four or five digits are refused, as
    // are spaces between digits.
    struct Case {
        const char* text;
        std::optional<Rgba> want;
    } cases[] = {
        {"#3399FF", Rgba{51, 153, 255, 255}},
        {"  3399ff80\t", Rgba{51, 153, 255, 128}},
        {"#abc", Rgba{170, 187, 204, 255}},
        {"##f80", Rgba{255, 136, 0, 255}},
        {"\xE2\x80\x83#f80\xC2\xA0", Rgba{255, 136, 0, 255}},  // Unicode spaces around
        {"", std::nullopt},
        {"#", std::nullopt},
        {"#12345", std::nullopt},
        {"#ggg", std::nullopt},
        {"#abcd", std::nullopt},
        {"#ab\xC3\xA4", std::nullopt},
        {"#3399F F", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_hex_color(c.text), c.want) << c.text;
}

TEST(Color, LerpRgbaRoundsHalfAwayAndClamps) {
    // At one half, 255 gives 127.5 and rounds to 128, 1 gives 0.5 and rounds to 1, and 3 gives 1.5
    // and rounds to 2.
    EXPECT_EQ(lerp_rgba({0, 0, 0, 0}, {255, 1, 3, 100}, 0.5f), (Rgba{128, 1, 2, 50}));
    EXPECT_EQ(lerp_rgba({0, 0, 0, 0}, {255, 255, 255, 255}, 2.0f), (Rgba{255, 255, 255, 255}));
    // The channels are clamped, not the factor: 10 − 245 = −235 becomes 0, whereas a factor
    // clamped to 0 would return 10.
    EXPECT_EQ(lerp_rgba({10, 10, 10, 10}, {255, 255, 255, 255}, -1.0f), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(lerp_rgba({10, 10, 10, 10}, {20, 20, 20, 20}, NAN), (Rgba{0, 0, 0, 0}));
}

TEST(Geom, FlattenCollectors) {
    Path tri{PathCmd::move_to(0, 0), PathCmd::line_to(10, 0), PathCmd::line_to(10, 10), PathCmd::close()};
    auto a = flatten_path(tri, 0.25);
    ASSERT_EQ(a.size(), 1u);
    // flatten_path leaves the closing edge implied, while flatten_polylines below repeats the
    // first point to close the triangle.
    EXPECT_EQ(a[0].size(), 3u);
    auto b = flatten_polylines(tri, 0.25);
    ASSERT_EQ(b[0].size(), 4u);
    EXPECT_EQ(b[0].back(), b[0].front());

    Path line{PathCmd::move_to(0, 0), PathCmd::line_to(10, 0), PathCmd::move_to(0, 5), PathCmd::line_to(1, 5),
              PathCmd::line_to(1, 6)};
    auto c = flatten_contours(line, 0.15);
    // The first subpath has only two points and encloses no area, so only the three-point one
    // remains.
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].front(), (Point{0, 5}));

    // Lines before any move are ignored; after a close, curves add nothing while lines still append.
    Path odd{PathCmd::line_to(3, 3), PathCmd::move_to(0, 0), PathCmd::line_to(1, 0), PathCmd::close(),
             PathCmd::quad_to(5, 5, 9, 0), PathCmd::line_to(0, 7)};
    auto d = flatten_path(odd, 0.1);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0], (Polyline{{0, 0}, {1, 0}, {0, 7}}));

    // Repeated points and points at an undefined distance are dropped.
    Path rep{PathCmd::move_to(0, 0), PathCmd::line_to(0, 0), PathCmd::line_to(1e-7, 0), PathCmd::line_to(NAN, 0),
             PathCmd::line_to(5, 0)};
    EXPECT_EQ(flatten_polylines(rep, 0.25)[0], (Polyline{{0, 0}, {5, 0}}));

    // A curve flattens to points on it, ending exactly at its end point.
    Path q{PathCmd::move_to(0, 0), PathCmd::quad_to(50, 100, 100, 0)};
    auto e = flatten_path(q, 0.25);
    EXPECT_GT(e[0].size(), 5u);
    EXPECT_EQ(e[0].back(), (Point{100, 0}));
}

TEST(Geom, ResampleSubpaths) {
    // The outline is 40 long and cut into 48 equal steps of 40/48, so each side takes 12 of them.
    // The start is not repeated at the end.
    auto sq = resample_subpaths(test::square(0, 0, 10));
    ASSERT_EQ(sq.size(), 1u);
    EXPECT_TRUE(sq[0].closed);
    ASSERT_EQ(sq[0].points.size(), 48u);
    for (std::size_t j = 0; j < 12; ++j) {
        EXPECT_NEAR(sq[0].points[j].x, j * 40.0 / 48, 1e-9);
        EXPECT_NEAR(sq[0].points[j].y, 0, 1e-12);
    }
    // Point 12 is the corner, so point 13 lies 13 · 40/48 − 10 ≈ 0.83 along the second side.
    EXPECT_NEAR(sq[0].points[13].y, 40.0 / 48 * 13 - 10, 1e-9);

    auto line = resample_subpaths({PathCmd::move_to(0, 0), PathCmd::line_to(48, 0)});
    ASSERT_EQ(line.size(), 1u);
    EXPECT_FALSE(line[0].closed);
    // An open subpath keeps both ends, so 48 steps need 49 points.
    ASSERT_EQ(line[0].points.size(), 49u);
    for (int j = 0; j < 49; ++j) EXPECT_NEAR(line[0].points[j].x, j, 1e-9);

    // A lone move has no length to spread points over and is left out.
    EXPECT_TRUE(resample_subpaths({PathCmd::move_to(1, 1)}).empty());
    // An open subpath ending on its start counts as closed.
    Path loop{PathCmd::move_to(0, 0), PathCmd::line_to(10, 0), PathCmd::line_to(0, 0)};
    EXPECT_TRUE(resample_subpaths(loop)[0].closed);
    // Curves: points evenly spaced along the arc length within the accuracies.
    Path circle = ellipse_path({-50, -50, 50, 50});
    auto c = resample_subpaths(circle);
    ASSERT_EQ(c[0].points.size(), 48u);
    for (std::size_t j = 0; j + 1 < 48; ++j) {
        Point a = c[0].points[j], b = c[0].points[j + 1];
        EXPECT_NEAR(std::hypot(a.x, a.y), 50, 0.1);
        // std::remainder brings the difference back into −π … π; without it the step where atan2
        // jumps from π to −π would be off by a full turn.
        EXPECT_NEAR(std::remainder(std::atan2(b.y, b.x) - std::atan2(a.y, a.x), 2 * std::numbers::pi),
                    2 * std::numbers::pi / 48, 0.002)
            << j;
    }
}

TEST(Geom, CatmullRom) {
    std::vector<Point> pts{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    Path closed;
    catmull_rom_path(pts, true, closed);
    // One move, four cubics including the one back to the start, and the close. The open run below
    // has no return segment and no close, hence four commands.
    ASSERT_EQ(closed.size(), 6u);
    EXPECT_EQ(closed[0], PathCmd::move_to(0, 0));
    // First cubic: p0 + (p1 − p3)/6 and p1 − (p2 − p0)/6.
    EXPECT_EQ(closed[1], PathCmd::cubic_to(10.0 / 6, -10.0 / 6, 10 - 10.0 / 6, -10.0 / 6, 10, 0));
    EXPECT_EQ(closed[5].verb, PathCmd::Verb::Z);
    Path open;
    catmull_rom_path(pts, false, open);
    ASSERT_EQ(open.size(), 4u);
    // Open runs clamp: the first segment uses p0 twice.
    EXPECT_EQ(open[1], PathCmd::cubic_to(10.0 / 6, 0, 10 - 10.0 / 6, -10.0 / 6, 10, 0));
    Path one;
    catmull_rom_path({{1, 2}}, false, one);
    EXPECT_EQ(one, (Path{PathCmd::move_to(1, 2)}));
    Path none{PathCmd::close()};
    catmull_rom_path({}, true, none);
    // The output path is added to, not cleared, so the close already in it stays.
    EXPECT_EQ(none.size(), 1u);  // appends nothing
}

TEST(Geom, LerpPathAndPaint) {
    Path a{PathCmd::move_to(0, 0), PathCmd::line_to(10, 0)};
    Path b{PathCmd::move_to(10, 10), PathCmd::line_to(20, 30)};
    EXPECT_EQ(lerp_path(a, b, 0.5), (Path{PathCmd::move_to(5, 5), PathCmd::line_to(15, 15)}));
    Path q{PathCmd::move_to(0, 0), PathCmd::quad_to(1, 1, 2, 2)};
    // Paths whose commands differ cannot be blended: the first is kept for factors below 1 and the
    // second is taken otherwise. NaN is not below 1, so it gives the second.
    EXPECT_EQ(lerp_path(a, q, 0.5), a);
    EXPECT_EQ(lerp_path(a, q, 1), q);
    EXPECT_EQ(lerp_path(a, q, NAN), q);

    EXPECT_EQ(lerp_paint(Paint::solid({0, 0, 0, 0}), Paint::solid({255, 100, 3, 255}), 0.5f),
              Paint::solid({128, 50, 2, 128}));
    Paint la = Paint::Linear{{0, 0}, {10, 0}, {{0, {0, 0, 0, 255}}, {1, {255, 255, 255, 255}}}};
    Paint lb = Paint::Linear{{10, 0}, {30, 0}, {{0.5f, {100, 0, 0, 255}}, {1, {255, 255, 255, 0}}}};
    Paint lmp = lerp_paint(la, lb, 0.25f);
    auto* lm = lmp.get<Paint::Linear>();
    ASSERT_TRUE(lm);
    // A quarter of the way, the start is 0 + 0.25 · 10 = 2.5, the end 10 + 0.25 · 20 = 15 and the
    // first offset 0.25 · 0.5 = 0.125.
    EXPECT_EQ(lm->start, (Point{2.5, 0}));
    EXPECT_EQ(lm->end, (Point{15, 0}));
    EXPECT_EQ(lm->stops[0].offset, 0.125f);
    EXPECT_EQ(lm->stops[0].color, (Rgba{25, 0, 0, 255}));
    EXPECT_EQ(lm->stops[1].color.a, 191);  // 255 − 63.75 = 191.25
    Paint ra = Paint::Radial{{0, 0}, 10, {}};
    Paint rb = Paint::Radial{{4, 4}, 20, {}};
    EXPECT_EQ(lerp_paint(ra, rb, 0.5f).get<Paint::Radial>()->radius, 15);
    // Different kinds or stop counts switch at t = 1.
    Paint lb3 = Paint::Linear{{0, 0}, {1, 0}, {{0, {}}}};
    EXPECT_EQ(lerp_paint(la, lb3, 0.9f), la);
    EXPECT_EQ(lerp_paint(la, lb3, 1.0f), lb3);
    // NaN gives the second paint here too, just as it does for paths.
    EXPECT_EQ(lerp_paint(la, ra, NAN), ra);
    Paint bm = Paint::Bitmap{1, {1, 0, 0, 1, 0, 0}, true};
    EXPECT_EQ(lerp_paint(bm, bm, 0.5f), bm);
}

TEST(Geom, SegmentLengths) {
    // The line is the hypotenuse of a 3-4-5 triangle. The quadratic has its control point halfway
    // along a straight line, so its length is simply the distance 10, and both are expected
    // exactly despite the accuracy of 0.05.
    std::vector<curve::Segment> segs{curve::Segment::line({0, 0}, {3, 4}),
                                     curve::Segment::quad({0, 0}, {5, 0}, {10, 0})};
    EXPECT_EQ(segment_lengths(segs, 0.05), (std::vector<double>{5, 10}));
}

}  // namespace
