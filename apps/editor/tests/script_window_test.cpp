// The script window in the running editor: the notice and the insert button off a keyframe's start, the
// title, the equal columns, templates seen in the frame they are chosen, close and F9, English, typing with
// the error line a frame later, completion by Ctrl+Space and by click, the widget's own undo beside the
// document's, and Ctrl+S while the field has the focus.

#include "editor_fixture.h"

#include "qz/editor_app/script_editor.h"

#include <qz/ui/ui_text.h>

#include <imgui.h>
#include <imgui_internal.h>

namespace qz::editor_app::test {
namespace {

// The id is both the layer's and the fixture's current layer. The title test later switches to 99,
// an id that no layer here has.
constexpr std::uint64_t kLayer = 7001;

// The tests read the window through ImGui's own window list, refilled after each update, and the
// widgets through the harness's item list. The members below therefore describe the last frame
// that ran, not the state a test has just set.
class ScriptWindowTest : public EditorFixture {
protected:
    // Builds one layer with two keyframes: the first starts at frame 0, the second at 3 with a
    // duration of 5, so it covers frames 3 to 7. Frame 3 is thus a keyframe's start, while frame 5
    // lies inside a span, and the tests choose between the two cases by these numbers.
    void SetUp() override {
        EditorFixture::SetUp();
        Document d = Document::make(550, 400, 24);
        Layer l = Layer::with_name(kLayer, "Ebene 1", 3);
        Keyframe k;
        k.start = 3;
        k.duration = 5;
        l.keyframes.push_back(k);
        d.root.layers = {l};
        state() = editor::EditorState::make(d);
        state().current_layer = kLayer;
        state().script_window_open = true;
        h.set_frame([this](ui::FrameContext& ctx) {
            app->update(ctx);
            // Both are reset before the search because ImGui keeps closed windows in its list.
            // Without the reset a window from an earlier frame would still be reported.
            window = nullptr;
            columns.clear();
            for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
                const std::string_view name = w->Name;
                // ImGui takes a window's identity from the part after ###, so the visible title
                // may change without making a new window. Matching the end of the name also leaves
                // out the child windows, whose names go on after the parent's.
                if (name.ends_with("###script_window") && w->Active) window = w;
                // ImGui appends an id to a child window's name, so the two columns are searched
                // for inside the name and not at its end.
                if ((name.find("/script_scroll") != std::string_view::npos || name.find("/cheat") != std::string_view::npos) &&
                    w->Active)
                    columns.push_back(w->Size.x);
            }
            if (window) {
                title = ui::from_ui(std::string_view(window->Name).substr(0, std::string_view(window->Name).find("###")));
                const ImRect bar = window->TitleBarRect();
                const float font = window->CalcFontSize(), pad = ImGui::GetStyle().FramePadding.x;
                // The centre of ImGui's close button: a square of the font's size, set in from the
                // right edge by the frame padding. With a right edge at 560, a padding of 4 and a
                // font of 13 the x is 560 - 4 - 6.5 = 549.5.
                close_button = {bar.Max.x - pad - font * 0.5f, bar.GetCenter().y};
            }
        });
    }

    // Gives a reference into the live document, so an assignment changes the script directly,
    // without an undo step. The default is the keyframe starting at frame 3; tests that stay on
    // frame 0 pass 0. Don't hold the reference across an insertion of keyframes, which may move
    // them.
    std::string& script(std::size_t keyframe = 1) { return state().document.root.layers[0].keyframes[keyframe].script; }
    // Null when the last frame drew no script field, which is how the tests tell the editor from
    // the notice.
    const ui::UiItem* field() const { return h.find("##script"); }
    // Runs a frame first so that the field has a rectangle to aim at. The offset of 40 and 8 lands
    // inside the field near its top. A failed assertion leaves just this helper, not the calling
    // test.
    void click_field() {
        frame();
        ASSERT_TRUE(field());
        h.click({field()->rect.min.x + 40, field()->rect.min.y + 8});
    }
    // Looks for the start of the label, so the line number and the message don't matter. The word
    // is German: with English switched on this returns false even while an error is shown.
    bool shows_error() {
        for (std::size_t i = 0; i < h.ui().last_items().size(); ++i)
            if (h.ui().last_items()[i].label().starts_with("⚠ Zeile")) return true;
        return false;
    }

