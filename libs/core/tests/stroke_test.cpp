#include "qz/core/stroke.h"

#include "qz/core/boolean.h"
#include "qz/core/bounds.h"
#include "qz/core/geom.h"

#include "geom_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace qz;
using V = PathCmd::Verb;

StrokeStyle style(double width, LineJoin join, LineCap cap, std::array<double, 2> taper = {1, 1}) {
    return StrokeStyle{Paint::solid({}), width, cap, join, {}, taper};
}

std::size_t count_moves(const Path& p) {
    std::size_t n = 0;
    for (const PathCmd& c : p) n += c.verb == V::M;
    return n;
}

TEST(Stroke, TaperDecidesTheKindOfOutline) {
    Path line{PathCmd::move_to(0, 0), PathCmd::line_to(100, 0)};
    Path plain = stroke_outline(line, style(10, LineJoin::Round, LineCap::Butt, {1, 1.0005}));
    EXPECT_NEAR(test::path_area(plain), 1000, 1e-6);
    Path tapered = stroke_outline(line, style(10, LineJoin::Round, LineCap::Butt, {1, 1.002}));
    EXPECT_EQ(tapered, tapered_stroke_outline(line, 10, 10.02));
    // Dashes are ignored.
    StrokeStyle dashed = style(10, LineJoin::Round, LineCap::Butt);
    dashed.dash = {1, 1};
    EXPECT_EQ(stroke_outline(line, dashed), plain);
}

TEST(Stroke, OutlineAreasPerJoin) {
    Path zig{PathCmd::move_to(0, 0), PathCmd::line_to(100, 0), PathCmd::line_to(100, 100), PathCmd::close()};
    // The closed triangle's stroke: every join appears, so the areas order bevel < round < miter.
    double bevel = test::path_area(stroke_outline(zig, style(6, LineJoin::Bevel, LineCap::Butt)));
    double round = test::path_area(stroke_outline(zig, style(6, LineJoin::Round, LineCap::Butt)));
    double miter = test::path_area(stroke_outline(zig, style(6, LineJoin::Miter, LineCap::Butt)));
    EXPECT_LT(bevel, round);
    EXPECT_LT(round, miter);
    // A curved path with round joins and caps: the area of the sweep within the tolerance.
    Path arc = path_from_curve_path(curve::collect_arc_elements({{0, 0}, {100, 100}, 0, std::numbers::pi, 0}, 0.1));
    double got = test::path_area(stroke_outline(arc, style(10, LineJoin::Round, LineCap::Round)));
    double want = std::numbers::pi / 2 * (105 * 105 - 95 * 95) + std::numbers::pi * 25;
    EXPECT_NEAR(got, want, 0.05 * (std::numbers::pi * 210 + 10));
}

TEST(Stroke, TaperedLineExactBody) {
    Path line{PathCmd::move_to(0, 0), PathCmd::line_to(100, 0)};
    Path o = tapered_stroke_outline(line, 10, 0);
    ASSERT_GE(o.size(), 5u);
    EXPECT_EQ(o[0], PathCmd::move_to(0, 5));
    EXPECT_EQ(o[1], PathCmd::line_to(100, 0));
    EXPECT_EQ(o[2], PathCmd::line_to(100, 0));
    EXPECT_EQ(o[3], PathCmd::line_to(0, -5));
    EXPECT_EQ(o[4].verb, V::Z);
    // One disc of radius 5 around the start, from (5, 0) with increasing angle; none at the end.
    EXPECT_EQ(count_moves(o), 2u);
    EXPECT_EQ(o[5], PathCmd::move_to(5, 0));
    EXPECT_NEAR(o[6].end().x, 0, 1e-12);
    EXPECT_NEAR(o[6].end().y, 5, 1e-12);
    EXPECT_EQ(o.back().verb, V::Z);
    EXPECT_EQ(count_moves(tapered_stroke_outline(line, 0.1, 0.1)), 1u);  // half width 0.05: no discs
    EXPECT_EQ(count_moves(tapered_stroke_outline(line, -4, -4)), 1u);     // negative widths collapse
}

