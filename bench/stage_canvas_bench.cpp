// The stage canvas's frame, in a 1000 × 600 area: on SDL's offscreen driver (OpenGL through EGL, llvmpipe
// without a GPU) the welcome example rendered anew and unchanged (shown again without rendering), and 2,000
// gradient-filled, stroked shapes against the export path of the same frame in the same run (display list,
// scene building and Cairo's offscreen rendering); in the headless harness, without a GPU, the frame with
// rulers, grid and 100 guides over those 2,000 shapes, without and with onion skins. Budgets: 8 ms, 1 ms,
// 1.1 × the export path (33 ms if Cairo allows), 3 ms.

#include "canvas_window.h"
#include "measure.h"

#include <qz/core/display.h>
#include <qz/editor_app/editor_app.h>
#include <qz/editor_app/editor_main.h>
#include <qz/editor_app/stage_canvas.h>
#include <qz/log/log.h>
#include <qz/render/scene_renderer.h>
#include <qz/render/target.h>
#include <qz/ui/testing/events.h>
#include <qz/ui/testing/harness.h>
#include <qz/ui/window.h>

#include <GL/gl.h>
#include <SDL.h>
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace qz;

namespace {

constexpr float kAreaW = 1000, kAreaH = 600;

// 2,000 shapes of 40 × 30 on a 1000 × 600 stage, each with a linear gradient and a 2-point stroke, on five
// frames (for the onion skins).
Document many_shapes() {
    Document d = Document::make(kAreaW, kAreaH, 24);
    Layer layer;
    layer.id = 2;
    layer.name = "Formen";
    std::uint64_t id = 100;
    for (std::uint32_t f = 0; f < 5; ++f) {
        Keyframe k;
        k.start = f;
        k.duration = 1;
        for (int i = 0; i < 2000; ++i) {
            Element e;
            e.id = id++;
            e.transform.x = (i % 50) * 20 + f;
            e.transform.y = (i / 50) * 15;
            Shape s;
            s.path = {PathCmd::move_to(0, 0), PathCmd::line_to(40, 0), PathCmd::quad_to(50, 15, 40, 30),
                      PathCmd::line_to(0, 30), PathCmd::close()};
            s.fill = Paint::Linear{{0, 0}, {40, 30}, {{0.0f, {250, 120, 20, 255}}, {1.0f, {20, 80, 220, 200}}}};
            StrokeStyle st;
            st.paint = Paint::solid({10, 10, 10, 255});
            st.width = 2;
            s.stroke = st;
            e.kind = std::move(s);
            k.elements.push_back(std::move(e));
        }
        layer.keyframes.push_back(std::move(k));
    }
    d.root.layers = {layer};
    d.next_id = id;
    return d;
}

// The canvas alone in a window of the area's size at the top-left corner.
void canvas_window(editor_app::EditorApp& app, ui::FrameContext& ctx) { bench::canvas_window(app, ctx, kAreaW, kAreaH); }

// A 1:1 view of the whole stage, no fitting.
void one_to_one(editor_app::EditorApp& app) {
    app.state.fit_requested = false;
    app.canvas.auto_fit = false;
    app.state.zoom = 1;
    app.state.pan = {0, 0};
}

double report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    fmt::print("  {:<52} best {:7.2f} ms, median {:7.2f} ms ({} frames)\n", what, ms.front(), ms[ms.size() / 2],
               ms.size());
    return ms[ms.size() / 2];
}

