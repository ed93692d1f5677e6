// The timeline commands and moving layers into folders.

#include "editor_test_util.h"

#include <gtest/gtest.h>

namespace qz::editor {
namespace {

using namespace test;
using Ids = std::vector<std::uint64_t>;
using Spans = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// A folder still carries one keyframe of one frame, the same {0, 1} span that NewFolder is
// expected to produce. Without a parent argument it stands at the top level.
Layer folder(std::uint64_t id, std::optional<std::uint64_t> parent = std::nullopt) {
    Layer l = layer(id, {span(0, 1)}, "F");
    l.kind = LayerKind::Folder;
    l.parent = parent;
    return l;
}

// Sets the parent link alone: the row comes from the order in which a test lists its layers, so a
// child can stand anywhere. The parent id is not checked either, and some tests nest a layer under
// a plain child.
Layer child(std::uint64_t id, std::uint64_t parent, std::vector<Keyframe> spans = {span(0, 1)}) {
    Layer l = layer(id, std::move(spans));
    l.parent = parent;
    return l;
}

// Row order from top to bottom, so one comparison checks both which layers exist and where they
// stand.
Ids layer_ids(const EditorState& s) {
    Ids out;
    for (const Layer& l : s.current_timeline().layers) out.push_back(l.id);
    return out;
}

// Searches the timeline being edited and throws for an unknown id, which fails the test instead of
// handing back a bad reference. The result points into the document, so fetch it again after a
// command that adds, removes or moves layers.
const Layer& layer_by_id(const EditorState& s, std::uint64_t id) {
    for (const Layer& l : s.current_timeline().layers)
        if (l.id == id) return l;
    throw std::runtime_error("no layer");
}

TEST(FrameOpsTest, EditTheCurrentLayerAtTheCurrentFrame) {
    struct Case {
        TimelineOp op;
        std::uint32_t frame;
        Spans spans;
    };
    // Pairs are start and duration, worked out from {0, 4}, {4, 5}. Inserting a frame at 2
    // lengthens the first span to 5 and pushes the second to start at 5. A keyframe at 2 splits
    // {0, 4} into {0, 2} and {2, 2}. Clearing the keyframe at 4 gives its frames to the span
    // before it, 4 + 5 = 9.
    const Case cases[] = {
        {TimelineOp::InsertFrame, 2, {{0, 5}, {5, 5}}},
        {TimelineOp::DropFrame, 2, {{0, 3}, {3, 5}}},
        {TimelineOp::InsertKeyframe, 2, {{0, 2}, {2, 2}, {4, 5}}},
        {TimelineOp::InsertBlankKeyframe, 2, {{0, 2}, {2, 2}, {4, 5}}},
        {TimelineOp::ClearKeyframe, 4, {{0, 9}}},
    };
    for (const Case& c : cases) {
        // A fresh state for each case, so that no expectation depends on the command before it.
        EditorState s = state_with({layer(1, {span(0, 4, {square(11, 0, 0)}), span(4, 5)})});
        s.current_frame = c.frame;
        s.timeline_layer_ops(c.op);
        EXPECT_EQ(spans_of(s.document.root.layers[0]), c.spans) << int(c.op);
        EXPECT_TRUE(s.pending_change);
    }
    // Both keyframe commands give the same spans above, so their contents are compared here. The
    // keyframe at 2 repeats the square under its old id 11. The blank one at 3 then splits {2, 2}
    // into {2, 1} and {3, 1}, which makes it index 2, with no elements.
    EditorState blank = state_with({layer(1, {span(0, 4, {square(11, 0, 0)})})});
    blank.current_frame = 2;
    blank.timeline_layer_ops(TimelineOp::InsertKeyframe);
    blank.current_frame = 3;
    blank.timeline_layer_ops(TimelineOp::InsertBlankKeyframe);
    EXPECT_EQ(ids_of(blank.document.root.layers[0].keyframes[1]), Ids{11});
    EXPECT_TRUE(blank.document.root.layers[0].keyframes[2].elements.empty());
}

TEST(FrameOpsTest, RefusedOnFoldersMissingLayersAndUnknownCodes) {
    EditorState s = state_with({folder(1), layer(2, {span(0, 3)})});
    // Comparing whole documents also shows that layer 2, which is never current here, was not
    // edited in place of the folder.
    const Document before = s.document;
    for (int op = 0; op <= 6; ++op) s.timeline_layer_ops(TimelineOp(op));
    s.current_layer = 99;
    for (int op = 0; op <= 6; ++op) s.timeline_layer_ops(TimelineOp(op));
    // Codes 18 to 255 stand for no command and must fall through without effect. Codes 7 to 17 are
    // in neither loop.
    for (int op = 18; op < 256; ++op) s.timeline_layer_ops(TimelineOp(op));
    EXPECT_EQ(s.document, before);
    EXPECT_EQ(s.current_layer, 99u);  // refusals do not repair the context
}

TEST(FrameOpsTest, CreateTweenAddsAnEndKeyframeWithoutATween) {
    // The tween covers the whole span around the current frame, not the part from frame 3 on. Its
    // last frame, 9, becomes the end keyframe, which leaves {0, 9} and {9, 1}. The end repeats
    // element 11, so the tween has the same element on both sides.
    EditorState s = state_with({layer(1, {span(0, 10, {square(11, 0, 0)})})});
    s.current_frame = 3;
    s.timeline_layer_ops(TimelineOp::CreateTween);
    const Layer& l = s.document.root.layers[0];
    EXPECT_EQ(spans_of(l), (Spans{{0, 9}, {9, 1}}));
    EXPECT_EQ(l.keyframes[0].tween, TweenSpec{});
    EXPECT_FALSE(l.keyframes[1].tween);
    EXPECT_EQ(ids_of(l.keyframes[1]), Ids{11});

    // Two layouts that gain no end keyframe: a span of one frame has no later frame to give up,
    // and {0, 4} is already followed by a keyframe at 4.
    for (Spans layout : {Spans{{0, 1}}, Spans{{0, 4}, {4, 4}}}) {
        std::vector<Keyframe> spans;
        for (auto [start, duration] : layout) spans.push_back(span(start, duration));
        spans[0].tween = TweenSpec{50, 2, std::nullopt, true};
        EditorState t = state_with({layer(1, spans)});
        t.timeline_layer_ops(TimelineOp::CreateTween);
        EXPECT_EQ(spans_of(t.document.root.layers[0]), layout);
        EXPECT_EQ(t.document.root.layers[0].keyframes[0].tween, TweenSpec{});  // settings replaced
    }

    s.current_frame = 0;
    s.timeline_layer_ops(TimelineOp::RemoveTween);
    EXPECT_FALSE(s.document.root.layers[0].keyframes[0].tween);
    // The spans end at frame 10, so frame 20 lies in none of them and there is nothing to tween.
    s.current_frame = 20;
    s.pending_change = false;
    const Document before = s.document;
    s.timeline_layer_ops(TimelineOp::CreateTween);
    EXPECT_EQ(s.document, before);
}

TEST(LayerOpsTest, NewLayersAndFoldersTakeTheirPlaceAndName) {
    EditorState s = state_with({layer(1, {span(0, 3)})});
    s.timeline_layer_ops(TimelineOp::NewLayer);
    // The new layer takes the row directly above the current one and becomes current itself, so
    // the next one lands above it in turn. It spans the three frames the timeline already has.
    EXPECT_EQ(layer_ids(s), (Ids{1000, 1}));
    // The number follows from how many layers there are, since the existing layer is named "L" and
    // carries no number. Folders are counted apart and start at 1.
    EXPECT_EQ(layer_by_id(s, 1000).name, "Ebene 2");
    EXPECT_EQ(spans_of(layer_by_id(s, 1000)), (Spans{{0, 3}}));
    EXPECT_EQ(s.current_layer, 1000u);
    s.timeline_layer_ops(TimelineOp::NewLayer);
    EXPECT_EQ(layer_ids(s), (Ids{1001, 1000, 1}));
    EXPECT_EQ(layer_by_id(s, 1001).name, "Ebene 3");

    s.timeline_layer_ops(TimelineOp::NewFolder);
    EXPECT_EQ(layer_by_id(s, 1002).name, "Ordner 1");
    EXPECT_EQ(layer_by_id(s, 1002).kind, LayerKind::Folder);
    // Unlike a new layer, a folder does not take over the length of the timeline.
    EXPECT_EQ(spans_of(layer_by_id(s, 1002)), (Spans{{0, 1}}));
    s.timeline_layer_ops(TimelineOp::NewLayer);  // inside the current folder, as its first row
    EXPECT_EQ(layer_ids(s), (Ids{1002, 1003, 1001, 1000, 1}));
    EXPECT_EQ(layer_by_id(s, 1003).parent, 1002u);
    s.timeline_layer_ops(TimelineOp::NewFolder);  // a folder next to a layer in a folder joins that folder
    EXPECT_EQ(layer_ids(s), (Ids{1002, 1004, 1003, 1001, 1000, 1}));
    EXPECT_EQ(layer_by_id(s, 1004).parent, 1002u);
    EXPECT_EQ(layer_by_id(s, 1004).name, "Ordner 2");

    // With a current layer that does not exist there is no row to stand next to and no folder to
    // join, so the new layer goes to the very top without a parent.
    s.current_layer = 99;
    s.timeline_layer_ops(TimelineOp::NewLayer);
    EXPECT_EQ(layer_ids(s).front(), 1005u);
    EXPECT_FALSE(layer_by_id(s, 1005).parent);
}

TEST(LayerOpsTest, DeleteLayer) {
    Layer guided = layer(3, {span(0, 1)});
    guided.guide = 2;
    EditorState s = state_with({folder(1), child(2, 1), child(4, 1), guided});
    // Deleting the folder keeps its members: they take over the folder's own parent, here none.
    // The layer that moves into the freed row, 2, becomes current, so the next delete hits the
    // guide.
    s.current_layer = 1;
    s.timeline_layer_ops(TimelineOp::DeleteLayer);  // its members move up one level
    EXPECT_EQ(layer_ids(s), (Ids{2, 4, 3}));
    EXPECT_FALSE(layer_by_id(s, 2).parent);
    EXPECT_EQ(s.current_layer, 2u);
    s.timeline_layer_ops(TimelineOp::DeleteLayer);  // the guide of layer 3
    // The link must be cleared together with the guide, or layer 3 would go on naming an id that
    // no longer exists.
    EXPECT_FALSE(layer_by_id(s, 3).guide);

    // A folder does not count as a remaining layer: layer 1 is the last one that can hold
    // drawings, so deleting it is refused although two rows exist. The folder itself may go.
    EditorState last = state_with({layer(1, {span(0, 1)}), folder(2)});
    last.timeline_layer_ops(TimelineOp::DeleteLayer);
    EXPECT_EQ(layer_ids(last), (Ids{1, 2}));
    last.current_layer = 2;
    last.timeline_layer_ops(TimelineOp::DeleteLayer);
    EXPECT_EQ(layer_ids(last), Ids{1});
}

TEST(LayerOpsTest, UpAndDownMoveRowsOnly) {
    // Moving swaps a row with its neighbour and leaves the parent link alone, so layer 2 ends up
    // above folder 1 and is still its member. At the top or bottom edge the move does nothing, and
    // the moved layer stays current.
    EditorState s = state_with({folder(1), child(2, 1), layer(3, {span(0, 1)})});
    s.current_layer = 2;
    s.timeline_layer_ops(TimelineOp::LayerUp);
    EXPECT_EQ(layer_ids(s), (Ids{2, 1, 3}));
    EXPECT_EQ(layer_by_id(s, 2).parent, 1u);
    s.timeline_layer_ops(TimelineOp::LayerUp);
    EXPECT_EQ(layer_ids(s), (Ids{2, 1, 3}));
    s.current_layer = 3;
    s.timeline_layer_ops(TimelineOp::LayerDown);
    EXPECT_EQ(layer_ids(s), (Ids{2, 1, 3}));
    s.timeline_layer_ops(TimelineOp::LayerUp);
    EXPECT_EQ(layer_ids(s), (Ids{2, 3, 1}));
    EXPECT_EQ(s.current_layer, 3u);
}

TEST(FrameRangeTest, CopyReportsAndFillsTheClipboard) {
    // With no frame selection, a copy takes the one frame at the current layer and frame.
    EditorState s = state_with({layer(1, {span(0, 5, {square(11, 0, 0)})}), folder(2)});
    s.current_frame = 2;
    s.timeline_layer_ops(TimelineOp::CopyFrames);
    EXPECT_EQ(s.status, "1 Bilder kopiert");
    ASSERT_TRUE(s.frame_clipboard);
    EXPECT_EQ(s.frame_clipboard->length, 1u);
    ASSERT_EQ(s.frame_clipboard->entries.size(), 1u);
    EXPECT_EQ(s.frame_clipboard->entries[0].layer_name, "L");
    // Copying leaves the document as it was, so it must not announce a change to the undo
    // checkpoint.
    EXPECT_FALSE(s.pending_change);

    s.current_layer = 2;
    s.timeline_layer_ops(TimelineOp::CopyFrames);
    EXPECT_EQ(s.status, "1 Bilder kopiert");
    // A folder contributes no entry, yet the length and the message still count the frame.
    EXPECT_TRUE(s.frame_clipboard->entries.empty());

    // The two frame bounds may come in either order and both belong to the range: 4 and 1 mean
    // frames 1 to 4, four frames. Of the two selected layers only layer 1 yields an entry.
    s.frame_selection = FrameSelection{{2, 1}, 4, 1};
    s.timeline_layer_ops(TimelineOp::CopyFrames);
    EXPECT_EQ(s.status, "4 Bilder kopiert");
    EXPECT_EQ(s.frame_clipboard->length, 4u);
    EXPECT_EQ(s.frame_clipboard->entries.size(), 1u);
    EXPECT_TRUE(s.frame_selection);

    // The whole frame range: its length needs 64 bits.
    s.frame_selection = FrameSelection{{1}, 0, UINT32_MAX};
    s.timeline_layer_ops(TimelineOp::CopyFrames);
    EXPECT_EQ(s.status, "4294967296 Bilder kopiert");
    EXPECT_EQ(s.frame_clipboard->length, 4294967296u);
}

TEST(FrameRangeTest, PasteMatchesEntriesToLayersByPosition) {
    auto three = [] {
        return state_with({layer(1, {span(0, 4, {square(11, 0, 0)})}), layer(2, {span(0, 4, {square(21, 0, 0)})}),
                           layer(3, {span(0, 4, {square(31, 0, 0)})})});
    };
    EditorState s = three();
    // Frames 0 and 1 of three layers give three entries of length 2. Pasted at layer 2, frame 2,
    // they replace frames 2 and 3 there, so {0, 4} becomes {0, 2} and {2, 2}.
    s.frame_selection = FrameSelection{{1, 2, 3}, 0, 1};
    s.timeline_layer_ops(TimelineOp::CopyFrames);
    s.frame_selection.reset();
    s.current_layer = 2;
    s.current_frame = 2;
    s.timeline_layer_ops(TimelineOp::PasteCopiedFrames);
    // Entry 1 goes to layer 2, entry 2 to layer 3, entry 3 finds no layer.
    EXPECT_EQ(ids_of(layer_by_id(s, 1).keyframes.back()), Ids{11});
    const Layer& second = layer_by_id(s, 2);
    EXPECT_EQ(spans_of(second), (Spans{{0, 2}, {2, 2}}));
    ASSERT_EQ(second.keyframes[1].elements.size(), 1u);
    EXPECT_EQ(second.keyframes[1].elements[0].id, 1000u);  // layer 1 still uses 11: fresh id
    EXPECT_EQ(ids_of(layer_by_id(s, 3).keyframes[1]), Ids{1001});
    // The paste leaves its own target selected, that is, the layers it reached and the frames it
    // filled.
    EXPECT_EQ(s.frame_selection, (FrameSelection{{2, 3}, 2, 3}));
    // The entry that found no layer stays in the clipboard too, so the same copy can be pasted
    // again elsewhere.
    EXPECT_EQ(s.frame_clipboard->entries.size(), 3u);

    // Pasted back into its own layer the ids stay.
    EditorState own = three();
    own.timeline_layer_ops(TimelineOp::CopyFrames);
    // Frame 6 lies beyond the span's end at 4, and the paste still succeeds. Id 11 is kept because
    // no other layer uses it, so next_id does not move.
    own.current_frame = 6;
    own.timeline_layer_ops(TimelineOp::PasteCopiedFrames);
    EXPECT_EQ(ids_of(layer_by_id(own, 1).keyframes.back()), Ids{11});
    EXPECT_EQ(own.document.next_id, 1000u);

    EditorState none = three();
    const Document before = none.document;
    none.timeline_layer_ops(TimelineOp::PasteCopiedFrames);
    EXPECT_EQ(none.document, before);
    EXPECT_FALSE(none.frame_selection);
}

TEST(FrameRangeTest, FreshIdsKeepTweenPairs) {
    // Both keyframes hold element 11, and that shared id is what ties the two ends of the tween
    // together. The paste must therefore map 11 to one new id for the whole entry: 1000 in both
    // keyframes, not 1000 and 1001.
    Keyframe a = tweened(0, 2, {square(11, 0, 0)});
    Keyframe b = span(2, 1, {square(11, 50, 0)});
    EditorState s = state_with({layer(1, {a, b}), layer(2, {span(0, 1)})});
    s.frame_selection = FrameSelection{{1}, 0, 2};
    s.timeline_layer_ops(TimelineOp::CopyFrames);
    s.frame_selection.reset();
    s.current_layer = 2;
    s.timeline_layer_ops(TimelineOp::PasteCopiedFrames);
    const Layer& l = layer_by_id(s, 2);
    // The three pasted frames cover the single frame layer 2 had, so none of its old keyframes
    // remain.
    ASSERT_EQ(l.keyframes.size(), 2u);
    EXPECT_EQ(ids_of(l.keyframes[0]), Ids{1000});
    EXPECT_EQ(ids_of(l.keyframes[1]), Ids{1000});
}

TEST(FrameRangeTest, CutDropAndReverse) {
    EditorState s = state_with({layer(1, {span(0, 2, {square(11, 0, 0)}), span(2, 2, {square(12, 0, 0)}),
                                          tweened(4, 2, {square(13, 0, 0)}), span(6, 2)})});
    // Frames 2 to 5 cover the keyframes with elements 12 and 13. Reversing swaps their contents
    // and drops the tween of 13, whose end would now be another keyframe. The selection stays,
    // which lets the cut below work on the same frames.
    s.frame_selection = FrameSelection{{1}, 2, 5};
    s.timeline_layer_ops(TimelineOp::ReverseRange);
    const Layer& l = s.document.root.layers[0];
    EXPECT_EQ(spans_of(l), (Spans{{0, 2}, {2, 2}, {4, 2}, {6, 2}}));
    EXPECT_EQ(ids_of(l.keyframes[1]), Ids{13});
    EXPECT_EQ(ids_of(l.keyframes[2]), Ids{12});
    EXPECT_FALSE(l.keyframes[1].tween);
    EXPECT_TRUE(s.frame_selection);

    s.timeline_layer_ops(TimelineOp::CutFrames);
    EXPECT_EQ(s.status, "4 Bilder kopiert");
    // Cutting removes the four frames and closes the gap, so the last span moves from 6 to 2.
    EXPECT_EQ(spans_of(s.document.root.layers[0]), (Spans{{0, 2}, {2, 2}}));
    EXPECT_FALSE(s.frame_selection);

    EditorState single = state_with({layer(1, {span(0, 2, {square(11, 0, 0)})})});
    const Document before = single.document;
    single.timeline_layer_ops(TimelineOp::ReverseRange);
    EXPECT_EQ(single.document, before);
}

TEST(MotionPathTest, GuideLayerAboveTheCurrentLayer) {
    // The empty keyframe at 2 offers no position, so the path runs from the square in the first
    // keyframe to the one in the last. They need not share an id. The curve's control point lies
    // midway at x = 200 and 60 above the ends.
    EditorState s = state_with({layer(1, {span(0, 2, {square(11, 100, 100)}), span(2, 1), span(3, 5, {square(12, 300, 100)})}, "Ball")});
    s.timeline_layer_ops(TimelineOp::AddMotionPath);
    EXPECT_EQ(layer_ids(s), (Ids{1000, 1}));
    const Layer& g = layer_by_id(s, 1000);
    EXPECT_EQ(g.name, "Pfad – Ball");
    EXPECT_EQ(g.kind, LayerKind::Guide);
    // One span over the whole layer: 2 + 1 + 5 = 8 frames.
    EXPECT_EQ(spans_of(g), (Spans{{0, 8}}));
    const Element& e = g.keyframes[0].elements[0];
    EXPECT_EQ(e.id, 1001u);
    EXPECT_EQ(e.get<Shape>()->path,
              (Path{PathCmd::move_to(100, 100), PathCmd::quad_to(200, 40, 300, 100)}));
    EXPECT_EQ(e.get<Shape>()->stroke->paint, Paint::solid({46, 211, 200, 255}));
    EXPECT_FALSE(e.get<Shape>()->fill);
    EXPECT_EQ(layer_by_id(s, 1).guide, 1000u);
    // Unlike NewLayer, this command keeps the animated layer current, so a tween can be created on
    // it straight away.
    EXPECT_EQ(s.current_layer, 1u);
    EXPECT_EQ(s.status, "Bewegungspfad angelegt: Pfad mit der Unterauswahl (A) bearbeiten, Tween auf der Ebene erstellen.");

    // One keyframe gives a start but no end, so a default curve is drawn that does not pass
    // through the square at (5, 5).
    EditorState one = state_with({layer(1, {span(0, 1, {square(11, 5, 5)})})});
    one.timeline_layer_ops(TimelineOp::AddMotionPath);
    EXPECT_EQ(layer_by_id(one, 1000).keyframes[0].elements[0].get<Shape>()->path,
              (Path{PathCmd::move_to(125, 200), PathCmd::quad_to(275, 80, 425, 200)}));

    EditorState in_folder = state_with({folder(1)});
    in_folder.timeline_layer_ops(TimelineOp::AddMotionPath);
    EXPECT_EQ(layer_ids(in_folder), Ids{1});
}

TEST(SetLayerParentTest, MovesIntoTheFolderAsItsLastDirectMember) {
    // Layer 3 belongs to 2 and is no direct member of folder 1. The last direct member is
    // therefore 2, and layer 4 goes right below it, ahead of row 3.
    EditorState s = state_with({folder(1), child(2, 1), child(3, 2), layer(4, {span(0, 1)})});
    s.set_layer_parent(4, 1);
    EXPECT_EQ(layer_ids(s), (Ids{1, 2, 4, 3}));
    EXPECT_EQ(layer_by_id(s, 4).parent, 1u);
    EXPECT_TRUE(s.pending_change);

    // Into itself, into its own subtree, or into a folder that is not there: nothing.
    EditorState t = state_with({folder(1), folder(2, 1), child(3, 2)});
    for (auto [moved, into] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{1, 3}, std::pair{3, 99}}) {
        t.set_layer_parent(moved, into);
        EXPECT_EQ(layer_ids(t), (Ids{1, 2, 3}));
        EXPECT_FALSE(t.pending_change);
    }

    // Parents that form a cycle end the walk.
    EditorState cyclic = state_with({folder(1, 2), folder(2, 1), layer(3, {span(0, 1)})});
    cyclic.set_layer_parent(3, 1);
    EXPECT_EQ(layer_by_id(cyclic, 3).parent, 1u);
}

}  // namespace
}  // namespace qz::editor
