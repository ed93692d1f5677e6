// The main menu bar and its menus as a user meets them: every entry of every menu opened through the bar
// and clicked, each row of a table saying what must hold before, whether the entry is enabled, and what its
// click did; then the flows that span more than one click, the titles in both languages and the test-movie
// button.

#include "editor_fixture.h"
#include "editor_test_util.h"

#include "qz/editor_app/actions.h"
#include "qz/editor_app/build_settings.h"
#include "qz/editor_app/menus.h"
#include "qz/editor_app/publish.h"

#include <qz/core/bounds.h>
#include <qz/examples/examples.h>
#include <qz/ui/widgets.h>

#include <imgui.h>

#include <sys/stat.h>

namespace qz::editor_app::test {
namespace {

using editor::test::layer;
using editor::test::span;
using editor::test::square;

// How an entry answers a click.
enum class Kind : std::uint8_t {
    Button,    // runs and closes the menu chain
    CheckBox,  // toggles and keeps the menu open
    Disabled,  // greyed: nothing happens and the menu stays open
};

// One row of a menu table. run plays the rows in order, each on a new app, so a row can rely on
// nothing an earlier row did and has to set up what it needs in before.
struct Entry {
    // Goes into the SCOPED_TRACE of run, so a failure inside a shared callback still tells which
    // row it belongs to.
    const char* name;
    std::vector<const char*> path;  // the title, then the submenus
    // The full text as drawn, shortcut included. It is both what run clicks and what it looks for
    // afterwards to tell whether the menu is still open.
    const char* label;
    Kind kind;
    // Runs on the new app while the menus are closed, with one frame drawn before the first click.
    // An empty function, written {} in the tables, is skipped.
    std::function<void(EditorApp&)> before;
    // Runs one frame after the click. Empty where the open or closed menu is all the row checks.
    std::function<void(EditorApp&)> after;
};

// A 550 × 400 document at 24 fps: two squares (10, 11) on layer 1 over 24 frames, an empty layer 2 and a guide.
Document menu_document() {
    // The ids matter to the rows: 10 and 11 are what the selections name, 1 and 2 are the layers
    // in frame selections. Layer 1 is layers[0], and square 10 lies below square 11 because it
    // comes first.
    Document d = editor::test::document_with({layer(1, {span(0, 24, {square(10, 0, 0), square(11, 50, 50)})}), layer(2, {span(0, 24)})});
    // The one guide lets the row that clears guides find its entry enabled; the row for the
    // disabled entry empties the list first.
    d.guides.push_back({true, 100});
    return d;
}

// Drives the whole app through its drawn interface: labels are clicked by their text, a frame is
// drawn, and then the app's state or the recorded platform calls are checked. The tables go
// through run; the tests with longer flows call open and close_menus themselves.
class Menus : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // Tests that do not use run start from the same state as a table row, since run calls
        // fresh again for each of its rows.
        fresh();
    }
    // A new app on the menu document, with every menu closed.
    void fresh() {
        // A dialog a case left open is cancelled; what the platform saw starts afresh.
        if (h.platform.dialog_open) {
            // An empty result stands for a cancelled dialog. It is given before the old app is
            // replaced, so that the next row does not start with a dialog still waiting for its
            // answer.
            h.platform.dialog_answer = ui::DialogResult{};
            h.frames(2);
        }
        // Rows check that exactly one dialog was asked for, or none, so requests of earlier rows
        // must not be left in the list.
        h.platform.dialogs.clear();
        h.platform.closed = false;
        h.platform.clipboard.clear();
        // The language is set by a free function and not held by the app, so a new app alone would
        // not bring German back. The row that clicks English leaves it switched, and the German
        // labels of the next row would not be found.
        set_english(false);
        make_app();
        without_stage();
        // The help menu's row expects the tour to be at step 0 after its click, so no step may be
        // set beforehand.
        app->tour_step.reset();
        // The name given here comes back in later checks: as the default name of the save dialog,
        // in the embed code, as the test movie's file name and, without its extension, as the name
        // of a published program.
        state().open_document(menu_document(), "Test.qzd");
        close_menus();
    }
    // A click on the status line closes whatever menu is open.
    void close_menus() {
        h.click(ui::Point{640, 790});
        // Draws once more so that the items the next lookup sees no longer include the closed
        // menu.
        frame();
    }
    // Opens the title and the submenus of the path, one click each.
    void open(const std::vector<const char*>& path) {
        for (const char* label : path) {
            // A failed assertion leaves only this helper, not its caller. In run the check for the
            // entry's label then fails in turn and ends the table there.
            ASSERT_TRUE(h.click(label)) << label;
            // A submenu's entries can be found only after they have been drawn, so each click
            // needs a frame before the next label is looked up.
            frame();
        }
    }
    // Plays each row in the same order: new app, before, frame, path, click, frame, check of the
    // menu, after. A failed assertion in this function itself ends the loop, so the rows behind it
    // are not played.
    void run(const std::vector<Entry>& entries) {
        for (const Entry& e : entries) {
            SCOPED_TRACE(e.name);
            fresh();
            if (e.before) e.before(*app);
            // Lets the app take in what before changed, so that the menu is opened on the new
            // state. The undo row depends on it: its edit makes no checkpoint of its own, yet the
            // entry has to be enabled when the menu opens.
            frame();
            open(e.path);
            ASSERT_TRUE(h.shows(e.label)) << e.label;
            // Required for greyed entries too: the result says that the label was there to be
            // clicked, not that the click had an effect.
            ASSERT_TRUE(h.click(e.label));
            frame();
            // For a Button the label must be gone; for a CheckBox and a Disabled entry it must
            // still be drawn. A label that also appears elsewhere on the screen would break this
            // check for a Button.
            EXPECT_EQ(h.shows(e.label), e.kind != Kind::Button) << "open after the click";
            if (e.after) e.after(*app);
        }
    }
    // Indexes without a check, so callers assert the count first where the click could have
    // changed it. Looks at the first keyframe of layer 1 in the timeline being edited.
    const Element& element(std::size_t i) { return state().current_timeline().layers[0].keyframes[0].elements[i]; }
    std::size_t elements() { return state().current_timeline().layers[0].keyframes[0].elements.size(); }
};

// Has to stand before kProjectFilters, which copies it: objects of one source file are initialised
// in the order of their definitions.
const ui::FileFilter kAllFiles{"Alle Dateien", {"*"}};
const std::vector<ui::FileFilter> kProjectFilters{{"Quorizel / SWF / FLA", {"qzd", "swf", "fla", "xfl", "json"}}, kAllFiles};

// The id is that of the lower square in menu_document; on another document it would select nothing
// that exists.
void select_first(EditorApp& a) { a.state.selection = {10}; }
void select_both(EditorApp& a) { a.state.selection = {10, 11}; }

