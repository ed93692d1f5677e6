// The editor's UI frame: update, render and swap of the whole window at 1400 × 880 on SDL's offscreen
// driver (OpenGL through EGL, llvmpipe on a machine without a GPU), with every panel (placeholders until
// their parts land), the menu bar and, in the measured case, the File menu and its export submenu open.
// This is the budget the panels must keep: 8 ms. Best and median of runs of frames; the machine is shared,
// so the open and closed menus are measured in turns and their ratio matters more than the absolute times.

#include "measure.h"

#include <qz/editor_app/editor_app.h>
#include <qz/editor_app/editor_main.h>
#include <qz/editor_app/translation.h>
#include <qz/log/log.h>
#include <qz/ui/testing/events.h>
#include <qz/ui/window.h>

#include <GL/gl.h>
#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

using namespace qz;

namespace {

SDL_Event pointer(Uint32 type, ui::Point p) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = int(p.x);
        e.motion.y = int(p.y);
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = int(p.x);
        e.button.y = int(p.y);
    }
    return e;
}

}  // namespace

int main() {
    qz::log::init(qz::log::Level::warn);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The offscreen driver reports pointer changes of its own that would undo the clicks below.
    ui::testing::ignore_driver_focus_events();
    ui::WindowOptions options = editor_app::editor_window_options();
    options.idle_wait_ms = 0;  // frames one after another, unpaced
    auto window = ui::Window::create(options);
    if (!window) {
        fmt::print(stderr, "no window: {}\n", window.error().to_string());
        return 1;
    }
    ui::Window& w = **window;
    auto no_check = [](const std::atomic<bool>&) -> editor_app::UpdateResult { return qz::unexpected(std::string("none")); };
    auto app = editor_app::EditorApp::make({w.platform(), nullptr, {"quorizel"}, w.gpu(), no_check});
    app->tour_step.reset();
    editor_app::set_english(false);  // the labels clicked below are the German ones
    // Until the frame's pixels are done: llvmpipe draws when it must, not when it is asked.
    double update_ms = 0;  // of the last frame: the editor's own part, without feeding, rendering and swapping
    auto frame = [&] {
        w.frame([&](ui::FrameContext& ctx) {
            update_ms = bench::time_of([&] { app->update(ctx); }) * 1e3;
            ctx.request_repaint();
        });
        if (w.gpu()) glFinish();
    };
    // A click on an item of the last frame, one step per frame.
    auto click = [&](const char* label) {
        const ui::UiItem* item = w.ui().last_items().find(label);
        if (!item) return false;
        const ui::Point at = item->rect.center();
        for (Uint32 type : {Uint32(SDL_MOUSEMOTION), Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
            SDL_Event e = pointer(type, at);
            SDL_PushEvent(&e);
            frame();
        }
        frame();
        return true;
    };
    for (int i = 0; i < 20; ++i) frame();
    fmt::print("editor frame at {} × {}, {}\n", options.width, options.height, w.gpu() ? "OpenGL" : "software renderer");

    // The closed bar, then the File menu with its export submenu, frames measured in turns.
    constexpr int kFrames = 30;
    std::vector<double> closed, open, updates;
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < kFrames; ++i) closed.push_back(bench::time_of(frame) * 1e3);
        if (!click("Datei") || !click("Exportieren") || !w.ui().last_items().find("PNG-Sequenz")) {
            fmt::print(stderr, "the File menu did not open\n");
            return 1;
        }
        for (int i = 0; i < kFrames; ++i) {
            open.push_back(bench::time_of(frame) * 1e3);
            updates.push_back(update_ms);
        }
        click("Datei");  // closes the menu again
    }
    auto report = [](const char* what, std::vector<double> ms) {
        std::sort(ms.begin(), ms.end());
        fmt::print("  {:<34} best {:6.2f} ms, median {:6.2f} ms, 90th percentile {:6.2f} ms ({} frames)\n", what,
                   ms.front(), ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.size());
        return ms[ms.size() / 2];
    };
    const double a = report("panels and menu bar", closed);
    const double b = report("with File and Export open", open);
    report("of which EditorApp::update", updates);
    fmt::print("  open / closed median: {:.2f}; budget 8 ms per frame\n", b / a);
    app->shutdown();
    return 0;
}
