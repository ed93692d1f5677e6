// The program `quorizel` as a user starts it: the example export from the command line without a window,
// and a window on a private X server that opens the project named on the command line, shows the help
// and the tour, asks about unsaved changes on a close request and ends on "Nicht speichern".

#include "editor_fixture.h"
#include "editor_test_util.h"

#include <qz/examples/examples.h>
#include <qz/core/process.h>
#include <qz/import/image.h>
#include <qz/ui/testing/script_output.h>
#include <qz/ui/testing/xvfb.h>

#include <fstream>

namespace qz::editor_app::test {
namespace {

using ui::testing::XvfbDisplay;

// Starts the built editor as a child process and judges it from outside, by exit status, standard
// error, window title and the files it leaves. Runs that end without a window go through
// `run_editor`, which waits for the end and hands back status and error text. Runs with a window
// use the `EditorWindow` fixture: a test writes script.txt first, then calls `start_editor`, and
// the editor plays the script and writes item lists and screenshots into the test's temporary
// folder. Those files are read only once the program has ended or has reported on standard error
// that it got past them.
struct ProgramRun {
    int status = 0;
    std::string stderr_text;
};

// Runs the program without an X display (X11 as the only video driver, so a window cannot open, unless
// `env` says otherwise), for at most a minute.
ProgramRun run_editor(const TempDir& dir, std::vector<std::string> args,
                      std::vector<std::pair<std::string, std::string>> env = {{"SDL_VIDEODRIVER", "x11"}}) {
    qz::SpawnOptions o;
    o.program = QZ_EDITOR_EXE;
    o.args = std::move(args);
    o.stderr_file = dir.path / "stderr.txt";
    // Taken out so that the result does not depend on the desktop and language of whoever runs the
    // tests. LC_ALL and LC_MESSAGES would override the LANG that a test passes. SDL_VIDEODRIVER is
    // listed too, so a caller whose `env` leaves it out runs with no driver named at all.
    o.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "LC_ALL", "LC_MESSAGES"};
    o.env = std::move(env);
    auto child = qz::ChildProcess::spawn(o);
    EXPECT_TRUE(child) << (child ? "" : child.error().to_string());
    // A failed start returns status 0 with an empty text, but the failure is already recorded
    // above, so the test cannot pass on it.
    if (!child) return {};
    if (!XvfbDisplay::wait_until([&] { return child->poll().has_value(); }, 60)) {
        child->terminate();
        ADD_FAILURE() << "still running";
        return {};
    }
    // `poll()` is asked a second time after the wait saw a value, so it has to keep returning the
    // exit status of an ended child. The error text is read only now, when the program can write
    // no more.
    return {*child->poll(), read_text(dir.path / "stderr.txt")};
}

// Reads a project back for comparison. A missing file and one that does not parse both record a
// failure with the path and give an empty document, so the caller can go on comparing.
Document load(const fs::path& p) {
    auto bytes = qz::read_regular_file(p);
    auto doc = bytes ? load_project(*bytes) : Result<Document>(qz::unexpected(Error("fehlt")));
    EXPECT_TRUE(doc) << p;
    return doc ? std::move(*doc) : Document{};
}

TEST(EditorProgram, ExportsAnExampleFromTheCommandLineWithoutAWindow) {
    TempDir dir;
    ProgramRun golf = run_editor(dir, {"--export-example", (dir.path / "Golf.qzd").string(), "wurst"});
    EXPECT_EQ(golf.status, 0) << golf.stderr_text;
    // The exported file is loaded and compared with the example built in this process, so the
    // check covers saving and loading as well as the command line.
    EXPECT_EQ(load(dir.path / "Golf.qzd"), examples::build_golf_example());

    // The folder "fehlt" does not exist in the fresh temporary folder and the program is not
    // expected to create it, so the write fails with the system's text for a missing path.
    ProgramRun failed = run_editor(dir, {"--export-example", (dir.path / "fehlt" / "x.qzd").string()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.stderr_text.find("write example: No such file or directory"), std::string::npos)
        << failed.stderr_text;
}

// The default `env` names x11 as the driver while DISPLAY is unset, so the program gets as far as
// opening the window system. Only the prefix is compared, since the rest of the line is not the
// editor's own text.
TEST(EditorProgram, WithoutADisplayItFailsWithTheWindowSystemsError) {
    TempDir dir;
    ProgramRun r = run_editor(dir, {});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.stderr_text.starts_with("quorizel: ")) << r.stderr_text;
}

// Passing an `env` replaces the default one, so here neither a display nor a driver is named and
// the program ends before it tries to open a window. The whole error text is compared, so one
// extra line of output fails the test.
TEST(EditorProgram, WithoutADisplayOrVideoDriverItEndsAtOnceWithOneLine) {
    std::pair<const char*, const char*> cases[] = {
        {"de_DE.UTF-8", "Kein Bildschirm gefunden (DISPLAY oder WAYLAND_DISPLAY ist nicht gesetzt)\n"},
        {"en_GB.UTF-8", "No display found (DISPLAY or WAYLAND_DISPLAY is not set)\n"},
    };
    for (auto [lang, line] : cases) {
        TempDir dir;
        ProgramRun r = run_editor(dir, {}, {{"LANG", lang}, {"XDG_DATA_HOME", (dir.path / "daten").string()}});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.stderr_text, line);
    }
}

