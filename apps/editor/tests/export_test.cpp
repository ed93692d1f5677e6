// The export as the window runs it: the checks before any dialog, the dialog's continuation writing the
// file and the message line, cancels, and the kinds that need no GPU.

#include "editor_fixture.h"

#include "editor_test_util.h"
#include "qz/editor_app/actions.h"
#include "qz/editor_app/export.h"

#include <qz/core/zip_archive.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace qz::editor_app::test {
namespace {

using editor::test::layer;
using editor::test::span;
using editor::test::square;

// Presses the export button in the headless editor and follows the export to its message. `start`
// sets the options, clicks and returns what the checks say; an empty text means a dialog is up,
// and `answer` then supplies its result and steps frames so that the continuation can write the
// file. The outcome is read from `app->export_options->message`, and the dialogs asked for are
// collected in `h.platform.dialogs`. Whether `app->render_state` holds a value decides if the
// kinds that need the GPU get past the check, so tests set it before `start`.
class ExportRun : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // The app is made without settings, which counts as a first start, so the tour is ended
        // before a test presses buttons.
        app->tour_step.reset();
        state().open_document(editor::test::document_with({layer(1, {span(0, 10, {square(10, 0, 0)})})}), "Film.qzd");
        frame();
    }
    // Presses "Exportieren…" with these options; returns the message line the press leaves (a failure
    // before any dialog; empty while a dialog is up).
    std::string start(ExportOptions o) {
        // Replaces the options as a whole, so a message from an earlier run is not mistaken for
        // the new one.
        app->export_options = o;
        h.frames(3);
        EXPECT_TRUE(h.click("Exportieren…"));
        frame();
        // "(closed)" keeps a vanished export window apart from one that has no message.
        return app->export_options ? app->export_options->message.value_or("") : "(closed)";
    }
    // Answers the open dialog and lets its continuation run.
    void answer(std::optional<std::filesystem::path> path) {
        h.platform.dialog_answer = ui::DialogResult{std::move(path)};
        h.frames(3);
    }
    static ExportOptions options(ExportKind kind) {
        ExportOptions o;
        o.kind = kind;
        // Both ends of the range count: with the first frame left at its default this makes three
        // images, as the messages below show.
        o.last_frame = 3;
        return o;
    }
};

TEST_F(ExportRun, WithoutAGpuOnlySvgAndHtml5GetPastTheCheck) {
    app->render_state.reset();
    for (ExportKind kind : {ExportKind::PngImage, ExportKind::PngSequence, ExportKind::AnimatedGif, ExportKind::Mp4Video,
                            ExportKind::SpriteSheet}) {
        EXPECT_EQ(start(options(kind)), "Fehler: Kein GPU-Renderer verfügbar (OpenGL)");
    }
    // All five refusals came before a dialog was asked for.
    EXPECT_TRUE(h.platform.dialogs.empty());
    ASSERT_EQ(start(options(ExportKind::SvgImage)), "");
    ASSERT_EQ(h.platform.dialogs.size(), 1u);
    EXPECT_EQ(h.platform.dialogs[0].default_name, "Film.svg");
    answer(dir.path / "Film.svg");
    EXPECT_EQ(app->export_options->message, "Gespeichert: " + (dir.path / "Film.svg").string());
    std::ifstream svg(dir.path / "Film.svg");
    std::string text((std::istreambuf_iterator<char>(svg)), {});
    EXPECT_NE(text.find("<svg"), std::string::npos);
}

TEST_F(ExportRun, PngImageIsWrittenAfterTheDialogAndACancelLeavesNothing) {
    app->render_state.emplace();
    ASSERT_EQ(start(options(ExportKind::PngImage)), "");
    ASSERT_EQ(h.platform.dialogs.size(), 1u);
    EXPECT_EQ(h.platform.dialogs[0].default_name, "Film.png");
    // A cancel leaves the window open with an empty message, and the same export can be started
    // again below.
    answer(std::nullopt);
    EXPECT_EQ(app->export_options->message, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));

    ASSERT_EQ(start(options(ExportKind::PngImage)), "");
    answer(dir.path / "Bild.png");
    EXPECT_EQ(app->export_options->message, "Gespeichert: " + (dir.path / "Bild.png").string());
    EXPECT_GT(std::filesystem::file_size(dir.path / "Bild.png"), 60u);
}

