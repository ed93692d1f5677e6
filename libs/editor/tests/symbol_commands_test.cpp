// Group, ungroup, break apart, convert to a symbol, placing, the element clipboard and keyframe sounds.

#include "editor_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qz::editor {
namespace {

using namespace test;
using Ids = std::vector<std::uint64_t>;

// The first index is a position in the layer list, where 0 is the topmost layer, not a layer id.
// The result refers into the document's own storage, so it shows later edits and must not outlive
// the keyframe that holds it.
const std::vector<Element>& elements(const EditorState& s, std::size_t layer_index, std::size_t k = 0) {
    return s.document.root.layers[layer_index].keyframes[k].elements;
}

// The group's origin is the centre of its members' box, and each member is moved back by the same
// amount so nothing shifts on the stage. The selection spans two layers, but only the part on the
// lower one is grouped, and the current layer follows it.
TEST(GroupTest, GroupsTheLowestLayersSelectionInPlace) {
    Element a = square(11, 0, 0, 100);
    // Lowering two corners makes the box 100 × 40, so its centre (50, 20) has unequal coordinates
    // and a mix-up of x and y would show.
    a.get<Shape>()->path[2] = PathCmd::line_to(100, 40);
    a.get<Shape>()->path[3] = PathCmd::line_to(0, 40);
    EditorState s = state_with({layer(1, {span(0, 1, {square(21, 500, 500)})}), layer(2, {span(0, 1, {a})})});
    s.selection = {21, 11};
    s.group();
    EXPECT_EQ(ids(elements(s, 0)), Ids{21});  // the other layer's element stays, deselected
    ASSERT_EQ(elements(s, 1).size(), 1u);
    const Element& g = elements(s, 1)[0];
    EXPECT_EQ(g.id, 1000u);
    EXPECT_EQ(g.transform.x, 50);
    EXPECT_EQ(g.transform.y, 20);
    ASSERT_TRUE(g.is<Group>());
    EXPECT_EQ(g.get<Group>()->elements[0].id, 11u);
    // Group at 50 plus member at -50 gives 0, the place the shape had before.
    EXPECT_EQ(g.get<Group>()->elements[0].transform.x, -50);
    EXPECT_EQ(s.selection, Ids{1000});
    EXPECT_EQ(s.current_layer, 2u);
}

TEST(GroupTest, RefusesBeforeRemovingAnything) {
    // Hidden receiving layer: the message of add_element, and nothing is lost.
    Layer hidden = layer(1, {span(0, 1, {square(11, 0, 0)})});
    hidden.visible = false;
    EditorState s = state_with({hidden});
    s.selection = {11};
    // The copy is taken after the setup, so the comparison covers the command alone.
    const Document before = s.document;
    s.group();
    EXPECT_EQ(s.document, before);
    EXPECT_EQ(s.status, "Ebene ist gesperrt oder ausgeblendet");

    // Members come from unlocked layers only: a locked layer's element would stay and be copied.
    Layer locked = layer(2, {span(0, 1, {square(21, 0, 0)})});
    locked.locked = true;
    EditorState t = state_with({layer(1, {span(0, 1, {square(11, 0, 0)})}), locked});
    t.selection = {11, 21};
    t.group();
    // Element 21 is selected too, yet it stays on its locked layer and is missing from the group;
    // otherwise it would exist twice.
    EXPECT_EQ(ids(t.document.root.layers[1].keyframes[0].elements), Ids{21});
    ASSERT_EQ(elements(t, 0).size(), 1u);
    EXPECT_EQ(ids(elements(t, 0)[0].get<Group>()->elements), Ids{11});
}

TEST(GroupTest, RefusesGroupsNestedTooDeeply) {
    Element deep = square(1, 0, 0);
    // The loop wraps the square kMaxGroupDepth - 1 times, leaving room for one more level. The
    // first group() uses it up and the second would go one beyond.
    for (int i = 0; i < kMaxGroupDepth - 1; ++i) deep = group_of(100 + i, {deep});
    EditorState s = state_with({layer(1, {span(0, 1, {deep, square(2, 0, 0)})})});
    s.selection = {deep.id};
    s.group();  // reaches the limit exactly
    EXPECT_TRUE(s.status.empty());
    EXPECT_EQ(elements(s, 0).size(), 2u);
    s.select_all();
    s.group();
    EXPECT_EQ(s.status, "Zu tief verschachtelte Gruppen");
    EXPECT_EQ(elements(s, 0).size(), 2u);
}

// Commands that take ids refuse, removing nothing, once no id is left.
TEST(GroupTest, WithoutFreeIdsCommandsChangeNothing) {
    // The lambdas capture nothing, so they convert to plain function pointers and the table needs
    // no std::function.
    struct Case {
        const char* name;
        void (*run)(EditorState&);
    };
    const Case cases[] = {
        {"group", [](EditorState& s) { s.group(); }},
        {"convert to symbol", [](EditorState& s) { s.convert_to_symbol("S", SymbolKind::Graphic); }},
        {"ungroup", [](EditorState& s) { s.ungroup(); }},
    };
    for (const Case& c : cases) {
        // One layout serves all three commands: ungroup needs the group, while the other two can
        // take both elements.
        EditorState s = state_with({layer(1, {span(0, 1, {group_of(10, {square(11, 0, 0)}), square(12, 5, 0)})})});
        // The ids run out before the copy is made, so the comparison does not count this
        // assignment as a change.
        s.document.next_id = kNoFreeId;
        s.select_all();
        const Document before = s.document;
        c.run(s);
        EXPECT_EQ(s.document, before) << c.name;
        EXPECT_EQ(s.status, "Es bleibt keine freie Id für ein neues Objekt") << c.name;
    }
}

// Parts take over what the group did to them: alpha 0.5 × 0.5 = 0.25 and x 100 + 5 = 105. They go
// to the end of the list, which is the top, so the part lies above square 20 although its group
// lay below it.
TEST(UngroupTest, PartsLandOnTopWithFreshIds) {
    Element child = square(11, 5, 0);
    child.alpha = 0.5f;
    Element g = group_of(10, {child});
    g.alpha = 0.5f;
    g.transform.x = 100;
    EditorState s = state_with({layer(1, {span(0, 1, {g, square(20, 0, 0)})}), layer(2, {span(0, 1)})});
    // The current layer is set to a different one on purpose: parts return to the layer of their
    // group, and the current layer changes to match.
    s.current_layer = 2;
    s.selection = {10};
    s.ungroup();
    EXPECT_EQ(ids(elements(s, 0)), (Ids{20, 1000}));
    EXPECT_EQ(elements(s, 0)[1].alpha, 0.25f);
    EXPECT_EQ(elements(s, 0)[1].transform.x, 105);
    EXPECT_EQ(s.selection, Ids{1000});
    EXPECT_EQ(s.current_layer, 1u);

    // With no group in the selection, ungroup keeps the selection and reports no pending change.
    EditorState shapes = state_with({layer(1, {span(0, 1, {square(20, 0, 0)})})});
    shapes.selection = {20};
    shapes.ungroup();
    EXPECT_EQ(shapes.selection, Ids{20});
    EXPECT_FALSE(shapes.pending_change);

    // An empty group has no parts to leave behind, so it simply disappears and nothing remains
    // selected.
    EditorState empty = state_with({layer(1, {span(0, 1, {group_of(10, {})})})});
    empty.selection = {10};
    empty.ungroup();
    EXPECT_TRUE(elements(empty, 0).empty());
    EXPECT_TRUE(empty.selection.empty());
}

TEST(BreakApartTest, BitmapsInstancesAndTheCurrentLayer) {
    Document d = document_with({layer(1, {span(0, 1)}), layer(2, {span(0, 1)})});
    d.assets = {Asset{50, "bild", AssetImage{100, 50, make_bytes(Bytes(100 * 50 * 4))}}};
    Element bitmap;
    bitmap.id = 30;
    bitmap.transform.x = 10;
    bitmap.transform.y = 20;
    bitmap.kind = Bitmap{50};
    Element inst = instance_of(31, 60);
    // The symbol's layer covers frames 0 and 1 with square 62 and frame 2 with square 63, so frame
    // 7 lies past its end.
    inst.get<Instance>()->first_frame = 7;
    d.root.layers[1].keyframes[0].elements = {bitmap, inst, square(32, 0, 0)};
    d.symbols = {symbol(60, {layer(61, {span(0, 2, {square(62, 0, 0)}), span(2, 1, {square(63, 0, 0)})})})};
    EditorState s = EditorState::make(d);
    s.selection = {30, 31, 32};
    s.break_apart();
    // All parts go to the current layer (the top one); the shape stays where it was.
    EXPECT_EQ(ids(elements(s, 1)), Ids{32});
    const auto& parts = elements(s, 0);
    ASSERT_EQ(parts.size(), 2u);
    // The bitmap's position stays in the transform, while its size of 100 × 50 goes into the path,
    // whose third command ends at the far corner.
    EXPECT_EQ(parts[0].transform.x, 10);
    EXPECT_EQ(parts[0].get<Shape>()->path[2].end(), (Point{100, 50}));
    EXPECT_EQ(parts[1].id, 1001u);  // frame 7 held to the layer's last frame, 2: square 63
    EXPECT_EQ(s.selection, (Ids{1000, 1001}));
    EXPECT_EQ(s.current_layer, 1u);

    // A locked current layer refuses before anything is removed.
    s.document.root.layers[0].locked = true;
    // The new group sits on the unlocked lower layer, so the refusal can only come from the locked
    // layer that would receive the parts. That check has to run before the group is taken out.
    s.document.root.layers[1].keyframes[0].elements.push_back(group_of(70, {square(71, 0, 0)}));
    s.selection = {70};
    const Document before = s.document;
    s.break_apart();
    EXPECT_EQ(s.document, before);
    EXPECT_EQ(s.status, "Ebene ist gesperrt oder ausgeblendet");
}

// The symbol's origin is placed at the centre of the selection, as with group(). The instance
// stands at (50, 20) and the moved shape at -50 inside the symbol, so the picture stays the same.
TEST(ConvertToSymbolTest, MovesTheSelectionIntoANewSymbol) {
    Element a = square(11, 0, 0, 100);
    a.get<Shape>()->path[2] = PathCmd::line_to(100, 40);
    a.get<Shape>()->path[3] = PathCmd::line_to(0, 40);
    EditorState s = state_with({layer(1, {span(0, 1, {a})})});
    s.selection = {11};
    s.convert_to_symbol("Ball", SymbolKind::Graphic);
    ASSERT_EQ(s.document.symbols.size(), 1u);
    const Symbol& sym = s.document.symbols[0];
    EXPECT_EQ(sym.id, 1000u);
    EXPECT_EQ(sym.name, "Ball");
    EXPECT_EQ(sym.kind, SymbolKind::Graphic);
    EXPECT_EQ(sym.timeline.layers[0].id, 1001u);
    EXPECT_EQ(sym.timeline.layers[0].keyframes[0].elements[0].transform.x, -50);
    ASSERT_EQ(elements(s, 0).size(), 1u);
    const Element& inst = elements(s, 0)[0];
    EXPECT_EQ(inst.id, 1002u);
    EXPECT_EQ(inst.get<Instance>()->symbol, 1000u);
    EXPECT_EQ(inst.transform.x, 50);
    EXPECT_EQ(inst.transform.y, 20);
    // Three ids are used, in this order: symbol 1000, its layer 1001, instance 1002. The moved
    // element takes none.
    EXPECT_EQ(s.document.next_id, 1003u);
    EXPECT_EQ(s.selection, Ids{1002});

    // A current layer that refuses leaves no symbol behind and loses nothing.
    EditorState t = state_with({layer(1, {span(0, 1)}), layer(2, {span(0, 1, {square(21, 0, 0)})})});
    // The selected square is on an unlocked layer; it is the layer due to receive the instance
    // that refuses. Creating the symbol first would leave an unused one in the library.
    t.document.root.layers[0].locked = true;
    t.selection = {21};
    t.convert_to_symbol("Zwei", SymbolKind::MovieClip);
    EXPECT_TRUE(t.document.symbols.empty());
    EXPECT_EQ(ids(elements(t, 1)), Ids{21});
    EXPECT_EQ(t.status, "Ebene ist gesperrt oder ausgeblendet");
}

// The containment chain is C, D, A, B, with the last step hidden inside a group. The check must
// therefore look through groups and follow instances to any depth, not just compare the two ids.
TEST(PlaceSymbolTest, NestingCheckAndNumbers) {
    Document d = document_with({layer(1, {span(0, 1)})});
    // A holds B inside a group; C holds A two levels down through D.
    d.symbols = {symbol(10, {layer(11, {span(0, 1, {group_of(12, {instance_of(13, 20)})})})}, "A"),
                 symbol(20, {layer(21, {span(0, 1)})}, "B"),
                 symbol(30, {layer(31, {span(0, 1, {instance_of(32, 40)})})}, "C"),
                 symbol(40, {layer(41, {span(0, 1, {instance_of(42, 10)})})}, "D"),
                 symbol(50, {layer(51, {span(0, 1)})}, "E")};
    EditorState s = EditorState::make(d);
    s.place_symbol(20, 5, 6);  // the main scene takes anything
    ASSERT_EQ(elements(s, 0).size(), 1u);
    EXPECT_EQ(elements(s, 0)[0].id, 1000u);
    EXPECT_EQ(elements(s, 0)[0].transform.x, 5);

    // While B is being edited, B itself, A (holds B), D (holds A) and C (holds D) would each close
    // a loop. E holds nothing and would pass.
    s.enter_symbol(20);
    for (std::uint64_t refused : {20, 10, 30, 40}) {
        // Clearing the message first makes sure each refusal writes its own.
        s.status.clear();
        s.place_symbol(refused, 0, 0);
        EXPECT_EQ(s.status, "Ein Symbol kann sich nicht selbst enthalten") << refused;
    }
    // Only the placement in the main scene used an id. Refusals here cost none, unlike refused
    // copies in paste.
    EXPECT_EQ(s.document.next_id, 1001u);
    // E passes the nesting check, so the coordinates alone stop these two calls. NaN and infinity
    // are both turned away, on either axis, before an id is taken.
    s.place_symbol(50, std::nan(""), 0);
    s.place_symbol(50, 0, INFINITY);
    EXPECT_TRUE(s.document.symbols[1].timeline.layers[0].keyframes[0].elements.empty());
    EXPECT_EQ(s.document.next_id, 1001u);
}

TEST(ClipboardTest, CopyAndPaste) {
    EditorState s = state_with({layer(1, {span(0, 1, {square(11, 10, 20), square(12, 0, 0)})})});
    s.copy();
    EXPECT_TRUE(s.clipboard.empty());
    EXPECT_EQ(s.status, "0 Element(e) kopiert");

    // Selected in reverse, but the clipboard follows the order in the layer, so pasted copies keep
    // their stacking.
    s.selection = {12, 11};
    s.copy();
    EXPECT_EQ(ids(s.clipboard), (Ids{11, 12}));
    EXPECT_EQ(s.status, "2 Element(e) kopiert");
    // The argument chooses between an offset of 10 and pasting in place. The list then reads 11,
    // 12, 1000, 1001, 1002, 1003, so index 4 is the second copy of element 11.
    s.paste(false);
    s.paste(false);
    const auto& list = elements(s, 0);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[4].id, 1002u);
    EXPECT_EQ(list[4].transform.x, 20);  // both pastes at +10 from the copied place
    EXPECT_EQ(list[4].transform.y, 30);
    EXPECT_EQ(s.selection, (Ids{1002, 1003}));
    // Pasting in place leaves x at 10, and the earlier offset pastes have not altered the
    // clipboard.
    s.paste(true);
    EXPECT_EQ(elements(s, 0)[6].transform.x, 10);
}

