// The program entry: logging, the start movie (read once: it sizes the window and becomes the movie),
// the window and the loop.

#include "qz/player/player_app.h"

#include <qz/log/log.h>

#include <cstdio>

namespace qz::player {

int player_main(int argc, char** argv) {
    // The world already logs every script line under its own target; the player writes each once.
    qz::log::init("info,qz_runtime::world=warn");

    if (auto missing = ui::missing_display_message(english_for_locale(ui::locale_from_environment()))) {
        std::fprintf(stderr, "%.*s\n", int(missing->size()), missing->data());
        return 1;
    }
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::optional<StartMovie> start = find_start_movie("/proc/self/exe", args);
    std::optional<Result<Document>> loaded;
    WindowSize size;
    if (start) {
        loaded = load_start_movie(*start);
        if (*loaded) size = window_size_for_stage((*loaded)->width, (*loaded)->height);
        else std::fprintf(stderr, "qzplayer: %s: %s\n", start->name.c_str(), loaded->error().to_string().c_str());
        start->bytes = {};
    }

    ui::WindowOptions options;
    options.title = "Quorizel Player";
    options.width = size.width;
    options.height = size.height;
    options.accept_drops = true;
    auto window = ui::Window::create(options);
    if (!window) {
        std::fprintf(stderr, "qzplayer: %s\n", window.error().to_string().c_str());
        return 1;
    }
    ui::Platform& platform = (*window)->platform();
    PlayerApp app(platform, ui_language_english(platform));
    if (start) app.load_into_app(start->name, std::move(*loaded));
    (*window)->run([&](ui::FrameContext& ctx) { app.update(ctx); });
    return 0;
}

}  // namespace qz::player
