// The code editor widget in the headless harness: focus by click and by request, typing, Enter and Tab,
// selection by keys and pointer, the clipboard of the fake platform, word moves, its undo, Escape, outside
// changes, characters above U+FFFF, wrapping at the field's width and the runs it draws.

#include <qz/ui/code_editor.h>
#include <qz/ui/testing/harness.h>
#include <qz/ui/widgets.h>

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

using namespace qz::ui;
using qz::ui::testing::UiHarness;

namespace {

constexpr Modifiers kCtrl{.ctrl = true};
constexpr Modifiers kShift{.shift = true};
// Designated initializers must follow the order in which the members are declared, so shift stands
// before ctrl.
constexpr Modifiers kCtrlShift{.shift = true, .ctrl = true};

// Each harness frame runs the callback, which draws the editor on text and stores its result in
// out. The tests send input through h and then read text and out as the last frame left them. The
// harness is declared last, so the members its callback uses are built before it and destroyed
// after it.
struct CodeEditorFixture : ::testing::Test {
    std::string text;
    std::vector<TextRun> runs;
    CodeEditorResult out;
    float width = 500;
    bool other_clicked = false;
    float line_h = 0;
    UiHarness h{[this](FrameContext& ctx) {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({width, 700});
        ImGui::Begin("##test", nullptr, ImGuiWindowFlags_NoDecoration);
        line_h = ctx.fonts.mono11->FontSize;
        out = code_editor("##code", text, {ctx.fonts.mono11, "// hint"}, runs);
        // The click is accumulated, so it can still be read after later frames in which the button
        // reports nothing.
        other_clicked |= button("other").clicked;
        ImGui::End();
    }};