class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        auto d = XvfbDisplay::start(1600, 1000);
        // Without a usable X server the test is skipped, not failed. TearDown still runs after a
        // skip, with `display` empty, which is why it checks both optionals.
        if (!d) GTEST_SKIP() << d.error().to_string();
        display.emplace(std::move(*d));
    }
    void TearDown() override {
        // The screen has to be saved before the editor is terminated below, or its window would be
        // gone from the picture.
        if (HasFailure() && display)
            std::cerr << "screen saved as " << display->save_screen("quorizel-shell-failure") << "\n"
                      << "standard error:\n" << read_text(dir.path / "stderr.txt") << "\n";
        if (editor) editor->terminate();
    }
    // Reads the whole file again on each try, because the editor is still writing to it.
    bool stderr_has(const std::string& text, double seconds) {
        return XvfbDisplay::wait_until(
            [&] { return read_text(dir.path / "stderr.txt").find(text) != std::string::npos; }, seconds);
    }
    std::vector<std::string> item_labels(const fs::path& file) {
        std::vector<std::string> out;
        for (ui::testing::ScriptItem& item : ui::testing::read_items(file)) out.push_back(std::move(item.label));
        return out;
    }
    std::optional<ui::Rect> item_rect(const fs::path& file, const std::string& key) {
        return ui::testing::item_rect(ui::testing::read_items(file), key);
    }
    // Starts the editor on `file` (none: the welcome example) under script.txt in German, with its own data
    // folder and no sound.
    void start_editor(const fs::path& file, std::vector<std::pair<std::string, std::string>> env = {}) {
        // The fresh data folder holds no settings, so each run counts as a first start and shows
        // the tour. LANG matters because the checks compare German labels and the scripts click
        // buttons by them.
        env.insert(env.end(), {{"QZ_UI_TEST_SCRIPT", (dir.path / "script.txt").string()},
                               {"LANG", "de_DE.UTF-8"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""},
                               {"XDG_DATA_HOME", (dir.path / "daten").string()},
                               {"SDL_AUDIODRIVER", "dummy"}, {"QZ_LOG_STYLE", "never"}});
        std::vector<std::string> args;
        if (!file.empty()) args.push_back(file.string());
        auto child = display->launch(QZ_EDITOR_EXE, args, dir.path / "stderr.txt", env);
        // A fatal assertion leaves only this function, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(child) << child.error().to_string();
        editor.emplace(std::move(*child));
    }
    // Compares whole labels; a part of a label does not count.
    static bool has(const std::vector<std::string>& labels, const std::string& label) {
        return std::find(labels.begin(), labels.end(), label) != labels.end();
    }

    // Members are destroyed in reverse order: the editor's handle goes first, then the folder it
    // writes to, then the display it draws on.
    std::optional<XvfbDisplay> display;
    TempDir dir;
    std::optional<qz::ChildProcess> editor;
};

