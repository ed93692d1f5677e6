// The key tables: what each key does, in which order the tables see a frame's keys, what a text field
// keeps, what a running test movie leaves, and undo held back during a drag.

#include "editor_fixture.h"
#include "editor_test_util.h"

#include "qz/editor_app/shortcuts.h"

#include <qz/ui/widgets.h>

namespace qz::editor_app::test {
namespace {

using editor::Tool;
using editor::test::layer;
using editor::test::span;
using editor::test::square;

// Gives each test the same small document, so that the ids 10 and 11, the positions 0 and 50 and
// the 24 frames can be used as known numbers.
class Shortcuts : public EditorFixture {
protected:
    // Also called again for each row of the key table, so it has to build everything anew and may
    // not rely on being run once.
    void SetUp() override {
        EditorFixture::SetUp();
        without_stage();
        // Leaves no tour step open, so the tests start without the tutorial that a first start
        // begins.
        app->tour_step.reset();
        // Two squares on one layer of a 24-frame timeline, and a second layer.
        Document d = editor::test::document_with(
            {layer(1, {span(0, 24, {square(10, 0, 0), square(11, 50, 50)})}), layer(2, {span(0, 24)})});
        state().open_document(std::move(d), "Test.qzd");
        frame();
    }
    // Counts just the first keyframe of the first layer, which is where both squares lie.
    std::size_t elements() const { return app->state.current_timeline().layers[0].keyframes[0].elements.size(); }
    // The index is the place in the drawing order, not an id, so it means another element after a
    // deletion or a change of order. The reference is good only until the next edit.
    const Transform& transform_of(std::size_t i) const {
        return app->state.current_timeline().layers[0].keyframes[0].elements[i].transform;
    }
};

// Each row: the keys of one frame, what the state was before, and what must hold after.
struct KeyCase {
    const char* name;
    // All of these are pressed within a single frame, in this order; some rows depend on that.
    std::vector<std::pair<SDL_Keycode, ui::Modifiers>> keys;
    // May be empty, in which case the row starts from the fixture's plain state.
    std::function<void(EditorApp&)> before;
    std::function<void(EditorApp&)> after;
};

// Runs the table below row by row. Many rows also check something that must not have happened,
// because a key with modifiers could set off the shorter shortcut or the plain tool key as well.
TEST_F(Shortcuts, EachKeyRunsItsCommand) {
    auto select_both = [](EditorApp& a) { a.state.selection = {10, 11}; };
    // Zooming multiplies or divides by 1.25 and then limits the result: 60 * 1.25 = 75 becomes 64,
    // and 0.021 / 1.25 = 0.0168 becomes 0.02. Frames count from 0, so the last of 24 is 23, and
    // the period key may go one past it to 24 while End stops at 23. Frame selections include both
    // ends: 20 to 23 takes away four frames and leaves 20.
    const KeyCase cases[] = {
        {"F1 toggles help", {{SDLK_F1, {}}}, {}, [](EditorApp& a) { EXPECT_TRUE(a.help_open); }},
        {"Ctrl+N opens the new document", {{SDLK_n, kCtrl}}, {}, [](EditorApp& a) {
             // The assertion ends just this lambda, which is enough to keep the lines below from
             // reading a form that isn't there.
             ASSERT_TRUE(a.state.new_document_form);
             EXPECT_EQ(a.state.new_document_form->width, 550);
             EXPECT_EQ(a.state.new_document_form->height, 400);
             EXPECT_EQ(a.state.new_document_form->fps, 24);
         }},
        {"Ctrl+Shift+E opens a fresh export", {{SDLK_e, kCtrlShift}},
         [](EditorApp& a) { a.export_options = ExportOptions{std::string("alt"), 3, 5, 6, true, false, ExportKind::SvgImage}; },
         [](EditorApp& a) { EXPECT_EQ(a.export_options, (ExportOptions{std::nullopt, 1, 1, 24, false, true, ExportKind::PngImage})); }},
        {"Ctrl+Shift+R toggles the rulers, not the image dialog", {{SDLK_r, kCtrlShift}}, {}, [](EditorApp& a) {
             EXPECT_TRUE(a.state.show_rulers);
             // The tool is still the selection, so plain R didn't run along with the longer
             // shortcut.
             EXPECT_EQ(a.state.tool, Tool::Selection);
         }},
        {"R alone is the rectangle", {{SDLK_r, {}}}, {}, [](EditorApp& a) { EXPECT_EQ(a.state.tool, Tool::Rectangle); }},
        {"Shift+V chooses no tool", {{SDLK_v, kShift}}, [](EditorApp& a) { a.state.tool = Tool::Brush; },
         [](EditorApp& a) { EXPECT_EQ(a.state.tool, Tool::Brush); }},
        {"Alt+V chooses no tool", {{SDLK_v, {.alt = true}}}, [](EditorApp& a) { a.state.tool = Tool::Brush; },
         [](EditorApp& a) { EXPECT_EQ(a.state.tool, Tool::Brush); }},
        {"the last tool key of a frame wins", {{SDLK_o, {}}, {SDLK_z, {}}}, {},
         [](EditorApp& a) { EXPECT_EQ(a.state.tool, Tool::Zoom); }},
        {"a tool other than the pen drops the pen points", {{SDLK_b, {}}},
         [](EditorApp& a) { a.state.pen_points = {{{1, 1}, {1, 1}}}; },
         [](EditorApp& a) { EXPECT_TRUE(a.state.pen_points.empty()); }},
        {"Ctrl+Shift+' snaps to the grid, Ctrl+' does not run too", {{SDLK_QUOTE, kCtrlShift}}, {}, [](EditorApp& a) {
             // Both flags are checked because the two shortcuts share a key. The longer one is
             // looked at first and uses the press up.
             EXPECT_TRUE(a.state.snap_to_grid);
             EXPECT_FALSE(a.state.show_grid);
         }},
        {"Ctrl+\\ shows the grid", {{SDLK_BACKSLASH, kCtrl}}, {}, [](EditorApp& a) {
             EXPECT_TRUE(a.state.show_grid);
             EXPECT_FALSE(a.state.snap_to_grid);
         }},
        {"Ctrl+; hides the guides", {{SDLK_SEMICOLON, kCtrl}}, {}, [](EditorApp& a) { EXPECT_FALSE(a.state.show_guides); }},
        {"Ctrl+0 asks for the fit", {{SDLK_0, kCtrl}}, [](EditorApp& a) { a.state.fit_requested = false; },
         [](EditorApp& a) { EXPECT_TRUE(a.state.fit_requested); }},
        {"Ctrl+1 is actual size", {{SDLK_1, kCtrl}}, [](EditorApp& a) { a.state.zoom = 3; },
         [](EditorApp& a) { EXPECT_EQ(a.state.zoom, 1.0f); }},
        {"Ctrl+Plus zooms in up to 64", {{SDLK_PLUS, kCtrl}}, [](EditorApp& a) { a.state.zoom = 60; },
         [](EditorApp& a) { EXPECT_EQ(a.state.zoom, 64.0f); }},
        {"Ctrl+Equals zooms in", {{SDLK_EQUALS, kCtrl}}, {}, [](EditorApp& a) { EXPECT_EQ(a.state.zoom, 1.25f); }},
        {"Ctrl+Minus zooms out down to 0.02", {{SDLK_MINUS, kCtrl}}, [](EditorApp& a) { a.state.zoom = 0.021f; },
         [](EditorApp& a) { EXPECT_EQ(a.state.zoom, 0.02f); }},
        {"Ctrl+A selects everything", {{SDLK_a, kCtrl}}, {},
         [](EditorApp& a) { EXPECT_EQ(a.state.selection, (std::vector<std::uint64_t>{10, 11})); }},
        {"Ctrl+Shift+Up brings to the front", {{SDLK_UP, kCtrlShift}}, [](EditorApp& a) { a.state.selection = {10}; },
         [](EditorApp& a) { EXPECT_EQ(a.state.current_timeline().layers[0].keyframes[0].elements.back().id, 10u); }},
        {"Ctrl+Down sends one backward", {{SDLK_DOWN, kCtrl}}, [](EditorApp& a) { a.state.selection = {11}; },
         [](EditorApp& a) { EXPECT_EQ(a.state.current_timeline().layers[0].keyframes[0].elements.front().id, 11u); }},
        {"Ctrl+G groups", {{SDLK_g, kCtrl}}, select_both,
         [](EditorApp& a) { EXPECT_EQ(a.state.current_timeline().layers[0].keyframes[0].elements.size(), 1u); }},
        {"Ctrl+C copies", {{SDLK_c, kCtrl}}, select_both, [](EditorApp& a) { EXPECT_EQ(a.state.clipboard.size(), 2u); }},
        {"Ctrl+X cuts", {{SDLK_x, kCtrl}}, select_both, [](EditorApp& a) {
             EXPECT_EQ(a.state.clipboard.size(), 2u);
             EXPECT_TRUE(a.state.current_timeline().layers[0].keyframes[0].elements.empty());
         }},
        {"Ctrl+D duplicates", {{SDLK_d, kCtrl}}, select_both,
         [](EditorApp& a) { EXPECT_EQ(a.state.current_timeline().layers[0].keyframes[0].elements.size(), 4u); }},
        {"Ctrl+Alt+C copies frames, not elements", {{SDLK_c, kCtrlAlt}},
         [](EditorApp& a) {
             // An element and some frames are selected at once, so the row shows which of the two
             // the shortcut takes.
             a.state.selection = {10};
             a.state.frame_selection = editor::FrameSelection{{1}, 0, 3};
         },
         [](EditorApp& a) {
             EXPECT_TRUE(a.state.frame_clipboard);
             EXPECT_TRUE(a.state.clipboard.empty());
         }},
        {"Enter plays", {{SDLK_RETURN, {}}}, {}, [](EditorApp& a) { EXPECT_TRUE(a.state.playing); }},
        {"Enter with pen points finishes the path instead", {{SDLK_RETURN, {}}},
         [](EditorApp& a) {
             // Both the pen tool and open points are set up, the state in which Enter belongs to
             // the path and not to playback.
             a.state.tool = Tool::Pen;
             a.state.pen_points = {{{1, 1}, {1, 1}}};
         },
         [](EditorApp& a) { EXPECT_FALSE(a.state.playing); }},
        {"Escape with pen points drops them and ends a handle drag", {{SDLK_ESCAPE, {}}},
         [](EditorApp& a) {
             a.state.tool = Tool::Pen;
             a.state.pen_points = {{{1, 1}, {1, 1}}};
             a.state.selection = {10};
             // A handle drag is left open on purpose: dropping the points without ending it would
             // leave a drag that has no point to move.
             a.canvas.drag = PenHandleDrag{};
         },
         [](EditorApp& a) {
             // Escape works in stages. While pen points exist it clears just those and the drag,
             // and a second press would be needed for the selection.
             EXPECT_TRUE(a.state.pen_points.empty());
             EXPECT_FALSE(a.canvas.drag);
             EXPECT_EQ(a.state.selection, std::vector<std::uint64_t>{10});  // the rest of the plain keys waits
         }},
        {"Escape clears the selection", {{SDLK_ESCAPE, {}}}, select_both,
         [](EditorApp& a) { EXPECT_TRUE(a.state.selection.empty()); }},
        {"F8 proposes the next symbol name", {{SDLK_F8, {}}}, select_both, [](EditorApp& a) {
             ASSERT_TRUE(a.state.convert_form);
             // The document has no symbols yet, so the proposed number is 1.
             EXPECT_EQ(a.state.convert_form->name, "Symbol 1");
             EXPECT_EQ(a.state.convert_form->kind, SymbolKind::MovieClip);
         }},
        {"F8 without a selection does nothing", {{SDLK_F8, {}}}, {}, [](EditorApp& a) { EXPECT_FALSE(a.state.convert_form); }},
        {"F9 opens the actions", {{SDLK_F9, {}}}, {}, [](EditorApp& a) { EXPECT_TRUE(a.state.script_window_open); }},
        {"F5 inserts a frame", {{SDLK_F5, {}}}, {}, [](EditorApp& a) { EXPECT_EQ(a.state.frame_count(), 25u); }},
        {"Shift+F5 removes one", {{SDLK_F5, kShift}}, {},
         [](EditorApp& a) { EXPECT_EQ(a.state.current_timeline().layers[0].keyframes[0].duration, 23u); }},
        {"Delete deletes the selection", {{SDLK_DELETE, {}}}, [](EditorApp& a) { a.state.selection = {11}; },
         [](EditorApp& a) { EXPECT_EQ(a.state.current_timeline().layers[0].keyframes[0].elements.size(), 1u); }},
        {"Delete with only frames selected removes them", {{SDLK_BACKSPACE, {}}},
         [](EditorApp& a) { a.state.frame_selection = editor::FrameSelection{{1, 2}, 20, 23}; },
         [](EditorApp& a) { EXPECT_EQ(a.state.frame_count(), 20u); }},
        {"Period passes the last frame", {{SDLK_PERIOD, {}}}, [](EditorApp& a) { a.state.current_frame = 23; },
         [](EditorApp& a) { EXPECT_EQ(a.state.current_frame, 24u); }},
        {"Comma stops at 0 and ends the text edit", {{SDLK_COMMA, {}}}, [](EditorApp& a) { a.state.editing_text = 10; },
         [](EditorApp& a) {
             // The frame number is unsigned, so stepping back from 0 has to stop there instead of
             // wrapping round to a huge number. The text edit ends even though the frame didn't
             // change.
             EXPECT_EQ(a.state.current_frame, 0u);
             EXPECT_FALSE(a.state.editing_text);
         }},
        {"End goes to the last frame", {{SDLK_END, {}}}, {}, [](EditorApp& a) { EXPECT_EQ(a.state.current_frame, 23u); }},
        {"Home goes to frame 0", {{SDLK_HOME, {}}}, [](EditorApp& a) { a.state.current_frame = 7; },
         [](EditorApp& a) { EXPECT_EQ(a.state.current_frame, 0u); }},
        {"arrows nudge the selection, 10 with Shift, each arrow of the frame", {{SDLK_RIGHT, kShift}, {SDLK_DOWN, {}}},
         [](EditorApp& a) { a.state.selection = {10}; },
         [](EditorApp& a) {
             // Each press keeps its own modifiers: Right with Shift moves x by 10, and Down
             // without it moves y by 1, both in the same frame.
             const Transform& t = a.state.current_timeline().layers[0].keyframes[0].elements[0].transform;
             EXPECT_EQ(t.x, 10);
             EXPECT_EQ(t.y, 1);
         }},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts over with a fresh app and document, so no row sees what an earlier one did and
        // rows can be added or moved freely.
        SetUp();
        if (c.before) c.before(*app);
        // The harness's tap just queues the key, unlike the fixture's tap, which also runs a
        // frame. That puts all of a row's keys into the one frame below.
        for (const auto& [key, mods] : c.keys) h.tap(key, mods);
        frame();
        c.after(*app);
    }
}

TEST_F(Shortcuts, ArrowsWithNothingSelectedMoveNothing) {
    tap(SDLK_RIGHT);
    // The squares are still where SetUp put them, at 0 and 50.
    EXPECT_EQ(transform_of(0).x, 0);
    EXPECT_EQ(transform_of(1).x, 50);
}

TEST_F(Shortcuts, ZoomStepsMultiply) {
    for (int i = 0; i < 8; ++i) tap(SDLK_PLUS, kCtrl);
    // Eight steps from 1 give 1.25 to the power of 8, about 5.96. Adding 0.25 each time would give
    // just 3.
    EXPECT_NEAR(state().zoom, 5.96, 0.01);
}

TEST_F(Shortcuts, AShortcutIsConsumedSoItsShorterFormDoesNotRunToo) {
    // Ctrl+Shift+S saves under a new name: the dialog opens, the saved path is not written.
    state().saved_path = dir.path / "Test.qzd";
    make_dirty();
    tap(SDLK_s, kCtrlShift);
    ASSERT_EQ(h.platform.dialogs.size(), 1u);
    EXPECT_EQ(h.platform.dialogs[0].kind, ui::FileDialogKind::Save);
    // Plain Ctrl+S would have written this file, as the document has a saved path. Its absence
    // shows that the shorter shortcut didn't run after the longer one.
    EXPECT_FALSE(fs::exists(dir.path / "Test.qzd"));

    // Ctrl+Shift+Z and Ctrl+Y in one frame redo once.
    h.platform.dialog_answer = ui::DialogResult{};  // the dialog cancelled
    // Lets the app take the cancelled answer, so that no dialog is open when the next keys arrive.
    frame();
    state().selection = {10};
    tap(SDLK_DELETE);
    state().selection = {11};
    tap(SDLK_DELETE);
    tap(SDLK_z, kCtrl);
    tap(SDLK_z, kCtrl);
    ASSERT_EQ(elements(), 2u);
    // Two deletions were made and both were undone, so both squares are back and two steps wait to
    // be redone.
    ASSERT_EQ(state().redo_stack.size(), 2u);
    h.tap(SDLK_z, kCtrlShift);
    h.tap(SDLK_y, kCtrl);
    frame();
    // Both shortcuts mean redo, but one step went and not two. The first deletion was repeated,
    // which leaves one square.
    EXPECT_EQ(state().redo_stack.size(), 1u);
    EXPECT_EQ(elements(), 1u);
}

TEST_F(Shortcuts, ATextFieldKeepsAllButTheFocusProofKeys) {
    std::string text;
    bool field = true;
    // Stands in for the stage and draws one focused text field. It refers to the local text and
    // field, so both must live as long as frames run in this test. Setting field to false takes
    // the widget away.
    app->slots.stage_canvas = [&](EditorApp&, ui::FrameContext&) {
        ui::TextFieldOptions o;
        o.take_focus = true;
        if (field) ui::text_field("##field", text, o);
    };
    // Several frames, as the field first has to be drawn and then be given the focus it asks for.
    h.frames(3);
    ASSERT_TRUE(h.ui().keyboard_focus());

    // With a square selected, Delete, Right and Ctrl+C would each have something to act on.
    // Otherwise their doing nothing would prove little.
    state().selection = {10};
    struct Case {
        SDL_Keycode key;
        ui::Modifiers mods;
        // Whether the key must still have an effect while the field has the focus.
        bool acts;
    } cases[] = {
        {SDLK_z, kCtrl, false}, {SDLK_c, kCtrl, false}, {SDLK_DELETE, {}, false}, {SDLK_RIGHT, {}, false},
        {SDLK_r, {}, false},    {SDLK_F1, {}, true},    {SDLK_n, kCtrl, true},    {SDLK_o, kCtrl, true},
        {SDLK_r, kCtrl, true},  {SDLK_s, kCtrl, true},
        {SDLK_RETURN, {}, false},  // last: Enter also leaves the field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.key));
        // Noted before the key because these values carry over from row to row: the list of
        // dialogs grows, and the help stays open once toggled.
        const std::size_t dialogs = h.platform.dialogs.size();
        const bool help = app->help_open;
        const bool new_document = state().new_document_form.has_value();
        tap(c.key, c.mods);
        if (h.platform.dialogs.size() > dialogs) {
            // The dialog takes the focus; the field, shown anew, takes it back.
            h.platform.dialog_answer = ui::DialogResult{};
            // Hiding the field for one frame makes it appear anew, which is when it asks for the
            // focus again.
            field = false;
            frame();
            field = true;
            h.frames(3);
        }
        // True if the key changed anything a shortcut in this table could change. The first three
        // are compared with the noted values. The rest are compared with the fixture's state,
        // which no row is expected to alter.
        const bool acted = h.platform.dialogs.size() > dialogs || app->help_open != help ||
                           state().new_document_form.has_value() != new_document || state().clipboard.size() > 0 ||
                           elements() != 2 || transform_of(0).x != 0 || state().tool != Tool::Selection || state().playing;
        EXPECT_EQ(acted, c.acts);
        // Closes the form that Ctrl+N opened, so the next row starts without it.
        state().new_document_form.reset();
        // The next row would test nothing if the field had lost the focus here.
        ASSERT_TRUE(h.ui().keyboard_focus());
    }
}

TEST_F(Shortcuts, ARunningTestMovieTakesAllKeysButEscape) {
    // Playback is running beforehand, to show that starting the test movie stops it.
    state().playing = true;
    tap(SDLK_RETURN, kCtrl);
    ASSERT_TRUE(app->test_movie);
    EXPECT_FALSE(state().playing);
    EXPECT_EQ(app->test_movie->file_name(), "Test.qzd");
    EXPECT_EQ(app->test_movie->document(), state().document);

    // Saving, help, tools and playback wait while it runs.
    for (auto [key, mods] : {std::pair{SDLK_s, kCtrl}, {SDLK_F1, ui::Modifiers{}}, {SDLK_r, ui::Modifiers{}},
                             {SDLK_RETURN, ui::Modifiers{}}}) {
        tap(key, mods);
        // Checked after each key, since a key that ended the movie would let the following ones
        // reach the normal tables.
        EXPECT_TRUE(app->test_movie);
    }
    EXPECT_TRUE(h.platform.dialogs.empty());
    EXPECT_FALSE(app->help_open);
    EXPECT_EQ(state().tool, Tool::Selection);
    // Plain Enter was among the keys and would have started playback had it got through.
    EXPECT_FALSE(state().playing);

    // Escape, with any modifiers, ends it.
    tap(SDLK_ESCAPE, kShift);
    EXPECT_FALSE(app->test_movie);

    // Ctrl+Enter ends it too, and the next tables then run in the same frame.
    tap(SDLK_RETURN, kCtrl);
    ASSERT_TRUE(app->test_movie);
    // Both keys are queued for one frame. Ctrl+Enter ends the movie first, so F1, handled by a
    // later table, already finds it gone and opens the help.
    h.tap(SDLK_RETURN, kCtrl);
    h.tap(SDLK_F1);
    frame();
    EXPECT_FALSE(app->test_movie);
    EXPECT_TRUE(app->help_open);
}

TEST_F(Shortcuts, UndoAndRedoWaitWhileADragLasts) {
    state().selection = {10};
    // Gives undo something to take back; with an empty history a blocked undo and a working one
    // would look the same.
    tap(SDLK_DELETE);
    ASSERT_EQ(elements(), 1u);

    // A held button: no undo.
    h.move({700, 500});
    h.press();
    // The press has to be seen in a frame of its own before the key comes, so that the button
    // already counts as held.
    frame();
    tap(SDLK_z, kCtrl);
    EXPECT_EQ(elements(), 1u);
    h.release();
    frame();
    tap(SDLK_z, kCtrl);
    // The same key now works, so it was the held button that stopped it and not an empty history.
    // The undone deletion can now be redone, which the next steps use.
    EXPECT_EQ(elements(), 2u);

    // A canvas drag without a button (its release not yet seen): no redo.
    app->canvas.drag = MoveDrag{};
    tap(SDLK_y, kCtrl);
    // The square would be gone again if redo had run. The open drag alone holds it back, although
    // no button is down.
    EXPECT_EQ(elements(), 2u);
    app->canvas.drag.reset();
    // The timeline keeps its own flag, so it is tested with the canvas drag already cleared; each
    // of the two must block by itself.
    app->timeline_drag = true;
    tap(SDLK_y, kCtrl);
    EXPECT_EQ(elements(), 2u);
    app->timeline_drag = false;
    tap(SDLK_y, kCtrl);
    // With both drags over redo runs, which shows that the step was still waiting and the blocked
    // presses hadn't used it up.
    EXPECT_EQ(elements(), 1u);
}

}  // namespace
}  // namespace qz::editor_app::test
