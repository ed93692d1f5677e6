// The program entry.

#include "qz/editor_app/editor_main.h"

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/settings_file.h"

#include <qz/examples/export_example.h>
#include <qz/log/log.h>
#include <qz/core/process.h>

#include <curl/curl.h>

#include <cstdio>
#include <iostream>

namespace qz::editor_app {

ui::WindowOptions editor_window_options() {
    ui::WindowOptions o;
    o.title = "Quorizel";
    o.width = 1400;
    o.height = 880;
    o.min_width = 900;
    o.min_height = 600;
    o.accept_drops = true;
    o.idle_wait_ms = 60'000;
    return o;
}

int editor_main(int argc, char** argv) {
    qz::ignore_sigpipe();
    log::init(log::Level::warn);
    std::vector<std::string> args(argv, argv + argc);
    if (std::optional<int> status = examples::run_export_example(args, std::cerr)) return *status;

    // The settings are read before the window: the one line without a display speaks their language.
    SettingsFile settings(settings_path(ui::program_folder()));
    const bool english = interface_english(settings.settings(), ui::locale_from_environment());
    if (auto missing = ui::missing_display_message(english)) {
        std::fprintf(stderr, "%.*s\n", int(missing->size()), missing->data());
        return 1;
    }

    // Before any thread: curl's global set-up is not thread-safe.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    bool checks_ended = true;
    {
        auto window = ui::Window::create(editor_window_options());
        if (!window) {
            std::fprintf(stderr, "quorizel: %s\n", window.error().to_string().c_str());
            curl_global_cleanup();
            return 1;
        }
        ui::Platform& platform = (*window)->platform();
        settings.apply_to_toolkit();
        std::unique_ptr<EditorApp> app = EditorApp::make({platform, settings.settings(), args, (*window)->gpu(), {}});
        (*window)->run([&](ui::FrameContext& ctx) {
            app->update(ctx);
            const double now = ctx.platform.now();
            if (double wait = settings.due_in(now); wait > 0) ctx.request_repaint(wait);
            else settings.write(*app, now);
        });
        settings.write(*app, platform.now());
        checks_ended = app->shutdown();
    }
    // A check thread that did not end in time may still use curl: then its globals stay.
    if (checks_ended) curl_global_cleanup();
    return 0;
}

}  // namespace qz::editor_app
