// The application object through its frames: the first state, the order of a frame's steps, closing with
// and without unsaved changes, opening over a changed document, the window title and the update texts.

#include "editor_fixture.h"
#include "editor_test_util.h"

#include "qz/editor_app/actions.h"
#include "qz/editor_app/build_settings.h"

#include <qz/editor/translation.h>

#include <qz/examples/examples.h>
#include <qz/render/target.h>

#include <imgui.h>

#include <atomic>
#include <thread>

namespace qz::editor_app::test {
namespace {

using editor::test::layer;
using editor::test::span;
using editor::test::square;

// Runs the whole editor frame by frame against a simulated platform, which takes keys, clicks and
// close requests and records the titles and file dialogs it is asked for. Input is prepared first
// and takes effect in the frames that follow, so the number of frames between two expectations is
// part of what is tested. Closing and OpenGuard bring the editor to the save question in their
// SetUp, and each of their tests answers it in another way. A file dialog stays open until a test
// sets dialog_answer. Update checks run on a thread of their own, so those tests keep drawing
// frames until update_receiver is empty.
Bytes png_of(std::uint32_t w, std::uint32_t h) {
    // Four bytes per pixel, each 200; the product is formed in size_t, so large sizes do not
    // overflow 32 bits.
    auto png = render::encode_png(std::vector<std::uint8_t>(std::size_t(w) * h * 4, 200), w, h);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one. The next line gives empty bytes after a failure.
    EXPECT_TRUE(png);
    return png ? std::move(*png) : Bytes{};
}

using EditorApp_ = EditorFixture;

TEST(InterfaceLanguage, TheStoredLanguageOverTheLocale) {
    struct Case {
        std::optional<std::string> stored, locale;
        bool english;
    };
    // A stored language wins even when it is neither German nor English: "fr" gives German
    // although the locale is English. With neither a stored language nor a locale, German is the
    // default.
    const Case cases[] = {
        {std::nullopt, "de_DE.UTF-8", false}, {std::nullopt, "en_US.UTF-8", true},
        {std::nullopt, std::nullopt, false},  {"en", "de_DE.UTF-8", true},
        {"de", "en_US.UTF-8", false},         {"fr", "en_US.UTF-8", false},
    };
    for (const Case& c : cases) {
        ui::Settings settings;
        if (c.stored) settings.set(kLanguageKey, *c.stored);
        EXPECT_EQ(interface_english(&settings, c.locale), c.english) << c.stored.value_or("-") << " " << c.locale.value_or("-");
        // Null settings must behave like settings without a stored language.
        if (!c.stored) EXPECT_EQ(interface_english(nullptr, c.locale), c.english);
    }
}

TEST_F(EditorApp_, StartsOnTheWelcomeExampleWithTheTourAndAnUpdateCheck) {
    EXPECT_EQ(state().document, examples::build_welcome_example());
    EXPECT_EQ(state().file_name, "Willkommen.qzd");
    EXPECT_EQ(app->tour_step, 0u);
    EXPECT_FALSE(app->tutorial_seen || app->help_open || app->test_movie || app->render_state);
    EXPECT_TRUE(app->dark_mode);
    EXPECT_FALSE(english());  // no locale: German
    EXPECT_EQ(ImGui::GetStyle().ItemSpacing.x, 6);
    EXPECT_EQ(ImGui::GetStyle().ItemSpacing.y, 4);
    // The model's texts go through the lookup.
    set_english(true);
    EXPECT_EQ(editor::tr("Ebene 1"), "Layer 1");
    set_english(false);

    // The automatic check of an unconfigured server fails at once, silently.
    EXPECT_TRUE(app->update_receiver);
    // The check answers from another thread, so its result can arrive some frames later. The limit
    // of 200 rounds of 5 ms keeps a check that hangs from blocking the test.
    for (int i = 0; i < 200 && app->update_receiver; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(app->update_receiver);
    EXPECT_FALSE(state().update_text);
    // One title for all the frames above: an unchanged title is not sent again.
    EXPECT_EQ(h.platform.titles, std::vector<std::string>{"Willkommen.qzd – Quorizel"});
}

TEST_F(EditorApp_, TheCommandLineFileOpensInTheFirstFrame) {
    Document d = Document::make(320, 240, 12);
    fs::path file = dir.write("Erster.qzd", project_bytes(d));
    // The first argument after the program name is the file to open; the further one has no effect
    // and raises no error.
    make_app({"quorizel", file.string(), "ignoriert"});
    frame();
    EXPECT_EQ(state().file_name, "Erster.qzd");
    EXPECT_EQ(state().saved_path, file);
    EXPECT_EQ(state().document.width, 320);

    // A file that cannot be opened says why, over the welcome example.
    make_app({"quorizel", (dir.path / "fehlt.qzd").string()});
    frame();
    EXPECT_EQ(state().file_name, "Willkommen.qzd");
    EXPECT_EQ(state().error_text, "fehlt.qzd konnte nicht geöffnet werden:\nNo such file or directory");
}

TEST_F(EditorApp_, AFrameRunsItsStepsInOrder) {
    std::vector<std::string> steps;
    // The returned lambda keeps steps by reference, so all slots write to one list, and name by
    // value, since the parameter is gone once record returns.
    auto record = [&](const char* name) { return [&steps, name](EditorApp&, ui::FrameContext&) { steps.push_back(name); }; };
    app->slots.main_menu_bar = record("menu");
    app->slots.zoom_control = record("zoom");
    app->slots.stage_canvas = record("stage");
    app->slots.script_window = record("script");
    app->slots.export_window = record("export");
    // This slot returns whether its window stays open, so it cannot use record; true keeps the
    // movie running.
    app->slots.show_test_movie = [&](EditorApp&, ui::FrameContext&) {
        steps.push_back("test movie");
        return true;
    };
    app->slots.convert_dialog = record("convert");
    app->slots.new_document_dialog = record("new document");
    app->slots.updates_dialog = record("updates");
    app->slots.about_dialog = record("about");
    app->tour_step.reset();
    state().open_document(editor::test::document_with({layer(1, {span(0, 24, {square(10, 0, 0)})})}), "Reihe.qzd");
    // Settles the newly opened document, so that its own title is already sent when the titles are
    // counted below. The steps recorded here are cleared later.
    frame();

    // Before the panels: the queued image is applied, the key read and the playback advanced. After them:
    // the checkpoint and the title.
    fs::path png = dir.write("bild.png", png_of(4, 4));
    open_path(*app->pending, png, PendingKind::Image);
    state().playing = true;
    state().selection = {10};
    // The key just waits in the queue here; the frame further down reads it.
    h.tap(SDLK_r);
    std::size_t titles = h.platform.titles.size();
    // The menu bar is the first panel, so its slot sees the state just after the steps that
    // precede the panels. The change is already pending, but dirty is still false because the
    // checkpoint has not run.
    app->slots.main_menu_bar = [&](EditorApp& a, ui::FrameContext&) {
        steps.push_back("menu");
        EXPECT_EQ(a.state.document.assets.size(), 1u);
        EXPECT_EQ(a.state.tool, editor::Tool::Rectangle);
        EXPECT_EQ(a.state.current_frame, 1u);
        EXPECT_TRUE(a.state.selection.empty());
        EXPECT_TRUE(a.state.pending_change);
        EXPECT_FALSE(a.state.dirty);
    };
    // The last panel still sees the change pending and no new title, which places the checkpoint
    // and the title after all the panels.
    app->slots.about_dialog = [&](EditorApp& a, ui::FrameContext&) {
        steps.push_back("about");
        EXPECT_TRUE(a.state.pending_change);
        EXPECT_EQ(h.platform.titles.size(), titles);
    };
    steps.clear();
    // Slightly more than a twenty-fourth of a second, so that playback moves on by one frame, from
    // 0 to 1, and rounding cannot leave it just short.
    frame(1.0 / 24 + 0.001);
    EXPECT_FALSE(state().pending_change);
    EXPECT_TRUE(state().dirty);
    EXPECT_EQ(h.platform.titles.back(), "Reihe.qzd • – Quorizel");
    // "export" and "test movie" are missing because neither window is open in this frame.
    EXPECT_EQ(steps, (std::vector<std::string>{"menu", "zoom", "stage", "script", "convert", "new document", "updates",
                                               "about"}));
    // The checking slot has to go: it expects a pending change, and the next frames make none.
    app->slots.about_dialog = record("about");

    // With an export window and a requested test movie: the movie starts before the panels, and its window
    // is drawn between the export window and the dialogs.
    state().playing = false;
    request_export(*app, ExportKind::PngImage);
    request_test_movie(*app);
    app->slots.main_menu_bar = [&](EditorApp& a, ui::FrameContext&) {
        steps.push_back("menu");
        // By the time of the first panel the request has been used up and the movie exists, so the
        // panels do not see a movie that is requested but not started.
        EXPECT_TRUE(a.test_movie);
        EXPECT_FALSE(a.test_movie_requested);
    };
    steps.clear();
    frame();
    EXPECT_EQ(steps, (std::vector<std::string>{"menu", "zoom", "stage", "script", "export", "test movie", "convert",
                                               "new document", "updates", "about"}));

    // A test-movie window that was closed ends the movie in the same frame.
    app->slots.show_test_movie = [](EditorApp&, ui::FrameContext&) { return false; };
    frame();
    EXPECT_FALSE(app->test_movie);
}

TEST_F(EditorApp_, ClosingWithoutChangesClosesAtOnce) {
    app->tour_step.reset();
    // Nothing has been changed, so a single frame is enough and the question is skipped.
    h.close_request();
    frame();
    EXPECT_TRUE(closes);
    EXPECT_FALSE(state().confirm_close);
}

// Leaves every test at the open save question: the first frame turns the close down and sets
// confirm_close, the second one shows the window. If an ASSERT fails here, the test body does not
// run.
class Closing : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        app->tour_step.reset();
        make_dirty();
        h.close_request();
        frame();
        ASSERT_FALSE(closes);
        ASSERT_TRUE(state().confirm_close);
        frame();
        ASSERT_TRUE(h.shows("„Willkommen.qzd“ wurde geändert. Speichern?"));
    }
};

TEST_F(Closing, DontSaveCloses) {
    ASSERT_TRUE(h.click("Nicht speichern"));
    EXPECT_TRUE(closes);
    EXPECT_TRUE(app->close_confirmed);
    // The changes are neither saved nor marked as saved; close_confirmed is what lets the close
    // through despite them.
    EXPECT_TRUE(state().dirty);
}

TEST_F(Closing, CancelStaysAndTheNextRequestAsksAgain) {
    // A second request while the question is shown only cancels the close again.
    h.close_request();
    frame();
    EXPECT_FALSE(closes);
    // The click runs the frames it needs, so its effect can be checked right after it.
    ASSERT_TRUE(h.click("Abbrechen"));
    EXPECT_FALSE(closes);
    EXPECT_FALSE(state().confirm_close);
    frame();
    EXPECT_FALSE(h.shows("Nicht speichern"));
    // Cancelling answers just the one request; a new one has to ask again instead of closing or
    // being ignored.
    h.close_request();
    frame();
    EXPECT_FALSE(closes);
    EXPECT_TRUE(state().confirm_close);
}

TEST_F(Closing, SaveWritesThenCloses) {
    // With a path already known, Save needs no file dialog, and the write and the close both
    // follow from the click.
    state().saved_path = dir.path / "Film.qzd";
    ASSERT_TRUE(h.click("Speichern"));
    EXPECT_TRUE(closes);
    EXPECT_FALSE(state().dirty);
    auto loaded = load_project(*qz::read_regular_file(dir.path / "Film.qzd"));
    ASSERT_TRUE(loaded);
    // Reading the file back and comparing the whole document shows that the write was complete
    // before the editor closed.
    EXPECT_EQ(*loaded, state().document);
}

TEST_F(Closing, SaveAsksForAPathFirst) {
    ASSERT_TRUE(h.click("Speichern"));
    ASSERT_EQ(h.platform.dialogs.size(), 1u);
    EXPECT_EQ(h.platform.dialogs[0].default_name, "Willkommen.qzd");
    EXPECT_EQ(h.platform.dialogs[0].filters, (std::vector<ui::FileFilter>{{"qzd", {"qzd"}}}));
    // The close has to wait while the file dialog is open, or the document would be lost before a
    // path is chosen.
    EXPECT_FALSE(closes);
    h.platform.dialog_answer = ui::DialogResult{dir.path / "Neu.qzd"};
    frame();
    EXPECT_TRUE(closes);
    EXPECT_EQ(state().file_name, "Neu.qzd");
    EXPECT_TRUE(fs::exists(dir.path / "Neu.qzd"));
}

TEST_F(Closing, ACancelledOrFailedSaveKeepsTheEditorOpen) {
    ASSERT_TRUE(h.click("Speichern"));
    // An empty result means that the dialog was cancelled. That ends the close as well, but it is
    // no error, so no error text appears.
    h.platform.dialog_answer = ui::DialogResult{};
    frame();
    frame();
    EXPECT_FALSE(closes);
    EXPECT_TRUE(state().dirty);
    EXPECT_FALSE(state().confirm_close);
    EXPECT_FALSE(state().error_text);

    // A path in a folder that does not exist: the error window, and still open.
    state().saved_path = dir.path / "fehlt" / "Film.qzd";
    h.close_request();
    frame();
    // Two frames as in SetUp, one to turn the close down and one to show the question, since the
    // cancelled save has taken the question away.
    frame();
    ASSERT_TRUE(h.click("Speichern"));
    EXPECT_FALSE(closes);
    EXPECT_TRUE(state().dirty);
    ASSERT_TRUE(state().error_text);
    // Start and reason are checked separately, so the text in between may vary.
    EXPECT_TRUE(state().error_text->starts_with("Speichern fehlgeschlagen: ")) << *state().error_text;
    EXPECT_NE(state().error_text->find("No such file or directory"), std::string::npos) << *state().error_text;
    h.frames(2);  // a new window is placed in its second frame
    EXPECT_TRUE(h.shows(*state().error_text));
    ASSERT_TRUE(h.click("OK"));
    EXPECT_FALSE(state().error_text);
}

// Puts two items in the queue over a changed document: an open, which would replace the document
// and must wait for the save question, and an image, which must wait behind the open. Each test
// then checks which document receives the image.
class OpenGuard : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        app->tour_step.reset();
        other = dir.write("Anderes.qzd", project_bytes(Document::make(640, 480, 30)));
        image = dir.write("bild.png", png_of(8, 8));
        make_dirty();
        changed = state().document;
        // An open, then an image behind it.
        open_recent_file(*app, other);
        open_path(*app->pending, image, PendingKind::Image);
        frame();
        ASSERT_TRUE(state().confirm_close);
        // Neither item may touch the document while the question is open; an image applied early
        // would land in the wrong document.
        ASSERT_EQ(state().document, changed);
        frame();
        ASSERT_TRUE(h.shows("Nicht speichern"));
    }
    fs::path other, image;
    // The document as it was with its unsaved changes, against which the tests check what was kept
    // or saved.
    Document changed;
};

