// The in-place text editor on the canvas, driven through the harness: the text tool's click, typing and
// its spans, Escape, the next press, the screen size and width of the field, Edit > Select all while
// typing, and texts of a million characters, astral characters and combining marks.

#include "qz/editor_app/canvas_state.h"
#include "qz/editor_app/stage_canvas.h"

#include "stage_fixture.h"

#include <qz/render/text.h>
#include <qz/ui/ui_context.h>

#include <cfloat>

#include <imgui.h>
#include <imgui_internal.h>

namespace qz::editor_app::test {
namespace {

using editor::Tool;
using namespace editor::test;

Element text_element(std::uint64_t id, double x, double y, std::string content, double size = 20,
                     std::vector<std::pair<std::uint64_t, std::uint64_t>> spans = {}) {
    Element e;
    e.id = id;
    e.transform.x = x;
    e.transform.y = y;
    TextBox t;
    t.text = std::move(content);
    t.size = size;
    for (auto [a, b] : spans) {
        TextSpan s;
        s.start = a;
        s.end = b;
        s.color = Rgba{255, 0, 0, 255};
        t.spans.push_back(s);
    }
    e.kind = std::move(t);
    return e;
}

class CanvasText : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        // A square at (100, 100) and texts at (300, 100) and (300, 200).
        open({layer(1, {span(0, 24, {square(10, 100, 100, 50), text_element(11, 300, 100, "Hallo"),
                                     text_element(12, 300, 200, "Welt")})})});
    }
    const TextBox* text(std::uint64_t id) {
        const Element* e = element(id);
        return e ? e->get<TextBox>() : nullptr;
    }
    const ui::UiItem* field() const { return h.find("text_edit"); }
    void type(std::string s) {
        h.type(std::move(s));
        frame();
    }
    // A double click on the text at stage (x, y) with the selection tool, then a frame for the focus.
    void edit_at(double x, double y) {
        state().tool = Tool::Selection;
        h.double_click(screen_of(x, y));
        frame();
    }
    void text_click(double x, double y) {
        state().tool = Tool::Text;
        h.click(screen_of(x, y));
        frame();
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans(std::uint64_t id) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
        for (const TextSpan& s : text(id)->spans) out.emplace_back(s.start, s.end);
        return out;
    }
};

// ---------------------------------------------------------------------------------------------------------
// The text tool

TEST_F(CanvasText, TheTextToolPlacesAnEmptyTextThatEscapeRemovesAgain) {
    state().font_size = 32;
    const std::size_t before = state().document.root.layers[0].keyframes[0].elements.size();
    text_click(60, 100);
    ASSERT_TRUE(state().editing_text);
    const std::uint64_t id = *state().editing_text;
    ASSERT_TRUE(text(id));
    EXPECT_EQ(element(id)->transform.x, 60);
    EXPECT_NEAR(element(id)->transform.y, 80.8, 1e-9);
    EXPECT_EQ(state().tool, Tool::Selection);
    EXPECT_EQ(state().selection, (std::vector<std::uint64_t>{id}));
    ASSERT_TRUE(field());
    frame();
    EXPECT_TRUE(h.ui().keyboard_focus());  // the field took the keyboard at once
    EXPECT_FALSE(app->canvas.focus_text);
    tap(SDLK_ESCAPE);
    EXPECT_FALSE(state().editing_text);
    EXPECT_FALSE(element(id));
    EXPECT_EQ(state().document.root.layers[0].keyframes[0].elements.size(), before);
    frame();
    EXPECT_FALSE(field());
}

TEST_F(CanvasText, TypedTextIsWrittenAsItIsTypedAndEscapeKeepsIt) {
    text_click(60, 100);
    const std::uint64_t id = *state().editing_text;
    type("Hal");
    EXPECT_EQ(text(id)->text, "Hal");
    type("lo");
    EXPECT_EQ(text(id)->text, "Hallo");
    EXPECT_EQ(state().text_selection, (std::pair<std::uint64_t, std::uint64_t>{5, 5}));
    tap(SDLK_RETURN);  // a new line, not the end
    type("Welt");
    EXPECT_EQ(text(id)->text, "Hallo\nWelt");
    EXPECT_TRUE(state().editing_text);
    tap(SDLK_ESCAPE);
    EXPECT_FALSE(state().editing_text);
    EXPECT_EQ(text(id)->text, "Hallo\nWelt");
    // Each typing frame was its own undo step.
    frame();
    state().undo();
    EXPECT_EQ(text(id)->text, "Hallo\n");
}

TEST_F(CanvasText, ARefusedTextKeepsTheTextTool) {
    state().document.root.layers[0].locked = true;
    text_click(60, 100);
    EXPECT_FALSE(state().editing_text);
    EXPECT_EQ(state().tool, Tool::Text);
    EXPECT_EQ(state().status, "Ebene ist gesperrt oder ausgeblendet");
    EXPECT_EQ(state().document.root.layers[0].keyframes[0].elements.size(), 3u);
}

