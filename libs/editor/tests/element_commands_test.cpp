// The keyframe rule, adding, deleting, selecting and arranging elements.

#include "editor_test_util.h"

#include "qz/editor/edit_rules.h"

#include <gtest/gtest.h>

namespace qz::editor {
namespace {

using namespace test;
using Spans = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Checks how edits find the keyframe they work on, and how elements are added, deleted, selected
// and arranged. keyframe_for_edit returns the index of the keyframe for a frame and may first
// change the layer, by splitting a tween or by extending the layer to that frame. Adding and
// arranging land on such a keyframe, so their tests look at the spans as well as the elements.
// Layers are listed top first, while the elements of a keyframe run from back to front. Locked
// layers stay unchanged throughout, whatever is selected.
TEST(KeyframeRuleTest, ChoosesOrMakesTheKeyframeOfTheFrame) {
    struct Case {
        const char* what;
        Layer layer;
        std::uint32_t frame;
        std::size_t index;
        Spans spans;
    };
    // Splitting keeps the total length: frame 5 of a ten-frame tween gives 0 to 4 and 5 to 9, and
    // the second half, index 1, is edited. Past the end, the last span grows to meet the frame: 5
    // + 7 = 12. A layer whose first span starts late, or that has none, also gets an empty span
    // from frame 0, which shifts the index by one. In the last row start plus duration no longer
    // fits 32 bits.
    const Case cases[] = {
        {"plain span", layer(1, {span(0, 10)}), 5, 0, {{0, 10}}},
        {"tween start", layer(1, {tweened(0, 10), span(10, 1)}), 0, 0, {{0, 10}, {10, 1}}},
        {"inside a tween", layer(1, {tweened(0, 10), span(10, 1)}), 5, 1, {{0, 5}, {5, 5}, {10, 1}}},
        {"inside a tween with no keyframe after it", layer(1, {tweened(0, 10)}), 5, 1, {{0, 5}, {5, 5}}},
        {"past the end", layer(1, {span(5, 5)}), 12, 2, {{0, 5}, {5, 7}, {12, 1}}},
        {"right at the end", layer(1, {span(0, 10)}), 10, 1, {{0, 10}, {10, 1}}},
        {"no keyframes", layer(1, {}), 3, 1, {{0, 3}, {3, 1}}},
        {"the last frame there is", layer(1, {span(0, 10)}), UINT32_MAX, 1, {{0, UINT32_MAX}, {UINT32_MAX, 1}}},
    };
    // Taken by value because the call changes the layer; the spans are compared after it for the
    // same reason.
    for (Case c : cases) {
        EXPECT_EQ(keyframe_for_edit(c.layer, c.frame), c.index) << c.what;
        EXPECT_EQ(spans_of(c.layer), c.spans) << c.what;
    }
}

TEST(AddElementTest, GoesOnTopOfTheKeyframeTheRuleChooses) {
    EditorState s = state_with({layer(1, {span(0, 10, {square(5, 0, 0)})})});
    s.selection = {5};
    s.current_frame = 5;
    EXPECT_TRUE(s.add_element(square(6, 0, 0)));
    // In a plain span no keyframe is made at frame 5; the new square joins the existing one and
    // shows for all ten frames.
    EXPECT_EQ(spans_of(s.document.root.layers[0]), (Spans{{0, 10}}));
    EXPECT_EQ(ids_of(s.document.root.layers[0].keyframes[0]), (std::vector<std::uint64_t>{5, 6}));
    EXPECT_EQ(s.selection, (std::vector<std::uint64_t>{6}));
    EXPECT_TRUE(s.pending_change);
    EXPECT_TRUE(s.status.empty());

    // Inside a tween: a keyframe at the frame holds what it showed, plus the new element.
    EditorState t = state_with({layer(1, {tweened(0, 10, {square(5, 0, 0)}), span(10, 1, {square(5, 100, 0)})})});
    t.current_frame = 5;
    t.add_element(square(6, 0, 0));
    const Layer& l = t.document.root.layers[0];
    EXPECT_EQ(spans_of(l), (Spans{{0, 5}, {5, 5}, {10, 1}}));
    EXPECT_EQ(ids_of(l.keyframes[1]), (std::vector<std::uint64_t>{5, 6}));
    // Frame 5 is halfway through the ten frames, so the square moving from 0 to 100 is fixed at 50
    // and keeps its id.
    EXPECT_NEAR(l.keyframes[1].elements[0].transform.x, 50, 1e-9);

    // Past the end: the last span grows to the frame before.
    EditorState u = state_with({layer(1, {span(0, 5), span(5, 5, {square(5, 0, 0)})})});
    u.current_frame = 12;
    u.add_element(square(6, 0, 0));
    EXPECT_EQ(spans_of(u.document.root.layers[0]), (Spans{{0, 5}, {5, 7}, {12, 1}}));
    // The keyframe made at frame 12 starts with the elements of the last span, so square 5 stays
    // on the stage under the new one.
    EXPECT_EQ(ids_of(u.document.root.layers[0].keyframes[2]), (std::vector<std::uint64_t>{5, 6}));
}

TEST(AddElementTest, RefusesFoldersAndLockedOrHiddenLayers) {
    struct Case {
        const char* what;
        LayerKind kind;
        bool locked, visible;
        const char* status;
    };
    // The second row shows the order of the checks: a folder that is also locked and hidden still
    // gets the folder message.
    const Case cases[] = {
        {"folder", LayerKind::Folder, false, true, "In einen Ebenenordner kann nicht gezeichnet werden"},
        {"locked hidden folder", LayerKind::Folder, true, false, "In einen Ebenenordner kann nicht gezeichnet werden"},
        {"locked", LayerKind::Normal, true, true, "Ebene ist gesperrt oder ausgeblendet"},
        {"hidden", LayerKind::Normal, false, false, "Ebene ist gesperrt oder ausgeblendet"},
    };
    for (const Case& c : cases) {
        Layer l = layer(1, {span(0, 1)});
        l.kind = c.kind;
        l.locked = c.locked;
        l.visible = c.visible;
        EditorState s = state_with({l});
        // An id that is not on the stage, to show that a refused add leaves the selection exactly
        // as it was.
        s.selection = {9};
        EXPECT_FALSE(s.add_element(square(6, 0, 0))) << c.what;
        EXPECT_EQ(s.status, c.status) << c.what;
        EXPECT_TRUE(s.document.root.layers[0].keyframes[0].elements.empty()) << c.what;
        EXPECT_EQ(s.selection, (std::vector<std::uint64_t>{9})) << c.what;
    }
    EditorState missing = state_with({layer(1, {span(0, 1)})});
    // No layer has this id, so the add fails without a message and without marking a change.
    missing.current_layer = 77;
    EXPECT_FALSE(missing.add_element(square(6, 0, 0)));
    EXPECT_TRUE(missing.status.empty());
    EXPECT_FALSE(missing.pending_change);
}

TEST(DeleteSelectionTest, SkipsLockedLayersAndEmptiesTheSelection) {
    Layer locked = layer(1, {span(0, 5, {square(11, 0, 0)})});
    locked.locked = true;
    Layer hidden = layer(2, {span(0, 5, {square(21, 0, 0), square(22, 0, 0)})});
    hidden.visible = false;
    Layer untouched = layer(3, {tweened(0, 4, {square(31, 0, 0)}), span(4, 1)});
    EditorState s = state_with({locked, hidden, untouched});

    // Nothing is selected yet, so the call must not record a change.
    s.delete_selection();
    EXPECT_FALSE(s.pending_change);

    s.current_frame = 2;
    // One element on a locked layer and one on a hidden layer. Only the lock protects: 21 is
    // deleted and 11 stays, yet both leave the selection.
    s.selection = {11, 21};
    s.delete_selection();
    EXPECT_TRUE(s.selection.empty());
    EXPECT_EQ(ids_of(s.document.root.layers[0].keyframes[0]), (std::vector<std::uint64_t>{11}));
    EXPECT_EQ(ids_of(s.document.root.layers[1].keyframes[0]), (std::vector<std::uint64_t>{22}));
    EXPECT_EQ(spans_of(s.document.root.layers[2]), (Spans{{0, 4}, {4, 1}}));  // no keyframe made there
}

TEST(SelectAllTest, TakesVisibleUnlockedLayersInStageOrder) {
    Layer top = layer(1, {span(0, 1, {square(11, 0, 0)})});
    Layer locked = layer(2, {span(0, 1, {square(21, 0, 0)})});
    locked.locked = true;
    Layer in_hidden_folder = layer(3, {span(0, 1, {square(31, 0, 0)})});
    // This layer is visible itself but lies in folder 4, which is hidden, and that is enough to
    // leave it out.
    in_hidden_folder.parent = 4;
    Layer folder = layer(4, {span(0, 1)});
    folder.kind = LayerKind::Folder;
    folder.visible = false;
    Layer bottom = layer(5, {span(0, 1, {square(51, 0, 0), square(52, 0, 0)})});
    EditorState s = state_with({top, locked, in_hidden_folder, folder, bottom});
    s.selection = {99};
    s.select_all();
    // Stage order runs from the bottom layer up, the reverse of the layer list, so 51 and 52 come
    // before 11. The old selection is replaced, not added to.
    EXPECT_EQ(s.selection, (std::vector<std::uint64_t>{51, 52, 11}));
    EXPECT_FALSE(s.pending_change);

    // Every layer ends after frame 0, so nothing is on the stage here and the selection becomes
    // empty.
    s.current_frame = 5;
    s.select_all();
    EXPECT_TRUE(s.selection.empty());
}

TEST(ArrangeTest, MovesSelectedRunsWithinTheirKeyframe) {
    // Elements: 1 = S1, 2 = A, 3 = S2, 4 = B; S1 and S2 selected.
    auto arranged = [](std::vector<std::uint64_t> order, ArrangeStep step) {
        std::vector<Element> elements;
        for (std::uint64_t id : order) elements.push_back(square(id, 0, 0));
        EditorState s = state_with({layer(10, {span(0, 1, elements)})});
        s.selection = {1, 3};
        s.arrange(step);
        EXPECT_EQ(s.selection, (std::vector<std::uint64_t>{1, 3}));
        return ids_of(s.document.root.layers[0].keyframes[0]);
    };
    using Ids = std::vector<std::uint64_t>;
    // Each selected element passes one unselected neighbour: 1 goes over 2 and 3 over 4.
    EXPECT_EQ(arranged({1, 2, 3, 4}, ArrangeStep::Forward), (Ids{2, 1, 4, 3}));
    // 1 and 3 keep their order among themselves when moved to an end.
    EXPECT_EQ(arranged({1, 2, 3, 4}, ArrangeStep::ToFront), (Ids{2, 4, 1, 3}));
    EXPECT_EQ(arranged({1, 2, 3, 4}, ArrangeStep::ToBack), (Ids{1, 3, 2, 4}));
    EXPECT_EQ(arranged({2, 1, 4, 3}, ArrangeStep::Backward), (Ids{1, 2, 3, 4}));
    EXPECT_EQ(arranged({2, 1, 4, 3}, ArrangeStep{7}), (Ids{1, 2, 3, 4}));  // any other code sends backward
    // 3 is already in front and 1 has only selected elements ahead of it, so nothing moves;
    // without that rule 1 would jump over 3.
    EXPECT_EQ(arranged({2, 1, 3}, ArrangeStep::Forward), (Ids{2, 1, 3}));
    // The same at the back: 3 must not pass 1.
    EXPECT_EQ(arranged({1, 3, 2}, ArrangeStep::Backward), (Ids{1, 3, 2}));
}

TEST(ArrangeTest, InsideATweenArrangesANewKeyframeAndSkipsLockedLayers) {
    Layer locked = layer(1, {span(0, 10, {square(11, 0, 0), square(12, 0, 0)})});
    locked.locked = true;
    Layer tween = layer(2, {tweened(0, 10, {square(21, 0, 0), square(22, 0, 0)}), span(10, 1)});
    EditorState s = state_with({locked, tween});
    // Frame 4 cuts the ten-frame tween into 0 + 4 and 4 + 6; only the new second keyframe is
    // rearranged, so the start of the tween keeps its order.
    s.current_frame = 4;
    s.selection = {11, 21};
    s.arrange(ArrangeStep::ToFront);
    // 11 is selected too, but its layer is locked, so it stays behind 12.
    EXPECT_EQ(ids_of(s.document.root.layers[0].keyframes[0]), (std::vector<std::uint64_t>{11, 12}));
    const Layer& l = s.document.root.layers[1];
    EXPECT_EQ(spans_of(l), (Spans{{0, 4}, {4, 6}, {10, 1}}));
    EXPECT_EQ(ids_of(l.keyframes[0]), (std::vector<std::uint64_t>{21, 22}));
    EXPECT_EQ(ids_of(l.keyframes[1]), (std::vector<std::uint64_t>{22, 21}));
}

}  // namespace
}  // namespace qz::editor