TEST_F(Menus, FileMenu) {
    // Builds the after step for entries that only ask for a file. The inner function copies kind
    // and filters, because it is called long after this one has returned.
    auto dialog_with = [this](ui::FileDialogKind kind, std::vector<ui::FileFilter> filters) {
        return [this, kind, filters](EditorApp&) {
            // The count comes first and ends the step on failure, since the lines below read the
            // first request.
            ASSERT_EQ(h.platform.dialogs.size(), 1u);
            EXPECT_EQ(h.platform.dialogs[0].kind, kind);
            EXPECT_EQ(h.platform.dialogs[0].filters, filters);
        };
    };
    // Not const like the tables of the other tests, because the export formats and the examples
    // are appended further down.
    std::vector<Entry> entries = {
        {"new opens its window with the document's size", {"Datei"}, "Neu…   Strg+N", Kind::Button, {}, [](EditorApp& a) {
             // Guards the reads below, which would otherwise look into an empty optional.
             ASSERT_TRUE(a.state.new_document_form);
             EXPECT_EQ(a.state.new_document_form->width, 550);
             EXPECT_EQ(a.state.new_document_form->height, 400);
             EXPECT_EQ(a.state.new_document_form->fps, 24);
         }},
        {"open", {"Datei"}, "Öffnen…   Strg+O", Kind::Button, {}, dialog_with(ui::FileDialogKind::Open, kProjectFilters)},
        {"import is the same dialog", {"Datei"}, "SWF/FLA-Datei importieren…", Kind::Button, {},
         dialog_with(ui::FileDialogKind::Open, kProjectFilters)},
        {"an image", {"Datei"}, "Bild in Bühne importieren…   Strg+R", Kind::Button, {},
         dialog_with(ui::FileDialogKind::Open, {{"Bilder", {"png", "jpg", "jpeg", "gif", "webp", "bmp"}}, kAllFiles})},
        {"a sound", {"Datei"}, "Sound in Bibliothek importieren…", Kind::Button, {},
         dialog_with(ui::FileDialogKind::Open, {{"Sounds", {"mp3", "wav", "ogg", "flac"}}, kAllFiles})},
        {"save writes to the document's path", {"Datei"}, "Speichern   Strg+S", Kind::Button,
         [this](EditorApp& a) {
             // With a path already set, saving must go straight to the file; the row also checks
             // that no dialog was asked for.
             a.state.saved_path = dir.path / "Gespeichert.qzd";
             a.state.document.width = 640;
             // The width is written directly into the document, so the change has to be flagged by
             // hand. The row then sees dirty false after saving.
             a.state.pending_change = true;
         },
         [this](EditorApp& a) {
             EXPECT_FALSE(a.state.dirty);
             EXPECT_TRUE(fs::exists(dir.path / "Gespeichert.qzd"));
             EXPECT_TRUE(h.platform.dialogs.empty());
         }},
        {"save as asks for a path", {"Datei"}, "Speichern unter…   Strg+Umschalt+S", Kind::Button,
         [this](EditorApp& a) { a.state.saved_path = dir.path / "Gespeichert.qzd"; },
         [this](EditorApp&) {
             ASSERT_EQ(h.platform.dialogs.size(), 1u);
             EXPECT_EQ(h.platform.dialogs[0].kind, ui::FileDialogKind::Save);
             // The proposal is the name the document was opened under, not Gespeichert.qzd from
             // saved_path. The two differ here so that the check can tell them apart.
             EXPECT_EQ(h.platform.dialogs[0].default_name, "Test.qzd");
         }},
        {"the embed code", {"Datei", "Exportieren"}, "Einbett-Code für Webseiten kopieren", Kind::Button,
         [](EditorApp& a) { a.state.document.width = 550.5; },
         [this](EditorApp& a) {
             // The width set before the click is 550.5, so a snippet built from a rounded width,
             // or from the 550 of the menu document, would not match.
             EXPECT_EQ(h.platform.clipboard, embed_snippet("Test.qzd", 550.5, 400, kWebPlayerBase));
             EXPECT_EQ(a.state.status, "Einbett-Code kopiert – .qzd-Datei neben die Webseite hochladen");
         }},
        {"publishing without the player beside the editor", {"Datei"}, "Als eigenständige App veröffentlichen…",
         Kind::Button, {}, [this](EditorApp& a) {
             // Nothing puts a qzplayer beside the editor in this test. The error has to come
             // before the save dialog, so the user is not asked for a path that cannot be used.
             EXPECT_EQ(a.state.error_text, "Der Player (qzplayer) wurde nicht neben dem Editor gefunden. Bitte das "
                                           "komplette Quorizel-Paket verwenden.");
             EXPECT_TRUE(h.platform.dialogs.empty());
         }},
        {"quitting without unsaved changes", {"Datei"}, "Beenden", Kind::Button, {}, [this](EditorApp& a) {
             EXPECT_TRUE(h.platform.closed);
             EXPECT_FALSE(a.state.confirm_close);
         }},
        {"quitting with unsaved changes asks first", {"Datei"}, "Beenden", Kind::Button,
         [](EditorApp& a) {
             a.state.document.width = 1;
             // Marks the direct edit as a change; without unsaved changes the click would close at
             // once, as the row before shows.
             a.state.pending_change = true;
         },
         [this](EditorApp& a) {
             EXPECT_FALSE(h.platform.closed);
             EXPECT_TRUE(a.state.confirm_close);
             // Looks for the question on the screen as well as in the state, so a flag that is set
             // but draws no window would fail.
             EXPECT_TRUE(h.shows("Nicht speichern"));
         }},
    };
    // Each export format opens the export window with fresh options; the frames run over the main timeline.
    const char* formats[] = {"PNG-Bild (aktuelles Bild)", "PNG-Sequenz", "Animiertes GIF", "MP4-Video (ffmpeg)",
                             "Sprite-Sheet (PNG + JSON)", "SVG (Vektor, aktuelles Bild)", "HTML5-Paket (Web-Player)"};
    // The index is later cast to ExportKind, so the formats have to stand in the order of that
    // enumeration. A new format in the middle of either list shifts the labels behind it to the
    // wrong kind.
    for (std::size_t kind = 0; kind < std::size(formats); ++kind)
        entries.push_back({formats[kind], {"Datei", "Exportieren"}, formats[kind], Kind::Button,
                           [](EditorApp& a) {
                               // The first six values all differ from the expected ones, so an
                               // option carried over from an earlier export shows up: for instance
                               // 2, 3, 4 must become 1, 1, 24.
                               a.export_options = ExportOptions{std::string("alt"), 2, 3, 4, true, false, ExportKind::SvgImage};
                           },
                           [kind](EditorApp& a) {
                               EXPECT_EQ(a.export_options, (ExportOptions{std::nullopt, 1, 1, 24, false, true, ExportKind(kind)}));
                           }});
    // The examples replace the document and end a running test movie.
    for (const examples::Example& ex : examples::example_table())
        entries.push_back({ex.title.data(), {"Datei", "Beispiel öffnen"}, ex.title.data(), Kind::Button,
                           [](EditorApp& a) { start_test_movie(a); },
                           [&ex](EditorApp& a) {
                               // Compares with a newly built example, so building it twice has to
                               // give equal documents, ids included.
                               EXPECT_EQ(a.state.document, ex.build());
                               EXPECT_EQ(a.state.file_name, ex.file_name);
                               // before starts a test movie and run draws frames after it, so this
                               // shows that choosing the example ended it.
                               EXPECT_FALSE(a.test_movie);
                           }});
    run(entries);
}

