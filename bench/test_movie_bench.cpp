// The test movie against the player, on Mesa's software OpenGL (SDL's offscreen driver without an X
// display), for the welcome movie and the busy 550 × 400 movie, both at scale 1 and one step per frame:
//  1. the median whole frame in the test-movie window (inside the editor's window loop, no other panels)
//     and in the player's loop, and the host's cost beyond tick, scene and picture;
//  2. while paused without input: whether the window asks for frames, and the CPU used per wall second.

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

std::unique_ptr<ui::Window> open_window(int w, int h, int idle_wait_ms) {
    ui::WindowOptions o;
    o.title = "test movie bench";
    o.width = w;
    o.height = h;
    o.idle_wait_ms = idle_wait_ms;
    auto window = ui::Window::create(o);
    if (!window) {
        fmt::print(stderr, "no window: {}\n", window.error().to_string());
        std::exit(1);
    }
    return std::move(*window);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median seconds of `frames` frames of one step each.
template <class Frame> double frame_time(ui::Window& window, ui::FakePlatform& platform, double fps, Frame&& fn) {
    auto frame = [&] {
        platform.clock += 1.0 / fps;
        window.frame(platform, fn);
    };
    for (int i = 0; i < 10; ++i) frame();
    std::vector<double> times;
    for (int i = 0; i < 96; ++i) {
        auto t = Clock::now();
        frame();
        times.push_back(seconds_since(t));
    }
    return median(times);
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
    // The player: a window of the stage's size, so the letterbox scale is 1.
    double player;
    {
        auto window = open_window(int(doc.width), int(doc.height), 0);
        ui::FakePlatform platform;
        player::PlayerApp app(platform, false);
        app.load_into_app(name, Result<Document>(doc));
        player = frame_time(*window, platform, doc.fps, [&](ui::FrameContext& ctx) { app.update(ctx); });
    }
    // The test movie: a screen tall enough that the width term (stage width) gives scale 1.
    double test, shared;
    {
        auto window = open_window(int(doc.width) + 200, int(doc.height) + 500, 0);
        ui::FakePlatform platform;
        editor_app::EditorApp app;
        if (window->gpu()) app.render_state.emplace();
        app.test_movie = editor_app::TestMovieSession::make(doc, "bench.qzd");
        test = frame_time(*window, platform, doc.fps, [&](ui::FrameContext& ctx) {
            if (!editor_app::show_test_movie(app, ctx)) std::exit(1);
        });
        shared = shared_work(doc);
    }
    fmt::print("{} ({} x {}): test movie {:.2f} ms, player {:.2f} ms per frame = {:.2f} x; shared tick and picture "
               "{:.2f} ms, the test movie's host beyond it {:.2f} ms\n",
               name, doc.width, doc.height, test * 1e3, player * 1e3, test / player, shared * 1e3,
               (test - shared) * 1e3);
}

void paused_cost() {
    auto window = open_window(800, 900, 500);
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