TEST_F(OpenGuard, CancelDropsTheOpenAndTheRestFollows) {
    ASSERT_TRUE(h.click("Abbrechen"));
    frame();
    EXPECT_EQ(state().file_name, "Willkommen.qzd");
    EXPECT_EQ(state().document.width, changed.width);
    // Cancelling removes just the open from the queue. The image behind it still goes in, here
    // into the old document.
    EXPECT_EQ(state().document.assets.size(), changed.assets.size() + 1);  // the image came after
    EXPECT_FALSE(closes);
}

TEST_F(OpenGuard, DontSaveOpensAndTheImageLandsInTheNewDocument) {
    ASSERT_TRUE(h.click("Nicht speichern"));
    frame();
    EXPECT_EQ(state().file_name, "Anderes.qzd");
    // The opened document brings no assets of its own, so the one counted here is the image, added
    // after the open.
    EXPECT_EQ(state().document.assets.size(), 1u);
    EXPECT_FALSE(closes);  // an open never closes the editor
    EXPECT_EQ(app->recent_files.front(), other.string());
}

TEST_F(OpenGuard, SaveWritesTheChangesThenOpens) {
    state().saved_path = dir.path / "Alt.qzd";
    ASSERT_TRUE(h.click("Speichern"));
    frame();
    EXPECT_EQ(state().file_name, "Anderes.qzd");
    auto saved = load_project(*qz::read_regular_file(dir.path / "Alt.qzd"));
    ASSERT_TRUE(saved);
    // The saved file has the old document's width, not the 640 of the opened one: the save ran
    // before the document was replaced.
    EXPECT_EQ(saved->width, changed.width);
}

