// The test movie against the player, on Mesa's software OpenGL (SDL's offscreen driver without an X
// display), for the welcome movie and the busy 550 × 400 movie, both at scale 1 and one step per frame:
//  1. the median whole frame in the test-movie window (inside the editor's window loop, no other panels)
//     and in the player's loop, and the host's cost beyond tick, scene and picture;
//  2. while paused without input: whether the window asks for frames, and the CPU used per wall second.

#include "bench_window.h"
#include "busy_movie.h"
#include "measure.h"

#include <qz/editor_app/editor_app.h>
#include <qz/editor_app/test_movie.h>
#include <qz/examples/examples.h>
#include <qz/player/player_app.h>
#include <qz/render/raster.h>
#include <qz/ui/scene_target.h>
#include <qz/ui/window.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

using namespace qz;
using Clock = std::chrono::steady_clock;

namespace {

using bench::seconds_since;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct FrameTimes {
    double whole = 0;  // the window's frame: input, the host, the UI's drawing and the present
    double host = 0;   // the frame function alone: the host with its tick, scene and picture
};

// Medians over 96 frames of one step each.
template <class Frame> FrameTimes frame_time(ui::Window& window, ui::FakePlatform& platform, double fps, Frame&& fn) {
    double inside = 0;
    auto frame = [&] {
        platform.clock += 1.0 / fps;
        window.frame(platform, [&](ui::FrameContext& ctx) {
            auto t = Clock::now();
            fn(ctx);
            inside = seconds_since(t);
        });
    };
    for (int i = 0; i < 10; ++i) frame();
    std::vector<double> whole, host;
    for (int i = 0; i < 96; ++i) {
        auto t = Clock::now();
        frame();
        whole.push_back(seconds_since(t));
        host.push_back(inside);
    }
    return {median(whole), median(host)};
}

// Median seconds of the work both hosts share: tick, render list, scene, rasterise and upload.
double shared_work(const Document& doc) {
    runtime::Runtime rt = runtime::create_runtime(doc);
    render::RenderCache cache;
    render::RenderScene scene;
    ui::SceneTarget target;
    std::vector<double> times;
    auto w = std::uint32_t(doc.width), h = std::uint32_t(doc.height);
    for (int i = 0; i < 96; ++i) {
        auto t = Clock::now();
        runtime::tick(rt);
        auto items = rt.world->render_list();
        scene.reset();
        render::SceneRenderer::render_frame(scene, doc, items, Affine::identity(), cache, true);
        if (!target.render(scene, w, h, render::Color::from_rgba(doc.background))) std::exit(1);
        times.push_back(seconds_since(t));
    }
    return median(times);
}

void compare(const char* name, const Document& doc) {
    // Both in a window of the same size, tall enough that the test movie's width term gives scale 1; the
    // player letterboxes the stage into it.
    const int width = int(doc.width) + 200, height = int(doc.height) + 500;
    FrameTimes player, test;
    {
        auto window = bench::open_window("test movie bench", width, height, 0);
        ui::FakePlatform platform;
        player::PlayerApp app(platform, false);
        app.load_into_app(name, Result<Document>(doc));
        player = frame_time(*window, platform, doc.fps, [&](ui::FrameContext& ctx) { app.update(ctx); });
    }
    double shared;
    {
        auto window = bench::open_window("test movie bench", width, height, 0);
        ui::FakePlatform platform;
        editor_app::EditorApp app;
        if (window->gpu()) app.render_state.emplace();
        app.test_movie = editor_app::TestMovieSession::make(doc, "bench.qzd");
        test = frame_time(*window, platform, doc.fps, [&](ui::FrameContext& ctx) {
            if (!editor_app::show_test_movie(app, ctx)) std::exit(1);
        });
        shared = shared_work(doc);
    }
    fmt::print("{} ({} x {}, window {} x {}): whole frame: test movie {:.2f} ms, player {:.2f} ms = {:.2f} x\n", name,
               doc.width, doc.height, width, height, test.whole * 1e3, player.whole * 1e3, test.whole / player.whole);
    fmt::print("  the host with tick and picture: test movie {:.2f} ms, player {:.2f} ms; tick, scene and picture "
               "alone at scale 1 {:.2f} ms, so the test movie's host beyond them {:.2f} ms\n",
               test.host * 1e3, player.host * 1e3, shared * 1e3, (test.host - shared) * 1e3);
}

void paused_cost() {
    auto window = bench::open_window("test movie bench", 800, 900, 500);
    editor_app::EditorApp app;
    if (window->gpu()) app.render_state.emplace();
    app.test_movie = editor_app::TestMovieSession::make(bench::busy_movie(), "bench.qzd");
    app.test_movie->view().set_paused(true);
    bool repaint = false;
    auto frame = [&] {
        window->frame([&](ui::FrameContext& ctx) {
            editor_app::show_test_movie(app, ctx);
            repaint = ctx.repaint || ctx.repaint_after.has_value();
        });
    };
    for (int i = 0; i < 10; ++i) frame();
    double cpu = bench::process_cpu_seconds();
    auto t = Clock::now();
    int frames = 0;
    while (seconds_since(t) < 3) {
        frame();
        ++frames;
    }
    double wall = seconds_since(t);
    fmt::print("paused without input: repaint asked {}, CPU {:.3f} cores ({} frames in {:.1f} s)\n",
               repaint ? "yes" : "no", (bench::process_cpu_seconds() - cpu) / wall, frames, wall);
}

}  // namespace

int main() {
    compare("welcome", examples::build_welcome_example());
    compare("busy", bench::busy_movie());
    paused_cost();
    return 0;
}