TEST_F(Menus, EditMenu) {
    // Edits through timeline_mut without a checkpoint. The frame that run draws before opening the
    // menu turns the edit into a step that can be undone, from 99 back to 0.
    auto moved = [](EditorApp& a) {
        a.state.timeline_mut().layers[0].keyframes[0].elements[0].transform.x = 99;
    };
    // Captured by reference in the rows. That holds because run calls them before this test
    // function ends.
    auto x_of_first = [](EditorApp& a) { return a.state.current_timeline().layers[0].keyframes[0].elements[0].transform.x; };
    const std::vector<Entry> entries = {
        {"undo without history", {"Bearbeiten"}, "Rückgängig   Strg+Z", Kind::Disabled, {}, {}},
        {"undo", {"Bearbeiten"}, "Rückgängig   Strg+Z", Kind::Button, moved,
         [&](EditorApp& a) { EXPECT_EQ(x_of_first(a), 0); }},
        {"redo without an undone step", {"Bearbeiten"}, "Wiederholen   Strg+Y", Kind::Disabled, moved,
         [&](EditorApp& a) { EXPECT_EQ(x_of_first(a), 99); }},
        {"redo", {"Bearbeiten"}, "Wiederholen   Strg+Y", Kind::Button,
         [&](EditorApp& a) {
             moved(a);
             // Needed here because no frame is drawn between the edit and the undo. The checkpoint
             // makes the edit a step of its own, the undo takes it back, and the click on redo has
             // to bring the 99 back.
             a.state.undo_checkpoint(false);
             a.state.undo();
         },
         [&](EditorApp& a) { EXPECT_EQ(x_of_first(a), 99); }},
        {"cut without a selection", {"Bearbeiten"}, "Ausschneiden   Strg+X", Kind::Disabled, {},
         [this](EditorApp&) { EXPECT_EQ(elements(), 2u); }},
        {"cut", {"Bearbeiten"}, "Ausschneiden   Strg+X", Kind::Button, select_first, [this](EditorApp& a) {
             // One of the two squares is left, and the one cut is in the clipboard.
             EXPECT_EQ(elements(), 1u);
             EXPECT_EQ(a.state.clipboard.size(), 1u);
         }},
        {"copy without a selection", {"Bearbeiten"}, "Kopieren   Strg+C", Kind::Disabled, {},
         [](EditorApp& a) { EXPECT_TRUE(a.state.clipboard.empty()); }},
        {"copy", {"Bearbeiten"}, "Kopieren   Strg+C", Kind::Button, select_both,
         [](EditorApp& a) { EXPECT_EQ(a.state.clipboard.size(), 2u); }},
        {"paste with an empty clipboard, something selected", {"Bearbeiten"}, "Einfügen   Strg+V", Kind::Disabled,
         select_first, [this](EditorApp&) { EXPECT_EQ(elements(), 2u); }},
        {"paste moves the copies by 10", {"Bearbeiten"}, "Einfügen   Strg+V", Kind::Button,
         [](EditorApp& a) {
             select_first(a);
             // Fills the clipboard directly, so the row tests only the paste entry. The copied
             // square lies at 0, 0, which is why the pasted one is expected at 10, 10.
             a.state.copy();
         },
         [this](EditorApp&) {
             ASSERT_EQ(elements(), 3u);
             // Pasted elements go to the end of the list, so the copy is the third element.
             EXPECT_EQ(element(2).transform.x, 10);
             EXPECT_EQ(element(2).transform.y, 10);
         }},
        {"paste in place with an empty clipboard", {"Bearbeiten"}, "An Position einfügen   Strg+Umschalt+V",
         Kind::Disabled, {}, {}},
        {"paste in place", {"Bearbeiten"}, "An Position einfügen   Strg+Umschalt+V", Kind::Button,
         [](EditorApp& a) {
             select_first(a);
             a.state.copy();
         },
         [this](EditorApp&) {
             ASSERT_EQ(elements(), 3u);
             // The same steps as in the row for the ordinary paste, but the copy stays at the
             // original's x of 0 instead of moving to 10.
             EXPECT_EQ(element(2).transform.x, 0);
         }},
        {"duplicate without a selection", {"Bearbeiten"}, "Duplizieren   Strg+D", Kind::Disabled, {}, {}},
        {"duplicate replaces the clipboard", {"Bearbeiten"}, "Duplizieren   Strg+D", Kind::Button,
         [](EditorApp& a) {
             select_both(a);
             // Puts both squares into the clipboard before the selection shrinks to square 11.
             // Afterwards the clipboard must hold one element, which shows that its old content
             // was replaced and not added to.
             a.state.copy();
             a.state.selection = {11};
         },
         [this](EditorApp& a) {
             EXPECT_EQ(elements(), 3u);
             ASSERT_EQ(a.state.clipboard.size(), 1u);
             // The clipboard keeps the id of the original; it is not the id of the new copy on the
             // stage.
             EXPECT_EQ(a.state.clipboard[0].id, 11u);
         }},
        {"delete without a selection", {"Bearbeiten"}, "Löschen   Entf", Kind::Disabled, {}, {}},
        {"delete", {"Bearbeiten"}, "Löschen   Entf", Kind::Button, select_both, [this](EditorApp&) { EXPECT_EQ(elements(), 0u); }},
        {"select all", {"Bearbeiten"}, "Alles auswählen   Strg+A", Kind::Button, {},
         [](EditorApp& a) { EXPECT_EQ(a.state.selection, (std::vector<std::uint64_t>{10, 11})); }},
        {"copy frames", {"Bearbeiten", "Zeitleiste"}, "Bilder kopieren   Strg+Alt+C", Kind::Button, {}, [](EditorApp& a) {
             ASSERT_TRUE(a.state.frame_clipboard);
             // No frame selection was made, so the command takes a single frame.
             EXPECT_EQ(a.state.frame_clipboard->length, 1u);
         }},
        {"cut frames", {"Bearbeiten", "Zeitleiste"}, "Bilder ausschneiden   Strg+Alt+X", Kind::Button, {}, [](EditorApp& a) {
             EXPECT_TRUE(a.state.frame_clipboard);
             // One of the 24 frames is cut, again without a frame selection, which leaves the
             // keyframe 23 long.
             EXPECT_EQ(a.state.current_timeline().layers[0].keyframes[0].duration, 23u);
         }},
        {"paste frames from an empty frame clipboard", {"Bearbeiten", "Zeitleiste"}, "Bilder einfügen   Strg+Alt+V",
         Kind::Button, {}, [](EditorApp& a) { EXPECT_EQ(a.state.document, menu_document()); }},
        {"remove frames", {"Bearbeiten", "Zeitleiste"}, "Bilder löschen", Kind::Button,
         [](EditorApp& a) { a.state.frame_selection = editor::FrameSelection{{1, 2}, 20, 23}; },
         [](EditorApp& a) { EXPECT_EQ(a.state.frame_count(), 20u); }},
        {"reverse frames", {"Bearbeiten", "Zeitleiste"}, "Bilder umkehren", Kind::Button,
         [](EditorApp& a) {
             // Two spans of 12 frames each that differ in the id of their square, so their order
             // can be read after the reversal.
             a.state.timeline_mut().layers[1].keyframes = {span(0, 12, {square(20, 0, 0)}), span(12, 12, {square(21, 0, 0)})};
             // Names layer 2 by its id, not its index, and frames by first and last, both
             // included: 0 to 23 are all 24 frames. In the row before, 20 to 23 are four frames,
             // which leaves 20.
             a.state.frame_selection = editor::FrameSelection{{2}, 0, 23};
         },
         [](EditorApp& a) {
             const Layer& l = a.state.current_timeline().layers[1];
             ASSERT_FALSE(l.keyframes.empty());
             ASSERT_FALSE(l.keyframes[0].elements.empty());
             // Square 21 was in the second span and must now come first. The two assertions above
             // keep the indexing valid if the reversal leaves an empty layer or keyframe.
             EXPECT_EQ(l.keyframes[0].elements[0].id, 21u);
         }},
    };
    run(entries);
}