    ImGuiWindow* window = nullptr;
    std::vector<float> columns;
    // Title and close button keep their last values when the window is gone, so check window
    // before relying on them.
    std::string title;
    ui::Point close_button;
};

TEST_F(ScriptWindowTest, OffAKeyframesStartTheWindowOffersToInsertOne) {
    state().current_frame = 5;
    frame();
    ASSERT_TRUE(window);
    // Frames count from 0 in the state and from 1 in the title: 5 is shown as 6.
    EXPECT_EQ(title, "📜 Aktionen – „Ebene 1“, Bild 6");
    EXPECT_NEAR(window->Size.x, 560, 0.5);
    EXPECT_NEAR(window->Size.y, 380, 0.5);
    EXPECT_TRUE(h.shows("Scripts gehören zu Schlüsselbildern. Dieses Bild ist keines."));
    EXPECT_FALSE(field());
    ASSERT_TRUE(h.click("◆ Hier ein Schlüsselbild einfügen (F6)"));
    frame();
    const Layer& l = state().document.root.layers[0];
    // Two keyframes from SetUp and the new one, now the last because it starts at 5, after 0 and
    // 3.
    ASSERT_EQ(l.keyframes.size(), 3u);
    EXPECT_EQ(l.keyframes[2].start, 5u);
    EXPECT_TRUE(field());
    EXPECT_FALSE(h.shows("Scripts gehören zu Schlüsselbildern. Dieses Bild ist keines."));
    EXPECT_TRUE(h.shows("➕ Vorlage einfügen"));
    EXPECT_TRUE(h.shows("Sprache: Rhai"));
}

TEST_F(ScriptWindowTest, TheTitleFollowsLayerAndFrame) {
    frame();
    EXPECT_EQ(title, "📜 Aktionen – „Ebene 1“, Bild 1");  // the name the window was made with
    EXPECT_TRUE(field());
    state().document.root.layers[0].name = "Knöpfe";
    state().current_frame = 3;
    // Asked directly instead of through a frame, since ImGui's stored name needn't follow a
    // changed title.
    EXPECT_EQ(script_window_title(state()), "📜 Aktionen – „Knöpfe“, Bild 4###script_window");
    state().current_layer = 99;
    // An unknown layer gives an empty name between the quotes; the frame number is still there.
    EXPECT_EQ(script_window_title(state()), "📜 Aktionen – „“, Bild 4###script_window");
    set_english(true);
    // The quotes change with the language, but the part after ### stays, so switching language
    // keeps the same window with its place and size.
    EXPECT_EQ(script_window_title(state()), "📜 Actions – \"\", frame 4###script_window");
}

TEST_F(ScriptWindowTest, TheCheatSheetSplitsTheWindowIntoTwoEqualColumns) {
    frame();
    ASSERT_EQ(columns.size(), 1u);
    const float full = columns[0];
    ASSERT_TRUE(h.click("📖 Spickzettel"));
    frame();
    EXPECT_TRUE(state().show_cheat_sheet);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_FLOAT_EQ(columns[0], columns[1]);
    // The two halves and the one gap between them fill the former width. With a gap of 8 and a
    // full width of 544 each column would be 268 wide.
    EXPECT_NEAR(columns[0] * 2 + ImGui::GetStyle().ItemSpacing.x, full, 0.5);
    EXPECT_TRUE(h.find(std::string(script_cheat_sheet_text(false))));
    ASSERT_TRUE(h.click("📖 Spickzettel"));
    frame();
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_FLOAT_EQ(columns[0], full);
}

TEST_F(ScriptWindowTest, ATemplateIsInTheEditorInTheFrameItIsChosen) {
    state().current_frame = 3;
    script() = "let a = 1;";
    frame();
    ASSERT_TRUE(h.click("➕ Vorlage einfügen"));
    ASSERT_TRUE(h.shows("stop()"));
    // Taken with the menu already open, so that the difference counts the choice alone.
    const std::uint64_t parses = syntax_checks_run();
    ASSERT_TRUE(h.click("stop()"));
    // The script had no line break at its end, so one is put in before the template.
    EXPECT_EQ(script(), "let a = 1;\nstop();\n");
    // The editor checked the new text in that frame already: its copy was taken after the header.
    ASSERT_TRUE(cached_syntax_check("let a = 1;\nstop();\n"));
    // One parse for the whole click: the lookup in the line above finds a stored result and adds
    // none.
    EXPECT_EQ(syntax_checks_run(), parses + 1);
    frame();
    EXPECT_FALSE(h.shows("Pfeiltasten-Steuerung"));  // the menu closed
    ASSERT_TRUE(h.click("➕ Vorlage einfügen"));
    ASSERT_TRUE(h.click("stop()"));
    // This time the text already ended in a line break, so no empty line appears between the two
    // calls.
    EXPECT_EQ(script(), "let a = 1;\nstop();\nstop();\n");
    frame();
    EXPECT_TRUE(state().dirty);
}

TEST_F(ScriptWindowTest, TheCloseButtonClearsTheFlagAndF9ShowsTheWindowAgain) {
    frame();
    ASSERT_TRUE(window);
    h.click(close_button);
    EXPECT_FALSE(state().script_window_open);
    // A further frame is run because the flag is cleared while a frame is being handled; the next
    // one starts with it off and leaves the window out.
    frame();
    EXPECT_FALSE(window);
    tap(SDLK_F9);
    EXPECT_TRUE(state().script_window_open);
    EXPECT_TRUE(window);
}

TEST_F(ScriptWindowTest, EnglishTextsComeFromTheTranslationTable) {
    set_english(true);
    state().current_frame = 5;
    frame();
    EXPECT_EQ(title, "📜 Actions – \"Ebene 1\", frame 6");
    EXPECT_TRUE(h.shows("Scripts belong to keyframes. This frame isn't one."));
    // Frame 0 starts a keyframe, so the editor replaces the notice and the broken script can be
    // checked.
    state().current_frame = 0;
    state().show_cheat_sheet = true;
    script(0) = "let = ;";
    frame();
    frame();
    EXPECT_TRUE(h.shows("➕ Insert snippet"));
    EXPECT_TRUE(h.shows("Language: Rhai"));
    EXPECT_TRUE(h.find(std::string(script_cheat_sheet_text(true))));
    bool line = false;
    // The same search as shows_error, with the English word and the exact line number.
    for (std::size_t i = 0; i < h.ui().last_items().size(); ++i) line |= h.ui().last_items()[i].label().starts_with("⚠ Line 1: ");
    EXPECT_TRUE(line);
}

TEST_F(ScriptWindowTest, TypingReachesTheKeyframeAndTheErrorLineFollowsAFrameLater) {
    // Compared with a starting value, so that parses made before this test don't matter.
    const std::uint64_t before = syntax_checks_run();
    frame();
    frame();
    EXPECT_EQ(syntax_checks_run(), before + 1);  // an unchanged script is parsed once
    click_field();
    h.type("let x = ");
    frame();
    EXPECT_EQ(script(0), "let x = ");
    EXPECT_FALSE(shows_error());  // the check saw the text from before the typing
    frame();
    EXPECT_TRUE(shows_error());
    h.type("1;");
    // Typed text waits in the harness until a frame runs. The first frame puts it into the script,
    // the second checks it.
    frame();
    frame();
    EXPECT_FALSE(shows_error());
    EXPECT_EQ(script(0), "let x = 1;");
    EXPECT_TRUE(h.ui().keyboard_focus());
    // A tab stays in the field.
    tap(SDLK_TAB);
    EXPECT_EQ(script(0), "let x = 1;\t");
    EXPECT_TRUE(h.ui().keyboard_focus());
}

TEST_F(ScriptWindowTest, CtrlZGoesToTheFieldAndCtrlSStillSaves) {
    click_field();
    h.type("a");
    frame();
    h.type("b");
    frame();
    EXPECT_EQ(script(0), "ab");
    const std::size_t steps = state().undo_stack.size();
    tap(SDLK_z, kCtrl);
    EXPECT_EQ(script(0), "");  // the widget's step: the word "ab"
    // The count grows by one instead of shrinking: the widget's undo is recorded as an ordinary
    // edit of the document.
    EXPECT_EQ(state().undo_stack.size(), steps + 1);  // its change is a document step; no document undo ran
    // Out of the field, Ctrl+Z is the document's again.
    tap(SDLK_ESCAPE);
    frame();
    tap(SDLK_z, kCtrl);
    // The document's undo takes back the step that emptied the field, so the typed text returns.
    EXPECT_EQ(script(0), "ab");
    click_field();
    tap(SDLK_s, kCtrl);
    EXPECT_FALSE(h.platform.dialogs.empty());  // saving an unsaved document asks for its file
}

TEST_F(ScriptWindowTest, CompletionByCtrlSpaceAndByClick) {
    click_field();
    // The suggestions ignore case: "St" finds names that begin with a small "st".
    h.type("St");
    frame();
    EXPECT_TRUE(h.shows("Vorschläge (Strg+Leertaste):"));
    EXPECT_TRUE(h.shows("stop##completion"));
    EXPECT_TRUE(h.shows("stage_height##completion"));
    h.key_down(SDLK_SPACE, kCtrl);
    // The space character is sent as well, as a keyboard may do while Ctrl is held. It must not
    // reach the text, or the result below would be "stop ".
    h.type(" ");
    h.key_up(SDLK_SPACE, kCtrl);
    h.set_modifiers({});
    frame();
    // The whole typed word is replaced, not just completed, so the capital S is gone.
    EXPECT_EQ(script(0), "stop");
    frame();
    // The name is the whole word now: the others that contain it are offered.
    EXPECT_FALSE(h.shows("stop##completion"));
    EXPECT_TRUE(h.shows("goto_and_stop##completion"));
    tap(SDLK_END);
    h.type("(); hi");
    frame();
    EXPECT_EQ(script(0), "stop(); hi");
    ASSERT_TRUE(h.click("hit_point##completion"));
    // Just the word before the cursor, "hi", is exchanged; the text in front of it stays.
    EXPECT_EQ(script(0), "stop(); hit_point");
    h.type("(");  // the focus came back to the field
    frame();
    EXPECT_EQ(script(0), "stop(); hit_point(");
    frame();
    EXPECT_TRUE(h.ui().keyboard_focus());
    // White space before the cursor: no popup.
    h.type(" ");
    frame();
    EXPECT_FALSE(h.shows("Vorschläge (Strg+Leertaste):"));
    tap(SDLK_SPACE, kCtrl);
    // With nothing to suggest Ctrl+Space changes nothing, not even by adding a second space.
    EXPECT_EQ(script(0), "stop(); hit_point( ");
}

TEST_F(ScriptWindowTest, KeyframesWithTheSameScriptShareTheCheck) {
    script(0) = script(1) = "stop();\n";
    frame();
    const std::uint64_t parses = syntax_checks_run();
    state().current_frame = 3;
    frame();
    frame();
    EXPECT_TRUE(field());
    // The result is found by the text and not by the keyframe, so moving to the other keyframe
    // costs no parse.
    EXPECT_EQ(syntax_checks_run(), parses);
    script(1) = "play();\n";
    frame();
    // Here the text was set before the frame, so that frame's check sees it at once, unlike typed
    // text.
    EXPECT_EQ(syntax_checks_run(), parses + 1);
}

TEST_F(ScriptWindowTest, TwoKeyframesKeepTheirOwnEditors) {
    script(0) = "abc";
    script(1) = "xyz";
    click_field();
    tap(SDLK_END);
    const ImGuiID first = field()->id;
    state().current_frame = 3;
    frame();
    EXPECT_NE(field()->id, first);
    frame();
    // ImGui drops the focus of a widget that is no longer drawn, and this shows one frame after
    // the change. Typing can't then run on into the other keyframe's script.
    EXPECT_FALSE(h.ui().keyboard_focus());
    state().current_frame = 0;
    frame();
    // The id belongs to the keyframe, so going back finds the first editor again.
    EXPECT_EQ(field()->id, first);
}

}  // namespace
}  // namespace qz::editor_app::test