    // The screen point of a row's x (points from the text's start).
    Point at(float x, std::size_t row) const {
        // The half row aims at the vertical middle of the line. Both text_origin and line_h come
        // from a drawn frame, so a frame must have run before this is called.
        return {out.text_origin.x + x, out.text_origin.y + (float(row) + 0.5f) * line_h};
    }
    // The first frame supplies the positions that at() needs for the click. The assertion returns
    // only from this helper, and the calling test goes on.
    void focus() {
        h.frame();
        h.click(at(0, 0));
        ASSERT_TRUE(out.focused);
    }
    // The extra frame lets the editor handle the key, so out and text can be read right after the
    // call.
    void tap(SDL_Keycode k, Modifiers m = {}) {
        h.tap(k, m);
        h.frame();
    }
    void type(std::string s) {
        h.type(std::move(s));
        h.frame();
    }
};

TEST_F(CodeEditorFixture, TypingEnterAndTabEditTheTextAndKeepTheFocus) {
    h.frame();
    EXPECT_TRUE(h.shows("##code"));
    EXPECT_FALSE(out.focused);
    focus();
    type("ab");
    EXPECT_TRUE(out.changed);
    tap(SDLK_RETURN);
    // Tab is inserted as a character instead of moving the focus on to the button below.
    tap(SDLK_TAB);
    type("c");
    EXPECT_EQ(text, "ab\n\tc");
    EXPECT_TRUE(out.focused);
    EXPECT_EQ(out.cursor, 5u);
    // changed holds for the frame of the edit only, so a frame without input clears it.
    h.frame();
    EXPECT_FALSE(out.changed);
    EXPECT_TRUE(h.ui().keyboard_focus());  // the shell's gate sees the editor
    // Text typed while Ctrl is held (and Alt is not) is a shortcut's, not the script's.
    h.set_modifiers(kCtrl);
    type(" ");
    h.set_modifiers({});
    EXPECT_EQ(text, "ab\n\tc");
    tap(SDLK_ESCAPE);
    EXPECT_FALSE(out.focused);
    EXPECT_EQ(text, "ab\n\tc");  // Escape keeps what was typed
    h.frame();
    EXPECT_FALSE(h.ui().keyboard_focus());
}

TEST_F(CodeEditorFixture, KeysSelectAndTheClipboardCopiesCutsAndPastes) {
    text = "hello world";
    focus();
    // The cursor goes to 11, and the word move with Shift selects back to 6, which is "world".
    tap(SDLK_END, kCtrl);
    tap(SDLK_LEFT, kCtrlShift);
    tap(SDLK_c, kCtrl);
    EXPECT_EQ(h.platform.clipboard, "world");
    tap(SDLK_a, kCtrl);
    tap(SDLK_x, kCtrl);
    EXPECT_EQ(text, "");
    EXPECT_EQ(h.platform.clipboard, "hello world");
    // Pasted text is normalized: both carriage return forms become line feeds and the stray byte
    // becomes U+FFFD.
    h.platform.clipboard = "a\r\nb\rc\xFF";
    tap(SDLK_v, kCtrl);
    EXPECT_EQ(text, "a\nb\nc\xEF\xBF\xBD");
    tap(SDLK_HOME, kCtrl);
    // With a selection, Delete removes just the selection, so the line feed after the "a" stays.
    tap(SDLK_RIGHT, kShift);
    tap(SDLK_DELETE);
    EXPECT_EQ(text, "\nb\nc\xEF\xBF\xBD");
    tap(SDLK_DOWN);
    tap(SDLK_END, kShift);
    tap(SDLK_BACKSPACE);
    EXPECT_EQ(text, "\n\nc\xEF\xBF\xBD");
}

TEST_F(CodeEditorFixture, WordMovesAndWordErasing) {
    text = "let punkte = get(\"punkte\");";
    focus();
    // Moves to the right stop at the end of a word, 3 and then 10, while the move to the left
    // stops at its start, 4.
    tap(SDLK_RIGHT, kCtrl);
    EXPECT_EQ(out.cursor, 3u);
    tap(SDLK_RIGHT, kCtrl);
    EXPECT_EQ(out.cursor, 10u);
    tap(SDLK_LEFT, kCtrl);
    EXPECT_EQ(out.cursor, 4u);
    tap(SDLK_DELETE, kCtrl);
    EXPECT_EQ(text, "let  = get(\"punkte\");");
    tap(SDLK_END);
    // The punctuation after the word goes together with the word, so `punkte");` is erased up to
    // the opening quote.
    tap(SDLK_BACKSPACE, kCtrl);
    EXPECT_EQ(text, "let  = get(\"");
}

TEST_F(CodeEditorFixture, ThePointerPlacesSelectsAndTakesWords) {
    text = "alpha beta gamma";
    h.frame();
    // The font is monospaced, so the advance of one letter turns columns into points for the whole
    // line. Column 6.2 is nearest to the boundary at 6.
    const float adv = h.ui().fonts.mono11->GetCharAdvance('a');
    h.click(at(adv * 6.2f, 0));
    EXPECT_TRUE(out.focused);
    EXPECT_EQ(out.cursor, 6u);
    h.drag(at(adv * 0.1f, 0), at(adv * 5.1f, 0));
    tap(SDLK_c, kCtrl);
    EXPECT_EQ(h.platform.clipboard, "alpha");
    // Column 12.5 lies inside "gamma", which spans 11 to 16.
    h.double_click(at(adv * 12.5f, 0));
    tap(SDLK_c, kCtrl);
    EXPECT_EQ(h.platform.clipboard, "gamma");
    // Shift+click extends from the cursor.
    h.click(at(adv * 11, 0));
    h.set_modifiers(kShift);
    h.click(at(adv * 16, 0));
    h.set_modifiers({});
    tap(SDLK_c, kCtrl);
    EXPECT_EQ(h.platform.clipboard, "gamma");
    // A click elsewhere ends the focus.
    h.click("other");
    EXPECT_TRUE(other_clicked);
    EXPECT_FALSE(out.focused);
    type("x");
    EXPECT_EQ(text, "alpha beta gamma");
}

TEST_F(CodeEditorFixture, ItsOwnUndoMergesTypingByWord) {
    focus();
    // The steps follow the words and not the calls: "let ", "x = " and "1;", although the text
    // arrives as three other pieces.
    type("let ");
    type("x");
    type(" = 1;");
    tap(SDLK_z, kCtrl);
    EXPECT_EQ(text, "let x = ");
    EXPECT_TRUE(out.changed);
    tap(SDLK_z, kCtrl);
    EXPECT_EQ(text, "let ");
    tap(SDLK_y, kCtrl);
    EXPECT_EQ(text, "let x = ");
    tap(SDLK_z, kCtrlShift);
    EXPECT_EQ(text, "let x = 1;");
    tap(SDLK_z, kCtrl);
    tap(SDLK_z, kCtrl);
    tap(SDLK_z, kCtrl);
    EXPECT_EQ(text, "");
}

TEST_F(CodeEditorFixture, AnOutsideChangeClampsTheCursorAndDropsTheHistory) {
    focus();
    type("abcdef");
    // The editor notices on the next frame that the text is not the one it left. It clamps the
    // cursor from 6 to 2 and leaves changed false, since the edit was not its own.
    text = "xy";
    h.frame();
    EXPECT_EQ(out.cursor, 2u);
    EXPECT_FALSE(out.changed);
    tap(SDLK_z, kCtrl);
    EXPECT_EQ(text, "xy");  // nothing of the old history
    set_cursor(out.id, 1);
    type("-");
    EXPECT_EQ(text, "x-y");
    EXPECT_EQ(out.cursor, 2u);
}

TEST_F(CodeEditorFixture, CharactersAboveTheBasicPlaneStayRealAndStrayBytesSurvive) {
    // The length keeps the zero byte in the string. Unlike pasted text, text already in the field
    // keeps its stray byte.
    text = std::string("a\0b\xFF", 4);
    focus();
    tap(SDLK_END, kCtrl);
    type("😀");
    EXPECT_EQ(text, std::string("a\0b\xFF\xF0\x9F\x98\x80", 8));
    // The result counts characters: a, the zero byte, b, the stray byte and the emoji make 5,
    // although the text has 8 bytes.
    EXPECT_EQ(out.cursor, 5u);
    tap(SDLK_LEFT);
    tap(SDLK_LEFT);
    EXPECT_EQ(out.cursor, 3u);
    tap(SDLK_BACKSPACE);
    EXPECT_EQ(text, std::string("a\0\xFF\xF0\x9F\x98\x80", 7));
}

TEST_F(CodeEditorFixture, RequestedFocusAndTheFieldsHeight) {
    h.frame();
    EXPECT_FALSE(out.focused);
    // An empty text still gets a field 18 rows high. Thirty line feeds make 31 rows, and the field
    // then grows to show them all.
    EXPECT_NEAR(out.rect.height(), 18 * line_h + 2 * ImGui::GetStyle().FramePadding.y, 0.01);
    request_focus(out.id);
    h.frame();
    EXPECT_TRUE(out.focused);
    text.assign(30, '\n');
    h.frame();
    EXPECT_NEAR(out.rect.height(), 31 * line_h + 2 * ImGui::GetStyle().FramePadding.y, 0.01);
}

TEST_F(CodeEditorFixture, LongLinesWrapAtTheFieldsWidth) {
    // The run of 300 letters has no blank, so it must break between characters at every width that
    // is too narrow for it.
    text = std::string(300, 'a') + " b";
    std::vector<float> last_row;
    for (float w : {700.0f, 400.0f, 200.0f, 60.0f}) {
        width = w;
        h.frame();
        request_focus(out.id);
        h.frame();
        tap(SDLK_END, kCtrl);
        // cursor_rect is relative to text_origin, so dividing by the line height gives the
        // cursor's row. Each narrower field must push the end of the text to a later row.
        last_row.push_back(out.cursor_rect.min.y / line_h);
        EXPECT_LE(out.text_origin.x + out.cursor_rect.max.x, out.rect.max.x) << w;
    }
    for (std::size_t i = 1; i < last_row.size(); ++i) EXPECT_GT(last_row[i], last_row[i - 1]);
    // Wrapping exists in the layout only and puts no line feeds into the text.
    EXPECT_EQ(text, std::string(300, 'a') + " b");
}

}  // namespace
