// The test movie in the headless harness: sessions (start, replace, restart, pause, single step, closing
// keys), the output (trimming, cutting, colours, clearing), the window's width and stage scale rules, and
// the movie's requests as the test movie answers them.

#include "editor_fixture.h"

#include "qz/editor_app/actions.h"
#include "qz/editor_app/test_movie.h"

#include <imgui.h>

#include <cmath>
#include <limits>

namespace qz::editor_app::test {
namespace {

// Goes in below as a stage side, an available width and a frame rate, because NaN fails every
// comparison and slips past a plain minimum or maximum check.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The script lands on the first keyframe of the first layer, which Document::make supplies and
// which is stretched to 5 frames here. At the default 10 fps one tick lasts 0.1 s, which is why
// the tests call frame(0.1) to advance the movie once.
Document movie(std::string script, double width = 200, double height = 100, double fps = 10) {
    Document d = Document::make(width, height, fps);
    d.root.layers[0].keyframes[0].duration = 5;
    d.root.layers[0].keyframes[0].script = std::move(script);
    return d;
}

// Runs a test movie inside the editor harness with its save data redirected to the test's folder.
// Tests call start() first, then reach into the running session and its world, often setting
// requests there directly instead of scripting them.
class TestMovie : public EditorFixture {
protected:
    // The base set-up comes first because app and dir are used right after it.
    void SetUp() override {
        EditorFixture::SetUp();
        app->tour_step.reset();
        // Save data goes into the test's folder.
        if (const char* a = std::getenv("APPDATA")) saved_appdata_ = a;
        // The value was copied into a string above, since the pointer from getenv need not survive
        // changes to the environment.
        unsetenv("APPDATA");
        setenv("XDG_DATA_HOME", dir.path.c_str(), 1);
    }
    // The session goes first, while the environment still points at the test's folder and the app
    // still exists; the base fixture is torn down last.
    void TearDown() override {
        app->test_movie.reset();
        unsetenv("XDG_DATA_HOME");
        if (saved_appdata_) setenv("APPDATA", saved_appdata_->c_str(), 1);
        EditorFixture::TearDown();
    }
    // One frame lets the editor take in the document, the second draws the test movie, so items
    // such as the stage can be looked up as soon as this returns.
    void start(Document d, std::string name = "Unbenannt.qzd") {
        state().open_document(std::move(d), std::move(name));
        frame();
        start_test_movie(*app);
        frame();
    }
    // Needs a running test movie, as nothing is checked here. Call it afresh after a start or a
    // close instead of keeping the reference, because a new start replaces the session.
    TestMovieSession& session() { return *app->test_movie; }
    runtime::World& world() { return *session().runtime().world; }

private:
    // Empty when APPDATA was not set, in which case TearDown leaves it unset.
    std::optional<std::string> saved_appdata_;
};

// The suffix is taken off repeatedly, so "x.qzd.qzd" becomes "x", and it is matched by case, so
// "A.QZD" keeps its ending. Other endings such as ".swf" stay.
TEST(TestMovieRules, TheSaveNameDropsEveryTrailingQzd) {
    const std::pair<const char*, const char*> cases[] = {
        {"Unbenannt.qzd", "test-Unbenannt"}, {"x.qzd.qzd", "test-x"}, {"a.swf", "test-a.swf"}, {"A.QZD", "test-A.QZD"}};
    for (auto [name, save] : cases) EXPECT_EQ(TestMovieSession::make(Document::make(10, 10, 1), name).save_name(), save);
}

TEST(TestMovieRules, DefaultWidthAndStageScale) {
    // The width is the stage's plus 16, held between 340 and the screen's width less 40: 550 gives
    // 566, 10 is raised to 340, and 5000 on a 1600 screen is cut to 1560. On a 200 screen the
    // upper limit would be 160, and there the floor of 340 wins.
    EXPECT_EQ(test_movie_default_width(10, 1600), 340);
    EXPECT_EQ(test_movie_default_width(550, 1600), 566);
    EXPECT_EQ(test_movie_default_width(5000, 1600), 1560);
    EXPECT_EQ(test_movie_default_width(kNaN, 1600), 340);
    EXPECT_EQ(test_movie_default_width(5000, 200), 340);

    struct Case {
        float available, screen_height;
        double w, h;
        float scale;
    };
    // The expected scale is the smaller of two terms, clamped to 0.05..8: available width (at
    // least 320) over stage width, and screen height less 260 (at least 120) over stage height. A
    // NaN side counts as 1, like the sides below 1, so the last row compares 550 with 740 and ends
    // at 8.
    const Case cases[] = {
        {550, 1000, 550, 400, 1},       // the width term
        {1100, 660, 550, 200, 2},       // the height term: (660 − 260) / 200
        {100, 300, 160, 100, 1.2f},     // both at their floors: 320 / 160 vs 120 / 100
        {550, 1000, 1e6, 1e6, 0.05f},   // clamped below
        {5000, 5000, 10, 10, 8},        // clamped above
        {550, 1000, 0, 0, 8},           // sides below 1 count as 1
        {550, 1000, -1, 400, 1.85f},        // (1000 − 260) / 400 = 1.85 vs 550: the height term
        {550, 1000, kNaN, kNaN, 8},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(test_movie_scale(c.available, c.screen_height, c.w, c.h), c.scale, 1e-3) << c.w << " × " << c.h;
    // A NaN available width falls back to the floor of 320, so 320 / 100 = 3.2 beats the height
    // term of 740 / 100.
    EXPECT_EQ(test_movie_scale(std::numeric_limits<float>::quiet_NaN(), 1000, 100, 100), 3.2f);
}

TEST(TestMovieRules, LongLinesAreCutAtACharacterBoundary) {
    EXPECT_EQ(output_line("kurz"), "kurz");
    std::string ascii(5000, 'a');
    // The limit counts bytes, and the ellipsis is added on top of the 4096 that are kept.
    EXPECT_EQ(output_line(ascii), std::string(4096, 'a') + "…");
    std::string wide = std::string(4095, 'a') + "ä" + "bbb";  // "ä" spans bytes 4095 and 4096
    // A cut at 4096 would leave half of the two-byte letter, so it moves back to 4095 and the
    // letter goes entirely.
    EXPECT_EQ(output_line(wide), std::string(4095, 'a') + "…");
}

TEST_F(TestMovie, StartingAgainReplacesTheRunWithAnEmptyLogNotPaused) {
    start(movie("print(\"hallo\");"));
    ASSERT_TRUE(app->test_movie);
    EXPECT_TRUE(h.shows("⟲ Neustart"));
    EXPECT_NE(std::find(session().log().begin(), session().log().end(), "hallo"), session().log().end());
    session().view().set_paused(true);
    // Asked for while a run is in progress and paused, so both the pause and the old log would
    // show if they carried over.
    request_test_movie(*app);
    frame();
    ASSERT_TRUE(app->test_movie);
    EXPECT_FALSE(session().view().paused());
    // A log taken over from the first run would hold the line twice.
    EXPECT_EQ(std::count(session().log().begin(), session().log().end(), "hallo"), 1);
}

TEST_F(TestMovie, EditsReachNeitherTheRunNorItsRestart) {
    // The movie reports the stage width it sees, which tells the session's own document apart from
    // the one being edited.
    start(movie("print(`w=${stage_width()}`);"));
    state().document.width = 999;
    state().pending_change = true;
    frame();
    EXPECT_EQ(session().document().width, 200);
    // A restart plays the session's document again, so the line still says 200 although the
    // editor's document is at 999.
    session().restart();
    frame();
    EXPECT_EQ(session().log().back(), "w=200.0");
    // A new start picks the edit up.
    tap(SDLK_RETURN, kCtrl);
    // After the two presses a movie is running again, this time made from the edited document.
    tap(SDLK_RETURN, kCtrl);
    ASSERT_TRUE(app->test_movie);
    EXPECT_EQ(session().document().width, 999);
}

TEST_F(TestMovie, ARestartWhilePausedStaysPausedAndKeepsLogAndSaveData) {
    // Each run prints the number it loaded and stores one more. The first prints n=0; a restart
    // prints n=1 only if the save data outlived it.
    start(movie("let n = load_data(\"n\", 0); save_data(\"n\", n + 1); print(`n=${n}`);"));
    frame(0.1);  // the first tick stores the save data
    EXPECT_TRUE(fs::exists(dir.path / "Quorizel" / "saves" / "test-Unbenannt.json"));
    ASSERT_TRUE(h.click("⏸ Pause"));
    EXPECT_TRUE(session().view().paused());
    ASSERT_TRUE(h.click("⟲ Neustart"));
    EXPECT_TRUE(session().view().paused());
    const auto& log = session().log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "n=0");
    // The restart adds its marker to the old log instead of clearing it, so the order is n=0,
    // marker, n=1.
    EXPECT_EQ(log[log.size() - 2], "— Neustart —");
    EXPECT_EQ(log.back(), "n=1");
    // Paused: no ticks, and the step button runs exactly one (the toolbar's label shows it from the next frame).
    std::uint32_t at = session().shown_frame();
    // A full second would be ten ticks at 10 fps, so an unchanged frame shows that the pause
    // holds.
    frame(1);
    EXPECT_EQ(session().shown_frame(), at);
    EXPECT_TRUE(h.shows(trf("Bild {}  ·  {} fps", at, 10)));
    ASSERT_TRUE(h.click("⏭ Einzelbild"));
    EXPECT_EQ(session().shown_frame(), at + 1);
    frame();
    EXPECT_TRUE(h.shows(trf("Bild {}  ·  {} fps", at + 1, 10)));
}

TEST_F(TestMovie, TheOutputKeepsTheLast500LinesColouredAndClearsOnRequest) {
    std::vector<std::string> lines;
    for (int i = 0; i < 600; ++i) lines.push_back(fmt::format("Zeile {}", i));
    start(movie(""));
    session().append_log(lines);
    session().append_log({"Fehler: kaputt", "Syntaxfehler in Zeile 1", "alles gut"});
    ASSERT_EQ(session().log().size(), 500u);
    // Of 603 appended lines the oldest 103 are dropped, numbers 0 to 102.
    EXPECT_EQ(session().log().front(), "Zeile 103");
    frame();
    frame();
    const ui::UiItem* error = h.find("Fehler: kaputt");
    const ui::UiItem* syntax = h.find("Syntaxfehler in Zeile 1");
    const ui::UiItem* plain = h.find("alles gut");
    ASSERT_TRUE(error && syntax && plain) << "the list stays at its end";
    EXPECT_EQ(error->color, IM_COL32(255, 120, 110, 255));
    EXPECT_EQ(syntax->color, IM_COL32(255, 120, 110, 255));
    EXPECT_EQ(plain->color, IM_COL32(200, 200, 200, 255));
    EXPECT_FALSE(h.shows("Zeile 200")) << "the clipper lays out only the visible lines";
    ASSERT_TRUE(h.click("leeren"));
    EXPECT_TRUE(session().log().empty());
}

TEST_F(TestMovie, EscapeBelongsToAFocusedMovieFieldFirst) {
    start(movie(""));
    // The empty script makes no text field, so the focus is put on the root clip by hand.
    world().focus = world().root;
    tap(SDLK_ESCAPE);
    ASSERT_TRUE(app->test_movie);
    frame(0.1);  // the movie's tick hears the Escape and gives the focus up
    EXPECT_FALSE(session().has_focused_field());
    // With the focus gone, the same key now closes the test movie.
    tap(SDLK_ESCAPE);
    EXPECT_FALSE(app->test_movie);
}

TEST_F(TestMovie, QuitFullscreenAndLinkRequests) {
    start(movie(""));
    // Both requests are pending in one frame: quit is answered with a line in the log, while
    // fullscreen must not reach the platform.
    world().requests.quit = true;
    world().requests.fullscreen = true;
    frame();
    world().requests.quit = true;
    frame();
    frame();
    const std::string quit = "quit() – im Player würde der Film jetzt beendet.";
    // Each of the two requests writes its own line, and the extra frame after the second adds
    // none.
    EXPECT_EQ(std::count(session().log().begin(), session().log().end(), quit), 2);
    EXPECT_TRUE(h.platform.fullscreen_calls.empty());
    EXPECT_TRUE(app->test_movie);

    // Links only from a frame that forwarded a press, and only web and mail ones.
    world().requests.open_url = "mailto:a@b.de";
    frame(0.1);
    EXPECT_TRUE(h.platform.urls.empty());
    const ui::UiItem* stage = h.find("##stage");
    ASSERT_TRUE(stage);
    ui::Point on{stage->rect.min.x + 5, stage->rect.min.y + 5};
    h.move(on);
    frame();
    for (const char* url : {"ftp://x.de/a", "mailto:a@b.de"}) {
        h.platform.clock += 2;
        h.press();
        // The request is set after the press and before the frame, so it is answered in the very
        // frame that forwards the press.
        world().requests.open_url = url;
        frame(0.1);
        h.release();
        frame(0.1);
    }
    // The exact list covers three cases at once: the mail link without a press and the ftp link
    // with one are dropped, and the mail link with a press opens once.
    EXPECT_EQ(h.platform.urls, std::vector<std::string>{"mailto:a@b.de"});
}

TEST_F(TestMovie, TheCursorShowsOnlyOverTheStage) {
    start(movie(""));
    world().requests.cursor = "pointer";
    frame(0.1);
    const ui::UiItem* stage = h.find("##stage");
    ASSERT_TRUE(stage);
    h.move({stage->rect.min.x + 5, stage->rect.min.y + 5});
    frame();
    EXPECT_EQ(h.platform.cursor, ui::Cursor::Hand);
    h.move({stage->rect.max.x + 200, stage->rect.max.y + 200});
    // Reset by hand, so that a Hand afterwards could only come from the frame that follows.
    h.platform.cursor = ui::Cursor::Arrow;
    frame();
    EXPECT_EQ(h.platform.cursor, ui::Cursor::Arrow);
}

TEST_F(TestMovie, TheCtrlEnterThatOpensTheWindowNeverReachesTheMovie) {
    // start() is not used here, because the window has to be opened by the key itself.
    state().open_document(movie(""), "Unbenannt.qzd");
    frame();
    tap(SDLK_RETURN, kCtrl);
    ASSERT_TRUE(app->test_movie);
    frame(0.1);
    EXPECT_FALSE(world().input.keys_held.contains("enter"));
}

TEST_F(TestMovie, AbsurdStagesAndFrameRatesRunWithoutBreakingTheFrame) {
    // Twelve combinations of side and frame rate, each ended with end_test_movie so that the next
    // one starts without a run in progress.
    for (double side : {0.0, -1.0, kNaN, 1e6})
        for (double fps : {0.0, kNaN, 1e300}) {
            start(movie("print(\"x\");", side, side, fps));
            for (int i = 0; i < 3; ++i) frame(0.1);
            ASSERT_TRUE(app->test_movie) << side << " at " << fps;
            EXPECT_TRUE(h.shows("##stage"));
            end_test_movie(*app);
        }
}

TEST_F(TestMovie, WithoutARenderStateTheStageIsFilledDarkRed) {
    start(movie("", 300, 150));
    frame();
    const ui::UiItem* stage = h.find("##stage");
    ASSERT_TRUE(stage);
    std::optional<ui::Rect> red = h.drawn_bounds(IM_COL32(139, 0, 0, 255));
    ASSERT_TRUE(red);
    // The fill must match the stage item exactly, neither spilling over nor leaving a border.
    EXPECT_EQ(*red, stage->rect);
}

// A pad plugged in while the movie runs, through SDL's virtual joysticks: SDL's events of each frame go into
// the harness's input as the window loop would collect them.
class TestMovieGamepad : public TestMovie {
protected:
    // A skip here keeps the test body from running, but TearDown still runs, so sdl_ is set only
    // once the subsystem is up.
    void SetUp() override {
        TestMovie::SetUp();
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) GTEST_SKIP() << SDL_GetError();
        sdl_ = true;
    }
    // Teardown goes from the inside out: the opened joystick, the virtual device, the session, and
    // the subsystem last, since the others depend on it.
    void TearDown() override {
        if (pad_) SDL_JoystickClose(pad_);
        if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
        TestMovie::TearDown();  // drops the session and with it the view's own controller context
        if (sdl_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    // The joystick stays open because trigger() and the tests set its axes through pad_. An ASSERT
    // only leaves this function, so the caller wraps it in ASSERT_NO_FATAL_FAILURE.
    void plug_in() {
        index_ = ui::testing::attach_virtual_gamepad();
        ASSERT_GE(index_, 0) << SDL_GetError();
        pad_ = SDL_JoystickOpen(index_);
        ASSERT_TRUE(pad_) << SDL_GetError();
    }
    void unplug() {
        // The exchange leaves null and -1 behind, so TearDown does not close or detach the same
        // device again.
        SDL_JoystickClose(std::exchange(pad_, nullptr));
        SDL_JoystickDetachVirtual(std::exchange(index_, -1));
    }
    // One tick of the movie with what SDL reported since the last one; the movie's line of that tick.
    std::string tick() {
        // The virtual device's state is turned into events first, then the queue is drained into
        // the collector, and its events join the harness's input before the frame that delivers
        // them.
        SDL_JoystickUpdate();
        SDL_GameControllerUpdate();
        SDL_Event e;
        while (SDL_PollEvent(&e)) collector_.add(e);
        for (ui::InputEvent& entry : collector_.take(0.1).events) h.next().events.push_back(std::move(entry));
        frame(0.1);
        return session().log().empty() ? "" : session().log().back();
    }
    // A trigger at this share of its travel (SDL maps the raw range onto 0..32767).
    void trigger(SDL_GameControllerAxis axis, double travel) {
        // Travel 0 gives -32768 and 1 gives 32767; 0.80, for example, is 52428 - 32768 = 19660.
        SDL_JoystickSetVirtualAxis(pad_, axis, Sint16(travel * 65535 - 32768));
    }

    SDL_Joystick* pad_ = nullptr;
    int index_ = -1;
    bool sdl_ = false;
    ui::InputCollector collector_;
};

TEST_F(TestMovieGamepad, StickDownIsPositiveTriggersPressWithHysteresisAndUnpluggingEndsThePad) {
    // The script prints one line per tick: connected, the left stick's y, then the left and right
    // triggers.
    start(movie("on_enter_frame(|| print(`${gamepad_connected()} ${gamepad_axis(\"left_y\")} "
                "${gamepad_down(\"lt\")} ${gamepad_down(\"rt\")}`));"));
    EXPECT_EQ(tick(), "false 0.0 false false");
    // The view has its controller context before any pad exists, which lets it notice one that is
    // plugged in later.
    ASSERT_TRUE(session().view().has_gamepad_context());
    ASSERT_NO_FATAL_FAILURE(plug_in());
    EXPECT_EQ(tick(), "true 0.0 false false");

    SDL_JoystickSetVirtualAxis(pad_, SDL_CONTROLLER_AXIS_LEFTY, 32767);
    EXPECT_EQ(tick(), "true 1.0 false false") << "a stick pushed down reads positive";

    // The steps build on each other, as axes keep their position between them. The left trigger at
    // 0.70 reads as up on the way in and as down after 0.80, and the stick stays at 1.0
    // throughout.
    struct Step {
        SDL_GameControllerAxis axis;
        double travel;
        const char* line;
    } steps[] = {
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.70, "true 1.0 false false"},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.80, "true 1.0 true false"},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.70, "true 1.0 true false"},   // held until below 0.65
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.90, "true 1.0 true true"},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.60, "true 1.0 false true"},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.10, "true 1.0 false false"},
    };
    for (const Step& s : steps) {
        trigger(s.axis, s.travel);
        EXPECT_EQ(tick(), s.line) << s.axis << " at " << s.travel;
    }

    // Unplugged mid-run: the movie hears it and runs on.
    unplug();
    EXPECT_TRUE(tick().starts_with("false ")) << session().log().back();
    // A second tick shows that the pad stays gone and the script keeps printing.
    EXPECT_TRUE(tick().starts_with("false "));
    EXPECT_TRUE(app->test_movie);
}

TEST_F(TestMovie, WithoutAnAudioDeviceTheToolbarSaysSoAndTheLogOnce) {
    const char* before = std::getenv("SDL_AUDIODRIVER");
    // Copied before setenv, which may invalidate the pointer.
    std::string saved = before ? before : "";
    // SDL has no driver of this name, so opening the audio fails whatever the machine offers.
    setenv("SDL_AUDIODRIVER", "qz-no-such-driver", 1);
    start(movie(""));
    // Several ticks give a repeated message the chance to show up in the count below.
    for (int i = 0; i < 3; ++i) frame(0.1);
    // Restored before the checks, so later tests in this process get their own driver back.
    if (before) setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
    EXPECT_TRUE(h.shows("🔇 kein Audio"));
    EXPECT_EQ(std::count_if(session().log().begin(), session().log().end(),
                            [](const std::string& l) { return l.starts_with("Kein Audiogerät verfügbar: "); }),
              1);
}

}  // namespace
}  // namespace qz::editor_app::test
