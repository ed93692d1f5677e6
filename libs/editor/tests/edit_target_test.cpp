// Entering and leaving symbols, and the scene commands.

#include "editor_test_util.h"

#include <gtest/gtest.h>

namespace qz::editor {
namespace {

using namespace test;

// Drives the commands that change which timeline is being edited and those that add, move and
// delete scenes. The main scene lives in document.root and the others in document.scenes;
// edit_target names one of them, and edit_path lists the symbols entered on top of it. Switching
// to another timeline has to bring the frame, layer and selection along, so the tests set these
// first and read them back after each command. pending_change tells a change of the document from
// a mere change of view.
Scene scene(std::uint64_t id, std::string name, std::uint64_t layer_id) {
    Scene s{id, std::move(name), {}};
    s.timeline.layers = {layer(layer_id, {span(0, 1)})};
    return s;
}

// Reads through scene_list, which puts the main scene before the others, so one list shows the
// order across both places of storage.
std::vector<std::string> scene_names(const EditorState& s) {
    std::vector<std::string> out;
    for (const auto& [ref, name] : s.document.scene_list()) out.push_back(name);
    return out;
}

TEST(EditTargetTest, EnteringAndLeavingSymbolsResetsTheContext) {
    Document d = document_with({layer(1, {span(0, 10, {square(5, 0, 0)})})});
    d.symbols = {symbol(10, {layer(11, {span(0, 1)})}), symbol(20, {})};
    EditorState s = EditorState::make(d);
    s.current_frame = 4;
    s.selection = {5};
    s.playing = true;
    s.fit_requested = false;
    s.editing_text = 5;

    // No symbol has this id, so the call must leave path, frame and selection as they were set
    // above.
    s.enter_symbol(99);
    EXPECT_TRUE(s.edit_path.empty());
    EXPECT_EQ(s.current_frame, 4u);
    EXPECT_EQ(s.selection, (std::vector<std::uint64_t>{5}));

    s.enter_symbol(10);
    s.enter_symbol(10);  // also when already on the path
    EXPECT_EQ(s.edit_path, (std::vector<std::uint64_t>{10, 10}));
    EXPECT_EQ(s.current_frame, 0u);
    EXPECT_TRUE(s.selection.empty());
    EXPECT_FALSE(s.playing || s.editing_text);
    EXPECT_TRUE(s.fit_requested);
    EXPECT_EQ(s.current_layer, 11u);
    // Entering a symbol changes the view, not the document.
    EXPECT_FALSE(s.pending_change);

    s.enter_symbol(20);
    EXPECT_EQ(s.current_layer, 0u);  // no layers

    s.current_frame = 3;
    // The path holds 10, 10 and 20, so leaving three levels empties it and the main timeline's
    // layer 1 becomes current.
    s.leave_symbols(3);
    EXPECT_TRUE(s.edit_path.empty());
    EXPECT_EQ(s.current_frame, 0u);
    EXPECT_EQ(s.current_layer, 1u);
}

TEST(EditTargetTest, AddSceneNamesByCountAndEditsIt) {
    EditorState s = state_with({layer(1, {span(0, 1)})});
    // A path left in place would outrank the new scene as the thing being edited, so add_scene has
    // to drop it.
    s.edit_path = {10};
    s.add_scene();
    ASSERT_EQ(s.document.scenes.size(), 1u);
    const Scene& added = s.document.scenes[0];
    EXPECT_EQ(added.id, 1000u);
    EXPECT_EQ(added.name, "Szene 2");
    ASSERT_EQ(added.timeline.layers.size(), 1u);
    EXPECT_EQ(added.timeline.layers[0].id, 1001u);
    EXPECT_EQ(added.timeline.layers[0].name, "Ebene 1");
    EXPECT_EQ(s.document.next_id, 1002u);
    EXPECT_EQ(s.edit_target, EditTarget::scene(1000));
    EXPECT_TRUE(s.edit_path.empty());
    EXPECT_EQ(s.current_layer, 1001u);
    EXPECT_TRUE(s.pending_change);

    s.add_scene();
    // The number in a name comes from the count of scenes, not from the names in use: deleting
    // "Szene 2" brings the count back to two, and the next scene repeats a name.
    s.delete_scene(EditTarget::scene(1000));
    s.add_scene();  // one extra scene left, so "Szene 3" again
    EXPECT_EQ(scene_names(s), (std::vector<std::string>{"Szene 1", "Szene 3", "Szene 3"}));
}

TEST(EditTargetTest, MoveSceneSwapsNeighboursInTheSceneOrder) {
    Document d = document_with({layer(1, {span(0, 1)})});
    d.root_name = "Haupt";
    d.scenes = {scene(20, "A", 21), scene(30, "B", 31)};
    EditorState s = EditorState::make(d);

    struct Case {
        EditTarget target;
        int offset;
    };
    // Four moves that must do nothing: before the first place, past the last, a scene that does
    // not exist, and a symbol target whose number matches scene 20 but whose kind does not.
    for (Case c : {Case{EditTarget::root(), -1}, Case{EditTarget::scene(30), 1}, Case{EditTarget::scene(99), 1},
                   Case{EditTarget::symbol(20), 1}}) {
        s.move_scene(c.target, c.offset);
        EXPECT_EQ(scene_names(s), (std::vector<std::string>{"Haupt", "A", "B"}));
        EXPECT_FALSE(s.pending_change);
    }

    s.move_scene(EditTarget::scene(20), -1);  // A becomes the main scene; the old main scene gets an id
    EXPECT_EQ(scene_names(s), (std::vector<std::string>{"A", "Haupt", "B"}));
    EXPECT_EQ(s.document.root.layers[0].id, 21u);
    // The main scene has no scene id of its own, so moving it into document.scenes takes 1000 from
    // next_id; its layer keeps id 1.
    EXPECT_EQ(s.document.scenes[0].id, 1000u);
    EXPECT_EQ(s.document.scenes[0].timeline.layers[0].id, 1u);
    EXPECT_EQ(s.document.next_id, 1001u);
    EXPECT_EQ(s.edit_target, EditTarget::root());
    EXPECT_EQ(s.current_layer, 21u);
    EXPECT_TRUE(s.pending_change);

    s.move_scene(EditTarget::scene(1000), 1);  // the view follows the moved scene
    EXPECT_EQ(scene_names(s), (std::vector<std::string>{"A", "B", "Haupt"}));
    EXPECT_EQ(s.edit_target, EditTarget::scene(1000));
}

TEST(EditTargetTest, DeleteScene) {
    Document d = document_with({layer(1, {span(0, 1)})});
    d.root_name = "Haupt";
    EditorState only = EditorState::make(d);
    // The only scene cannot be deleted, and the refusal must not count as a change.
    only.delete_scene(EditTarget::root());
    EXPECT_EQ(only.document, d);
    EXPECT_FALSE(only.pending_change);

    d.scenes = {scene(20, "A", 21), scene(30, "B", 31)};
    EditorState s = EditorState::make(d);
    // Deleting the main scene moves the first extra scene into document.root, so a main timeline
    // remains.
    s.delete_scene(EditTarget::root());
    EXPECT_EQ(scene_names(s), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(s.document.root.layers[0].id, 21u);
    EXPECT_EQ(s.current_layer, 21u);

    // When the scene in view is deleted, the view falls back to the main scene.
    s.edit_target = EditTarget::scene(30);
    s.delete_scene(EditTarget::scene(30));
    EXPECT_EQ(scene_names(s), (std::vector<std::string>{"A"}));
    EXPECT_EQ(s.edit_target, EditTarget::root());
    EXPECT_TRUE(s.pending_change);
}

}  // namespace
}  // namespace qz::editor
