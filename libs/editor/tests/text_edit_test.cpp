// In-place text editing without the interface: the text tool's element and its refusals, typing written
// into the edited element only with its spans kept inside the text, and the end of editing.

#include "qz/editor/text_edit.h"

#include "editor_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qz::editor {
namespace {

using namespace test;

// Builds a text element of size 20 with one bold span per pair. Pairs are character offsets with
// the end excluded; they are not checked against the text, so tests can pass spans that run past
// it.
Element text(std::uint64_t id, std::string content, std::vector<std::pair<std::uint64_t, std::uint64_t>> spans = {}) {
    Element e;
    e.id = id;
    TextBox t;
    t.text = std::move(content);
    t.size = 20;
    for (auto [a, b] : spans) {
        TextSpan s;
        s.start = a;
        s.end = b;
        s.bold = true;
        t.spans.push_back(s);
    }
    e.kind = std::move(t);
    return e;
}

// The element of that id in any keyframe of the main timeline (the last one found: a later keyframe).
const Element* element_of(const EditorState& s, std::uint64_t id) {
    // After a tween is split, the same id exists in two keyframes, so the search runs on instead
    // of stopping at the first match. The pointer refers into the document and holds only until
    // its elements change.
    const Element* found = nullptr;
    for (const Layer& l : s.document.root.layers)
        for (const Keyframe& k : l.keyframes)
            for (const Element& e : k.elements)
                if (e.id == id) found = &e;
    return found;
}
// Null means either no such element or one of another kind, so checks on a square have to use
// element_of.
const TextBox* text_of(const EditorState& s, std::uint64_t id) {
    const Element* e = element_of(s, id);
    return e ? e->get<TextBox>() : nullptr;
}

// Reduces spans to their offsets, so expected values can be written as plain pairs.
std::vector<std::pair<std::uint64_t, std::uint64_t>> spans(const TextBox& t) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (const TextSpan& s : t.spans) out.emplace_back(s.start, s.end);
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// The text tool

TEST(TextTool, TheNewElementLiesAboveThePressWithTheToolsSettings) {
    // The font size is left untouched, so the size of 32 expected below is the state's default.
    EditorState s = state_with({layer(1, {span(0, 5)})});
    s.tool_font = "DejaVu Sans";
    s.fill_color = {10, 20, 30, 200};
    s.bold = true;
    s.italic = true;
    // The caller supplies the id here; place_text takes the next free one from the document
    // instead.
    const std::optional<Element> e = text_tool_element(s, {50, 100}, 77);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->id, 77u);
    EXPECT_EQ(e->transform.x, 50);
    EXPECT_DOUBLE_EQ(e->transform.y, 80.8);  // 0.6 × 32 above the press
    Element expected;
    expected.id = 77;
    expected.transform.x = 50;
    // y is copied from the result because it was already checked with a tolerance; the exact
    // comparison below could otherwise fail on rounding.
    expected.transform.y = e->transform.y;
    TextBox t;
    t.size = 32;
    t.color = {10, 20, 30, 200};
    t.font = "DejaVu Sans";
    t.bold = t.italic = true;
    expected.kind = t;
    EXPECT_EQ(*e, expected);  // empty text and name, Left, automatic width, no input, no spans, plain element
}

// Only a size that is not finite is refused. Zero, negative and huge sizes pass unclamped: -10
// puts the element at 100 + 6 = 106, below the press, and 0.6 × 1.7e308 is still finite.
TEST(TextTool, SizesAtTheLimitsAndBeyond) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN(), kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double size;
        bool placed;
    } cases[] = {{4, true}, {500, true}, {0, true}, {-10, true}, {1.7e308, true}, {kNaN, false}, {kInf, false},
                 {-kInf, false}};
    for (const Case& c : cases) {
        EditorState s = state_with({layer(1, {span(0, 5)})});
        s.font_size = c.size;
        const std::optional<Element> e = text_tool_element(s, {0, 100}, 5);
        ASSERT_EQ(e.has_value(), c.placed) << c.size;
        if (e) EXPECT_DOUBLE_EQ(e->transform.y, 100 - 0.6 * c.size);
        // place_text must agree with text_tool_element, and a refusal leaves neither an element
        // nor an edit in progress.
        EXPECT_EQ(place_text(s, {0, 100}), c.placed) << c.size;
        EXPECT_EQ(s.editing_text.has_value(), c.placed);
        EXPECT_EQ(s.document.root.layers[0].keyframes[0].elements.size(), c.placed ? 1u : 0u);
    }
}

