// The view transform and the stage hit test.

#include "qz/editor/stage_view.h"

#include "editor_test_util.h"

#include "qz/core/bounds.h"
#include "qz/core/geom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qz::editor {
namespace {

using namespace test;

TEST(StageView, MapsBothWays) {
    const StageView v{{100, 50}, 2, {40, 30}};
    EXPECT_EQ(v.to_screen(10, 20), (ScreenPoint{160, 120}));
    const Point p = v.to_stage({160, 120});
    EXPECT_DOUBLE_EQ(p.x, 10);
    EXPECT_DOUBLE_EQ(p.y, 20);
    const Affine a = v.image_affine(1.5f);
    EXPECT_EQ(a, (Affine{3, 0, 0, 3, 60, 45}));
}

TEST(StageHitTest, TopmostOnVisibleUnlockedLayersOnly) {
    // Layer 1 lies on top of layer 2; both hold a square at (0, 0).
    EditorState s = state_with({layer(1, {span(0, 1, {square(10, 0, 0)})}), layer(2, {span(0, 1, {square(20, 0, 0)})})});
    auto hit = stage_hit_test(s, 5, 5);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->element.id, 10u);
    EXPECT_EQ(hit->layer, 1u);

    s.document.root.layers[0].locked = true;
    hit = stage_hit_test(s, 5, 5);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->element.id, 20u);

    s.document.root.layers[1].visible = false;
    EXPECT_FALSE(stage_hit_test(s, 5, 5));
    EXPECT_FALSE(stage_hit_test(s, std::numeric_limits<double>::quiet_NaN(), 5));
}

TEST(StageHitTest, ALayerIdTakesTheFlagsOfItsFirstLayer) {
    // Two layers share id 1: the second one's square is judged by the first one's flags.
    Layer first = layer(1, {span(0, 1, {square(10, 100, 100)})});
    Layer second = layer(1, {span(0, 1, {square(20, 0, 0)})});
    second.locked = true;
    EditorState s = state_with({first, second});
    auto hit = stage_hit_test(s, 5, 5);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->element.id, 20u);
    EXPECT_EQ(hit->layer, 1u);

    s.document.root.layers[0].locked = true;
    s.document.root.layers[1].locked = false;
    EXPECT_FALSE(stage_hit_test(s, 5, 5));
    EXPECT_FALSE(stage_hit_test(s, 105, 105));
}

// The search passes over shapes far from the point without testing them: everywhere around shapes whose
// control points reach beyond their outline, open, stroked or oddly begun, it finds what the shape's own
// test finds.
TEST(StageHitTest, AgreesWithTheShapeTestAroundEachShape) {
    auto shape_of = [](Path path, double stroke_width) {
        Element e = square(10, 30, 40);
        e.transform.rotation = 30;
        e.transform.scale_x = 2;
        e.transform.scale_y = -1.5;
        Shape& shape = *e.get<Shape>();
        shape.path = std::move(path);
        if (stroke_width > 0) shape.stroke = StrokeStyle{Paint::solid({0, 0, 0, 255}), stroke_width};
        return e;
    };
    const std::vector<Element> cases{
        shape_of({PathCmd::move_to(0, 0), PathCmd::cubic_to(200, -150, -100, 150, 40, 0), PathCmd::close()}, 0),
        shape_of({PathCmd::move_to(0, 0), PathCmd::quad_to(60, 160, 80, 0)}, 20),
        shape_of({PathCmd::move_to(0, 0), PathCmd::line_to(40, 10)}, 130),  // reaches past its box's margin
        shape_of({PathCmd::line_to(20, 20), PathCmd::line_to(50, 0), PathCmd::close()}, 0),
        shape_of({PathCmd::close(), PathCmd::move_to(5, 5)}, 4),
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        EditorState s = state_with({layer(1, {span(0, 1, {cases[c]})})});
        s.zoom = 0.5f;
        const Affine m = to_affine(cases[c].transform);
        const Affine inverse = *m.inverse();
        const double tol = (4.0 / 0.5) / std::sqrt(std::abs(m.determinant()));
        int hits = 0;
        for (double x = -250; x <= 350; x += 6.1)
            for (double y = -250; y <= 350; y += 6.1) {
                const Point p = inverse.apply({x, y});
                const bool expected = shape_hit_test(*cases[c].get<Shape>(), p.x, p.y, tol);
                hits += expected;
                ASSERT_EQ(stage_hit_test(s, x, y).has_value(), expected) << "case " << c << " at " << x << ", " << y;
            }
        if (c + 1 < cases.size()) EXPECT_GT(hits, 0) << "case " << c;
    }
}

TEST(StageHitTest, SingularElementsAreSkipped) {
    Element flat = square(10, 0, 0);
    flat.transform.scale_y = 0;
    EditorState s = state_with({layer(1, {span(0, 1, {flat, square(11, 100, 100)})})});
    EXPECT_FALSE(stage_hit_test(s, 5, 0));
    EXPECT_TRUE(stage_hit_test(s, 105, 105));
}

TEST(StageHitTest, ToleranceIsFourScreenPointsAtTheZoom) {
    // A 10 × 10 square without stroke: the outline is hit within 4 / zoom stage units.
    EditorState s = state_with({layer(1, {span(0, 1, {square(10, 0, 0)})})});
    s.zoom = 2;
    EXPECT_TRUE(stage_hit_test(s, 11.9, 5));
    EXPECT_FALSE(stage_hit_test(s, 12.1, 5));
    s.zoom = 1;
    EXPECT_TRUE(stage_hit_test(s, 13.9, 5));

    // A scaled element: the tolerance is in its own units, so the same screen distance.
    Element big = square(11, 0, 0);
    big.transform.scale_x = big.transform.scale_y = 4;
    EditorState t = state_with({layer(1, {span(0, 1, {big})})});
    t.zoom = 2;
    EXPECT_TRUE(stage_hit_test(t, 41.9, 5));
    EXPECT_FALSE(stage_hit_test(t, 42.1, 5));
}

TEST(StageHitTest, OtherKindsByTheirOwnBox) {
    Symbol sym = symbol(50, {layer(51, {span(0, 1, {square(52, 0, 0, 20)})})});
    Document d = document_with({layer(1, {span(0, 1, {instance_of(10, 50, 100, 100)})})});
    d.symbols.push_back(sym);
    EditorState s = EditorState::make(d);
    auto hit = stage_hit_test(s, 110, 110);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->element.id, 10u);
    EXPECT_TRUE(stage_hit_test(s, 96.5, 110));   // within 4 units at zoom 1
    EXPECT_FALSE(stage_hit_test(s, 95.5, 110));
    EXPECT_FALSE(stage_hit_test(s, 124.5, 110));  // the box's far edge is open: 120 + 4 excluded
}

}  // namespace
}  // namespace qz::editor