// Each clipboard entry is judged on its own: the direct instance and the group hiding one are
// refused, while the square between them still arrives. The message appears although part of the
// paste succeeded.
TEST(ClipboardTest, PasteRefusesWhatWouldContainTheEditedSymbol) {
    Document d = document_with({layer(1, {span(0, 1)})});
    d.symbols = {symbol(10, {layer(11, {span(0, 1)})})};
    EditorState s = EditorState::make(d);
    s.clipboard = {instance_of(5, 10), square(6, 0, 0), group_of(7, {instance_of(8, 10)})};
    s.enter_symbol(10);
    s.paste(true);
    EXPECT_EQ(s.status, "Ein Symbol kann sich nicht selbst enthalten");
    const auto& list = s.document.symbols[0].timeline.layers[0].keyframes[0].elements;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, 1001u);  // the refused copy used its id
    EXPECT_EQ(s.selection, Ids{1001});

    // Refused copies still take ids: an undo step records that.
    s.clipboard = {instance_of(5, 10)};
    s.undo_checkpoint(false);
    s.paste(true);
    // The first paste used 1000 to 1003, the group counting twice for itself and its member. This
    // one moves next_id from 1004 to 1005 without adding an element, and that alone counts as a
    // change.
    EXPECT_TRUE(s.pending_change);
    EXPECT_EQ(s.document.next_id, 1005u);
}