TEST_F(OpenGuard, SaveThroughTheDialogOpensOnceSavedAndACancelDropsTheOpen) {
    ASSERT_TRUE(h.click("Speichern"));
    ASSERT_EQ(h.platform.dialogs.size(), 1u);
    // Frames without an answer must neither drop the waiting open nor let it through.
    h.frames(3);  // the dialog stays up a while
    h.platform.dialog_answer = ui::DialogResult{dir.path / "Gerettet.qzd"};
    h.frames(2);
    EXPECT_EQ(state().file_name, "Anderes.qzd");
    EXPECT_TRUE(fs::exists(dir.path / "Gerettet.qzd"));
    EXPECT_EQ(state().document.assets.size(), 1u);  // the image waiting behind the open

    // Again for a document without a path, cancelled: the open is dropped, the image behind it follows.
    state().saved_path.reset();
    // The path was cleared just before because the opened file has one of its own, and Save would
    // write there without a dialog.
    make_dirty();
    open_recent_file(*app, other);
    open_path(*app->pending, image, PendingKind::Image);
    h.frames(2);
    ASSERT_TRUE(h.click("Speichern"));
    // The count includes the first dialog of this test, so 2 means that one more was opened.
    ASSERT_EQ(h.platform.dialogs.size(), 2u);
    h.platform.dialog_answer = ui::DialogResult{};
    h.frames(2);
    EXPECT_EQ(state().file_name, "Anderes.qzd");
    EXPECT_TRUE(state().dirty);
    EXPECT_EQ(state().document.assets.size(), 2u);  // one image from before, one now
    // Nothing may stay held back, or the dropped open could still replace the document later.
    EXPECT_FALSE(app->held_replacement);
}