TEST_F(CanvasText, OnlyBlanksTypedAreDeletedWhenEditingEnds) {
    text_click(60, 100);
    const std::uint64_t id = *state().editing_text;
    type("  ");
    tap(SDLK_RETURN);
    type("\u3000");
    EXPECT_EQ(text(id)->text, "  \n\u3000");
    tap(SDLK_ESCAPE);
    EXPECT_FALSE(element(id));
}

TEST_F(CanvasText, TheNextPressEndsEditingAndActsAsTheSelectionTool) {
    // An empty text: the press deletes it and selects the square it lands on.
    text_click(60, 300);
    const std::uint64_t empty = *state().editing_text;
    h.click(screen_of(120, 120));
    EXPECT_FALSE(state().editing_text);
    EXPECT_FALSE(element(empty));
    EXPECT_EQ(state().selection, (std::vector<std::uint64_t>{10}));
    // A typed one stays; a drag from the square moves it.
    text_click(60, 300);
    const std::uint64_t typed = *state().editing_text;
    type("da");
    h.drag(screen_of(120, 120), screen_of(140, 120));
    frame();
    EXPECT_FALSE(state().editing_text);
    EXPECT_EQ(text(typed)->text, "da");
    EXPECT_EQ(element(10)->transform.x, 120);
}

// ---------------------------------------------------------------------------------------------------------
// Editing an existing text

TEST_F(CanvasText, DeletingShortensAndRemovesSpansInsertingLeavesThemWhereTheyWere) {
    open({layer(1, {span(0, 24, {text_element(11, 300, 100, "Hallo", 20, {{1, 4}, {4, 5}})})})});
    edit_at(305, 108);
    ASSERT_EQ(state().editing_text, 11u);
    EXPECT_EQ(app->canvas.text_buffer, "Hallo");
    tap(SDLK_END);
    tap(SDLK_BACKSPACE);
    EXPECT_EQ(text(11)->text, "Hall");
    EXPECT_EQ(spans(11), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 4}}));
    tap(SDLK_BACKSPACE);
    EXPECT_EQ(spans(11), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 3}}));
    tap(SDLK_HOME);
    type("XY");
    EXPECT_EQ(text(11)->text, "XYHal");
    EXPECT_EQ(spans(11), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 3}}));
    EXPECT_EQ(state().text_selection, (std::pair<std::uint64_t, std::uint64_t>{2, 2}));
}

TEST_F(CanvasText, TheFieldFollowsTheZoomWithinEightAndTwoHundredPixels) {
    // Size 32, scale 1, automatic width: the field is 6 font sizes wide (plus nothing else).
    open({layer(1, {span(0, 24, {text_element(11, 10, 10, "Hallo", 32)})})});
    struct Case {
        float zoom;
        float font;
    } cases[] = {{0.1f, 8}, {1, 32}, {10, 200}};
    for (const Case& c : cases) {
        state().zoom = c.zoom;
        state().pan = {40, 40};
        state().selection = {11};
        state().editing_text = 11;
        frame();
        frame();
        ASSERT_TRUE(field()) << c.zoom;
        EXPECT_NEAR(field()->rect.width(), 6 * c.font, 0.5) << c.zoom;
        const ImGuiWindow* host = ImGui::FindWindowByName("text_edit_overlay");
        ASSERT_TRUE(host);
        EXPECT_NEAR(host->Pos.x, screen_of(10, 10).x, 1);
        // The field's corner, and so its first letter, stands where the stage draws the text: no padding.
        EXPECT_NEAR(field()->rect.min.x, screen_of(10, 10).x, 1) << c.zoom;
        EXPECT_NEAR(field()->rect.min.y, screen_of(10, 10).y, 1) << c.zoom;
        // Its letters are the stage's size: the text is as wide in the field (one line tall, at the
        // toolkit's font of that height) as the stage lays it out. The field's height is whole pixels,
        // so only the larger sizes tell the font's size closely enough.
        const ImFont* face = ui::ui_context().fonts.stage_text;
        ASSERT_TRUE(face);
        if (c.font >= 32) {
            const float typed = face->CalcTextSizeA(field()->rect.height(), FLT_MAX, 0, "Hallo").x;
            TextBox box = *text(11);
            box.size = c.font;
            EXPECT_NEAR(typed / render::measure_text(box).first, 1, 0.04) << c.zoom;
        }
        state().editing_text.reset();
        frame();
    }
    // A box width of 300 at zoom 2 is wider than 6 × 40.
    state().document.root.layers[0].keyframes[0].elements[0].get<TextBox>()->width = 300;
    state().zoom = 2;
    state().editing_text = 11;
    frame();
    frame();
    ASSERT_TRUE(field());
    EXPECT_NEAR(field()->rect.width(), 600, 0.5);
}

