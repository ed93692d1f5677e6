// Snapshots: the exact document back, sharing of unchanged layers, elements and assets, and the value
// equality that decides whether a document changed.

#include "editor_test_util.h"

#include "qz/editor/snapshot.h"

#include "../src/member_count_p.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace qz::editor {
namespace {

using namespace test;

// A document with something in every field the snapshot stores apart.
Document rich_document() {
    // Every optional member of this element is filled, because the tests below reset or change
    // them one by one, and an edit that resets an empty optional would change nothing.
    Element text;
    text.id = 40;
    text.name = "t";
    text.alpha = 0.5f;
    text.tint = Tint{{1, 2, 3, 4}, 0.25f};
    text.color = ColorTransform{{0.5f, 1, 1}, {0, 10, 0}};
    text.filters = {Filter::Blur{3}, Filter::Glow{{9, 9, 9, 9}, 2, 1}};
    text.blend = BlendMode::Screen;
    TextBox box;
    box.text = "Hallo";
    box.size = 12;
    box.spans = {TextSpan{0, 2, Rgba{1, 1, 1, 1}, 14.0, true, std::nullopt}};
    text.kind = box;

    // The order matters: the tests address these elements by index, 0 for the square, 1 for the
    // group and 2 for the text.
    Keyframe k = span(0, 5, {square(41, 1, 2), group_of(42, {square(43, 0, 0), instance_of(44, 10)}), text});
    // The curve must be present, since an edit below writes to its fourth value without checking.
    k.tween = TweenSpec{10, 2, std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}, true};
    k.label = "start";
    k.script = "stop();";
    k.sound = FrameSound{50, SoundSync::Stream, 3, 0.5f};
    // The keyframe goes into the layer here, so all its fields have to be set above this line.
    Layer top = layer(1, {k, span(5, 2)}, "oben");
    top.locked = true;
    top.outline = true;
    // Parent and guide hold layer ids, not positions: 3 is the folder and 2 the guide layer made
    // below.
    top.parent = 3;
    top.guide = 2;
    Layer guide = layer(2, {span(0, 7)}, "Pfad");
    guide.kind = LayerKind::Guide;
    Layer folder = layer(3, {span(0, 1)}, "Ordner");
    folder.kind = LayerKind::Folder;
    folder.collapsed = true;
    folder.visible = false;

    // Positions in the root from here on: 0 is the top layer, 1 the guide and 2 the folder.
    Document d = document_with({top, guide, folder});
    d.format_version = 3;
    d.background = {10, 20, 30, 255};
    d.root_name = "Haupt";
    // Id 10 is the symbol that the instance inside the group refers to.
    Symbol s = symbol(10, {layer(11, {span(0, 1, {square(12, 0, 0)})})}, "Ball");
    s.kind = SymbolKind::Button;
    s.linkage = "ball";
    d.symbols = {s};
    Scene scene{20, "Szene 2", {}};
    scene.timeline.layers = {layer(21, {span(0, 3, {square(22, 5, 5)})})};
    d.scenes = {scene};
    // The sound has to stay at index 0 and the image at index 1, because edits below call image()
    // on the second asset and use the result unchecked.
    d.assets = {Asset{50, "ton.wav", AssetSound{"wav", make_bytes({1, 2, 3})}},
                Asset{51, "bild", AssetImage{1, 1, make_bytes({4, 5, 6, 7})}}};
    d.swatches = {{1, 1, 1, 255}};
    d.guides = {GuideLine{true, 12.5}};
    return d;
}