// The selection and text selection set beforehand belong to other content. Placing must replace
// the first and clear the second, whose offsets would otherwise apply to the new, empty text.
TEST(TextTool, APlacedTextIsSelectedAndEditedARefusedOneLeavesAMessage) {
    EditorState s = state_with({layer(1, {span(0, 5, {square(10, 0, 0)})})});
    s.selection = {10};
    s.text_selection = {{1, 2}};
    ASSERT_TRUE(place_text(s, {10, 10}));
    EXPECT_EQ(s.editing_text, 1000u);
    EXPECT_EQ(s.selection, (std::vector<std::uint64_t>{1000}));
    EXPECT_FALSE(s.text_selection);
    EXPECT_TRUE(s.pending_change);
    EXPECT_EQ(s.document.next_id, 1001u);
    ASSERT_EQ(ids_of(s.document.root.layers[0].keyframes[0]), (std::vector<std::uint64_t>{10, 1000}));

    // Locked and hidden are tried separately, since either one alone is enough to refuse.
    for (bool locked : {true, false}) {
        EditorState r = state_with({layer(1, {span(0, 5)})});
        Layer& l = r.document.root.layers[0];
        if (locked) l.locked = true;
        else l.visible = false;
        ASSERT_FALSE(place_text(r, {10, 10}));
        EXPECT_FALSE(r.editing_text);
        EXPECT_EQ(r.status, "Ebene ist gesperrt oder ausgeblendet");
        EXPECT_TRUE(r.document.root.layers[0].keyframes[0].elements.empty());
    }
}

// ---------------------------------------------------------------------------------------------------------
// Typing

TEST(TypedText, SpansAreClampedWhenTheCharacterCountChangesAndNeverShifted) {
    // When the count changes, a span's end is cut to the new count and a span left empty is
    // dropped: with 8 characters {6, 10} becomes {6, 8}, with 5 it goes. Nothing moves along with
    // inserted text, and at an equal count even spans past the end are left alone.
    struct Case {
        const char* what;
        std::string before, after;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> spans, kept;
    } cases[] = {
        {"shortened", "Hallo Welt", "Hallo We", {{0, 5}, {6, 10}}, {{0, 5}, {6, 8}}},
        {"emptied", "Hallo Welt", "Hallo", {{0, 5}, {6, 10}}, {{0, 5}}},
        {"everything deleted", "Hallo", "", {{0, 5}}, {}},
        {"inserted in front", "Hallo", "XXHallo", {{0, 5}, {2, 3}}, {{0, 5}, {2, 3}}},
        {"same count: spans past the end stay", "Hallo", "Hallx", {{3, 9}, {7, 8}}, {{3, 9}, {7, 8}}},
        {"spans past the end after typing", "Hallo", "Hallo!", {{3, 9}, {7, 8}}, {{3, 6}}},
        {"characters, not bytes", "😀ééé", "😀é", {{0, 1}, {1, 4}, {2, 3}}, {{0, 1}, {1, 2}}},
        {"combining marks count one each", "e\u0301e\u0301", "e\u0301e", {{2, 4}}, {{2, 3}}},
    };
    for (const Case& c : cases) {
        EditorState s = state_with({layer(1, {span(0, 5, {text(10, c.before, c.spans)})})});
        s.selection = {10};
        // editing_text is not set here: the write goes by the id it is given.
        write_edited_text(s, 10, c.after);
        const TextBox* t = text_of(s, 10);
        ASSERT_TRUE(t) << c.what;
        EXPECT_EQ(t->text, c.after) << c.what;
        EXPECT_EQ(spans(*t), c.kept) << c.what;
        EXPECT_TRUE(s.pending_change);
    }
}

// Select-all during an edit must not spread the typing to the other selected texts, nor cut
// keyframes on their layers.
TEST(TypedText, GoesIntoTheEditedElementOnlyEvenWithEverythingSelected) {
    // A tween on the other layer: writing the edited text gives it no keyframe either.
    EditorState s = state_with({layer(1, {span(0, 10, {text(10, "eins"), text(11, "zwei")})}),
                                layer(2, {tweened(0, 10, {text(20, "drei")})})});
    s.current_frame = 3;
    s.editing_text = 10;
    s.select_all();
    // Makes sure the selection really reaches both layers; without that the checks below would
    // prove nothing.
    ASSERT_EQ(s.selection.size(), 3u);
    write_edited_text(s, 10, "neu");
    EXPECT_EQ(text_of(s, 10)->text, "neu");
    EXPECT_EQ(text_of(s, 11)->text, "zwei");
    EXPECT_EQ(text_of(s, 20)->text, "drei");
    // Pairs are start and length. Frame 3 lies inside this tween, so a write to the whole
    // selection would have split it into {0, 3} and {3, 7}.
    EXPECT_EQ(spans_of(s.document.root.layers[1]), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 10}}));
    EXPECT_EQ(s.selection.size(), 3u);  // the selection is left as it was
}

