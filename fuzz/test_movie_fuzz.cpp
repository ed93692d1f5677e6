// Bytes read as a project file and played as the editor's test movie in the headless harness: five frames
// with pointer presses on and off the stage, keys (punctuation, Backspace repeats, Escape), text and the
// wheel. Nothing may crash, hang or grow without bound; save data goes into a temporary folder.

#include <qz/core/project_file.h>
#include <qz/editor_app/editor_app.h>
#include <qz/editor_app/test_movie.h>
#include <qz/ui/testing/harness.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

using namespace qz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static char folder[] = "/tmp/qz-test-movie-fuzz-XXXXXX";
    if (mkdtemp(folder)) setenv("XDG_DATA_HOME", folder, 1);
    unsetenv("APPDATA");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    auto doc = load_project(std::span(data, size));
    if (!doc) return 0;
    static editor_app::EditorApp app;
    // Without the symbol face: fontconfig's lookup keeps allocations that the leak check would report.
    static ui::testing::UiHarness h(
        [](ui::FrameContext& ctx) {
            if (app.test_movie && !editor_app::show_test_movie(app, ctx)) app.test_movie.reset();
        },
        {1280, 800}, std::nullopt);
    app.test_movie.reset();
    app.test_movie = editor_app::TestMovieSession::make(std::move(*doc), "fuzz.qzd");
    runtime::Runtime& rt = app.test_movie->runtime();
    // Keep endless loops cheap: the movie's limits are larger, but the rules are the same.
    rt.max_run_operations = 20'000;
    rt.max_tick_operations = 50'000;

    const ui::Point points[] = {{30, 60}, {200, 200}, {-5, 3000}, {90, 120}, {600, 90}};
    const SDL_Keycode keys[] = {SDLK_a, SDLK_SLASH, SDLK_BACKSPACE, SDLK_ESCAPE, SDLK_F5};
    for (int i = 0; i < 5 && app.test_movie; ++i) {
        h.move(points[i]);
        if (i % 2 == 0) h.press();
        else h.release();
        h.key_down(keys[i], {.shift = i == 1}, i == 2);
        h.type("x");
        h.wheel(i % 2 ? 1.0f : -2.0f);
        h.frame(i == 3 ? 1.0 : 1.0 / 30);
    }
    app.test_movie.reset();
    return 0;
}
