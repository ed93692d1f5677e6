// The player's frame in a real window on SDL's offscreen driver, with the fake platform and clock:
// letterbox, pointer, keys, steps, requests, loading and the open screen.

#include "player_fixture.h"

#include <qz/player/texts.h>
#include <swf_writer.h>

using namespace qz;
using namespace qz::player;
using namespace qz::player::test;

namespace {

TEST(Letterbox, FitsTheStageAndCentresIt) {
    struct Case {
        float w, h, area_w, area_h;
        float scale, x0, y0, x1, y1;
    } cases[] = {
        {100, 50, 400, 400, 4, 0, 100, 400, 300},
        {100, 100, 400, 200, 2, 100, 0, 300, 200},
        {0, 50, 400, 400, 8, 196, 0, 204, 400},  // a side below 1 counts as 1
        {NAN, NAN, 10, 10, 10, 0, 0, 10, 10},
        {100, 100, 0, 0, 0.01f, -0.5f, -0.5f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        // The area starts at the origin, so its far corner equals its size.
        Letterbox l = letterbox({0, 0}, {c.area_w, c.area_h}, c.w, c.h);
        EXPECT_FLOAT_EQ(l.scale, c.scale) << c.w << " x " << c.h;
        EXPECT_FLOAT_EQ(l.min.x, c.x0);
        EXPECT_FLOAT_EQ(l.min.y, c.y0);
        EXPECT_FLOAT_EQ(l.max.x, c.x1);
        EXPECT_FLOAT_EQ(l.max.y, c.y1);
    }
}

// The fifth row starts at 0.9, adds 0.25 and reaches 1.15; a rate of -5 counts as 1, so one step
// of a second runs and 0.15 is left.
TEST(FixedSteps, RunAtTheFrameRateAndDropTheBacklog) {
    struct Case {
        double accumulator;
        float dt;
        double fps;
        int steps;
        double left;
    } cases[] = {
        {0, 0.5f, 30, 4, 0},               // dt capped to 0.25: 7 periods, 4 run, the rest dropped
        {0, 0.1f, 10, 1, 0.1f - 0.1},      // exactly one period
        {0, 0.05f, 10, 0, 0.05f},
        {0.5, 0.25f, 0, 0, 0.75},          // fps 0 counts as 1: one-second periods
        {0.9, 0.25f, -5, 1, 0.15},
        {0, 0.1f, std::nan(""), 0, 0.1f},  // a frame rate that is not a number counts as 1 too
    };
    for (const Case& c : cases) {
        double acc = c.accumulator;
        int ticks = 0;
        EXPECT_EQ(run_fixed_steps(acc, c.dt, c.fps, [&] { ++ticks; }), c.steps) << c.dt << " at " << c.fps;
        EXPECT_EQ(ticks, c.steps);
        // The accumulator is a double fed from a float, so 0.05f and the like are not exact and
        // need a tolerance.
        EXPECT_NEAR(acc, c.left, 1e-6);
    }
}

// Adds nothing to the harness; it gives these tests their suite name.
class PlayerFrame : public PlayerHarness {};

TEST_F(PlayerFrame, ShowsTheFirstFrameLetterboxedAndTitled) {
    // A 100 × 50 stage in this window has the scale 4 and fills the rows from 100 to 300.
    open(400, 400);
    load(box_movie(100, 50));
    frame();
    EXPECT_EQ(platform.titles, (std::vector<std::string>{"box"}));
    EXPECT_EQ(pixel(200, 50), 0x000000u);   // bar above
    EXPECT_EQ(pixel(100, 150), 0xFF0000u);  // the box: stage (0, 0)–(50, 25) × 4
    // This point is (75, 37.5) on the stage, to the right of and below the box.
    EXPECT_EQ(pixel(300, 250), 0x0000FFu);  // background
    EXPECT_EQ(pixel(200, 350), 0x000000u);  // bar below
}

TEST_F(PlayerFrame, AnSwfMoviePlaysThroughTheImporter) {
    // A 200 × 100 stage with a green square of 50 px at (100, 25) on a dark blue background.
    namespace swf = qz::swf;
    swf::DefineShape square;
    square.version = 3;
    square.id = 1;
    // SWF lengths are in twips, 20 to a pixel, so 1000 is the square's 50 px and the frame of 4000
    // × 2000 is 200 × 100 px.
    square.bounds = {0, 1000, 0, 1000};
    swf::FillStyle fill;
    fill.color = {0, 200, 0, 255};
    square.styles.fills = {fill};
    swf::StyleChange start;
    start.move_to = swf::Point{0, 0};
    // Fill indices count from 1, as 0 means no fill in SWF; this picks the single entry of the
    // fill list.
    start.fill1 = 1;
    // Each edge is relative to the end of the one before, and the four together return to the
    // start and close the outline.
    square.records = {start, swf::StraightEdge{1000, 0}, swf::StraightEdge{0, 1000}, swf::StraightEdge{-1000, 0},
                      swf::StraightEdge{0, -1000}};
    swf::PlaceObject place;
    place.version = 2;
    place.depth = 1;
    place.character_id = 1;
    place.matrix = swf::Matrix{};
    // The shape is drawn from its own origin; 2000 and 500 twips move it to (100, 25).
    place.matrix->translate_x = 2000;
    place.matrix->translate_y = 500;
    swf::testing::MovieWriter movie;
    movie.frame_size = {0, 4000, 0, 2000};
    // The shape has to be defined before the tag that places it by its id, and the frame is shown
    // after both.
    movie.add(swf::SetBackgroundColor{{0, 0, 80, 255}}).add(square).add(place).show_frame().end();

    open(400, 200);
    // Goes through the overload that takes raw bytes, so the choice of reader is tested along with
    // the import.
    app->load_into_app("Intro.swf", movie.cws());
    frame();
    ASSERT_TRUE(app->movie()) << app->error_text().value_or("");
    EXPECT_EQ(platform.titles.back(), "Intro.swf");  // only ".qzd" leaves the title
    // The window is twice the stage, so this pixel is (125, 50) on the stage, inside the square.
    EXPECT_EQ(pixel(250, 100), 0x00C800u);  // the square, stage (100, 25)–(150, 75) × 2
    EXPECT_EQ(pixel(50, 50), 0x000050u);    // background
}

TEST_F(PlayerFrame, PointerPressesCountOnTheStageAndReleasesAnywhere) {
    open(400, 400);
    load(box_movie(100, 50));
    frame(0);  // no step runs in these frames, so the per-step flags stay readable
    runtime::InputState& in = world().input;

    move_to(200, 50);  // the black bar
    button(true, 200, 50);
    frame(0);
    EXPECT_TRUE(in.mouse_down);  // the held button still reaches the movie, outside the stage
    // The stage begins at y 100 with the scale 4, so the pointer at 50 lies at (50 - 100) / 4 =
    // -12.5.
    EXPECT_DOUBLE_EQ(in.mouse_y, -12.5);
    button(false, 200, 50);
    frame(0);
    EXPECT_FALSE(in.mouse_down);
    EXPECT_TRUE(in.mouse_released);

    // With no step to clear them, the flags of the first press and release would otherwise satisfy
    // the checks below.
    in.clear_per_tick();
    move_to(40, 120);
    button(true, 40, 120);
    // Press and release share one frame: both flags must be set although the button ends up not
    // held.
    button(false, 40, 120);
    frame(0);
    EXPECT_TRUE(in.mouse_pressed);
    EXPECT_TRUE(in.mouse_released);
    EXPECT_FALSE(in.mouse_down);
    // The pointer at (40, 120) maps to 40 / 4 = 10 and (120 - 100) / 4 = 5.
    EXPECT_DOUBLE_EQ(in.mouse_x, 10);
    EXPECT_DOUBLE_EQ(in.mouse_y, 5);
}

TEST_F(PlayerFrame, KeysTextWheelAndModifiers) {
    open();
    load(box_movie(100, 50));
    frame(0);
    runtime::InputState& in = world().input;

    key(SDLK_a, true);
    key(SDLK_BACKSPACE, true);
    key(SDLK_BACKSPACE, true, 0, true);
    key(SDLK_BACKSPACE, true, 0, true);
    key(SDLK_a, true, 0, true);
    key(SDLK_INSERT, true);
    push(ui::testing::text_event("ä"));
    push(ui::testing::wheel_event(-2));
    key(SDLK_LSHIFT, true);
    key(SDLK_LSHIFT, false, KMOD_LSHIFT);  // pressed and released within the frame
    key(SDLK_LCTRL, true);
    frame(0);
    // The repeated "a" is not listed again, while each repeat of backspace is. Insert is absent,
    // and so is the shift that went down and up within the frame.
    EXPECT_EQ(in.key_events, (std::vector<std::string>{"a", "backspace", "backspace", "backspace", "ctrl"}));
    // A set, so the three backspace events leave one entry.
    EXPECT_EQ(in.keys_pressed, (std::set<std::string>{"a", "backspace", "ctrl"}));
    EXPECT_EQ(in.typed_text, "ä");
    // Two notches down give -100, which is 50 for each notch.
    EXPECT_DOUBLE_EQ(in.wheel, -100);

    in.clear_per_tick();
    key(SDLK_LCTRL, false, KMOD_LCTRL);
    key(SDLK_a, false);
    frame(0);
    EXPECT_EQ(in.keys_released, (std::set<std::string>{"a", "ctrl"}));
    // Backspace was never let go, so clearing the per-step input must not drop it from the held
    // keys.
    EXPECT_TRUE(in.keys_held.contains("backspace"));
}

TEST_F(PlayerFrame, ScriptsHearKeysAndClicksAndTheirLinesAreLoggedOnce) {
    open();
    // Capturing starts before the load, so lines printed while the movie starts would be caught
    // too.
    LogCapture log;
    load(box_movie(100, 50, R"(
        on_key_down(|k| print(`key ${k}`));
        on_mouse_down(|| print("down"));
    )"));
    key(SDLK_a, true);
    frame();
    move_to(200, 200);
    button(true, 200, 200);
    frame();
    EXPECT_EQ(log.lines("qzplayer"), (std::vector<std::string>{"key a", "down"}));
    // Together with the exact list above this shows that a script line is written once, under the
    // player's own logger.
    EXPECT_TRUE(log.lines("qz_runtime::world").empty());
}

TEST_F(PlayerFrame, LinksOpenOnlyInAnswerToAPress) {
    open();
    LogCapture log;
    // This script asks for a link on each movie frame with no press at all, so none of the
    // requests may reach the platform.
    load(box_movie(100, 50, R"(on_enter_frame(|| open_url("https://tick.example"));)"));
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(platform.urls.empty());
    // Loading again replaces the first movie, so its frame handler no longer asks for links.
    load(box_movie(100, 50, R"(on_mouse_down(|| open_url("https://click.example"));)"));
    frame();
    move_to(200, 200);
    button(true, 200, 200);
    frame();
    EXPECT_EQ(platform.urls, (std::vector<std::string>{"https://click.example"}));
    button(false, 200, 200);
    frame();
    // Neither the release nor the further frame opens the link a second time.
    EXPECT_EQ(platform.urls.size(), 1u);
    auto lines = log.lines("qzplayer");
    // The line only has to be among those logged; others may stand beside it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Link geöffnet: https://click.example"), lines.end());
}

TEST_F(PlayerFrame, ALinkAskedForBeforeTheStepThatSeesThePressStillOpens) {
    open();
    load(box_movie(100, 50, R"(on_mouse_down(|| open_url("mailto:a@b.de"));)"));
    frame();
    move_to(200, 200);
    button(true, 200, 200);
    frame(0.01);  // the press arrives in a frame without a step
    button(false, 200, 200);
    // The step that runs the handler comes only now, with the button already up. The earlier press
    // must still count as the user's action, or the link would be refused.
    frame(0.1);
    EXPECT_EQ(platform.urls, (std::vector<std::string>{"mailto:a@b.de"}));
}

TEST_F(PlayerFrame, FullscreenCursorAndQuitRequests) {
    open();
    load(box_movie(100, 50, R"(
        set_fullscreen(true);
        set_fullscreen(false);
        set_cursor("move");
        on_key_down(|k| if k == "q" { quit(); });
    )"));
    // The pointer has to rest over the stage, as the movie's cursor applies only there.
    move_to(200, 200);
    frame();
    // The script asks for fullscreen on and then off while it starts; a single call with the final
    // value reaches the platform.
    EXPECT_EQ(platform.fullscreen_calls, (std::vector<bool>{false}));  // the last request of the step
    frame();
    EXPECT_EQ(platform.cursor, ui::Cursor::Move);
    move_to(-10, -10);
    push(ui::testing::window_event(SDL_WINDOWEVENT_LEAVE));
    frame();
    EXPECT_EQ(platform.cursor, ui::Cursor::Arrow);  // only over the movie

    key(SDLK_F11, true);
    frame();
    key(SDLK_F11, true, 0, true);  // repeats toggle again
    frame();
    key(SDLK_RETURN, true, KMOD_LALT);
    frame();
    // After the script's false, F11 turns fullscreen on, its repeat off, and Alt+Enter on again.
    EXPECT_EQ(platform.fullscreen_calls, (std::vector<bool>{false, true, false, true}));

    EXPECT_FALSE(platform.closed);
    key(SDLK_q, true);
    // The key, the script's handler and the request to close all happen within this one frame.
    frame();
    EXPECT_TRUE(platform.closed);
}

TEST_F(PlayerFrame, DroppedFilesLoadAndASecondMovieStartsAfresh) {
    open();
    TempDir dir;
    fs::path first = dir.write("first.qzd", project_bytes(box_movie(100, 50, R"(set_cursor("hand");)")));
    fs::path second = dir.write("second.qzd", project_bytes(box_movie(60, 60)));
    // Only a signature with no data behind it, under an upper-case extension: the importer is
    // chosen and fails.
    fs::path broken = dir.write("Intro.SWF", Bytes{'F', 'W', 'S'});
    drop(first);
    frame();
    // The cursor the script asked for is checked after a second frame, as in the cursor test
    // above.
    frame();
    ASSERT_TRUE(app->movie());
    EXPECT_EQ(app->cursor_icon(), ui::Cursor::Hand);
    EXPECT_TRUE(app->has_gamepad_context());

    drop(dir.path);  // not a file: skipped
    drop(broken);
    frame();
    // The folder and the broken file both leave the first movie, 100 wide, in place.
    EXPECT_EQ(app->movie()->document.width, 100);  // the movie keeps running
    ASSERT_TRUE(app->error_text());
    EXPECT_TRUE(app->error_text()->starts_with("Intro.SWF: ")) << *app->error_text();

    drop(broken);
    drop(second);  // several at once: the last loadable one stays
    // Runs the frame by hand so the cursor can be read straight after the update that loads the
    // new movie: the first movie's hand must be gone at once.
    window->frame(platform, [&](ui::FrameContext& ctx) {
        app->update(ctx);
        EXPECT_FALSE(app->cursor_icon());
    });
    EXPECT_EQ(app->movie()->document.width, 60);
    // The good file came after the broken one, so its load has cleared the error.
    EXPECT_FALSE(app->error_text());
    EXPECT_EQ(platform.titles.back(), "second");
}

TEST_F(PlayerFrame, TheOpenScreenOpensTheDialogAndLoadsTheChoice) {
    open(800, 600, false);
    TempDir dir;
    // One byte that is no project sets the error line without a movie, so the open screen stays.
    app->load_into_app("kaputt.qzd", Bytes{'x'});
    frame();
    // The colour is the error text's 255, 120, 110; the second number lets blended glyph edges
    // match.
    EXPECT_TRUE(find_colour(0xFF786E, 25));  // the error line
    // Finding the button by its colour keeps the test independent of fonts and layout.
    auto button_at = find_colour(kButtonColour);
    ASSERT_TRUE(button_at);
    click(button_at->first, button_at->second);
    ASSERT_EQ(platform.dialogs.size(), 1u);
    EXPECT_EQ(platform.dialogs[0], ui::FileDialogRequest::open({{"Filme", {"qzd", "swf", "fla"}}}));

    // A click while the dialog is open does nothing; the screen keeps drawing.
    click(button_at->first, button_at->second);
    EXPECT_EQ(platform.dialogs.size(), 1u);

    platform.dialog_answer = ui::DialogResult{};  // cancelled
    frame();
    // A cancelled dialog carries no path, so nothing loads and the old error stays.
    EXPECT_EQ(app->error_text(), "kaputt.qzd: Keine Quorizel-Datei (.qzd)");

    platform.dialog_open = true;
    platform.dialog_answer = ui::DialogResult{dir.write("chosen.qzd", project_bytes(box_movie(50, 50)))};
    frame();
    ASSERT_TRUE(app->movie());
    EXPECT_EQ(platform.titles.back(), "chosen");
}

// The filter's name follows the language of the app, not only the texts drawn on the screen.
TEST_F(PlayerFrame, TheEnglishScreenNamesTheFilterInEnglish) {
    open(800, 600, true);
    frame();
    auto button_at = find_colour(kButtonColour);
    ASSERT_TRUE(button_at);
    click(button_at->first, button_at->second);
    ASSERT_EQ(platform.dialogs.size(), 1u);
    EXPECT_EQ(platform.dialogs[0].filters.at(0).name, "Movies");
}

TEST(PlayerTexts, EachTextInBothLanguages) {
    const std::pair<const char*, const char*> rows[] = {
        {"Eine .qzd-, .swf- oder .fla-Datei hierher ziehen", "Drop a .qzd, .swf or .fla file here"},
        {"Datei öffnen…", "Open file…"},
        {"Filme", "Movies"},
        {"Kein GPU-Renderer verfügbar", "No GPU renderer available"},
    };
    for (const auto& [german, english] : rows) {
        EXPECT_STREQ(player_text(false, german), german);
        // A text without a row would come back in German and fail here.
        EXPECT_STREQ(player_text(true, german), english);
    }
    const char* unknown = "Quorizel Player";
    // Compares the pointers, not the characters: the very argument is handed back.
    EXPECT_EQ(player_text(true, unknown), unknown);  // no row: the text itself
}

TEST_F(PlayerFrame, WithoutOpenGlAMovieShowsTheNoticeAndKeepsRunning) {
    open(400, 400, true, false);
    // The rest proves nothing if a renderer exists after all, so the test stops here in that case.
    ASSERT_FALSE(window->gpu());
    LogCapture log;
    load(box_movie(100, 50, R"(on_enter_frame(|| print("tick"));)"));
    frame();
    frame();
    EXPECT_TRUE(find_colour(0xFF0000, 60));  // the red notice
    // The movie's box is red like the notice, so it is the missing blue background that shows no
    // picture was drawn.
    EXPECT_FALSE(find_colour(0x0000FF, 0));  // no picture of the movie
    // Two frames, two lines: the scripts keep stepping although nothing can be drawn.
    EXPECT_EQ(log.lines("qzplayer").size(), 2u);
}

}  // namespace

namespace {

// A side of 1e6 in 200 points would need the scale 0.0002; it is held at 0.01, so the stage is far
// larger than the window. The sides -1 and 0 count as 1 and give the scale 200.
TEST_F(PlayerFrame, AbsurdStagesPlayWithoutBreakingTheFrame) {
    open(200, 200);
    for (double side : {1e6, -1.0, 0.0}) {
        load(box_movie(side, side));
        ASSERT_TRUE(app->movie()) << side;
        frame();
        frame();
        // The letterbox only treats an odd side as another number; the document keeps the value it
        // was loaded with.
        EXPECT_EQ(app->movie()->document.width, side);
    }
}

}  // namespace