TEST_F(Menus, ViewMenu) {
    // The zoom rows pin the step and both ends of the range. From 60 a step of 1.25 would give 75,
    // so the result is 64; 0.024 divided by 1.25 would be 0.0192, so zooming out ends at 0.02.
    const std::vector<Entry> entries = {
        {"fit", {"Ansicht"}, "An Fenster anpassen   Strg+0", Kind::Button, [](EditorApp& a) { a.state.fit_requested = false; },
         [](EditorApp& a) { EXPECT_TRUE(a.state.fit_requested); }},
        {"100 % keeps the pan", {"Ansicht"}, "100 %   Strg+1", Kind::Button,
         [](EditorApp& a) {
             a.state.zoom = 3;
             // An arbitrary pan that the view must still have after the zoom goes from 3 to 1.
             a.state.pan = {5, 6};
         },
         [](EditorApp& a) {
             EXPECT_EQ(a.state.zoom, 1.0f);
             EXPECT_EQ(a.state.pan, (std::pair<float, float>{5, 6}));
         }},
        {"zooming in from 60 stops at 64", {"Ansicht"}, "Vergrößern   Strg++", Kind::Button,
         [](EditorApp& a) { a.state.zoom = 60; }, [](EditorApp& a) { EXPECT_EQ(a.state.zoom, 64.0f); }},
        {"zooming in in single precision", {"Ansicht"}, "Vergrößern   Strg++", Kind::Button,
         [](EditorApp& a) { a.state.zoom = 0.3f; }, [](EditorApp& a) { EXPECT_EQ(a.state.zoom, 0.3f * 1.25f); }},
        {"zooming out from 0.024 stops at 0.02", {"Ansicht"}, "Verkleinern   Strg+-", Kind::Button,
         [](EditorApp& a) { a.state.zoom = 0.024f; }, [](EditorApp& a) { EXPECT_EQ(a.state.zoom, 0.02f); }},
        {"rulers", {"Ansicht"}, "Lineale   Strg+Umschalt+R", Kind::CheckBox, {},
         [](EditorApp& a) { EXPECT_TRUE(a.state.show_rulers); }},
        {"snap to objects", {"Ansicht"}, "An Objekten ausrichten", Kind::CheckBox, {},
         [](EditorApp& a) { EXPECT_FALSE(a.state.snap_to_objects); }},
        {"onion skin", {"Ansicht"}, "Zwiebelschale", Kind::CheckBox, {}, [](EditorApp& a) { EXPECT_TRUE(a.state.onion_skin); }},
        {"the light theme keeps the spacing", {"Ansicht"}, "Dunkles Design", Kind::CheckBox, {}, [](EditorApp& a) {
             EXPECT_FALSE(style_is_dark());
             // Switching the theme may replace the colours only. A theme change that reset the
             // whole style would lose the app's own spacing of 6 by 4.
             EXPECT_EQ(ImGui::GetStyle().ItemSpacing.x, 6);
             EXPECT_EQ(ImGui::GetStyle().ItemSpacing.y, 4);
             ui::Settings settings;
             // Saving into an empty settings object shows that the theme is stored from what is in
             // force after the click.
             a.save(settings);
             EXPECT_EQ(settings.get(kThemeKey), "light");
         }},
        {"the dark theme again", {"Ansicht"}, "Dunkles Design", Kind::CheckBox, [](EditorApp&) { ImGui::StyleColorsLight(); },
         [](EditorApp&) { EXPECT_TRUE(style_is_dark()); }},
        {"grid", {"Ansicht", "Raster"}, "Raster anzeigen   Strg+'", Kind::CheckBox, {},
         [](EditorApp& a) { EXPECT_TRUE(a.state.show_grid); }},
        {"snap to grid", {"Ansicht", "Raster"}, "Am Raster ausrichten   Strg+Umschalt+'", Kind::CheckBox, {},
         [](EditorApp& a) { EXPECT_TRUE(a.state.snap_to_grid); }},
        {"guides", {"Ansicht", "Hilfslinien"}, "Hilfslinien anzeigen   Strg+;", Kind::CheckBox, {},
         [](EditorApp& a) { EXPECT_FALSE(a.state.show_guides); }},
        {"snap to guides", {"Ansicht", "Hilfslinien"}, "An Hilfslinien ausrichten", Kind::CheckBox, {},
         [](EditorApp& a) { EXPECT_FALSE(a.state.snap_to_guides); }},
        {"lock guides", {"Ansicht", "Hilfslinien"}, "Hilfslinien sperren", Kind::CheckBox, {},
         [](EditorApp& a) { EXPECT_TRUE(a.state.lock_guides); }},
        {"clearing guides without any", {"Ansicht", "Hilfslinien"}, "Alle Hilfslinien löschen", Kind::Disabled,
         [](EditorApp& a) { a.state.document.guides.clear(); }, {}},
        {"clearing guides is one undo step", {"Ansicht", "Hilfslinien"}, "Alle Hilfslinien löschen", Kind::Button, {},
         [](EditorApp& a) {
             EXPECT_TRUE(a.state.document.guides.empty());
             // A single undo has to bring back the guide of menu_document, so clearing must record
             // the state before it.
             a.state.undo();
             EXPECT_EQ(a.state.document.guides.size(), 1u);
         }},
        {"English", {"Ansicht", "Sprache / Language"}, "English", Kind::Button, {}, [](EditorApp&) { EXPECT_TRUE(english()); }},
        {"German again", {"View", "Sprache / Language"}, "Deutsch", Kind::Button, [](EditorApp&) { set_english(true); },
         [](EditorApp&) { EXPECT_FALSE(english()); }},
    };
    run(entries);
}