TEST_F(EditorWindow, OpensTheCommandLineFileShowsHelpAndTourAndAsksBeforeClosing) {
    using editor::test::layer;
    using editor::test::span;
    Document film = editor::test::document_with({layer(1, {span(0, 24, {editor::test::square(10, 100, 100, 120)})})});
    film.background = {240, 200, 40, 255};
    fs::path file = dir.write("Film.qzd", project_bytes(film));
    const fs::path shot = dir.path / "shell.png", items = dir.path / "items.txt", question = dir.path / "question.txt";
    // The order matters. The item list comes before the screenshot, because the test waits for the
    // screenshot's message and then reads the list. The waits after the nudge and after `close`
    // give the test time to see the changed title before the program ends.
    std::ofstream(dir.path / "script.txt") << "wait 20\n"
                                              "key F1\n"
                                              "wait 20\n"
                                              "items " << items.string() << "\n"
                                              "screenshot " << shot.string() << "\n"
                                              "key a ctrl\n"
                                              "key Right\n"
                                              "wait 10\n"
                                              "close\n"
                                              "wait 20\n"
                                              "items " << question.string() << "\n"
                                              "click Nicht speichern\n";
    ASSERT_NO_FATAL_FAILURE(start_editor(file));

    // The pattern matches any title ending in the program's name; the exact title is polled for
    // below, as it may be set after the window appears.
    auto window = display->wait_for_window("Quorizel$", 60);
    ASSERT_TRUE(window);
    EXPECT_TRUE(XvfbDisplay::wait_until([&] { return display->window_name(*window) == "Film.qzd – Quorizel"; }, 30));
    ASSERT_TRUE(stderr_has("screenshot written", 60));
    std::error_code ec;
    // The picture is kept in the working directory for a look by eye. With `ec` passed and not
    // checked, a failed copy does not fail the test.
    fs::copy_file(shot, fs::current_path() / "quorizel-shell.png", fs::copy_options::overwrite_existing, ec);
    std::vector<std::string> labels = item_labels(items);
    EXPECT_TRUE(has(labels, "Erste Schritte"));            // the help window
    EXPECT_TRUE(has(labels, "Willkommen bei Quorizel!"));  // the tour, on a first start
    EXPECT_TRUE(has(labels, "550 × 400 · 24 fps"));        // the status line of the opened file

    // The nudge changed the document: the close request asks, and "Nicht speichern" ends the program.
    EXPECT_TRUE(XvfbDisplay::wait_until([&] { return display->window_name(*window) == "Film.qzd • – Quorizel"; }, 30));
    ASSERT_TRUE(XvfbDisplay::wait_until([&] { return editor->poll().has_value(); }, 60));
    EXPECT_EQ(editor->poll(), 0);
    EXPECT_TRUE(has(item_labels(question), "„Film.qzd“ wurde geändert. Speichern?"));

    // Nothing was saved; the settings were written at exit.
    EXPECT_EQ(load(file), film);
    auto settings = ui::Settings::load(dir.path / "daten" / "quorizel" / "quorizel-settings.json");
    // No step of the script picks a language, so "de" comes from the LANG given at the start.
    EXPECT_EQ(settings.get(kLanguageKey), "de");
    EXPECT_EQ(settings.get(kRecentKey), file.string());
    EXPECT_FALSE(settings.toolkit_state().empty());
}

}  // namespace
// A screenshot of the test script as a screen image (an empty one when it cannot be read).
ui::testing::Screen read_shot(const fs::path& file) {
    auto bytes = qz::read_regular_file(file);
    auto image = bytes ? import::decode_image(*bytes) : qz::unexpected(Error("fehlt"));
    if (!image) return {};
    // An unreadable shot has width 0, which the callers check before they count pixels.
    return {int(image->width), int(image->height), std::move(image->rgba)};
}