// The keyframe covering frames 0 to 9 is cut at frame 4 so the sound starts there. The new
// keyframe repeats the elements with their ids, and the sound begins with Event sync and one loop.
TEST(AttachSoundTest, SplitsAtTheFrameAndKeepsSettings) {
    EditorState s = state_with({layer(1, {span(0, 10, {square(5, 0, 0)})})});
    s.current_frame = 4;
    s.attach_sound(50);
    const Layer& l = s.document.root.layers[0];
    ASSERT_EQ(l.keyframes.size(), 2u);
    EXPECT_EQ(l.keyframes[1].start, 4u);
    EXPECT_EQ(ids_of(l.keyframes[1]), Ids{5});
    EXPECT_EQ(l.keyframes[1].sound, (FrameSound{50, SoundSync::Event, 1, 1.0f}));
    EXPECT_EQ(s.status, "Sound dem Schlüsselbild zugewiesen");

    // Frame 4 already starts a keyframe, so the second sound causes no further cut and replaces
    // only the asset; the loop count of 3 survives.
    s.document.root.layers[0].keyframes[1].sound->loops = 3;
    s.attach_sound(51);
    EXPECT_EQ(s.document.root.layers[0].keyframes[1].sound, (FrameSound{51, SoundSync::Event, 3, 1.0f}));

    // No layer has id 77, so the call ends silently, without even a message.
    s.current_layer = 77;
    s.status.clear();
    s.attach_sound(52);
    EXPECT_TRUE(s.status.empty());
}