TEST_F(Menus, InsertAndModifyMenus) {
    // The second square moved to overlap the first by a quarter.
    auto overlapping = [](EditorApp& a) {
        // The first square lies at 0, 0, so a shift by 5 both ways leaves an area covered by the
        // first alone, one covered by both and one covered by the second alone.
        a.state.timeline_mut().layers[0].keyframes[0].elements[1].transform = Transform{5, 5};
        // Both have to be selected, as the combining entries are greyed for a single shape.
        select_both(a);
    };
    // Which parts the one shape left covers: the first square's own corner, the overlap, the second's own
    // corner ("1" covered, "0" not).
    auto covered = [this](EditorApp&) {
        // Returns a text instead of failing, so a comparison with a pattern such as "111" fails
        // with a readable reason when the shapes were not merged into one.
        if (elements() != 1 || !element(0).is<Shape>()) return std::string("not one shape");
        const Transform& t = element(0).transform;
        std::string out;
        // Probes three points on the diagonal, moved into the shape's own coordinates by its
        // offset: 2 lies in the first square only, 7.5 in both, 13 in the second only. An
        // intersection therefore reads "010" and an exclusion "101".
        for (double at : {2.0, 7.5, 13.0}) out += shape_hit_test(*element(0).get<Shape>(), at - t.x, at - t.y, 0) ? '1' : '0';
        return out;
    };
    // The last element is drawn on top. With two squares, one step forward and all the way to the
    // front give the same result, so both rows expect id 10.
    auto top_id = [](EditorApp& a) { return a.state.current_timeline().layers[0].keyframes[0].elements.back().id; };
    const std::vector<Entry> entries = {
        {"a new symbol is entered at once", {"Einfügen"}, "Neues Symbol…", Kind::Button,
         [](EditorApp& a) {
             // One symbol exists beforehand, so the new one has to be called "Symbol 2" and stand
             // at index 1.
             a.state.document.symbols.push_back(editor::test::symbol(500, {layer(501, {span(0, 1)})}));
             // Flags the direct edit before the click. The undo at the end of the row must remove
             // the new symbol only, so this edit may not share its step.
             a.state.pending_change = true;
         },
         [](EditorApp& a) {
             const Document& d = a.state.document;
             ASSERT_EQ(d.symbols.size(), 2u);
             const Symbol& s = d.symbols[1];
             // Ids are handed out one after the other: 1000 to the symbol, 1001 to its first
             // layer, which leaves 1002 as the next free one.
             EXPECT_EQ(s.id, 1000u);
             EXPECT_EQ(s.name, "Symbol 2");
             EXPECT_EQ(s.kind, SymbolKind::MovieClip);
             ASSERT_EQ(s.timeline.layers.size(), 1u);
             EXPECT_EQ(s.timeline.layers[0], Layer::make(1001));
             EXPECT_EQ(d.next_id, 1002u);
             // Entering the symbol means that the edit path names it and its own layer becomes the
             // current one.
             EXPECT_EQ(a.state.edit_path, std::vector<std::uint64_t>{1000});
             EXPECT_EQ(a.state.current_layer, 1001u);
             // One undo takes it away.
             a.state.undo();
             EXPECT_EQ(a.state.document.symbols.size(), 1u);
         }},
        {"a scene becomes the edited timeline", {"Einfügen"}, "Szene", Kind::Button, {}, [](EditorApp& a) {
             ASSERT_EQ(a.state.document.scenes.size(), 1u);
             // The target holds the scene's id, not its place in the list.
             EXPECT_EQ(a.state.edit_target, editor::EditTarget::scene(a.state.document.scenes[0].id));
         }},
        {"a layer", {"Einfügen"}, "Ebene", Kind::Button, {},
         [](EditorApp& a) { EXPECT_EQ(a.state.current_timeline().layers.size(), 3u); }},
        {"a layer folder", {"Einfügen"}, "Ebenenordner", Kind::Button, {}, [](EditorApp& a) {
             const auto& layers = a.state.current_timeline().layers;
             // Asks only that such a layer exists, wherever the command inserts it.
             EXPECT_TRUE(std::any_of(layers.begin(), layers.end(), [](const Layer& l) { return l.kind == LayerKind::Folder; }));
         }},
        {"a motion path", {"Einfügen"}, "Bewegungspfad", Kind::Button, {}, [](EditorApp& a) {
             const auto& layers = a.state.current_timeline().layers;
             EXPECT_TRUE(std::any_of(layers.begin(), layers.end(), [](const Layer& l) { return l.kind == LayerKind::Guide; }));
         }},
        {"a tween on the current span", {"Einfügen"}, "Klassisches Tween / Form-Tween", Kind::Button, {},
         [](EditorApp& a) { EXPECT_TRUE(a.state.current_timeline().layers[0].keyframes[0].tween); }},

        {"convert without a selection", {"Ändern"}, "In Symbol konvertieren…   F8", Kind::Disabled, {},
         [](EditorApp& a) { EXPECT_FALSE(a.state.convert_form); }},
        {"convert proposes the next name, replacing an old one", {"Ändern"}, "In Symbol konvertieren…   F8", Kind::Button,
         [](EditorApp& a) {
             select_first(a);
             // A form left from an earlier use, with a name and a kind that both differ from the
             // expected ones, so a click that merely reopened it would fail.
             a.state.convert_form = editor::ConvertForm{"alt", SymbolKind::Button};
             a.state.document.symbols.push_back(editor::test::symbol(500, {}));
         },
         [](EditorApp& a) {
             ASSERT_TRUE(a.state.convert_form);
             EXPECT_EQ(a.state.convert_form->name, "Symbol 2");
             EXPECT_EQ(a.state.convert_form->kind, SymbolKind::MovieClip);
         }},
        {"break apart without a selection", {"Ändern"}, "Teilen   Strg+B", Kind::Disabled, {}, {}},
        {"group without a selection", {"Ändern"}, "Gruppieren   Strg+G", Kind::Disabled, {}, {}},
        {"group", {"Ändern"}, "Gruppieren   Strg+G", Kind::Button, select_both, [this](EditorApp&) {
             ASSERT_EQ(elements(), 1u);
             EXPECT_TRUE(element(0).is<Group>());
         }},
        {"ungroup without a selection", {"Ändern"}, "Gruppierung aufheben   Strg+Umschalt+G", Kind::Disabled, {}, {}},
        {"break apart a group", {"Ändern"}, "Teilen   Strg+B", Kind::Button,
         [](EditorApp& a) {
             select_both(a);
             // Grouping has to leave the new group selected, because the entry clicked next is
             // greyed without a selection.
             a.state.group();
         },
         [this](EditorApp&) { EXPECT_EQ(elements(), 2u); }},
        {"ungroup", {"Ändern"}, "Gruppierung aufheben   Strg+Umschalt+G", Kind::Button,
         [](EditorApp& a) {
             select_both(a);
             a.state.group();
         },
         [this](EditorApp&) { EXPECT_EQ(elements(), 2u); }},
        {"combining one shape", {"Ändern", "Formen kombinieren"}, "Vereinigen", Kind::Disabled, select_first,
         [this](EditorApp&) { EXPECT_EQ(elements(), 2u); }},
        {"union", {"Ändern", "Formen kombinieren"}, "Vereinigen", Kind::Button, overlapping,
         [&](EditorApp& a) { EXPECT_EQ(covered(a), "111"); }},
        {"intersection", {"Ändern", "Formen kombinieren"}, "Schnittmenge", Kind::Button, overlapping,
         [&](EditorApp& a) { EXPECT_EQ(covered(a), "010"); }},
        {"punch", {"Ändern", "Formen kombinieren"}, "Ausstanzen", Kind::Button, overlapping,
         [&](EditorApp& a) { EXPECT_EQ(covered(a), "100"); }},
        {"exclusion", {"Ändern", "Formen kombinieren"}, "Ausschließen (XOR)", Kind::Button, overlapping,
         [&](EditorApp& a) { EXPECT_EQ(covered(a), "101"); }},
        {"arranging without a selection", {"Ändern", "Anordnen"}, "Ganz nach vorne   Strg+Umschalt+↑", Kind::Disabled, {}, {}},
        {"to the front", {"Ändern", "Anordnen"}, "Ganz nach vorne   Strg+Umschalt+↑", Kind::Button, select_first,
         [&](EditorApp& a) { EXPECT_EQ(top_id(a), 10u); }},
        {"forward", {"Ändern", "Anordnen"}, "Nach vorne   Strg+↑", Kind::Button, select_first,
         [&](EditorApp& a) { EXPECT_EQ(top_id(a), 10u); }},
        {"backward", {"Ändern", "Anordnen"}, "Nach hinten   Strg+↓", Kind::Button, [](EditorApp& a) { a.state.selection = {11}; },
         [&](EditorApp& a) { EXPECT_EQ(top_id(a), 10u); }},
        {"to the back", {"Ändern", "Anordnen"}, "Ganz nach hinten   Strg+Umschalt+↓", Kind::Button,
         [](EditorApp& a) { a.state.selection = {11}; }, [&](EditorApp& a) { EXPECT_EQ(top_id(a), 10u); }},
        {"transforming without a selection", {"Ändern", "Transformieren"}, "Um 90° drehen", Kind::Disabled, {},
         [this](EditorApp&) { EXPECT_EQ(element(0).transform.rotation, 0); }},
        {"flip horizontally", {"Ändern", "Transformieren"}, "Horizontal spiegeln", Kind::Button, select_first,
         [this](EditorApp&) { EXPECT_EQ(element(0).transform.scale_x, -1); }},
        {"flip vertically", {"Ändern", "Transformieren"}, "Vertikal spiegeln", Kind::Button, select_first,
         [this](EditorApp&) { EXPECT_EQ(element(0).transform.scale_y, -1); }},
        {"rotate", {"Ändern", "Transformieren"}, "Um 90° drehen", Kind::Button, select_first,
         [this](EditorApp&) { EXPECT_EQ(element(0).transform.rotation, 90); }},
        {"reset", {"Ändern", "Transformieren"}, "Transformation zurücksetzen", Kind::Button,
         [](EditorApp& a) {
             select_first(a);
             // Turns the square to 90 first; without that the expected rotation of 0 would hold
             // even if the entry did nothing.
             a.state.rotate_90();
         },
         [this](EditorApp&) { EXPECT_EQ(element(0).transform.rotation, 0); }},
    };
    run(entries);
}