TEST_F(OpenGuard, ANewDocumentReplacingTheStateDropsTheWaitingOpen) {
    // Replaces the document directly, past the queue, while the question is still open. The
    // waiting open belonged to the old document and must not overwrite the new one.
    state().open_document(Document::make(100, 100, 10), "Unbenannt.qzd");
    h.frames(2);
    EXPECT_FALSE(app->held_replacement);
    EXPECT_EQ(state().file_name, "Unbenannt.qzd");
    EXPECT_EQ(state().document.assets.size(), 1u);  // the image behind it followed
}

// Opening after a failed save would throw the unsaved changes away, so the document stays, still
// dirty, and the error is shown.
TEST_F(OpenGuard, AFailedSaveDropsTheOpen) {
    state().saved_path = dir.path / "fehlt" / "Alt.qzd";
    ASSERT_TRUE(h.click("Speichern"));
    frame();
    EXPECT_EQ(state().file_name, "Willkommen.qzd");
    EXPECT_TRUE(state().dirty);
    EXPECT_TRUE(state().error_text);
    EXPECT_FALSE(closes);
}

TEST_F(EditorApp_, TheTitleIsSentOnlyWhenItChanges) {
    app->tour_step.reset();
    h.frames(5);
    // The first title was sent at the start; five more frames with the same text add none.
    EXPECT_EQ(h.platform.titles, std::vector<std::string>{"Willkommen.qzd – Quorizel"});
    make_dirty();
    h.frames(5);
    EXPECT_EQ(h.platform.titles.back(), "Willkommen.qzd • – Quorizel");
    EXPECT_EQ(h.platform.titles.size(), 2u);

    // Saved under a new name: that name, without the mark.
    tap(SDLK_s, kCtrl);
    // The document has no path yet, so Ctrl+S has opened a dialog, and this is its answer.
    h.platform.dialog_answer = ui::DialogResult{dir.path / "Zweiter Film.qzd"};
    h.frames(3);
    EXPECT_EQ(h.platform.titles, (std::vector<std::string>{"Willkommen.qzd – Quorizel", "Willkommen.qzd • – Quorizel",
                                                           "Zweiter Film.qzd – Quorizel"}));
    EXPECT_EQ(state().status, "Gespeichert: " + (dir.path / "Zweiter Film.qzd").string());
    // A later plain save goes straight to that path.
    make_dirty();
    tap(SDLK_s, kCtrl);
    // Still the one dialog from before: the path chosen there was remembered.
    EXPECT_EQ(h.platform.dialogs.size(), 1u);
    EXPECT_FALSE(state().dirty);
}

