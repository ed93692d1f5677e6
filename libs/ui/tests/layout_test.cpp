// Polygon fills under the even-odd rule, grids by id and rows that wrap or run from the right.

#include <qz/ui/layout.h>
#include <qz/ui/testing/harness.h>
#include <qz/ui/widgets.h>

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

using namespace qz::ui;
using qz::ui::testing::UiHarness;

namespace {

// Even-odd inside test of the outline itself.
bool inside_even_odd(const std::vector<Point>& poly, Point p) {
    // Follows a ray from p to the right and flips the answer at every edge it crosses, so an odd
    // number of crossings means inside.
    bool in = false;
    // j trails i by one and starts at the last point, which adds the closing edge. For an empty
    // outline size() - 1 wraps around, but the loop then never runs.
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point &a = poly[i], &b = poly[j];
        // An edge counts only if exactly one end lies below p.y. That keeps a corner shared by two
        // edges from being counted twice, and it skips horizontal edges, for which the division
        // would be by zero.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

bool inside_triangles(const std::vector<Point>& tris, Point p) {
    for (std::size_t i = 0; i + 2 < tris.size(); i += 3) {
        auto cross = [](Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
        // Each cross product tells on which side of an edge p lies. Equal signs mean inside, and
        // both signs are accepted, so the triangles may wind either way; a point on an edge gives
        // zero and counts as inside.
        float d1 = cross(tris[i], tris[i + 1], p), d2 = cross(tris[i + 1], tris[i + 2], p), d3 = cross(tris[i + 2], tris[i], p);
        if ((d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0)) return true;
    }
    return false;
}

std::vector<Point> star(int points, float radius) {
    // With five points the corners come at 0, 144, 288, 72 and 216 degrees. The number must be
    // odd: with six, the step of 120 degrees would visit just three corners, twice each.
    std::vector<Point> out;
    for (int i = 0; i < points; ++i) {
        double a = i * 2 * M_PI * 2 / points;  // every second corner: the outline crosses itself
        out.push_back({float(50 + radius * std::cos(a)), float(50 + radius * std::sin(a))});
    }
    return out;
}

TEST(PolygonFill, CoversExactlyTheEvenOddInsideOfAnyOutline) {
    // The outlines cover both windings, concave corners, self-crossings and repeated points. In
    // the lasso the inner loop runs the same way round as the outer one, so its middle is enclosed
    // twice and counts as outside.
    struct Case {
        const char* name;
        std::vector<Point> outline;
    } cases[] = {
        {"square", {{10, 10}, {90, 10}, {90, 90}, {10, 90}}},
        {"clockwise L", {{10, 10}, {10, 90}, {90, 90}, {90, 60}, {40, 60}, {40, 10}}},
        {"comb", {{0, 0}, {100, 0}, {100, 80}, {80, 80}, {80, 20}, {60, 20}, {60, 80}, {40, 80}, {40, 20}, {20, 20}, {20, 80}, {0, 80}}},
        {"pentagram", star(5, 45)},  // the centre stays empty
        {"figure eight", {{10, 10}, {90, 90}, {90, 10}, {10, 90}}},
        {"lasso wound twice", {{10, 50}, {50, 10}, {90, 50}, {50, 90}, {20, 50}, {50, 20}, {80, 50}, {50, 80}}},
        {"with a repeated point and a closing copy", {{10, 10}, {90, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 10}}},
    };
    for (const Case& c : cases) {
        std::vector<Point> tris = fill_triangles(c.outline);
        ASSERT_EQ(tris.size() % 3, 0u) << c.name;
        int checked = 0;
        // The odd offsets and steps keep the 33 by 31 samples off the horizontal and vertical
        // edges, which lie on whole numbers. On an edge the two inside tests may differ, as the
        // triangle test includes its border.
        for (float y = 0.53f; y < 100; y += 3.1f)
            for (float x = 0.37f; x < 100; x += 3.3f) {
                bool want = inside_even_odd(c.outline, {x, y});
                EXPECT_EQ(inside_triangles(tris, {x, y}), want) << c.name << " at " << x << "," << y;
                checked += want;
            }
        // Without this an outline that no sample hits would pass with no triangles at all.
        EXPECT_GT(checked, 0) << c.name;
    }
    EXPECT_FALSE(inside_triangles(fill_triangles(star(5, 45)), {50, 50}));
    for (std::size_t i = 0; i + 2 < fill_triangles(star(5, 45)).size(); i += 3) {
        auto t = fill_triangles(star(5, 45));
        // The cross product of two sides is twice the signed area; only zero is ruled out, as
        // either winding is allowed.
        float area = (t[i + 1].x - t[i].x) * (t[i + 2].y - t[i].y) - (t[i + 1].y - t[i].y) * (t[i + 2].x - t[i].x);
        EXPECT_NE(area, 0) << "a triangle without area";
    }
    EXPECT_TRUE(fill_triangles(std::vector<Point>{{0, 0}, {10, 10}}).empty());
    EXPECT_TRUE(fill_triangles(std::vector<Point>{{0, 0}, {10, 0}, {20, 0}}).empty());  // no area
}

TEST(Layout, GridColumnsKeepTheirWidthAndRowsFlowRightToLeftOrWrap) {
    // The drawing function captures this by reference, so assigning to it later resizes the window
    // in the next frames.
    float row_width = 300;
    UiHarness h([&](FrameContext&) {
        ImGui::SetNextWindowPos({0, 0});
        // The extra 16 is 8 of padding on each side, so the content runs from x = 8 to 8 +
        // row_width; the edge checks below rely on that.
        ImGui::SetNextWindowSize({row_width + 16, 400});
        ImGui::Begin("##t", nullptr, ImGuiWindowFlags_NoDecoration);
        if (begin_grid("##props")) {
            next_cell();
            label("Breite");
            next_cell();
            button("A");
            next_cell();
            label("Bildrate");
            next_cell();
            button("B");
            end_grid();
        }
        {
            // The surrounding braces end the row before the next widgets are drawn.
            Row r("##status", Row::Direction::RightToLeft);
            r.item([] { button("Erstes"); });
            r.item([] { button("Zweites"); });
        }
        begin_framed(6);
        button("Innen");
        end_framed();
        button("Danach");
        {
            Row r("##wrap", Row::Direction::LeftToRightWrapped);
            for (const char* l : {"Eins##w", "Zwei##w2", "Drei##w3", "Vier##w4", "Fünf##w5", "Sechs##w6"})
                r.item([&] { button(l); });
        }
        ImGui::End();
    });
    // Positions may depend on sizes measured in an earlier frame, so they are read only after a
    // few.
    h.frames(3);
    // Second column cells start at the same x, right of the widest first-column cell.
    EXPECT_EQ(h.find("A")->rect.min.x, h.find("B")->rect.min.x);
    EXPECT_GE(h.find("A")->rect.min.x, h.find("Bildrate")->rect.max.x);
    // Right to left: the first item sits at the right edge, the second left of it.
    const UiItem *first = h.find("Erstes"), *second = h.find("Zweites");
    // The right edge is 8 + 300 = 308, with a little room for rounding.
    EXPECT_NEAR(first->rect.max.x, 8 + row_width, 1.5);
    EXPECT_LT(second->rect.max.x, first->rect.min.x);
    EXPECT_EQ(second->rect.min.y, first->rect.min.y);
    // The framed box keeps its margin around the content, and what follows starts below the frame.
    const UiItem *inner = h.find("Innen"), *after = h.find("Danach");
    // 6 is the margin given to begin_framed(): the text below clears the content by at least that
    // much, and the framed button is indented by exactly that much.
    EXPECT_GE(after->rect.min.y, inner->rect.max.y + 6);
    EXPECT_EQ(after->rect.min.x + 6, inner->rect.min.x);
    // Wrapping: no item passes the right edge, and there is more than one line.
    float right = 0, top = 1e9f, bottom = 0;
    // The part of a label after ## is the id that find() looks up. top and bottom both collect
    // upper edges, so bottom is where the lowest line starts, not where it ends.
    for (const char* id : {"w", "w2", "w3", "w4", "w5", "w6"}) {
        right = std::max(right, h.find(id)->rect.max.x);
        top = std::min(top, h.find(id)->rect.min.y);
        bottom = std::max(bottom, h.find(id)->rect.min.y);
    }
    EXPECT_LE(right, 8 + row_width + 0.5f);
    EXPECT_EQ(h.find("w")->rect.min.y, top);
    row_width = 150;  // narrower: more lines
    h.frames(3);
    float narrower_bottom = 0;
    for (const char* id : {"w", "w2", "w3", "w4", "w5", "w6"}) narrower_bottom = std::max(narrower_bottom, h.find(id)->rect.min.y);
    // Halving the width must push the lowest line further down, which also shows that there was
    // more than one line.
    EXPECT_GT(narrower_bottom, bottom);
}

}  // namespace