TEST_F(Menus, ControlWindowAndHelpMenus) {
    const std::vector<Entry> entries = {
        {"play", {"Steuerung"}, "Abspielen   Enter", Kind::Button, {}, [](EditorApp& a) { EXPECT_TRUE(a.state.playing); }},
        {"stop while playing", {"Steuerung"}, "Stopp   Enter", Kind::Button, [](EditorApp& a) { a.state.playing = true; },
         [](EditorApp& a) { EXPECT_FALSE(a.state.playing); }},
        {"test the movie, the stage stopped", {"Steuerung"}, "Film testen   Strg+Enter", Kind::Button,
         [](EditorApp& a) { a.state.playing = true; },
         [this](EditorApp& a) {
             frame();  // it starts at the next frame's start
             ASSERT_TRUE(a.test_movie);
             EXPECT_EQ(a.test_movie->document(), a.state.document);
             EXPECT_EQ(a.test_movie->file_name(), "Test.qzd");
             // The stage was playing before the click, so this shows that starting the test
             // stopped it.
             EXPECT_FALSE(a.state.playing);
         }},
        {"first frame", {"Steuerung"}, "Erstes Bild   Pos1", Kind::Button,
         [](EditorApp& a) {
             a.state.current_frame = 9;
             // Starts editing a text as well, so the row shows that jumping to a frame also ends
             // text editing.
             a.state.editing_text = 10;
         },
         [](EditorApp& a) {
             // Frames count from 0, which is why the row for the last frame expects 23 in a
             // document of 24 frames.
             EXPECT_EQ(a.state.current_frame, 0u);
             EXPECT_FALSE(a.state.editing_text);
         }},
        {"last frame", {"Steuerung"}, "Letztes Bild   Ende", Kind::Button, {},
         [](EditorApp& a) { EXPECT_EQ(a.state.current_frame, 23u); }},
        {"the actions window", {"Fenster"}, "Aktionen   F9", Kind::CheckBox, {},
         [](EditorApp& a) { EXPECT_TRUE(a.state.script_window_open); }},
        {"the help window off again", {"Fenster"}, "Hilfe   F1", Kind::CheckBox, [](EditorApp& a) { a.help_open = true; },
         [](EditorApp& a) { EXPECT_FALSE(a.help_open); }},
        {"help only ever opens", {"Hilfe"}, "Hilfe   F1", Kind::Button, [](EditorApp& a) { a.help_open = true; },
         [](EditorApp& a) { EXPECT_TRUE(a.help_open); }},
        {"the tour from its first step, seen or not", {"Hilfe"}, "Einführung (Tutorial)", Kind::Button,
         [](EditorApp& a) { a.tutorial_seen = true; }, [](EditorApp& a) { EXPECT_EQ(a.tour_step, 0u); }},
        {"the cheat sheet opens the actions too", {"Hilfe"}, "Script-Spickzettel", Kind::Button, {}, [](EditorApp& a) {
             EXPECT_TRUE(a.state.script_window_open);
             EXPECT_TRUE(a.state.show_cheat_sheet);
         }},
        {"an update check by hand", {"Hilfe"}, "Nach Updates suchen", Kind::Button, {}, [](EditorApp& a) {
             EXPECT_TRUE(a.manual_update_check);
             // Without a configured server the check fails at once, and its answer may already be in.
             EXPECT_TRUE(a.update_receiver || a.state.update_text);
         }},
        {"about", {"Hilfe"}, "Über Quorizel", Kind::Button, {}, [](EditorApp& a) { EXPECT_TRUE(a.state.show_about); }},
    };
    run(entries);
}