TEST_F(EditorApp_, AFailedSaveKeepsTheOldFile) {
    // A name so long that no temporary file beside it can be made (a failure even for root): the write
    // fails before anything is replaced.
    fs::path file = dir.write(std::string(250, 'f') + ".qzd", std::string_view("alt"));
    // The name has 254 characters, just within the usual limit of 255, so the file itself can
    // exist while a longer name beside it cannot.
    state().saved_path = file;
    make_dirty();
    // Kept for comparison: a failed save must not report in the status line that the file was
    // saved.
    std::string status = state().status;
    tap(SDLK_s, kCtrl);
    ASSERT_TRUE(state().error_text);
    EXPECT_TRUE(state().error_text->starts_with("Speichern fehlgeschlagen: ")) << *state().error_text;
    EXPECT_EQ(read_text(file), "alt");
    EXPECT_TRUE(state().dirty);
    EXPECT_EQ(state().status, status);
    // The directory iterator leaves out "." and "..", so 1 means that the old file is alone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);  // no temporary left
}

// One finished check and the text it should lead to; no text means that the result is passed over
// in silence.
struct UpdateCase {
    const char* name;
    UpdateResult result;
    bool manual;
    bool english;
    std::optional<std::string> text;
};

TEST_F(EditorApp_, UpdateResultsBecomeTheUpdatesTextInEitherLanguage) {
    auto manifest = [](std::string version, std::string url, std::string notes) {
        return UpdateResult(UpdateInfo{std::move(version), std::move(url), std::move(notes)});
    };
    const std::string page(kDownloadPage);
    // An automatic check speaks up just for a newer version, one started by hand reports every
    // outcome. Versions compare by number, with a leading v ignored: 0.10 is newer than 0.2.0
    // because 10 > 2, although as text it would sort first. 0.2.0-rc1 does not count as newer.
    // Without an address of its own the download page is named, and empty notes are left out.
    const UpdateCase cases[] = {
        {"newer, automatic", manifest("0.3.0", "", "A"), false, false,
         "Version 0.3.0 ist verfügbar (installiert: 0.2.0).\n\nA\n\n" + page},
        {"newer, English, own address", manifest("v0.10", "https://example.org/dl", ""), false, true,
         "Version v0.10 is available (installed: 0.2.0).\n\nhttps://example.org/dl"},
        {"current, automatic", manifest("0.2.0", "", ""), false, false, std::nullopt},
        {"current, by hand", manifest("0.2.0-rc1", "", ""), true, false, "Quorizel ist aktuell (Version 0.2.0)."},
        {"current, by hand, English", manifest("0.1.9", "", ""), true, true, "Quorizel is up to date (version 0.2.0)."},
        {"failed, automatic", UpdateResult(qz::unexpected(Error("kaputt"))), false, false, std::nullopt},
        {"failed, by hand", UpdateResult(qz::unexpected(Error("kaputt", "Zeile 1"))), true, false,
         "Update-Prüfung fehlgeschlagen: kaputt: Zeile 1"},
        {"failed, by hand, English", UpdateResult(qz::unexpected(Error("no update server configured"))), true, true,
         "Update check failed: no update server configured"},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Through a check thread and the frame that polls it.
        make_app({"quorizel"}, nullptr, [&](const std::atomic<bool>&) { return c.result; });
        // Language and origin are set before the first frame, since it is a frame that picks up
        // the result and turns it into text.
        set_english(c.english);
        app->manual_update_check = c.manual;
        for (int i = 0; i < 400 && app->update_receiver; ++i) {
            // The result is ready at once, but the thread may not have delivered it yet; the pause
            // is skipped as soon as it has arrived.
            frame();
            if (app->update_receiver) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(app->update_receiver);
        EXPECT_EQ(state().update_text, c.text);
        set_english(false);
    }
}

TEST_F(EditorApp_, AWaitingCheckAsksForARepaintAndAHandStartedOneReplacesIt) {
    std::atomic<bool> answer{false};
    // The check waits until the test lets it answer, or until it is cancelled, so that its thread
    // can end in either case.
    make_app({"quorizel"}, nullptr, [&](const std::atomic<bool>& cancel) -> UpdateResult {
        while (!answer && !cancel) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Version 9.0 would be reported as newer, so a result wrongly taken from this first check
        // would show up in the text below.
        return UpdateInfo{"9.0", "", ""};
    });
    frame();
    // Without input no frame would be drawn and the answer would go unnoticed, so a waiting check
    // asks for another frame after half a second.
    EXPECT_EQ(h.repaint_after, 0.5);
    EXPECT_TRUE(app->update_receiver);
    // The Help menu's check: its result (an unconfigured server's) is shown; the first one's is dropped.
    check_for_updates_now(*app);
    // Released after the second check has taken over, so the old result can arrive late and must
    // still be ignored.
    answer = true;
    for (int i = 0; i < 400 && app->update_receiver; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(state().update_text, "Update-Prüfung fehlgeschlagen: no update server configured");
    // Shutting down has to succeed even though one check was replaced while it was still waiting.
    EXPECT_TRUE(app->shutdown());
}

}  // namespace
}  // namespace qz::editor_app::test
