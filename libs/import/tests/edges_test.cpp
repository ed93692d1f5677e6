// Edge-list assembly: filing by the left and right fill and the line style, joining one fill's edges into
// closed contours and one line style's runs into an open path.

#include "edges.h"

#include <gtest/gtest.h>

namespace qz::import {
namespace {

using C = PathCmd;

// The first point only places the pen and each later one adds a straight edge from there, so
// points must not be empty. The styles are set first because add_edge files under the styles
// current at that moment.
EdgeCollector walk(std::uint32_t left, std::uint32_t right, std::initializer_list<EdgePoint> points) {
    EdgeCollector e;
    e.fill_left = left;
    e.fill_right = right;
    auto it = points.begin();
    e.pen = *it++;
    for (; it != points.end(); ++it)
        e.add_edge(std::nullopt, *it);
    return e;
}

// The last point repeats the first, which makes four edges and a closed outline. At the scale of
// 0.05 used below, a side of 100 units becomes 5.
const std::initializer_list<EdgePoint> kSquare = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};

TEST(EdgesToPath, JoinsOneFillIntoClosedContours) {
    struct Case {
        const char* name;
        std::vector<EdgeSegment> edges;
        Path expected;
    };
    // A straight edge leaves its control point at the default, which the comparisons below rely on
    // as well.
    auto line = [](EdgePoint a, EdgePoint b) { return EdgeSegment{false, {}, a, b}; };
    std::vector<EdgeSegment> right = walk(0, 1, kSquare).fills[1];
    std::vector<EdgeSegment> left = walk(1, 0, kSquare).fills[1];
    std::vector<EdgeSegment> two_squares = right;
    // The second square lies 1000 units to the right, 50 after scaling, so no point of it touches
    // the first and a contour of its own is expected.
    for (EdgeSegment e : right) {
        e.start.x += 1000, e.end.x += 1000;
        two_squares.push_back(e);
    }
    // Expected paths depend on the order of the edges: a contour starts with the first edge not
    // yet used. The left-hand walk therefore starts at (5, 0), because its first edge, (0, 0) to
    // (100, 0), is filed reversed. Joining compares whole units, so 20 and 21 stay apart although
    // they scale to 1 and 1.05.
    const Case cases[] = {
        {"square walked with the fill on the right",
         right,
         {C::move_to(0, 0), C::line_to(5, 0), C::line_to(5, 5), C::line_to(0, 5), C::line_to(0, 0),
          C::close()}},
        {"the same walk with the fill on the left runs backwards",
         left,
         {C::move_to(5, 0), C::line_to(0, 0), C::line_to(0, 5), C::line_to(5, 5), C::line_to(5, 0),
          C::close()}},
        {"two separate squares",
         two_squares,
         {C::move_to(0, 0), C::line_to(5, 0), C::line_to(5, 5), C::line_to(0, 5), C::line_to(0, 0),
          C::close(), C::move_to(50, 0), C::line_to(55, 0), C::line_to(55, 5), C::line_to(50, 5),
          C::line_to(50, 0), C::close()}},
        {"edges that stop short still close",
         {line({0, 0}, {20, 0}), line({20, 0}, {20, 20}), line({20, 20}, {0, 20})},
         {C::move_to(0, 0), C::line_to(1, 0), C::line_to(1, 1), C::line_to(0, 1), C::close()}},
        // From (20, 0) two edges go on: the first added continues, the other begins a later contour.
        {"the first of two edges at one point continues",
         {line({0, 0}, {20, 0}), line({20, 0}, {20, 20}), line({20, 0}, {40, 0}), line({20, 20}, {0, 0})},
         {C::move_to(0, 0), C::line_to(1, 0), C::line_to(1, 1), C::line_to(0, 0), C::close(),
          C::move_to(1, 0), C::line_to(2, 0), C::close()}},
        {"points one unit apart do not join",
         {line({0, 0}, {20, 0}), line({21, 0}, {0, 0})},
         {C::move_to(0, 0), C::line_to(1, 0), C::close(), C::move_to(1.05, 0), C::line_to(0, 0), C::close()}},
        {"a quadratic edge keeps its control point",
         {EdgeSegment{true, {20, 20}, {0, 0}, {40, 0}}, line({40, 0}, {0, 0})},
         {C::move_to(0, 0), C::quad_to(1, 1, 2, 0), C::line_to(0, 0), C::close()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With a factor of 0.05, 20 units make 1, so (20, 20) in the edges reads (1, 1) in the
        // expected path.
        EXPECT_EQ(edges_to_path(c.edges, 0.05), c.expected);
    }
}

TEST(EdgeCollector, FilesEachEdgeUnderItsStyles) {
    EdgeCollector e;
    // Two different fills show the directions apart: the right one gets the edge as drawn, the
    // left one gets it with start and end swapped. The control point is the same in both, since
    // reversing a quadratic curve doesn't change it.
    e.fill_right = 1;
    e.fill_left = 2;
    e.add_edge(EdgePoint{5, 5}, {10, 0});
    EXPECT_EQ(e.fills[1], (std::vector<EdgeSegment>{{true, {5, 5}, {0, 0}, {10, 0}}}));
    EXPECT_EQ(e.fills[2], (std::vector<EdgeSegment>{{true, {5, 5}, {10, 0}, {0, 0}}}));

    // The same style on both sides files the edge twice, once each way.
    EdgeCollector same = walk(3, 3, {{0, 0}, {10, 0}});
    // The reversed edge comes first, so the left fill is filed before the right one. The
    // comparison pins that order, on which the start of a contour depends.
    EXPECT_EQ(same.fills[3],
              (std::vector<EdgeSegment>{{false, {}, {10, 0}, {0, 0}}, {false, {}, {0, 0}, {10, 0}}}));

    // Without styles nothing is filed, but the pen moves.
    EdgeCollector none = walk(0, 0, {{0, 0}, {10, 0}, {10, 10}});
    // Style 0 means no fill or line and must not create an entry, not even an empty one.
    EXPECT_TRUE(none.fills.empty());
    EXPECT_TRUE(none.strokes.empty());
    EXPECT_EQ(none.pen, (EdgePoint{10, 10}));
}

TEST(StrokeEdgesToPath, MovesOnlyWhereARunLeavesThePen) {
    EdgeCollector e;
    e.line = 1;
    e.add_edge(std::nullopt, {10, 0});
    e.run_open = false; // as after a move to where the pen already is
    // This edge begins at (10, 0), exactly where the last one ended, so the path goes on without a
    // second move_to although the run was closed.
    e.add_edge(std::nullopt, {10, 10});
    ASSERT_EQ(e.strokes[1].size(), 2u);
    EXPECT_EQ(stroke_edges_to_path(e.strokes[1], 1.0),
              (Path{C::move_to(0, 0), C::line_to(10, 0), C::line_to(10, 10)}));

    e.run_open = false;
    // Now the pen really jumps, from (10, 10) to (20, 0), and the path needs a move_to before the
    // curve.
    e.pen = {20, 0};
    e.add_edge(EdgePoint{25, 5}, {30, 0});
    EXPECT_EQ(stroke_edges_to_path(e.strokes[1], 1.0),
              (Path{C::move_to(0, 0), C::line_to(10, 0), C::line_to(10, 10), C::move_to(20, 0),
                    C::quad_to(25, 5, 30, 0)}));
    // Entries with nothing in them give no commands at all, not even a lone move_to.
    EXPECT_TRUE(stroke_edges_to_path({{}, {}}, 1.0).empty());
}

} // namespace
} // namespace qz::import
