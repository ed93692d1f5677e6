// The player on Mesa's software OpenGL (llvmpipe; SDL's offscreen driver when there is no X display):
//  1. one frame (step, render list, scene, rasterise, upload, present) of a 550 × 400 movie of 200 moving
//     gradient shapes, and the Cairo rasterising of the same scenes alone; the frame of the same shapes
//     standing still, whose picture need not be rasterised again;
//  2. the process's CPU time per wall second while a 24 fps movie plays and on the open screen, with the
//     real frame pacing;
//  3. start to first frame of a standalone player carrying a 30 MB project, against `load_project` of it.

#include "bench_window.h"
#include "busy_movie.h"
#include "measure.h"

#include <qz/core/appended_project.h>
#include <qz/core/files.h>
#include <qz/core/project_file.h>
#include <qz/player/player_app.h>
#include <qz/render/raster.h>
#include <qz/ui/scene_target.h>
#include <qz/ui/window.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <unistd.h>

using namespace qz;
using namespace qz::player;
using Clock = std::chrono::steady_clock;

namespace {

using bench::seconds_since;

Bytes project_bytes_or_die(const Document& d) {
    auto bytes = save_project(d);
    if (!bytes) {
        fmt::print(stderr, "save failed: {}\n", bytes.error().to_string());
        std::exit(1);
    }
    return std::move(*bytes);
}

// The player's frames of the movie, one step each, in seconds, sorted.
std::vector<double> player_frames(ui::Window& window, const Document& doc) {
    ui::FakePlatform platform;
    PlayerApp app(platform, false);
    app.load_into_app("busy.qzd", project_bytes_or_die(doc));
    auto frame = [&] {
        platform.clock += 1.0 / 24;  // exactly one step per frame
        window.frame(platform, [&](ui::FrameContext& ctx) { app.update(ctx); });
    };
    for (int i = 0; i < 10; ++i) frame();
    std::vector<double> frames;
    for (int i = 0; i < 96; ++i) {
        auto t = Clock::now();
        frame();
        frames.push_back(seconds_since(t));
    }
    std::sort(frames.begin(), frames.end());
    return frames;
}

void frame_cost() {
    auto window = bench::open_window("player bench", 550, 400, 0);
    Document doc = bench::busy_movie();
    std::vector<double> frames = player_frames(*window, doc);
    std::vector<double> still = player_frames(*window, bench::busy_movie(true));

    // The rasterising alone, of the scenes of the same movie.
    runtime::Runtime rt = runtime::Runtime::create(doc);
    render::RenderCache cache;
    render::RenderScene scene;
    render::Pixmap pixmap;
    ui::SceneTarget target;  // in the window's GL context
    std::vector<double> raster, step, build, upload;
    for (int i = 0; i < 96; ++i) {
        auto t0 = Clock::now();
        rt.tick();
        auto items = rt.world->render_list();
        step.push_back(seconds_since(t0));
        auto t1 = Clock::now();
        scene.reset();
        render::SceneRenderer::render_frame(scene, doc, items, Affine::identity(), cache, true);
        build.push_back(seconds_since(t1));
        auto t = Clock::now();
        if (!render::rasterize(scene, 550, 400, render::Color::from_rgba(doc.background), pixmap)) std::exit(1);
        raster.push_back(seconds_since(t));
        auto u = Clock::now();
        if (!target.render(scene, 550, 400, render::Color::from_rgba(doc.background))) std::exit(1);
        upload.push_back(seconds_since(u));
    }
    std::sort(raster.begin(), raster.end());
    std::sort(step.begin(), step.end());
    std::sort(build.begin(), build.end());
    std::sort(upload.begin(), upload.end());
    double median = frames[frames.size() / 2], cairo = raster[raster.size() / 2];
    fmt::print("frame of 200 moving gradient shapes, 550 x 400 ({}): median {:.2f} ms, best {:.2f} ms, worst {:.2f} ms\n",
               window->gpu() ? "OpenGL" : "software renderer", median * 1e3, frames.front() * 1e3,
               frames.back() * 1e3);
    fmt::print("  Cairo rasterising alone: median {:.2f} ms = {:.0f} % of the frame\n", cairo * 1e3,
               100 * cairo / median);
    fmt::print("  step and render list {:.2f} ms, scene building {:.2f} ms, rasterise and upload {:.2f} ms (medians)\n",
               step[step.size() / 2] * 1e3, build[build.size() / 2] * 1e3, upload[upload.size() / 2] * 1e3);
    fmt::print("frame of the same shapes standing still: median {:.2f} ms, best {:.2f} ms, worst {:.2f} ms\n",
               still[still.size() / 2] * 1e3, still.front() * 1e3, still.back() * 1e3);
}

void cpu_use() {
    for (bool movie : {true, false}) {
        auto window = bench::open_window("player bench", 550, 400, 500);
        PlayerApp app(window->platform(), false);
        if (movie) {
            Document d = bench::busy_movie();
            app.load_into_app("busy.qzd", project_bytes_or_die(d));
        }
        for (int i = 0; i < 10; ++i) window->frame([&](ui::FrameContext& ctx) { app.update(ctx); });
        double cpu = bench::process_cpu_seconds();
        auto t = Clock::now();
        int frames = 0;
        while (seconds_since(t) < 3) {
            window->frame([&](ui::FrameContext& ctx) { app.update(ctx); });
            ++frames;
        }
        double wall = seconds_since(t);
        fmt::print("CPU {}: {:.2f} cores ({} frames in {:.1f} s)\n",
                   movie ? "while the 24 fps movie plays" : "on the open screen", (bench::process_cpu_seconds() - cpu) / wall,
                   frames, wall);
    }
}

void standalone_start() {
    // A project of about 30 MB: a 2800 × 2700 image of noise (it does not compress) shown scaled down.
    Document d = Document::make(550, 400, 24);
    Asset image;
    image.id = 5;
    image.name = "noise";
    Bytes pixels(std::size_t(2800) * 2700 * 4);
    std::mt19937 rng(3);
    for (auto& p : pixels) p = std::uint8_t(rng());
    image.kind = AssetKind::Image{2800, 2700, make_bytes(std::move(pixels))};
    d.assets.push_back(image);
    Element e;
    e.id = 6;
    e.transform.scale_x = e.transform.scale_y = 0.15;
    e.kind = Bitmap{5};
    d.root.layers[0].keyframes[0].elements.push_back(e);
    d.next_id = 7;
    Bytes project = project_bytes_or_die(d);

    // This program stands in for the player's own file.
    auto self = qz::read_regular_file("/proc/self/exe");
    if (!self) std::exit(1);
    Bytes exe = *self;
    exe.insert(exe.end(), project.begin(), project.end());
    for (int i = 0; i < 8; ++i) exe.push_back(std::uint8_t(std::uint64_t(project.size()) >> (8 * i)));
    exe.insert(exe.end(), kAppendedProjectMagic.begin(), kAppendedProjectMagic.end());
    char path[] = "/tmp/qz-standalone-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) std::exit(1);
    close(fd);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(exe.data()), std::streamsize(exe.size()));

