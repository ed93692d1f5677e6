// The state's defaults, opening another document, the timeline being edited and the repair step.

#include "editor_test_util.h"

#include <gtest/gtest.h>

namespace qz::editor {
namespace {

using namespace test;

// Checks the editor state as a whole: its starting values, what opening another document keeps,
// which timeline is being edited, and how validate_context repairs the view. edit_target,
// edit_path, current_layer and selection refer to parts of the document by id, so they can go
// stale when the document changes. current_timeline follows these references for reading and
// timeline_mut for writing. validate_context drops or replaces the ones that no longer fit, and
// the tests break them by hand to see each repair.
TEST(EditorStateTest, NewStateHasTheDefaults) {
    EditorState s = EditorState::make(Document::make(550, 400, 24));
    EXPECT_EQ(s.file_name, "Unbenannt.qzd");
    EXPECT_FALSE(s.saved_path);
    EXPECT_FALSE(s.dirty || s.pending_change || s.pointer_held);
    EXPECT_TRUE(s.undo_stack.empty() && s.redo_stack.empty());
    // The snapshot starts level with the document, and with both stacks empty there is nothing to
    // undo yet.
    EXPECT_EQ(s.last_snapshot.to_document(), s.document);
    EXPECT_EQ(s.edit_target, EditTarget::root());
    EXPECT_EQ(s.current_layer, 1u);
    EXPECT_EQ(s.current_frame, 0u);
    EXPECT_EQ(s.zoom, 1.0f);
    EXPECT_EQ(s.pan, (std::pair<float, float>{40, 40}));
    EXPECT_TRUE(s.fit_requested && s.show_guides && s.snap_to_guides && s.snap_to_objects && s.scrub_audio);
    EXPECT_FALSE(s.show_grid || s.snap_to_grid || s.show_rulers || s.lock_guides || s.onion_skin);
    EXPECT_EQ(s.grid_size, 20);
    EXPECT_EQ(s.tool, Tool::Selection);
    EXPECT_EQ(s.fill_kind, FillKind::Solid);
    EXPECT_EQ(s.fill_color, (Rgba{0x33, 0x99, 0xFF, 255}));
    EXPECT_EQ(s.gradient_color, (Rgba{0x0B, 0x2A, 0x66, 255}));
    EXPECT_EQ(s.stroke_color, (Rgba{0x10, 0x10, 0x10, 255}));
    EXPECT_EQ(s.stroke_width, 2.0);
    EXPECT_EQ(s.width_profile, (std::pair<double, double>{1, 1}));
    EXPECT_EQ(s.corners, 5u);
    EXPECT_EQ(s.inner_radius, 0.5);
    EXPECT_EQ(s.font_size, 32.0);
    EXPECT_EQ(s.eraser_size, 16.0);
    EXPECT_FALSE(s.script_window_open || s.show_cheat_sheet || s.show_about || s.confirm_close);
    EXPECT_FALSE(s.convert_form || s.new_document_form || s.message || s.error_text || s.update_text);

    // document_with replaces the layer that Document::make supplies, so here no layer can be
    // current and the id is 0.
    EXPECT_EQ(EditorState::make(document_with({})).current_layer, 0u);
}

// Settings are moved off their defaults before the open: a kept one then shows the value set here,
// a dropped one that of a fresh state.
TEST(EditorStateTest, OpenDocumentKeepsTheToolAndGridSettingsOnly) {
    EditorState s = state_with({layer(1, {span(0, 1, {square(5, 0, 0)})})});
    s.tool = Tool::Brush;
    s.fill_color = {1, 2, 3, 4};
    s.stroke_color = {5, 6, 7, 8};
    s.stroke_width = 7;
    s.grid_size = 33;
    s.show_grid = s.snap_to_grid = s.show_rulers = s.lock_guides = true;
    s.show_guides = s.snap_to_guides = s.snap_to_objects = false;
    // Not carried over:
    s.gradient_color = {9, 9, 9, 9};
    s.fill_on = false;
    s.fill_kind = FillKind::RadialGradient;
    s.dash = {1, 2};
    s.zoom = 3;
    s.selection = {5};
    s.clipboard = {square(5, 0, 0)};
    s.dirty = true;
    s.saved_path = "/tmp/a.qzd";
    // The nudge moves the selected square, so it needs the selection set above; the checkpoint
    // then turns the change into one undo step. Without a step on the stack, the later check that
    // the stack is emptied would prove nothing.
    s.nudge(1, 0);
    s.undo_checkpoint(false);
    ASSERT_EQ(s.undo_stack.size(), 1u);

    Document other = Document::make(100, 100, 12);
    s.open_document(other, "Willkommen.qzd");
    EXPECT_EQ(s.document, other);
    EXPECT_EQ(s.file_name, "Willkommen.qzd");
    EXPECT_EQ(s.tool, Tool::Brush);
    EXPECT_EQ(s.fill_color, (Rgba{1, 2, 3, 4}));
    EXPECT_EQ(s.stroke_color, (Rgba{5, 6, 7, 8}));
    EXPECT_EQ(s.stroke_width, 7);
    EXPECT_EQ(s.grid_size, 33);
    EXPECT_TRUE(s.show_grid && s.snap_to_grid && s.show_rulers && s.lock_guides);
    EXPECT_FALSE(s.show_guides || s.snap_to_guides || s.snap_to_objects);

    // Compares with a default-constructed state, so these expectations follow the defaults if they
    // change.
    const EditorState fresh;
    EXPECT_EQ(s.gradient_color, fresh.gradient_color);
    EXPECT_TRUE(s.fill_on);
    EXPECT_EQ(s.fill_kind, FillKind::Solid);
    EXPECT_TRUE(s.dash.empty());
    EXPECT_EQ(s.zoom, 1.0f);
    EXPECT_TRUE(s.selection.empty() && s.clipboard.empty() && s.undo_stack.empty());
    EXPECT_FALSE(s.dirty || s.saved_path);
}

TEST(EditorStateTest, EditedTimelineFollowsThePathThenTheTarget) {
    Document d = document_with({layer(1, {span(0, 1)})});
    d.symbols = {symbol(10, {layer(11, {span(0, 1)})}), symbol(20, {layer(21, {span(0, 1)})})};
    Scene scene{30, "Szene 2", {}};
    scene.timeline.layers = {layer(31, {span(0, 1)})};
    d.scenes = {scene};
    EditorState s = EditorState::make(d);

    // Addresses are compared rather than contents, to show that the stored timeline is returned
    // and not an equal copy.
    EXPECT_EQ(&s.current_timeline(), &s.document.root);
    s.edit_target = EditTarget::scene(30);
    EXPECT_EQ(&s.current_timeline(), &s.document.scenes[0].timeline);
    // The path outranks the scene target, and only its last entry decides: 20 is symbols[1].
    s.edit_path = {10, 20};
    EXPECT_EQ(&s.current_timeline(), &s.document.symbols[1].timeline);

    // Read: a missing last symbol gives the main timeline. Write: the path is dropped first.
    s.edit_path = {10, 99};
    EXPECT_EQ(&s.current_timeline(), &s.document.root);
    EXPECT_FALSE(s.pending_change);
    // With the path dropped the target counts again, so the write goes to scene 30 although the
    // read just before gave the main timeline. Asking for the timeline is enough to set
    // pending_change, even if nothing is altered afterwards.
    EXPECT_EQ(&s.timeline_mut(), &s.document.scenes[0].timeline);
    EXPECT_TRUE(s.pending_change);
    EXPECT_TRUE(s.edit_path.empty());

    // A target naming a missing scene gives the main timeline for both.
    s.edit_target = EditTarget::scene(99);
    EXPECT_EQ(&s.current_timeline(), &s.document.root);
    EXPECT_EQ(&s.timeline_mut(), &s.document.root);
}

TEST(EditorStateTest, FrameCountIsTheLatestLayerEndAndAtLeastOne) {
    // A layer ends at start plus duration of its last span: 0 + 12 on the first, 10 + 20 on the
    // second, and the later end counts.
    EXPECT_EQ(state_with({layer(1, {span(0, 12)}), layer(2, {span(0, 10), span(10, 20)})}).frame_count(), 30u);
    EXPECT_EQ(state_with({layer(1, {}), layer(2, {})}).frame_count(), 1u);
    EXPECT_EQ(state_with({}).frame_count(), 1u);
}

// The repairs build on each other: target and path settle which timeline is edited, and only then
// can the layer and the selection be checked against it.
TEST(EditorStateTest, ValidateRepairsTargetPathLayerAndSelection) {
    Document d = document_with({layer(1, {span(0, 5, {square(7, 0, 0)}), span(5, 5)})});
    d.symbols = {symbol(10, {layer(11, {span(0, 1)})}), symbol(20, {layer(21, {span(0, 1)})})};
    EditorState s = EditorState::make(d);

    // 1. A target whose scene is gone becomes the main scene.
    s.edit_target = EditTarget::scene(99);
    s.validate_context();
    EXPECT_EQ(s.edit_target, EditTarget::root());
    s.edit_target = EditTarget::symbol(10);
    s.validate_context();
    EXPECT_EQ(s.edit_target, EditTarget::symbol(10));

    // 2. Missing symbols leave the end of the path; ids further down stay even when missing.
    s.edit_path = {99, 20, 98};
    s.validate_context();
    EXPECT_EQ(s.edit_path, (std::vector<std::uint64_t>{99, 20}));
    EXPECT_EQ(s.current_layer, 21u);  // 4. the old current layer is not in symbol 20

    // 5. Selected ids not on the stage leave the selection, the others keep their order.
    s.edit_path.clear();
    s.edit_target = EditTarget::root();
    s.current_layer = 1;
    s.selection = {42, 7};
    s.validate_context();
    EXPECT_EQ(s.selection, (std::vector<std::uint64_t>{7}));
    // Frame 6 lies in the second span, frames 5 to 9, which has no elements. Square 7 is still in
    // the document but not on the stage at this frame, so it leaves the selection, while the frame
    // itself stays.
    s.current_frame = 6;  // an empty keyframe
    s.validate_context();
    EXPECT_TRUE(s.selection.empty());
    EXPECT_EQ(s.current_frame, 6u);
    // These repairs touch only the view, so none of them may become an undo step.
    EXPECT_FALSE(s.pending_change);
}

TEST(EditorStateTest, ValidateGivesAnEmptyTimelineALayer) {
    EditorState s = state_with({});
    s.selection = {3};
    s.validate_context();
    ASSERT_EQ(s.document.root.layers.size(), 1u);
    const Layer& l = s.document.root.layers[0];
    // The new layer takes its id from next_id and gets a single one-frame keyframe.
    EXPECT_EQ(l.id, 1000u);
    EXPECT_EQ(l.name, "Ebene 1");
    EXPECT_EQ(spans_of(l), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 1}}));
    EXPECT_EQ(s.document.next_id, 1001u);
    EXPECT_EQ(s.current_layer, 1000u);
    // Unlike the repairs of the view, adding a layer alters the document and has to be recorded.
    EXPECT_TRUE(s.pending_change);
    EXPECT_TRUE(s.selection.empty());
}

TEST(EditorStateTest, DeletingTheEditedSymbolReturnsToTheOneBelow) {
    Document d = document_with({layer(1, {span(0, 1)})});
    d.symbols = {symbol(10, {layer(11, {span(0, 1)})}), symbol(20, {layer(21, {span(0, 1)})})};
    EditorState s = EditorState::make(d);
    s.enter_symbol(10);
    s.enter_symbol(20);
    EXPECT_EQ(s.current_layer, 21u);
    // Removes the symbol straight from the document, past any command, so validate_context must
    // notice by itself that the end of the path is gone.
    std::erase_if(s.document.symbols, [](const Symbol& x) { return x.id == 20; });
    s.validate_context();
    EXPECT_EQ(s.edit_path, (std::vector<std::uint64_t>{10}));
    EXPECT_EQ(s.current_layer, 11u);
    // Now 10 is missing too; the path empties and layer 1 of the main timeline becomes current.
    s.document.symbols.clear();
    s.validate_context();
    EXPECT_TRUE(s.edit_path.empty());
    EXPECT_EQ(s.current_layer, 1u);
}

}  // namespace
}  // namespace qz::editor