TEST_F(EditorWindow, TestsTheWelcomeMovieWhereAClickMakesABallAndEscapeClosesIt) {
    const fs::path running = dir.path / "running.txt", closed = dir.path / "closed.txt";
    const fs::path before = dir.path / "before.png", after = dir.path / "after.png";
    // One shot is taken before the click and one after it, so the ball can be told from what the
    // movie shows anyway. Everything is read after the program has ended, so no step has to be
    // waited for.
    std::ofstream(dir.path / "script.txt") << "wait 20\n"
                                              "key Return ctrl\n"
                                              "wait 30\n"
                                              "items " << running.string() << "\n"
                                              "screenshot " << before.string() << "\n"
                                              "click ##stage\n"
                                              "wait 20\n"
                                              "screenshot " << after.string() << "\n"
                                              "key Escape\n"
                                              "wait 20\n"
                                              "items " << closed.string() << "\n"
                                              "close\n";
    ASSERT_NO_FATAL_FAILURE(start_editor({}));
    ASSERT_TRUE(display->wait_for_window("Quorizel$", 60));
    // The script's close request ends the program without a question: nothing was changed.
    ASSERT_TRUE(XvfbDisplay::wait_until([&] { return editor->poll().has_value(); }, 120));
    EXPECT_EQ(editor->poll(), 0);
    std::error_code ec;
    fs::copy_file(after, fs::current_path() / "quorizel-test-movie.png", fs::copy_options::overwrite_existing, ec);

    // The window runs the welcome movie at its own size (800 × 480 at scale 1 on this screen).
    std::optional<ui::Rect> stage = item_rect(running, "##stage");
    // The pixel count below takes its centre from this rectangle, so the test cannot go on without
    // it.
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->width(), 800);
    EXPECT_EQ(stage->height(), 480);
    EXPECT_TRUE(has(item_labels(running), "⟲ Neustart"));

    // The click on the stage's centre made a ball there: its orange, which nothing else there shows.
    auto ball_pixels = [&](const ui::testing::Screen& shot) {
        // Counts orange pixels in the 16 × 16 square around the stage's centre, 256 at most. A
        // pixel 0xFF9920 gives r 255, g 153, b 32 and counts; white fails on g and b. Red is not
        // masked, so the top byte of a pixel has to be zero.
        int n = 0;
        ui::Point c = stage->center();
        for (int y = int(c.y) - 8; y < int(c.y) + 8; ++y)
            for (int x = int(c.x) - 8; x < int(c.x) + 8; ++x) {
                if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
                std::uint32_t p = shot.at(x, y);
                int r = int(p >> 16), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
                n += r > 200 && g > 80 && g < 235 && b < 150;
            }
        return n;
    };
    const ui::testing::Screen shot_before = read_shot(before), shot_after = read_shot(after);
    // An empty shot would count 0 orange pixels and so pass the "before" check below.
    ASSERT_GT(shot_before.width, 0);
    ASSERT_GT(shot_after.width, 0);
    EXPECT_LT(ball_pixels(shot_before), 10);
    EXPECT_GT(ball_pixels(shot_after), 200);

    // Escape closed the window.
    EXPECT_FALSE(has(item_labels(closed), "##stage"));
    // This list was taken after Escape and before `close`, so the editor itself was still running.
    EXPECT_FALSE(has(item_labels(closed), "⟲ Neustart"));
}

TEST_F(EditorWindow, ExportsAPngThroughTheSystemsSaveDialog) {
    using editor::test::layer;
    using editor::test::span;
    Document film = editor::test::document_with({layer(1, {span(0, 24, {editor::test::square(10, 100, 100, 120)})})});
    fs::path file = dir.write("Film.qzd", project_bytes(film));
    const fs::path png = dir.path / "Bild.png", items = dir.path / "items.txt";
    // zenity on an absolute PATH entry: it answers the save dialog with the path at once.
    fs::path zenity = dir.write("stub/zenity", "#!/bin/sh\necho '" + png.string() + "'\n");
    // The stub must be executable, or the search along PATH passes over it.
    fs::permissions(zenity, fs::perms::owner_all);
    // The long wait after the click leaves time for the dialog's answer and the writing, so that
    // the message is already on screen when the items are listed.
    std::ofstream(dir.path / "script.txt") << "wait 20\n"
                                              "key e ctrl shift\n"
                                              "wait 20\n"
                                              "click Exportieren…\n"
                                              "wait 40\n"
                                              "items " << items.string() << "\n"
                                              "close\n";
    // The stub's folder comes first, so it wins over an installed zenity; the system folders stay
    // for the other programs.
    ASSERT_NO_FATAL_FAILURE(start_editor(file, {{"PATH", (dir.path / "stub").string() + ":/usr/bin:/bin"}}));
    ASSERT_TRUE(XvfbDisplay::wait_until([&] { return editor->poll().has_value(); }, 90));
    EXPECT_GT(fs::file_size(png), 100u);
    EXPECT_TRUE(has(item_labels(items), "Gespeichert: " + png.string()));
}

}  // namespace qz::editor_app::test