TEST_F(CanvasText, SelectAllWhileTypingChangesOnlyTheEditedText) {
    edit_at(305, 108);
    ASSERT_EQ(state().editing_text, 11u);
    ASSERT_TRUE(h.click("Bearbeiten"));
    ASSERT_TRUE(h.click("Alles auswählen   Strg+A"));
    EXPECT_EQ(state().selection.size(), 3u);
    ASSERT_TRUE(state().editing_text);
    h.click(field()->rect.center());  // back into the field
    tap(SDLK_END);
    type("!");
    EXPECT_EQ(text(11)->text, "Hallo!");
    EXPECT_EQ(text(12)->text, "Welt");
    EXPECT_EQ(state().selection.size(), 3u);
    // Once the selection no longer holds it, editing ends without deleting even an empty text.
    state().document.root.layers[0].keyframes[0].elements[1].get<TextBox>()->text.clear();
    state().selection = {12};
    frame();
    EXPECT_FALSE(state().editing_text);
    EXPECT_TRUE(element(11));
    EXPECT_FALSE(field());
}

TEST_F(CanvasText, AnUndoWhileTypingIsTakenUpByTheFieldNotWrittenOver) {
    edit_at(305, 108);
    ASSERT_EQ(state().editing_text, 11u);
    tap(SDLK_END);
    type("!");
    ASSERT_EQ(text(11)->text, "Hallo!");
    frame();
    // Through the menu: the field loses the focus to it.
    ASSERT_TRUE(h.click("Bearbeiten"));
    ASSERT_TRUE(h.click("Rückgängig   Strg+Z"));
    EXPECT_EQ(text(11)->text, "Hallo");
    h.click(field()->rect.center());  // back into the field
    tap(SDLK_END);
    type("?");
    EXPECT_EQ(text(11)->text, "Hallo?");
    EXPECT_EQ(app->canvas.text_buffer, "Hallo?");
    // While the field keeps the focus (a redo, then an undo from elsewhere): the next key lands on the
    // document's text.
    frame();
    state().undo();
    ASSERT_EQ(text(11)->text, "Hallo");
    frame();
    ASSERT_TRUE(field());
    tap(SDLK_END);
    type("+");
    EXPECT_EQ(text(11)->text, "Hallo+");
    // The field's own undo has only the steps made since it took up the text.
    tap(SDLK_z, {.ctrl = true});
    tap(SDLK_z, {.ctrl = true});
    EXPECT_EQ(text(11)->text, "Hallo");
    // Undone to before the element existed: editing ends.
    tap(SDLK_ESCAPE);
    text_click(60, 100);
    type("neu");
    const std::uint64_t id = *state().editing_text;
    frame();
    state().undo();
    state().undo();
    ASSERT_FALSE(element(id));
    frame();
    EXPECT_FALSE(state().editing_text);
    EXPECT_FALSE(field());
    type("x");
    EXPECT_FALSE(element(id));
}

// ---------------------------------------------------------------------------------------------------------
// Bad input

TEST_F(CanvasText, AMillionCharactersAstralCharactersAndCombiningMarks) {
    open({layer(1, {span(0, 24, {text_element(11, 300, 100, std::string(1'000'000, 'a'), 20, {{999'000, 2'000'000}})})})});
    state().selection = {11};
    state().editing_text = 11;
    app->canvas.text_buffer = text(11)->text;
    app->canvas.focus_text = true;
    frame();
    frame();
    tap(SDLK_END);
    tap(SDLK_BACKSPACE);
    ASSERT_EQ(text(11)->text.size(), 999'999u);
    EXPECT_EQ(spans(11), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{999'000, 999'999}}));
    tap(SDLK_ESCAPE);

    open({layer(1, {span(0, 24, {text_element(11, 300, 100, "x", 20, {{0, 1}})})})});
    edit_at(302, 108);
    tap(SDLK_END);
    type("😀");
    type("e\u0301");
    EXPECT_EQ(text(11)->text, "x😀e\u0301");
    EXPECT_EQ(state().text_selection, (std::pair<std::uint64_t, std::uint64_t>{4, 4}));  // characters
    tap(SDLK_BACKSPACE);  // the combining mark alone
    EXPECT_EQ(text(11)->text, "x😀e");
    tap(SDLK_BACKSPACE);
    tap(SDLK_BACKSPACE);
    EXPECT_EQ(text(11)->text, "x");
    EXPECT_EQ(spans(11), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 1}}));
}

TEST_F(CanvasText, SizesAndWidthsZeroNegativeOrHugeStillGiveAField) {
    for (double size : {0.0, -20.0, 1e300}) {
        open({layer(1, {span(0, 24, {text_element(11, 10, 10, "Hallo", size)})})});
        state().document.root.layers[0].keyframes[0].elements[0].get<TextBox>()->width = size;
        state().selection = {11};
        state().editing_text = 11;
        app->canvas.text_buffer = "Hallo";
        app->canvas.focus_text = true;
        frame();
        frame();
        ASSERT_TRUE(field()) << size;
        const float w = field()->rect.width();
        EXPECT_TRUE(std::isfinite(w) && w >= 48 && w <= 1e6f) << size << " " << w;
        tap(SDLK_END);
        type("!");
        EXPECT_EQ(text(11)->text, "Hallo!") << size;
    }
}

}  // namespace
}  // namespace qz::editor_app::test