TEST_F(ExportRun, OversizedExportsAndAMissingFfmpegAreRefusedBeforeAnyDialog) {
    app->render_state.emplace();
    ExportOptions big = options(ExportKind::AnimatedGif);
    big.scale = 8;  // 550 × 8 = 4400 fits, 400 × 8 too; a wider stage does not
    // 1100 × 8 = 8800 is over the limit of 8192 while 400 × 8 = 3200 is not; one side too long is
    // enough.
    state().document.width = 1100;
    EXPECT_EQ(start(big), "Fehler: Exportgröße 8800 × 3200 px ist zu groß – höchstens 8192 px je Seite");

    const char* old = std::getenv("PATH");
    // Copied before `setenv`, which may invalidate the pointer from `getenv`. PATH belongs to the
    // whole process, so it is put back before the result is checked.
    std::string saved_path = old ? old : "";
    setenv("PATH", dir.path.c_str(), 1);
    // This folder does not exist, so no ffmpeg can be found beside the program either.
    h.platform.folder = dir.path / "bin";
    std::string missing = start(options(ExportKind::Mp4Video));
    setenv("PATH", saved_path.c_str(), 1);
    EXPECT_NE(missing.find("https://ffmpeg.org"), std::string::npos) << missing;
    EXPECT_TRUE(h.platform.dialogs.empty());
}

TEST_F(ExportRun, TooLongARangeIsRefusedAfterTheDialogAndLeavesNoGif) {
    app->render_state.emplace();
    ExportOptions o = options(ExportKind::AnimatedGif);
    o.first_frame = 1;
    // Frames 1 to 5001 are 5001 images, one over the limit. Unlike the size, the count is checked
    // only after the dialog, so the test also makes sure that no started file stays behind.
    o.last_frame = 5001;
    ASSERT_EQ(start(o), "");
    answer(dir.path / "Film.gif");
    EXPECT_EQ(app->export_options->message, "Fehler: Höchstens 5000 Bilder auf einmal");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));

    o.last_frame = 3;
    ASSERT_EQ(start(o), "");
    answer(dir.path / "Film.gif");
    EXPECT_EQ(app->export_options->message, "3 Bilder → " + (dir.path / "Film.gif").string());
}

TEST_F(ExportRun, SequenceAndSpriteSheetFiles) {
    app->render_state.emplace();
    ExportOptions seq = options(ExportKind::PngSequence);
    seq.first_frame = 20;
    seq.last_frame = 24;
    seq.scale = 0.1f;
    ASSERT_EQ(start(seq), "");
    // A sequence is answered with a folder, not a file. Its files are numbered from 1 whatever the
    // first frame is: frames 20 to 24 become Film_0001 to Film_0005.
    answer(dir.path);
    EXPECT_EQ(app->export_options->message, "5 Bilder gespeichert in " + dir.path.string());
    EXPECT_TRUE(std::filesystem::exists(dir.path / "Film_0005.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "Film_0006.png"));

    ExportOptions sheet = options(ExportKind::SpriteSheet);
    sheet.scale = 0.1f;  // 55 × 40, three frames in 2 × 2 cells
    ASSERT_EQ(start(sheet), "");
    answer(dir.path / "Film-sheet.png");
    // Two columns of 55 and two rows of 40 give 110×80, with the fourth cell left over. The JSON
    // file goes beside the image under the same stem.
    EXPECT_EQ(app->export_options->message, "3 Bilder → " + (dir.path / "Film-sheet.png").string() + " (110×80)");
    EXPECT_TRUE(std::filesystem::exists(dir.path / "Film-sheet.json"));
}

TEST_F(ExportRun, Html5PackageFromTheWebPlayerBesideTheEditor) {
    // No player files are in place yet, so the export is refused; only the first 21 bytes of the
    // message are compared.
    EXPECT_EQ(start(options(ExportKind::Html5Package)).substr(0, 21), "Fehler: Der Web-Playe");
    h.platform.folder = dir.path / "bin";
    std::filesystem::create_directories(dir.path / "bin/web-player");
    // The contents are placeholders: the export packs the player files without running them.
    std::ofstream(dir.path / "bin/web-player/qzplayer.js") << "js";
    std::ofstream(dir.path / "bin/web-player/qzplayer_bg.wasm") << "wasm";
    ASSERT_EQ(start(options(ExportKind::Html5Package)), "");
    EXPECT_EQ(h.platform.dialogs.back().default_name, "Film-html5.zip");
    answer(dir.path / "Film.zip");
    EXPECT_EQ(app->export_options->message, "Gespeichert: " + (dir.path / "Film.zip").string());
    std::ifstream in(dir.path / "Film.zip", std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto zip = ZipReader::open(bytes);
    ASSERT_TRUE(zip);
    // Four entries, two more than the player files written above.
    EXPECT_EQ(zip->size(), 4u);
}

TEST_F(ExportRun, AnOutcomeWithoutTheWindowGoesToTheStatusLine) {
    // With the export window gone there is no message line to fill, so the outcome has to show up
    // in the editor's status.
    app->export_options.reset();
    deliver_export_outcome(*app, std::optional<std::string>("Gespeichert: x"));
    EXPECT_EQ(state().status, "Gespeichert: x");
}

}  // namespace
}  // namespace qz::editor_app::test