// The kind of item decides what a drop does: a symbol becomes an instance, an image a bitmap
// element, and a sound goes to the keyframe without adding an element. An unknown asset or a NaN
// coordinate adds nothing, so five drops leave two elements.
TEST(DropTest, LibraryItemsOnTheStage) {
    Document d = document_with({layer(1, {span(0, 1)})});
    d.symbols = {symbol(10, {layer(11, {span(0, 1)})})};
    d.assets = {Asset{50, "ton", AssetSound{"wav", make_bytes()}}, Asset{51, "bild", AssetImage{2, 2, make_bytes(Bytes(16))}}};
    EditorState s = EditorState::make(d);
    s.drop_library_item(LibraryItem::symbol(10), 1, 2);
    s.drop_library_item(LibraryItem::asset(51), 3, 4);
    s.drop_library_item(LibraryItem::asset(50), 0, 0);
    s.drop_library_item(LibraryItem::asset(99), 0, 0);
    s.drop_library_item(LibraryItem::asset(51), std::nan(""), 0);
    const Keyframe& k = s.document.root.layers[0].keyframes[0];
    ASSERT_EQ(k.elements.size(), 2u);
    EXPECT_EQ(k.elements[0].get<Instance>()->symbol, 10u);
    EXPECT_EQ(k.elements[1].get<Bitmap>()->asset, 51u);
    EXPECT_EQ(k.elements[1].transform.y, 4);
    EXPECT_EQ(k.sound->asset, 50u);

    s.place_bitmap(50, 0, 0);  // a sound is no image
    EXPECT_EQ(s.document.root.layers[0].keyframes[0].elements.size(), 2u);
}

}  // namespace
}  // namespace qz::editor