TEST(SnapshotTest, GivesTheExactDocumentBack) {
    const Document d = rich_document();
    const Snapshot first = Snapshot::of(d);
    // Equality and the JSON text are checked separately, so a member that operator== skipped could
    // still show up in the text.
    EXPECT_EQ(first.to_document(), d);
    EXPECT_EQ(json_of(first.to_document()), json_of(d));

    Document edited = d;
    edited.root.layers[0].keyframes[0].elements[0].transform.x = 99;
    // Besides the edited values, the new order must come back, although the swapped layers
    // themselves are unchanged and may be shared with the first snapshot.
    std::swap(edited.root.layers[1], edited.root.layers[2]);
    edited.symbols[0].name = "Kugel";
    bool differs = false;
    // Captures against the earlier snapshot: whatever is equal can be taken over from it, and
    // differs reports whether anything was not.
    const Snapshot second = Snapshot::capture(edited, first, differs);
    EXPECT_TRUE(differs);
    EXPECT_EQ(json_of(second.to_document()), json_of(edited));
    // The second capture shares parts with the first snapshot, so this makes sure that it did not
    // alter them.
    EXPECT_EQ(json_of(first.to_document()), json_of(d));
}

TEST(SnapshotTest, SharesUnchangedLayersElementsAndAssets) {
    Document d = rich_document();
    // The guide layer gets two elements of its own, so that swapping them below is a change of
    // order and nothing else.
    d.root.layers[1].keyframes[0].elements = {square(60, 0, 0), square(61, 0, 0)};
    const Snapshot before = Snapshot::of(d);

    d.root.layers[0].keyframes[0].elements[0].transform.x += 1;                  // edited in place
    std::swap(d.root.layers[1].keyframes[0].elements[0], d.root.layers[1].keyframes[0].elements[1]);  // moved
    bool differs = false;
    const Snapshot after = Snapshot::capture(d, before, differs);
    ASSERT_TRUE(differs);

    // The layers are held by pointer, so the comparisons below ask whether both snapshots use the
    // same object, not whether the contents are equal. Sharing is what keeps a long undo history
    // small.
    const auto& old_layers = before.timeline(EditTarget::root())->layers;
    const auto& new_layers = after.timeline(EditTarget::root())->layers;
    EXPECT_NE(old_layers[0], new_layers[0]);
    EXPECT_EQ(old_layers[2], new_layers[2]);
    const auto& old_top = old_layers[0]->keyframes[0].elements;
    const auto& new_top = new_layers[0]->keyframes[0].elements;
    // Only the element that moved is stored anew. Its two neighbours keep their objects, even
    // though the layer around them had to be rebuilt.
    EXPECT_NE(old_top[0], new_top[0]);
    EXPECT_EQ(old_top[1], new_top[1]);
    EXPECT_EQ(old_top[2], new_top[2]);
    const auto& old_moved = old_layers[1]->keyframes[0].elements;
    const auto& new_moved = new_layers[1]->keyframes[0].elements;
    // Compared crosswise: a reordered element is found again at its new position, so a change of
    // order costs no new copies of the elements.
    EXPECT_EQ(old_moved[0], new_moved[1]);
    EXPECT_EQ(old_moved[1], new_moved[0]);

    EXPECT_EQ(before.timeline(EditTarget::symbol(10))->layers[0], after.timeline(EditTarget::symbol(10))->layers[0]);
    EXPECT_EQ(before.assets(), after.assets());
    EXPECT_EQ(after.to_document().assets[1].data(), d.assets[1].data());  // the same bytes, not a copy
    // Each snapshot counts what it does not share, so the second one, with one new element and two
    // rebuilt layers, must weigh less than the first, which had nothing to share with.
    EXPECT_LT(after.own_bytes(), before.own_bytes());
    // Nothing was edited since the last capture, so almost everything is shared; what remains must
    // be under a quarter of the first snapshot.
    const Snapshot unchanged = Snapshot::capture(d, after, differs);
    EXPECT_FALSE(differs);
    EXPECT_LT(unchanged.own_bytes() * 4, before.own_bytes());
}