int gpu_part() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ui::testing::ignore_driver_focus_events();
    ui::WindowOptions options = editor_app::editor_window_options();
    options.width = int(kAreaW);
    options.height = int(kAreaH);
    options.min_width = options.min_height = 0;
    options.idle_wait_ms = 0;
    auto window = ui::Window::create(options);
    if (!window) {
        fmt::print(stderr, "no window: {}\n", window.error().to_string());
        return 1;
    }
    ui::Window& w = **window;
    auto no_check = [](const std::atomic<bool>&) -> editor_app::UpdateResult { return qz::unexpected(std::string("none")); };
    auto app = editor_app::EditorApp::make({w.platform(), nullptr, {"quorizel"}, w.gpu(), no_check});
    bool force = false;
    double canvas_ms = 0;  // of the last frame: the canvas's own part (its scene, rendering and upload)
    auto frame = [&] {
        w.frame([&](ui::FrameContext& ctx) {
            if (force) app->canvas.painted = false;
            canvas_ms = bench::time_of([&] {
                canvas_window(*app, ctx);
                if (w.gpu()) glFinish();
            }) * 1e3;
            ctx.request_repaint();
        });
        if (w.gpu()) glFinish();
    };
    // Whole frames (toolkit, swap) and the canvas's part of each.
    auto measure = [&](std::vector<double>& whole, std::vector<double>& part) {
        whole.push_back(bench::time_of(frame) * 1e3);
        part.push_back(canvas_ms);
    };
    fmt::print("stage canvas, area {} × {}, {}\n", kAreaW, kAreaH, w.gpu() ? "OpenGL" : "software renderer");
    for (int i = 0; i < 10; ++i) frame();

    std::vector<double> fresh, same, fresh_part, same_part;
    for (int round = 0; round < 5; ++round) {
        force = true;
        for (int i = 0; i < 20; ++i) measure(fresh, fresh_part);
        force = false;
        for (int i = 0; i < 20; ++i) measure(same, same_part);
    }
    report("welcome example, rendered: whole frame", fresh);
    report("  of which the canvas (budget 8 ms)", fresh_part);
    report("welcome example, unchanged: whole frame", same);
    report("  of which the canvas (budget 1 ms)", same_part);

    app->state.open_document(many_shapes(), "Formen.qzd");
    one_to_one(*app);
    frame();
    std::vector<double> stage, stage_part, exported;
    const Document& d = app->state.document;
    render::RenderCache cache;
    for (int round = 0; round < 5; ++round) {
        force = true;
        for (int i = 0; i < 4; ++i) measure(stage, stage_part);
        for (int i = 0; i < 4; ++i)
            exported.push_back(bench::time_of([&] {
                render::RenderScene scene;
                render::SceneRenderer::render_frame(scene, d, display_list(d, d.root, 0, false), Affine{}, cache, true);
                (void)render::render_offscreen(scene, std::uint32_t(kAreaW), std::uint32_t(kAreaH), render::Color{});
            }) * 1e3);
    }
    report("2,000 gradient shapes on the stage: whole frame", stage);
    const double s = report("  of which the canvas", stage_part);
    const double e = report("the same frame on the export path (Cairo)", exported);
    fmt::print("  canvas / export median: {:.2f} (budget 1.1; 33 ms if Cairo allows)\n", s / e);
    app->shutdown();
    return 0;
}

int harness_part() {
    ui::testing::UiHarness h;
    auto app = editor_app::EditorApp::make({h.platform, nullptr, {"quorizel"}, false, {}});
    app->state.open_document(many_shapes(), "Formen.qzd");
    one_to_one(*app);
    editor::EditorState& s = app->state;
    s.show_rulers = s.show_grid = true;
    s.grid_size = 10;
    for (int i = 0; i < 100; ++i) s.document.guides.push_back({i % 2 == 0, double(i * 9)});
    s.current_frame = 2;
    h.set_frame([&](ui::FrameContext& ctx) { canvas_window(*app, ctx); });
    h.move({500, 300});
    h.frames(5);
    fmt::print("harness, no GPU: rulers, grid (10), 100 guides, 2,000 shapes\n");
    std::vector<double> plain, onion;
    for (int round = 0; round < 5; ++round) {
        s.onion_skin = false;
        for (int i = 0; i < 10; ++i) plain.push_back(bench::time_of([&] { h.frame(); }) * 1e3);
        s.onion_skin = true;
        for (int i = 0; i < 4; ++i) onion.push_back(bench::time_of([&] { h.frame(); }) * 1e3);
    }
    report("frame (budget 3 ms)", plain);
    report("with onion skins (4 more frames of 2,000)", onion);
    app->shutdown();
    return 0;
}

}  // namespace

int main() {
    qz::log::init(qz::log::Level::warn);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (int rc = harness_part()) return rc;
    return gpu_part();
}