TEST(Stroke, TaperedSubpathsAndClosedLoops) {
    Path sq = test::square(0, 0, 10);
    Path o = tapered_stroke_outline(sq, 4, 4);
    // Body plus both discs, which lie on the start corner.
    ASSERT_EQ(count_moves(o), 3u);
    std::size_t second = 0;
    for (std::size_t i = 1; i < o.size(); ++i)
        if (o[i].verb == V::M) {
            second = i;
            break;
        }
    EXPECT_EQ(o[second], PathCmd::move_to(2, 0));
    // Two subpaths taper on their own: both bodies start at the full start width.
    Path two{PathCmd::move_to(0, 0), PathCmd::line_to(10, 0), PathCmd::move_to(0, 50), PathCmd::line_to(10, 50)};
    Path t = tapered_stroke_outline(two, 8, 0);
    std::vector<PathCmd> starts;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i].verb == V::M && (i == 0 || t[i - 1].verb == V::Z) && i + 1 < t.size() && t[i + 1].verb == V::L)
            starts.push_back(t[i]);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0], PathCmd::move_to(0, 4));
    EXPECT_EQ(starts[1], PathCmd::move_to(0, 54));
    EXPECT_TRUE(tapered_stroke_outline({PathCmd::move_to(1, 1), PathCmd::close()}, 5, 5).empty());
    EXPECT_TRUE(tapered_stroke_outline({}, 5, 5).empty());
}

TEST(Stroke, LongPathsComeBackInOverlappingPiecesCoveringTheStroke) {
    // 1200 points along a zigzag: cut into chunks, whose union is the stroke of the whole path.
    Path zig{PathCmd::move_to(0, 0)};
    for (int i = 1; i < 1200; ++i) zig.push_back(PathCmd::line_to(i * 10.0, i % 2 ? 3.0 : 0.0));
    for (LineJoin join : {LineJoin::Round, LineJoin::Bevel}) {
        Path o = stroke_outline(zig, style(4, join, LineCap::Square));
        EXPECT_GT(count_moves(o), 2u);
        Path united = boolean_op(o, {}, BoolOp::Union, FillRule::NonZero);
        double len = 1199 * std::hypot(10.0, 3.0);
        EXPECT_NEAR(test::path_area(united), len * 4 + 2 * 2 * 4, 0.01 * len * 4);
        // No gaps at the cuts: every point along the centre line is covered.
        Shape s{o, Paint::solid({}), std::nullopt, FillRule::NonZero};
        for (int i : {0, 1, 300, 509, 510, 511, 512, 513, 1019, 1020, 1021, 1022, 1198})
            EXPECT_TRUE(shape_hit_test(s, i * 10.0 + 5, 1.5, 0)) << i;
        EXPECT_FALSE(shape_hit_test(s, 15, 8, 0));
    }
}

TEST(Stroke, BadInputGivesEmptyOutlines) {
    StrokeStyle st = style(4, LineJoin::Miter, LineCap::Square);
    EXPECT_TRUE(stroke_outline({}, st).empty());
    EXPECT_TRUE(stroke_outline({PathCmd::move_to(0, 0), PathCmd::line_to(NAN, 3)}, st).empty());
    EXPECT_TRUE(stroke_outline({PathCmd::move_to(0, 0), PathCmd::line_to(INFINITY, 3)}, st).empty());
    // A path not beginning with M: its first segment starts at its own end point.
    Path no_move{PathCmd::line_to(10, 0), PathCmd::line_to(20, 0)};
    EXPECT_NEAR(test::path_area(stroke_outline(no_move, style(4, LineJoin::Round, LineCap::Butt))), 40, 1e-6);
    // A huge curve at a fine tolerance stays bounded.
    Path huge{PathCmd::move_to(0, 0), PathCmd::cubic_to(1e9, 1e9, -1e9, 1e9, 1, 0)};
    EXPECT_LT(stroke_outline(huge, style(1, LineJoin::Round, LineCap::Round)).size(), 200000u);
    EXPECT_TRUE(tapered_stroke_outline({PathCmd::move_to(0, 0), PathCmd::line_to(NAN, 0)}, 4, 4).empty());
}

}  // namespace