TEST(SnapshotTest, EveryFieldTakesPartInTheComparison) {
    // Each edit changes a single thing somewhere in the tree, from the document's own fields down
    // to a text span or an asset's bytes. A field the comparison misses would make its edit look
    // like no change. The indexes and the unchecked optionals rely on the layout made by
    // rich_document().
    const std::vector<std::pair<const char*, std::function<void(Document&)>>> edits = {
        {"format version", [](Document& d) { d.format_version++; }},
        {"width", [](Document& d) { d.width = 1; }},
        {"background", [](Document& d) { d.background.r++; }},
        {"next id", [](Document& d) { d.next_id++; }},
        {"root name", [](Document& d) { d.root_name = "x"; }},
        {"swatches", [](Document& d) { d.swatches.clear(); }},
        {"guides", [](Document& d) { d.guides[0].pos = 1; }},
        {"symbol linkage", [](Document& d) { d.symbols[0].linkage = "x"; }},
        {"symbol order", [](Document& d) { d.symbols.push_back(d.symbols[0]); }},
        {"scene name", [](Document& d) { d.scenes[0].name = "x"; }},
        {"layer order", [](Document& d) { std::swap(d.root.layers[0], d.root.layers[1]); }},
        {"layer flag", [](Document& d) { d.root.layers[2].collapsed = false; }},
        {"layer guide", [](Document& d) { d.root.layers[0].guide.reset(); }},
        {"span", [](Document& d) { d.root.layers[0].keyframes[1].duration++; }},
        {"script", [](Document& d) { d.root.layers[0].keyframes[0].script += " "; }},
        {"sound volume", [](Document& d) { d.root.layers[0].keyframes[0].sound->volume = 1; }},
        {"tween curve", [](Document& d) { (*d.root.layers[0].keyframes[0].tween->curve)[3] = 1; }},
        {"element order", [](Document& d) { std::swap(d.root.layers[0].keyframes[0].elements[0], d.root.layers[0].keyframes[0].elements[1]); }},
        {"group child", [](Document& d) { d.root.layers[0].keyframes[0].elements[1].get<Group>()->elements[0].alpha = 0; }},
        {"text span", [](Document& d) { d.root.layers[0].keyframes[0].elements[2].get<TextBox>()->spans[0].bold = false; }},
        {"filter", [](Document& d) { d.root.layers[0].keyframes[0].elements[2].filters[0] = Filter::Blur{4}; }},
        {"symbol element", [](Document& d) { d.symbols[0].timeline.layers[0].keyframes[0].elements[0].name = "x"; }},
        {"scene layer", [](Document& d) { d.scenes[0].timeline.layers[0].name = "x"; }},
        {"asset bytes", [](Document& d) { d.assets[0].set_data(make_bytes({1, 2, 4})); }},
        {"asset size", [](Document& d) { d.assets[1].image()->width = 2; }},
    };
    const Document d = rich_document();
    const Snapshot base = Snapshot::of(d);
    // Starts as true, so a capture that forgot to write the flag would fail the check for an equal
    // document.
    bool differs = true;
    Snapshot::capture(d, base, differs);
    EXPECT_FALSE(differs);
    Document same_bytes = d;
    // Sharing the buffer is only a shortcut: bytes that are equal in another buffer must count as
    // unchanged too.
    same_bytes.assets[0].set_data(make_bytes({1, 2, 3}));  // equal bytes in another buffer
    Snapshot::capture(same_bytes, base, differs);
    EXPECT_FALSE(differs);
    for (const auto& [what, edit] : edits) {
        // Every edit gets a fresh copy, so the document differs from the base in that one thing
        // alone.
        Document changed = d;
        edit(changed);
        Snapshot::capture(changed, base, differs);
        EXPECT_TRUE(differs) << what;
    }
}

