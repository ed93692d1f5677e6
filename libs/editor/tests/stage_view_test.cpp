// The view transform and the stage hit test.

#include "qz/editor/stage_view.h"

#include "editor_test_util.h"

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