    double best_start = 1e9, best_load = 1e9;
    for (int run = 0; run < 5; ++run) {
        auto t = Clock::now();
        auto start = find_start_movie(path, {});
        if (!start) std::exit(1);
        auto loaded = load_movie_bytes(start->name, start->bytes);
        WindowSize size = window_size_for_stage(loaded ? loaded->width : 0, loaded ? loaded->height : 0);
        auto window = bench::open_window("player bench", size.width, size.height, 0);
        ui::FakePlatform platform;
        PlayerApp app(platform, false);
        app.load_into_app(start->name, std::move(loaded));
        platform.clock += 1.0 / 24;
        window->frame(platform, [&](ui::FrameContext& ctx) { app.update(ctx); });
        best_start = std::min(best_start, seconds_since(t));

        auto l = Clock::now();
        auto again = load_project(project);
        best_load = std::min(best_load, seconds_since(l));
        if (!again) std::exit(1);
    }
    std::remove(path);
    fmt::print("standalone start to first frame, {:.1f} MB project: best {:.1f} ms; load_project alone {:.1f} ms; "
               "the rest {:.1f} ms\n",
               double(project.size()) / 1e6, best_start * 1e3, best_load * 1e3, (best_start - best_load) * 1e3);
}

}  // namespace

int main() {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    frame_cost();
    cpu_use();
    standalone_start();
}