// One edit per member of every record the snapshot carries, checked through the editor's undo: the edit
// alone makes one undo step, undo gives the document before it back and redo the edited one. The table
// must name as many edits as the record has members, so a new member needs a row here too.
TEST(SnapshotTest, EveryMemberOfEveryRecordIsUndone) {
    struct MemberEdit {
        const char* member;
        std::function<void(Document&)> edit;
    };
    // members is the count taken from the type itself, edits the rows written by hand; the test
    // compares the two.
    struct RecordEdits {
        const char* record;
        std::size_t members;
        std::vector<MemberEdit> edits;
    };
    // Shortcuts to the records that have the most fields filled. They return references into the
    // document they are given, so an assignment through them edits it in place. The rows capture
    // them by reference, which works because the table lives in the same function.
    auto top = [](Document& d) -> Layer& { return d.root.layers[0]; };
    auto key = [](Document& d) -> Keyframe& { return d.root.layers[0].keyframes[0]; };
    auto text = [](Document& d) -> Element& { return d.root.layers[0].keyframes[0].elements[2]; };
    const std::vector<RecordEdits> table = {
        {"Document", detail::member_count<Document>(),
         {{"format_version", [](Document& d) { d.format_version++; }},
          {"width", [](Document& d) { d.width = 1; }},
          {"height", [](Document& d) { d.height = 1; }},
          {"fps", [](Document& d) { d.fps = 30; }},
          {"background", [](Document& d) { d.background.g++; }},
          {"root", [](Document& d) { d.root.layers.push_back(layer(1000, {span(0, 1)})); }},
          {"symbols", [](Document& d) { d.symbols.push_back(symbol(1001, {layer(1002, {span(0, 1)})})); }},
          {"assets", [](Document& d) { d.assets.pop_back(); }},
          {"next_id", [](Document& d) { d.next_id++; }},
          {"root_name", [](Document& d) { d.root_name = "x"; }},
          {"scenes", [](Document& d) { d.scenes.push_back(Scene{1003, "Szene 3", {}}); }},
          {"swatches", [](Document& d) { d.swatches.push_back({2, 2, 2, 255}); }},
          {"guides", [](Document& d) { d.guides[0].pos = 1; }}}},
        {"Symbol", detail::member_count<Symbol>(),
         {{"id", [](Document& d) { d.symbols[0].id = 1004; }},
          {"name", [](Document& d) { d.symbols[0].name = "x"; }},
          {"kind", [](Document& d) { d.symbols[0].kind = SymbolKind::Graphic; }},
          {"timeline", [](Document& d) { d.symbols[0].timeline.layers[0].name = "x"; }},
          {"linkage", [](Document& d) { d.symbols[0].linkage = "x"; }}}},
        {"Scene", detail::member_count<Scene>(),
         {{"id", [](Document& d) { d.scenes[0].id = 1005; }},
          {"name", [](Document& d) { d.scenes[0].name = "x"; }},
          {"timeline", [](Document& d) { d.scenes[0].timeline.layers[0].name = "x"; }}}},
        {"Layer", detail::member_count<Layer>(),
         {{"id", [&](Document& d) { top(d).id = 1006; }},
          {"name", [&](Document& d) { top(d).name = "x"; }},
          {"visible", [&](Document& d) { top(d).visible = false; }},
          {"locked", [&](Document& d) { top(d).locked = false; }},
          {"outline", [&](Document& d) { top(d).outline = false; }},
          {"kind", [&](Document& d) { top(d).kind = LayerKind::Mask; }},
          {"keyframes", [&](Document& d) { top(d).keyframes.pop_back(); }},
          {"parent", [&](Document& d) { top(d).parent.reset(); }},
          {"collapsed", [&](Document& d) { top(d).collapsed = true; }},
          {"guide", [&](Document& d) { top(d).guide.reset(); }}}},
        {"Keyframe", detail::member_count<Keyframe>(),
         {{"start", [&](Document& d) { key(d).start = 1; }},
          {"duration", [&](Document& d) { key(d).duration++; }},
          {"elements", [&](Document& d) { key(d).elements.pop_back(); }},
          {"tween", [&](Document& d) { key(d).tween.reset(); }},
          {"label", [&](Document& d) { key(d).label = "x"; }},
          {"script", [&](Document& d) { key(d).script = "x"; }},
          {"sound", [&](Document& d) { key(d).sound.reset(); }}}},
        {"Element", detail::member_count<Element>(),
         {{"id", [&](Document& d) { text(d).id = 1007; }},
          {"name", [&](Document& d) { text(d).name = "x"; }},
          {"transform", [&](Document& d) { text(d).transform.x = 3; }},
          {"alpha", [&](Document& d) { text(d).alpha = 1; }},
          {"tint", [&](Document& d) { text(d).tint.reset(); }},
          {"color", [&](Document& d) { text(d).color.reset(); }},
          {"filters", [&](Document& d) { text(d).filters.pop_back(); }},
          {"blend", [&](Document& d) { text(d).blend = BlendMode::Normal; }},
          {"kind", [&](Document& d) { text(d).kind = Bitmap{51}; }}}},
        {"Asset", detail::member_count<Asset>(),
         {{"id", [](Document& d) { d.assets[1].id = 1008; }},
          {"name", [](Document& d) { d.assets[1].name = "x"; }},
          {"kind", [](Document& d) { d.assets[1].image()->width = 2; }}}},
    };
    const Document before = rich_document();
    for (const RecordEdits& record : table) {
        // Only the number is compared, not the names, so two rows for one member would hide a
        // missing one. A mismatch does not stop the test, and the rows that exist still run.
        EXPECT_EQ(record.edits.size(), record.members) << record.record << ": one edit for each member";
        for (const MemberEdit& row : record.edits) {
            SCOPED_TRACE(std::string(record.record) + "::" + row.member);
            // A new editor for each row, so the undo stack starts without steps from earlier rows
            // and the size of 1 below belongs to this edit.
            EditorState s = EditorState::make(before);
            row.edit(s.document);
            // A copy, because undo replaces the state's document and redo has to be measured
            // against the edited one.
            const Document edited = s.document;
            // Guards the row itself: an edit that happened to set the value already there would
            // pass undo and redo without testing anything.
            ASSERT_FALSE(edited == before);
            // The edit went straight into the document, past the editor's own operations, so the
            // change has to be announced by hand before the checkpoint is made.
            s.pending_change = true;
            s.undo_checkpoint(false);
            EXPECT_EQ(s.undo_stack.size(), 1u);
            s.undo();
            // Fails if the snapshot leaves the member out, as the document would then come back
            // without its old value.
            EXPECT_TRUE(s.document == before) << "undo";
            s.redo();
            EXPECT_TRUE(s.document == edited) << "redo";
        }
    }
}

TEST(SnapshotTest, FloatsCompareNumerically) {
    Document d = rich_document();
    // Zero and minus zero have different bits but compare equal as numbers. A comparison of raw
    // bytes would report a change here, and with it an undo step for nothing.
    d.root.layers[0].keyframes[0].elements[0].transform.rotation = 0.0;
    const Snapshot base = Snapshot::of(d);
    bool differs = true;
    d.root.layers[0].keyframes[0].elements[0].transform.rotation = -0.0;
    Snapshot::capture(d, base, differs);
    EXPECT_FALSE(differs);

    // The opposite case: NaN is unequal even to itself, so a document that holds one counts as
    // changed against a snapshot of the very same values.
    d.root.layers[0].keyframes[0].elements[0].transform.rotation = std::nan("");
    const Snapshot with_nan = Snapshot::of(d);
    Snapshot::capture(d, with_nan, differs);
    EXPECT_TRUE(differs);
    // Both arguments are the same object, so elements_equal must not take a matching address as
    // proof of equality.
    EXPECT_FALSE(elements_equal(d.root.layers[0].keyframes[0].elements[0], d.root.layers[0].keyframes[0].elements[0]));
}

}  // namespace
}  // namespace qz::editor
