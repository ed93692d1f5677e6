// The shared movie host in the headless harness: the options where the player and the test movie part,
// consumed entries, pause and the single step, and the fixed-scale placement.

#include <qz/movie/movie_view.h>
#include <qz/ui/testing/harness.h>

#include <gtest/gtest.h>
#include <imgui.h>

namespace qz::movie {
namespace {

Document stage(double w = 200, double h = 100, double fps = 10) { return Document::make(w, h, fps); }

struct Host {
    Document doc;
    runtime::Runtime rt;
    MovieView view;
    StagePlacement placement;
    MovieFrame last;
    ui::testing::UiHarness ui;

    explicit Host(MovieOptions options, Document d = stage(), StagePlacement p = {{200, 100}, 1.0f})
        : doc(std::move(d)), rt(runtime::create_runtime(doc)), view(options), placement(p) {
        ui.set_frame([this](ui::FrameContext& ctx) {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({600, 400});
            ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
            last = view.frame(ctx, doc, rt, placement, nullptr);
            ImGui::End();
        });
        ui.frame();
    }
    runtime::World& world() { return *rt.world; }
    // The stage's top-left corner in the harness window.
    ui::Point stage_at(float x, float y) const {
        const ui::UiItem* item = ui.find("##stage");
        return item ? ui::Point{item->rect.min.x + x, item->rect.min.y + y} : ui::Point{x, y};
    }
};

MovieOptions test_movie_options() {
    MovieOptions o;
    o.log_target = "quorizel";
    o.punctuation_keys = false;
    o.fullscreen_requests = false;
    o.keys_need_stage = true;
    o.repaint_while_running = true;
    return o;
}

TEST(MovieView, PunctuationKeysReachOnlyAHostThatForwardsThem) {
    for (bool punctuation : {true, false}) {
        MovieOptions o;
        o.punctuation_keys = punctuation;
        Host h(o);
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
    h.ui.next().consume_shortcut({.ctrl = true}, SDLK_RETURN);
    h.ui.frame(0.1);
    EXPECT_FALSE(h.world().input.keys_held.contains("enter"));
}

TEST(MovieView, APausedStageAwayFromThePointerHearsOnlyThePointer) {
    Host h(test_movie_options());
    h.view.set_paused(true);
    h.ui.move({500, 350});
    h.ui.key_down(SDLK_b);
    h.ui.type("x");
    h.ui.wheel(1);
    h.ui.frame();
    EXPECT_FALSE(h.world().input.keys_held.contains("b"));
    EXPECT_EQ(h.world().input.typed_text, "");
    EXPECT_EQ(h.world().input.wheel, 0);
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
    Host h(test_movie_options());
    h.ui.frame(0.1);
    EXPECT_EQ(h.last.steps, 1);
    EXPECT_TRUE(h.ui.repaint_requested);
    h.view.set_paused(true);
    h.ui.frame(0.1);
    EXPECT_EQ(h.last.steps, 0);
    h.view.request_single_step();
    h.ui.frame(0.1);
    EXPECT_EQ(h.last.steps, 1);
    h.ui.frame(0.1);
    EXPECT_EQ(h.last.steps, 0);
}

TEST(MovieView, TheFixedScaleMapsThePointerFromTheStageCorner) {
    Host h(test_movie_options(), stage(100, 50), {{200, 100}, 2.0f});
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
        h.world().requests.fullscreen = true;
        h.ui.frame();
        EXPECT_EQ(h.ui.platform.fullscreen_calls.size(), honour ? 1u : 0u);
    }
}

}  // namespace
}  // namespace qz::movie