TEST_F(Menus, ACheckBoxTogglesInPlaceAsOftenAsClicked) {
    open({"Ansicht"});
    // The onion skin starts switched off. Three clicks without reopening the menu show both
    // directions and that the entry still reacts after a full round.
    for (bool expected : {true, false, true}) {
        ASSERT_TRUE(h.click("Zwiebelschale"));
        EXPECT_EQ(state().onion_skin, expected);
        // The state changes with the click itself, but the tick belongs to the drawn item, so a
        // frame has to pass before it is looked up.
        frame();
        const ui::UiItem* item = h.find("Zwiebelschale");
        ASSERT_TRUE(item);
        EXPECT_EQ(item->selected, expected);  // drawn ticked
    }
    // A button entry of the same menu still closes it.
    ASSERT_TRUE(h.click("100 %   Strg+1"));
    frame();
    EXPECT_FALSE(h.shows("Zwiebelschale"));
}

TEST_F(Menus, TheGridSizeStaysWithinItsRange) {
    open({"Ansicht", "Raster"});
    // The field is found by its ImGui id: text after ## is not drawn, so there is no visible label
    // to search for.
    const ui::UiItem* field = h.find("##grid_size");
    ASSERT_TRUE(field);
    // Kept as a value, because the same point is pressed again after many more frames and even
    // after the menu was closed and opened again. The field has to reappear at the same place.
    const ui::Point at = field->rect.center();
    // A drag within the menu changes the grid at once and leaves the menu open.
    h.drag(at, {at.x + 30, at.y});
    EXPECT_EQ(state().grid_size, 50);
    frame();
    EXPECT_TRUE(h.shows("Rastergröße"));
    // Dragged far either way, it stops at its bounds. (A pause first: a second press soon after the first
    // would be a double click, which types into the field.)
    h.frames(40);
    h.drag(at, {at.x + 900, at.y}, 12);
    // The drag is far longer than the range, so the value must stay at the upper bound instead of
    // following the pointer; the drag to the left does the same for the lower bound of 2.
    EXPECT_EQ(state().grid_size, 500);
    close_menus();
    open({"Ansicht", "Raster"});
    h.drag(at, {at.x - 900, at.y}, 12);
    EXPECT_EQ(state().grid_size, 2);
}

TEST_F(Menus, TheLanguageShowsTheOtherEntryMarked) {
    open({"Ansicht", "Sprache / Language"});
    EXPECT_TRUE(h.find("Deutsch")->selected);
    EXPECT_FALSE(h.find("English")->selected);
    ASSERT_TRUE(h.click("English"));
    frame();
    // The title is now the English one, while the submenu's own title is the same in both
    // languages, so it can be found by someone who cannot read the current one.
    open({"View", "Sprache / Language"});
    EXPECT_FALSE(h.find("Deutsch")->selected);
    EXPECT_TRUE(h.find("English")->selected);
    EXPECT_TRUE(h.shows("Zoom in   Ctrl++"));
}

TEST_F(Menus, TitlesInOrderInBothLanguagesAndTheTestButtonAtTheRightEnd) {
    // Indexed by the language flag, so German has to come first. In each list the eight titles are
    // followed by the test button at index 8.
    const std::vector<std::vector<const char*>> languages = {
        {"Datei", "Bearbeiten", "Ansicht", "Einfügen", "Ändern", "Steuerung", "Fenster", "Hilfe", "▶ Film testen"},
        {"File", "Edit", "View", "Insert", "Modify", "Control", "Window", "Help", "▶ Test movie"},
    };
    for (bool in_english : {false, true}) {
        SCOPED_TRACE(in_english ? "English" : "German");
        set_english(in_english);
        frame();
        float right = 0;
        for (const char* title : languages[in_english]) {
            const ui::UiItem* item = h.find(title);
            ASSERT_TRUE(item) << title;
            // right holds the right edge of the item before, so each title must begin at or behind
            // it. This checks both the order and that no two overlap.
            EXPECT_GE(item->rect.min.x, right) << title;
            EXPECT_LT(item->rect.max.y, 23) << title;  // in the bar
            right = item->rect.max.x;
        }
        // The button ends at the bar's right edge, the free width before it.
        EXPECT_NEAR(right, 1280 - ImGui::GetStyle().WindowPadding.x, 2);
        // Measures the gap between the last title and the button. Without it, titles spread evenly
        // over the bar would pass as well.
        EXPECT_GT(h.find(languages[in_english][8])->rect.min.x - h.find(languages[in_english][7])->rect.max.x, 500);
    }
    set_english(false);
    frame();

    // The button starts a test at the next frame, as Ctrl+Enter does.
    ASSERT_TRUE(h.click("▶ Film testen"));
    frame();
    EXPECT_TRUE(app->test_movie);
}

TEST_F(Menus, RecentFilesOpenFromACopyOfTheList) {
    open({"Datei"});
    // With no recent files the submenu is left out altogether, not shown greyed.
    EXPECT_FALSE(h.shows("Zuletzt geöffnet"));
    close_menus();

    // The two projects differ in size, so the width of 320 below proves which one was opened and
    // not just which name was shown.
    const fs::path older = dir.write("Alt.qzd", project_bytes(Document::make(320, 240, 12)));
    const fs::path newer = dir.write("Neu.qzd", project_bytes(Document::make(640, 480, 25)));
    // The third path is never written to the folder, so opening it has to fail.
    app->recent_files = {newer.string(), older.string(), (dir.path / "weg.qzd").string()};
    open({"Datei", "Zuletzt geöffnet"});
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < h.ui().last_items().size(); ++i)
        if (h.ui().last_items()[i].key.find("##recent") != std::string::npos) shown.emplace_back(h.ui().last_items()[i].label());
    EXPECT_EQ(shown, app->recent_files);
    ASSERT_TRUE(h.click(older.string()));
    frame();
    EXPECT_EQ(state().file_name, "Alt.qzd");
    EXPECT_EQ(state().document.width, 320);
    // Opening the second entry moves it to the front. The list thus changes while the menu made
    // from it is being handled, so the menu must not go on reading the list itself.
    EXPECT_EQ(app->recent_files.front(), older.string());

    // A path that can no longer be read is skipped without a word, and stays in the list.
    open({"Datei", "Zuletzt geöffnet"});
    ASSERT_TRUE(h.click((dir.path / "weg.qzd").string()));
    frame();
    EXPECT_EQ(state().file_name, "Alt.qzd");
    EXPECT_FALSE(state().error_text);
    EXPECT_EQ(app->recent_files.size(), 3u);
}

