// The commands that change every selected element through `edit_selected_elements`.

#include "editor_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qz::editor {
namespace {

using namespace test;

// Indexes the root timeline by position, not by id, and checks no bounds. The reference points
// into the document, so read it anew after a command that may insert keyframes.
const Transform& transform_of(const EditorState& s, std::size_t layer, std::size_t k = 0, std::size_t i = 0) {
    return s.document.root.layers[layer].keyframes[k].elements[i].transform;
}

TEST(TransformCommandsTest, EachElementAboutItsOwnRegistrationPoint) {
    // Flipping the selection as a group would swap the squares at x = 100 and x = 0. Here the sign
    // of the scale changes and each position stays.
    EditorState s = state_with({layer(1, {span(0, 1, {square(11, 100, 50), square(12, 0, 0)})})});
    s.selection = {11, 12};
    s.flip_horizontal();
    EXPECT_EQ(transform_of(s, 0).scale_x, -1);
    EXPECT_EQ(transform_of(s, 0).x, 100);  // the two do not swap places
    s.flip_horizontal();
    EXPECT_EQ(transform_of(s, 0), (Transform{100, 50, 1, 1, 0, 0}));
    s.flip_vertical();
    EXPECT_EQ(transform_of(s, 0, 0, 1).scale_y, -1);
    // Quarter turns add up and are not wrapped: four of them give 360, not 0.
    for (int i = 0; i < 4; ++i) s.rotate_90();
    EXPECT_EQ(transform_of(s, 0).rotation, 360);

    // Position comes first in the initialiser, then both scales. The reset keeps (100, 50) and
    // returns the other four values to their defaults.
    s.document.root.layers[0].keyframes[0].elements[0].transform = {100, 50, 2, 1, 30, 10};
    s.reset_transform();
    EXPECT_EQ(transform_of(s, 0), (Transform{100, 50, 1, 1, 0, 0}));

    s.nudge(10, 0);
    s.nudge(0, -1);
    EXPECT_EQ(transform_of(s, 0).x, 110);
    EXPECT_EQ(transform_of(s, 0).y, 49);
}

TEST(TransformCommandsTest, NothingSelectedOrShownDoesNothingAtAll) {
    EditorState s = state_with({layer(1, {tweened(0, 10, {square(11, 0, 0)}), span(10, 1)})});
    // Frame 4 lies inside the tween, where a real edit would insert a keyframe. With no selection,
    // or with an id that matches no element, the count must stay at 2.
    s.current_frame = 4;
    s.nudge(1, 1);
    s.selection = {99};
    s.flip_horizontal();
    EXPECT_FALSE(s.pending_change);
    EXPECT_EQ(s.document.root.layers[0].keyframes.size(), 2u);
}

TEST(TransformCommandsTest, LockedLayersStayAndTweensGetAKeyframe) {
    Layer locked = layer(1, {span(0, 10, {square(11, 0, 0)})});
    locked.locked = true;
    Layer tween = layer(2, {tweened(0, 10, {square(21, 0, 0)}), span(10, 1, {square(21, 100, 0)})});
    // The locked layer's square is selected as well, and the edit has to pass over it while still
    // reaching layer 2.
    EditorState s = state_with({locked, tween});
    s.current_frame = 4;
    s.selection = {11, 21};
    s.flip_horizontal();
    EXPECT_EQ(transform_of(s, 0).scale_x, 1);
    const Layer& l = s.document.root.layers[1];
    // An edit in the middle of a tween first fixes the shown state as a keyframe at frame 4, then
    // changes that one. Its x is 100 * 4 / 10 = 40, and the start keyframe keeps its scale of 1.
    ASSERT_EQ(l.keyframes.size(), 3u);
    EXPECT_EQ(spans_of(l)[0], (std::pair<std::uint32_t, std::uint32_t>{0, 4}));
    EXPECT_EQ(transform_of(s, 1, 0).scale_x, 1);
    EXPECT_EQ(transform_of(s, 1, 1).scale_x, -1);
    EXPECT_NEAR(transform_of(s, 1, 1).x, 40, 1e-5);  // tweens interpolate in 32-bit floats

    // At the span's start the span's own element changes.
    s.current_frame = 0;
    s.rotate_90();
    EXPECT_EQ(transform_of(s, 1, 0).rotation, 90);
    EXPECT_EQ(s.document.root.layers[1].keyframes.size(), 3u);
}

TEST(TransformCommandsTest, ApplyTransformsTakesTheFirstEntryOfEachId) {
    EditorState s = state_with({layer(1, {span(0, 1, {square(11, 0, 0), square(12, 0, 0), square(13, 7, 0)})})});
    // Element 13 is selected but has no entry, so it keeps x = 7. The second entry for 11 is
    // ignored, and the NaN in the entry for 12 discards that whole transform.
    s.selection = {11, 12, 13};
    s.apply_transforms({{11, Transform{1, 2, 1, 1, 0, 0}}, {11, Transform{9, 9, 1, 1, 0, 0}},
                        {12, Transform{std::nan(""), 0, 1, 1, 0, 0}}});
    EXPECT_EQ(transform_of(s, 0, 0, 0), (Transform{1, 2, 1, 1, 0, 0}));
    EXPECT_EQ(transform_of(s, 0, 0, 1), (Transform{0, 0, 1, 1, 0, 0}));
    EXPECT_EQ(transform_of(s, 0, 0, 2).x, 7);
}

TEST(TransformCommandsTest, NumbersThatAreNotFiniteNeverReachTheDocument) {
    EditorState s = state_with({layer(1, {span(0, 1, {square(11, 0, 0)})})});
    s.selection = {11};
    const double big = std::numeric_limits<double>::max();
    s.nudge(std::nan(""), 0);
    s.nudge(0, INFINITY);
    // The largest finite double is still accepted. Adding it once more gives infinity, so the
    // second nudge is dropped and x stays as it was.
    s.nudge(big, 0);
    s.nudge(big, 0);  // would overflow
    EXPECT_EQ(transform_of(s, 0).x, big);
    // An edit counts as a whole: the alpha of 0.5 is valid, but the NaN in the path takes it back
    // too.
    s.edit_selected_elements([](Element& e) {
        e.alpha = 0.5f;
        e.get<Shape>()->path[1].v[0] = std::nan("");
    });
    EXPECT_EQ(s.document.root.layers[0].keyframes[0].elements[0].alpha, 1.0f);
    s.edit_selected_elements([](Element& e) { e.name = "neu"; });
    EXPECT_EQ(s.document.root.layers[0].keyframes[0].elements[0].name, "neu");
}

}  // namespace
}  // namespace qz::editor
