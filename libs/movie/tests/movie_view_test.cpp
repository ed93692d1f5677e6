// The shared movie host in the headless harness: the options where the player and the test movie part,
// consumed entries, pause and the single step, the fixed-scale placement, and when the picture is made anew.

#include <qz/movie/movie_view.h>
#include <qz/ui/testing/harness.h>

#include <gtest/gtest.h>
#include <imgui.h>

namespace qz::movie {
namespace {

// At the default 10 fps a step lasts 0.1 s, so a running host given `frame(0.1)` has one step to
// run. The default size equals `Host`'s default region at scale 1.
Document stage(double w = 200, double h = 100, double fps = 10) { return Document::make(w, h, fps); }

// Runs one `MovieView` in a harness window and keeps what its newest frame returned. Member order
// matters: `rt` is built from the member `doc`, so `doc` must be declared first.
struct Host {
    Document doc;
    runtime::Runtime rt;
    MovieView view;
    StagePlacement placement;
    MovieFrame last;
    ui::testing::UiHarness ui;

    explicit Host(MovieOptions options, Document d = stage(), StagePlacement p = {{200, 100}, 1.0f})
        : doc(std::move(d)), rt(runtime::create_runtime(doc)), view(options), placement(p) {
        // The callback holds `this`, so a `Host` must stay where it was built. It reads `doc` and
        // `placement` anew each frame, so a test may change them between frames.
        ui.set_frame([this](ui::FrameContext& ctx) {
            ImGui::SetNextWindowPos({0, 0});
            // Larger than the 200 by 100 stage, so a point such as (500, 350) lies in the window
            // but off the stage.
            ImGui::SetNextWindowSize({600, 400});
            ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
            last = view.frame(ctx, doc, rt, placement, nullptr);
            ImGui::End();
        });
        // A first frame lays out `##stage`, which `stage_at` looks up, and makes the first
        // picture. Its frame time also goes into the step accumulator.
        ui.frame();
    }
    runtime::World& world() { return *rt.world; }
    // The stage's top-left corner in the harness window.
    ui::Point stage_at(float x, float y) const {
        // The offsets are window points, not stage pixels; the two agree only at scale 1.
        const ui::UiItem* item = ui.find("##stage");
        return item ? ui::Point{item->rect.min.x + x, item->rect.min.y + y} : ui::Point{x, y};
    }
};

TEST(MovieView, PunctuationKeysReachOnlyAHostThatForwardsThem) {
    for (bool punctuation : {true, false}) {
        MovieOptions o;
        o.punctuation_keys = punctuation;
        Host h(o);
        // "/" is a one-character name that is not alphanumeric, so `forward_keys` drops it when
        // the option is off; "a" and the keypad's "7" pass either way.
        h.ui.key_down(SDLK_SLASH);
        h.ui.key_down(SDLK_a);
        h.ui.key_down(SDLK_KP_7);
        h.ui.frame(0.1);
        EXPECT_TRUE(h.world().input.keys_held.contains("a"));
        EXPECT_TRUE(h.world().input.keys_held.contains("7"));
        EXPECT_EQ(h.world().input.keys_held.contains("/"), punctuation);
    }
}

TEST(MovieView, ConsumedEntriesNeverReachTheMovie) {
    Host h({});
    h.ui.key_down(SDLK_RETURN, {.ctrl = true});
    // The entry must be marked consumed before the frame runs, since `forward_keys` checks the
    // mark while it walks the events.
    h.ui.next().consume_shortcut({.ctrl = true}, SDLK_RETURN);
    h.ui.frame(0.1);
    EXPECT_FALSE(h.world().input.keys_held.contains("enter"));
}

TEST(MovieView, APausedStageAwayFromThePointerHearsOnlyThePointer) {
    Host h(MovieOptions::test_movie());
    // Without the pause the keys would get through: a running movie hears them wherever the
    // pointer is.
    h.view.set_paused(true);
    h.ui.move({500, 350});
    h.ui.key_down(SDLK_b);
    h.ui.type("x");
    h.ui.wheel(1);
    h.ui.frame();
    EXPECT_FALSE(h.world().input.keys_held.contains("b"));
    EXPECT_EQ(h.world().input.typed_text, "");
    EXPECT_EQ(h.world().input.wheel, 0);
    // Pointer mapping does not depend on `keys` and does not clamp, so a pointer right of the
    // stage gives an x beyond its width.
    EXPECT_GT(h.world().input.mouse_x, 200);
    EXPECT_FALSE(h.ui.repaint_requested);
    // Over the stage, keys reach it again.
    h.ui.move(h.stage_at(10, 10));
    h.ui.key_up(SDLK_b);
    h.ui.key_down(SDLK_c);
    h.ui.frame();
    EXPECT_TRUE(h.world().input.keys_held.contains("c"));
}

TEST(MovieView, ThePauseStopsTicksAndTheSingleStepRunsOne) {
    Host h(MovieOptions::test_movie());
    h.ui.frame(0.1);
    EXPECT_EQ(h.last.steps, 1);
    EXPECT_TRUE(h.ui.repaint_requested);
    h.view.set_paused(true);
    // Time passed while paused is not added to the accumulator, so no backlog builds up to run
    // later.
    h.ui.frame(0.1);
    EXPECT_EQ(h.last.steps, 0);
    // The request is used up by the next paused frame, which ticks once whatever its dt; the frame
    // after it is back to zero steps.
    h.view.request_single_step();
    h.ui.frame(0.1);
    EXPECT_EQ(h.last.steps, 1);
    h.ui.frame(0.1);
    EXPECT_EQ(h.last.steps, 0);
}

TEST(MovieView, TheFixedScaleMapsThePointerFromTheStageCorner) {
    Host h(MovieOptions::test_movie(), stage(100, 50), {{200, 100}, 2.0f});
    // The region starts at the stage corner, so 50 and 20 points divided by scale 2 give stage
    // pixels 25 and 10.
    h.ui.move(h.stage_at(50, 20));
    h.ui.frame();
    EXPECT_DOUBLE_EQ(h.world().input.mouse_x, 25);
    EXPECT_DOUBLE_EQ(h.world().input.mouse_y, 10);
}

TEST(MovieView, FullscreenRequestsFollowTheOption) {
    for (bool honour : {true, false}) {
        MovieOptions o;
        o.fullscreen_requests = honour;
        Host h(o);
        // Put straight into the world, so no script or step is needed: `frame` takes the requests
        // even when it ran no tick.
        h.world().requests.fullscreen = true;
        h.ui.frame();
        EXPECT_EQ(h.ui.platform.fullscreen_calls.size(), honour ? 1u : 0u);
    }
}


TEST(MovieView, PointerEdgesFollowWherePressesBegan) {
    struct Case {
        const char* name;
        bool press_inside, release_inside, same_frame;
        bool pressed, released;
    };
    const Case cases[] = {
        {"press outside, release inside", false, true, false, false, false},
        {"press inside, release outside", true, false, false, true, true},
        {"a click within one frame", true, true, true, true, true},
    };
    for (const Case& c : cases) {
        Host h(MovieOptions::test_movie());
        h.view.set_paused(true);  // edges stay in the world until a tick
        ui::Point in = h.stage_at(20, 20), out{500, 350};
        h.ui.move(c.press_inside ? in : out);
        h.ui.frame();
        h.ui.press();
        // Without this frame, press and release arrive in one event list, and the loop over events
        // must set both edges itself, because the button is already up at the end.
        if (!c.same_frame) h.ui.frame();
        h.ui.move(c.release_inside ? in : out);
        h.ui.release();
        h.ui.frame();
        EXPECT_EQ(h.world().input.mouse_pressed, c.pressed) << c.name;
        EXPECT_EQ(h.world().input.mouse_released, c.released) << c.name;
        EXPECT_FALSE(h.world().input.mouse_down) << c.name;
    }
}

TEST(MovieView, HeldShiftGivesOneEdgeEachWayAndBackspaceRepeats) {
    Host h(MovieOptions::test_movie());
    std::vector<std::string> events;
    h.ui.set_modifiers({.shift = true});
    // A zero dt adds no step, so edges gather in the world instead of being used up by a tick.
    // Only the first of the three frames sees shift change.
    for (int i = 0; i < 3; ++i) h.ui.frame(0);
    EXPECT_EQ(h.world().input.key_events, std::vector<std::string>{"shift"});
    h.ui.set_modifiers({});
    h.ui.frame(0);
    h.ui.frame(0);
    EXPECT_EQ(h.world().input.keys_released, std::set<std::string>{"shift"});

    h.ui.key_down(SDLK_BACKSPACE);
    h.ui.frame(0);
    // The last argument marks a repeat. Repeats append to `key_events` without `set_key`, so one
    // press and two repeats give three entries while the key stays held.
    h.ui.key_down(SDLK_BACKSPACE, {}, true);
    h.ui.key_down(SDLK_BACKSPACE, {}, true);
    h.ui.frame(0);
    EXPECT_EQ(h.world().input.key_events, (std::vector<std::string>{"shift", "backspace", "backspace", "backspace"}));
    EXPECT_TRUE(h.world().input.keys_held.contains("backspace"));
}

TEST(MovieView, StepsFollowTheMoviesFrameRate) {
    struct Case {
        double fps;
        std::vector<double> dts;
        std::vector<int> steps;
    };
    const double hz = 1.0 / 60;
    // At 30 fps a step needs two 1/60 s frames. The 1.0 s stall is cut to 0.25 s, worth seven
    // steps, but four run and the accumulator is zeroed, so the next 1/60 s gives none. A rate of
    // 0.5 counts as 1 fps, hence a step on every fourth 0.25 s frame.
    const Case cases[] = {
        {30, {hz, hz, hz, hz}, {0, 1, 0, 1}},                               // 30 fps at 60 Hz
        {30, {1.0, hz}, {4, 0}},                                            // a stall: four, the rest dropped
        {0.5, {0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25}, {0, 0, 0, 1, 0, 0, 0, 1}},  // one a second
    };
    for (const Case& c : cases) {
        Host h(MovieOptions::test_movie(), stage(200, 100, c.fps));
        // Clears the time the constructor's frame left in the accumulator, which would shift the
        // expected steps.
        h.view.restart();
        std::vector<int> steps;
        for (double dt : c.dts) {
            // The tiny surplus keeps rounding from leaving the accumulator just short of a period,
            // which would delay a step by a frame.
            h.ui.frame(dt + 1e-9);
            steps.push_back(h.last.steps);
        }
        EXPECT_EQ(steps, c.steps) << c.fps << " fps";
    }
}

// A square at x on the root's keyframe starting at `start`.
Keyframe square_at(std::uint32_t start, double x) {
    // Only `start` and `x` vary, so two keyframes with the same `x` describe the same picture.
    Keyframe k;
    k.start = start;
    k.duration = 1;
    Shape sq;
    sq.path = {PathCmd::move_to(0, 0), PathCmd::line_to(20, 0), PathCmd::line_to(20, 20), PathCmd::close()};
    sq.fill = Paint::solid({0, 0, 255, 255});
    Element e;
    e.id = 7;
    e.transform.x = x;
    e.kind = sq;
    k.elements.push_back(e);
    return k;
}

TEST(MovieView, APictureIsMadeAgainOnlyWhenTheSceneOrTheBackgroundChanged) {
    for (MovieOptions options : {MovieOptions{}, MovieOptions::test_movie()}) {
        Document still = stage(200, 100, 10);
        // Each step moves the playhead, yet the rebuilt scene compares equal to the one shown, so
        // steps are counted without a repaint.
        still.root.layers[0].keyframes = {square_at(0, 10), square_at(1, 10)};  // two frames, one picture
        Host h(options, still);
        EXPECT_TRUE(h.last.repainted);  // the first picture
        std::vector<std::pair<int, bool>> frames;
        for (int i = 0; i < 4; ++i) {
            h.ui.frame(0.1 + 1e-9);
            frames.emplace_back(h.last.steps, h.last.repainted);
        }
        EXPECT_EQ(frames, (std::vector<std::pair<int, bool>>(4, {1, false})));
        h.ui.frame(0.01);  // between steps
        EXPECT_EQ(h.last.steps, 0);
        EXPECT_FALSE(h.last.repainted);
        // The background is part of the view the picture was made for, so changing it forces a
        // repaint even without a step.
        h.doc.background = {10, 20, 30, 255};
        h.ui.frame(0.01);
        EXPECT_TRUE(h.last.repainted);

        Document moving = stage(200, 100, 10);
        moving.root.layers[0].keyframes = {square_at(0, 10), square_at(1, 50)};
        Host m(options, moving);
        frames.clear();
        for (int i = 0; i < 4; ++i) {
            m.ui.frame(0.1 + 1e-9);
            frames.emplace_back(m.last.steps, m.last.repainted);
        }
        EXPECT_EQ(frames, (std::vector<std::pair<int, bool>>(4, {1, true})));
    }
}

// The same scripted input through the player's options and the test movie's gives the same world.
TEST(MovieView, ThePlayerAndTheTestMovieAgreeOverAHundredTicks) {
    const char* script = R"(
        let n = 0;
        if mouse_pressed() { print(`press ${mouse_x()} ${mouse_y()}`); }
        if key_pressed("a") { print("a"); }
        print(`held ${mouse_down()} wheel ${mouse_wheel()}`);
    )";
    Document d = stage(200, 100, 10);
    d.root.layers[0].keyframes[0].duration = 3;
    d.root.layers[0].keyframes[0].script = script;
    MovieOptions player;
    // Letterboxing a 200 by 100 stage into a region of that size gives scale 1 and no margins, the
    // same rectangle as the fixed scale below, so pointer positions can match exactly.
    Host a(player, d, {{200, 100}, std::nullopt});
    Host b(MovieOptions::test_movie(), d, {{200, 100}, 1.0f});
    std::vector<std::string> logs[2];
    int i = 0;
    for (Host* h : {&a, &b}) {
        for (int t = 0; t < 100; ++t) {
            // Both coordinates stay at or below 98, so every press lands on the stage, where it
            // counts for both hosts.
            if (t % 7 == 0) h->ui.move(h->stage_at(float(t % 200), float(t % 100)));
            if (t % 11 == 0) h->ui.press();
            if (t % 11 == 3) h->ui.release();
            if (t % 13 == 0) h->ui.tap(SDLK_a);
            if (t % 17 == 0) h->ui.wheel(1);
            h->ui.frame(0.1 + 1e-9);
            // `last` is replaced by each frame, so its lines must be gathered before the next one.
            for (auto& l : h->last.log_lines) logs[i].push_back(l);
        }
        ++i;
    }
    EXPECT_EQ(a.rt.tick_count, b.rt.tick_count);
    // Equal counts alone would also hold if neither host ticked; this pins one tick to each of the
    // 100 frames.
    EXPECT_EQ(a.rt.tick_count, 100u);
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_EQ(a.world().input.mouse_x, b.world().input.mouse_x);
}

}  // namespace
}  // namespace qz::movie