TEST_F(Menus, AChosenFileOfTheOpenDialogIsOpened) {
    const fs::path file = dir.write("Gewählt.qzd", project_bytes(Document::make(300, 200, 10)));
    open({"Datei"});
    ASSERT_TRUE(h.click("Öffnen…   Strg+O"));
    // The answer is given after the click, as with a real dialog, and reaches the app in one of
    // the frames that follow.
    h.platform.dialog_answer = ui::DialogResult{file};
    h.frames(3);
    EXPECT_EQ(state().file_name, "Gewählt.qzd");
    // The opened path becomes the save path, so a later save writes to this file without asking.
    EXPECT_EQ(state().saved_path, file);
}

TEST_F(Menus, AnExampleOverUnsavedChangesAsksFirst) {
    // Makes the change and takes a copy of the changed document at once, so the checks below
    // compare with exactly what the user could lose.
    const Document changed = [&] {
        make_dirty();
        return state().document;
    }();
    // Cancelling comes first: it has to leave the document changed and unsaved, or the second
    // round would not be asked and its answer would not be found. Only the second answer lets the
    // example in.
    for (const char* answer : {"Abbrechen", "Nicht speichern"}) {
        SCOPED_TRACE(answer);
        open({"Datei", "Beispiel öffnen"});
        ASSERT_TRUE(h.click("Wurst-Golf (Spiel)"));
        frame();
        EXPECT_EQ(state().document, changed);  // not yet
        ASSERT_TRUE(h.click(answer));
        frame();
    }
    EXPECT_EQ(state().document, examples::build_golf_example());
    EXPECT_EQ(state().file_name, "Wurst-Golf.qzd");
    // The opened example counts as unchanged, which is also why the next one opens below without a
    // question.
    EXPECT_FALSE(state().dirty);

    // In English the file name is the English one.
    set_english(true);
    frame();
    open({"File", "Open example"});
    ASSERT_TRUE(h.click("Welcome (arrow keys & balls)"));
    frame();
    EXPECT_EQ(state().file_name, "Welcome.qzd");
}

TEST_F(Menus, TheAllFilesFilterSpeaksTheInterfaceLanguage) {
    set_english(true);
    // The labels on the screen are still German until a frame is drawn, and the click on "File"
    // needs the English one.
    frame();
    open({"File"});
    ASSERT_TRUE(h.click("Open…   Ctrl+O"));
    frame();
    ASSERT_EQ(h.platform.dialogs.size(), 1u);
    ASSERT_EQ(h.platform.dialogs[0].filters.size(), 2u);
    EXPECT_EQ(h.platform.dialogs[0].filters[1], (ui::FileFilter{"All files", {"*"}}));
}

TEST_F(Menus, PublishingWritesAProgramWhereTheUserChooses) {
    // A stand-in player beside the editor that already carries a project.
    const Bytes player = append_project(Bytes{'E', 'L', 'F', '!'}, Bytes{'o', 'l', 'd'});
    dir.write("bin/qzplayer", player);
    // Tells the app that it lies in this folder, which is where it looks for the player.
    h.platform.folder = dir.path / "bin";
    const std::string status = state().status;

    // Cancelled: nothing changes, nothing is said.
    open({"Datei"});
    ASSERT_TRUE(h.click("Als eigenständige App veröffentlichen…"));
    ASSERT_EQ(h.platform.dialogs.size(), 1u);
    EXPECT_EQ(h.platform.dialogs[0].kind, ui::FileDialogKind::Save);
    // The extension is dropped for a program, unlike in the dialog for saving the project.
    EXPECT_EQ(h.platform.dialogs[0].default_name, "Test");
    EXPECT_TRUE(h.platform.dialogs[0].filters.empty());
    h.platform.dialog_answer = ui::DialogResult{};
    h.frames(2);
    EXPECT_EQ(state().status, status);
    EXPECT_FALSE(state().message || state().error_text);

    const fs::path out = dir.path / "Spiel";
    open({"Datei"});
    ASSERT_TRUE(h.click("Als eigenständige App veröffentlichen…"));
    h.platform.dialog_answer = ui::DialogResult{out};
    h.frames(2);
    auto written = qz::read_regular_file(out);
    ASSERT_TRUE(written);
    // Of the written file, the four bytes of the player must be left once its project is taken
    // off. Had the new project been put behind the old one, seven or more would remain.
    EXPECT_EQ(without_appended_project(*written).size(), 4u);  // the old project cut off
    EXPECT_EQ(*written, append_project(Bytes{'E', 'L', 'F', '!'}, project_bytes(state().document)));
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    // The mask leaves out the file type, which stat returns in the same field. The published file
    // has to be executable, or it could not be started.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(state().status, "Veröffentlicht: " + out.string());
    ASSERT_TRUE(state().message);
    EXPECT_EQ(state().message->title, "Veröffentlicht");
    EXPECT_EQ(state().message->lines, (std::vector<std::string>{"Eigenständige Datei erstellt:\n" + out.string(),
                                                                "Sie läuft ohne Installation – einfach weitergeben."}));
    // The window draws each line of the message as a bullet point, which is why the text looked
    // for begins with one although the stored line does not.
    EXPECT_TRUE(h.shows("• Sie läuft ohne Installation – einfach weitergeben."));
}

TEST_F(Menus, AMenuEntryLeavesItsCommandInTheSlot) {
    // Holds at most one command. The click only stores it, and the caller runs it later on
    // whatever state it passes.
    PendingAction slot;
    bool open_popup = true;
    h.set_frame([&](ui::FrameContext&) {
        // OpenPopup is called in one frame only and the flag drops at once. Called in each frame,
        // it would open the popup again after a click had closed it.
        if (std::exchange(open_popup, false)) ImGui::OpenPopup("frames");
        if (ImGui::BeginPopup("frames")) {
            menu_entry(slot, "Bilder kopieren (Strg+Alt+C)", editor::TimelineOp::CopyFrames);
            menu_entry(slot, "Bilder löschen", editor::TimelineOp::DropFrames);
            ImGui::EndPopup();
        }
    });
    // The popup has to be drawn before its entries can be clicked.
    h.frames(2);
    ASSERT_TRUE(h.click("Bilder kopieren (Strg+Alt+C)"));
    ASSERT_TRUE(slot);
    h.frame();
    EXPECT_FALSE(h.shows("Bilder löschen"));  // the menu closed

    // Run later, it is the timeline's command; a later click replaces it.
    editor::EditorState s = editor::test::state_with({layer(1, {span(0, 24)})});
    slot(s);
    EXPECT_TRUE(s.frame_clipboard);
    open_popup = true;
    h.frames(2);
    ASSERT_TRUE(h.click("Bilder löschen"));
    // Set after the click but before the command runs, so it must read the selection at that
    // moment. Frames 20 to 23 are four of the 24, which leaves 20.
    s.frame_selection = editor::FrameSelection{{1}, 20, 23};
    slot(s);
    EXPECT_EQ(s.frame_count(), 20u);
}

}  // namespace
}  // namespace qz::editor_app::test