// A write at frame 4 splits the ten-frame tween into 4 and 6 frames and changes only the later
// part. Element 10 is then in both keyframes, so each is read by index.
TEST(TypedText, InsideATweenTheEditedLayerGetsAKeyframeALockedOneIsNotWritten) {
    EditorState s = state_with({layer(1, {tweened(0, 10, {text(10, "alt")})})});
    s.current_frame = 4;
    s.selection = {10};
    write_edited_text(s, 10, "neu");
    EXPECT_EQ(spans_of(s.document.root.layers[0]), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 4}, {4, 6}}));
    EXPECT_EQ(s.document.root.layers[0].keyframes[0].elements[0].get<TextBox>()->text, "alt");
    EXPECT_EQ(s.document.root.layers[0].keyframes[1].elements[0].get<TextBox>()->text, "neu");

    // A plain span without a tween, so the lock is the only thing that can stop the write.
    EditorState l = state_with({layer(1, {span(0, 5, {text(10, "alt")})})});
    l.document.root.layers[0].locked = true;
    l.selection = {10};
    write_edited_text(l, 10, "neu");
    EXPECT_EQ(text_of(l, 10)->text, "alt");
}

// The text shrinks by five characters to 999'995 and the span's end follows, which takes a full
// count of a very long text.
TEST(TypedText, AMillionCharactersAreWrittenAndCounted) {
    EditorState s = state_with({layer(1, {span(0, 5, {text(10, std::string(1'000'000, 'a'), {{999'990, 1'000'000}})})})});
    s.selection = {10};
    std::string shorter(999'995, 'a');
    write_edited_text(s, 10, shorter);
    EXPECT_EQ(spans(*text_of(s, 10)), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{999'990, 999'995}}));
}

// ---------------------------------------------------------------------------------------------------------
// Which element is edited, and the end of editing

TEST(EditedText, EditingEndsWhenTheElementIsGoneNoTextOrNoLongerSelected) {
    EditorState s = state_with({layer(1, {span(0, 5, {text(10, ""), square(11, 0, 0)})})});
    // An edit goes on only while its element exists, is a text and is selected; other elements may
    // be selected with it. The last three rows fail for one reason each: nothing selected, a
    // square, an unknown id.
    struct Case {
        std::uint64_t id;
        std::vector<std::uint64_t> selection;
        bool kept;
    } cases[] = {{10, {10}, true}, {10, {11, 10}, true}, {10, {11}, false}, {10, {}, false},
                 {11, {11}, false}, {999, {999}, false}};
    // Both fields are set anew in each round, because a failed lookup clears editing_text.
    for (const Case& c : cases) {
        s.editing_text = c.id;
        s.selection = c.selection;
        // This lookup also changes the state: when it finds no item it ends the edit.
        const std::optional<StageItem> item = edited_text_item(s);
        EXPECT_EQ(item.has_value(), c.kept) << c.id;
        EXPECT_EQ(s.editing_text.has_value(), c.kept) << c.id;
        if (item) EXPECT_EQ(item->element.id, 10u);
    }
    // Without the empty-text test: the empty text stays.
    EXPECT_TRUE(text_of(s, 10));
}

// Ending an edit removes a text with nothing visible typed into it, so an abandoned click with the
// tool leaves no element behind.
TEST(EditedText, FinishingDeletesATextThatIsOnlyWhiteSpace) {
    struct Case {
        std::string content;
        bool deleted;
    } cases[] = {{"", true},
                 {" \n\t \r\n", true},
                 {"\u00A0\u3000\u2028\u205F", true},  // Unicode White_Space, not only ASCII
                 {"  x  ", false},
                 {"\u200B", false},  // a zero-width space is no White_Space
                 {"e\u0301", false}};
    for (const Case& c : cases) {
        EditorState s = state_with({layer(1, {span(0, 5, {text(10, c.content), square(11, 0, 0)})})});
        s.selection = {10, 11};
        s.editing_text = 10;
        s.text_selection = {{0, 0}};
        // Reset so that the flag checked below can only come from finishing.
        s.pending_change = false;
        finish_text_edit(s);
        EXPECT_FALSE(s.editing_text);
        EXPECT_FALSE(s.text_selection);
        EXPECT_EQ(text_of(s, 10) == nullptr, c.deleted) << c.content;
        EXPECT_TRUE(element_of(s, 11));  // only the edited element goes
        // Ending an edit is no change to the document by itself; only the deletion counts as one.
        EXPECT_EQ(s.pending_change, c.deleted);
        // Deleting clears the whole selection, including square 11, which still exists. A kept
        // text leaves the selection as it was.
        if (c.deleted) EXPECT_TRUE(s.selection.empty());
        else EXPECT_EQ(s.selection, (std::vector<std::uint64_t>{10, 11}));
    }
}

// The text is empty and would be deleted if it were being edited, so its survival shows that
// finishing acts on editing_text and not on the selection.
TEST(EditedText, FinishingWithoutAnEditOrAnElementChangesNothing) {
    EditorState s = state_with({layer(1, {span(0, 5, {text(10, "")})})});
    s.selection = {10};
    finish_text_edit(s);
    EXPECT_TRUE(text_of(s, 10));
    // An id without an element must not fall back to the selected text.
    s.editing_text = 999;
    finish_text_edit(s);
    EXPECT_TRUE(text_of(s, 10));
    EXPECT_EQ(s.selection, (std::vector<std::uint64_t>{10}));
    EXPECT_FALSE(s.pending_change);
}

}  // namespace
}  // namespace qz::editor
