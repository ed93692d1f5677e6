// The editor shell's costs:
//  1. one frame of `EditorApp::update` in the headless harness, welcome example and placeholder panels
//     (target < 1 ms);
//  2. reading an XFL folder of 2,000 files and 100 MB into its path map, files in the page cache
//     (target < 1 s);
//  3. from the start to the first drawn frame: window, settings, application object and one frame, with
//     SDL's offscreen driver (target < 500 ms).
// Best of several runs; the machine is shared, so compare the figures of one run with each other.

#include "measure.h"

#include <qz/editor_app/editor_app.h>
#include <qz/editor_app/editor_main.h>
#include <qz/editor_app/pending_files.h>
#include <qz/editor_app/settings_file.h>
#include <qz/log/log.h>
#include <qz/ui/testing/harness.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace qz;

namespace {

void harness_frame() {
    ui::testing::UiHarness h;
    auto app = editor_app::EditorApp::make({h.platform, nullptr, {"quorizel"}, false, {}});
    h.set_frame([&](ui::FrameContext& ctx) { app->update(ctx); });
    h.frames(200);  // the update check answered, windows placed
    constexpr int kFrames = 500;
    double best = 1e300, best_wall = 1e300;
    for (int run = 0; run < 7; ++run) {
        const double ms = bench::thread_ms();
        const double wall = bench::time_of([&] { h.frames(kFrames); });
        best = std::min(best, (bench::thread_ms() - ms) / kFrames);
        best_wall = std::min(best_wall, wall * 1e3 / kFrames);
    }
    fmt::print("harness frame of EditorApp::update (welcome example, tour open, placeholders; {} widgets): "
               "{:.3f} ms thread time, {:.3f} ms wall (best of 7 × {} frames)\n",
               h.ui().last_items().size(), best, best_wall, kFrames);
    app->shutdown();
}

void xfl_folder_read() {
    char t[] = "/tmp/qz-shell-bench-XXXXXX";
    const fs::path dir = mkdtemp(t);
    constexpr int kFiles = 2000;
    const std::string data(50'000, 'x');
    for (int i = 0; i < kFiles; ++i) {
        fs::path p = dir / fmt::format("LIBRARY/ordner{}/datei{}.xml", i % 40, i);
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << data;
    }
    double best = 1e300;
    std::size_t bytes = 0;
    for (int run = 0; run < 5; ++run) {
        double s = bench::time_of([&] {
            auto files = editor_app::read_xfl_folder(dir);
            bytes = 0;
            if (files)
                for (const auto& [path, data] : *files) bytes += data->size();
        });
        best = std::min(best, s);
    }
    fmt::print("XFL folder read of {} files, {:.0f} MB: {:.0f} ms (best of 5, wall)\n", kFiles, double(bytes) / 1e6, best * 1e3);
    fs::remove_all(dir);
}

void first_frame() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    char t[] = "/tmp/qz-shell-start-XXXXXX";
    const fs::path data = mkdtemp(t);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        double s = bench::time_of([&] {
            auto window = ui::Window::create(editor_app::editor_window_options());
            if (!window) {
                fmt::print(stderr, "no window: {}\n", window.error().to_string());
                return;
            }
            editor_app::SettingsFile settings(editor_app::settings_path((*window)->platform().own_folder()));
            settings.apply_to_toolkit();
            auto app = editor_app::EditorApp::make({(*window)->platform(), settings.settings(), {"quorizel"},
                                                    (*window)->gpu(), {}});
            (*window)->frame([&](ui::FrameContext& ctx) { app->update(ctx); });
            app->shutdown();
        });
        best = std::min(best, s);
    }
    fmt::print("start to the first drawn frame (offscreen, window, settings, app, one frame): {:.0f} ms (best of 5, wall)\n",
               best * 1e3);
    fs::remove_all(data);
}

}  // namespace

int main() {
    log::init(log::Level::err);
    harness_frame();
    xfl_folder_read();
    first_frame();
    return 0;
}
