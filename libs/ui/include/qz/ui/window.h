#pragma once
// The window loop both programs run: an SDL window with an OpenGL 3.3 core context and Dear ImGui drawn
// by its OpenGL 3 backend, or, where no OpenGL context can be made, SDL's software renderer (the UI still
// works; scene textures cannot be shown). The toolkit's input comes from `FrameInput`, its fonts are the
// interface fonts (fonts.h). The loop sleeps in SDL's event wait while nothing happens, wakes for the
// next requested repaint and for two frames after any input (the toolkit settles a frame late), and paces
// continuous frames by the display's vertical sync or, where there is none, to 60 Hz. Close requests go
// to the frame handler, which decides.
//
// Test builds read a script of input events named by QZ_UI_TEST_SCRIPT (see src/test_script_p.h).

#include "qz/ui/fonts.h"
#include "qz/ui/frame_input.h"
#include "qz/ui/platform.h"
#include "qz/ui/ui_context.h"

#include <qz/core/bytes.h>
#include <qz/core/result.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz::ui {

struct WindowOptions {
    std::string title;
    int width = 800, height = 600;  // inner size in points
    int min_width = 0, min_height = 0;
    bool accept_drops = false;
    bool icon = true;    // the program icon (libs/ui's)
    bool opengl = true;  // false: the software renderer, as on a machine without OpenGL
    // Longest sleep in the event wait of an idle frame, milliseconds (tests use 0). A running file dialog
    // is polled at least every 50 ms. 0 also turns the 60 Hz sleep between continuous frames off.
    int idle_wait_ms = 500;
};

struct FrameContext {
    FrameInput& input;
    Platform& platform;
    UiContext& ui;
    bool gpu = false;  // OpenGL: `SceneTarget` textures can be drawn
    float pixels_per_point = 1;
    UiFonts fonts;
    // Set by the frame handler: draw the next frame at once (at most 60 a second) instead of waiting for
    // input, or at the latest after `repaint_after` seconds.
    bool repaint = false;
    std::optional<double> repaint_after;

    // The next frame at the latest after `seconds` (0: at once).
    void request_repaint(double seconds = 0) {
        if (seconds <= 0) repaint = true;
        else if (!repaint_after || seconds < *repaint_after) repaint_after = seconds;
    }
};

class Window {
public:
    using FrameFn = std::function<void(FrameContext&)>;

    // Initialises SDL video and opens the window; the error names what failed.
    static Result<std::unique_ptr<Window>> create(const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;

    // One frame with the SDL platform.
    void frame(const FrameFn& fn) { frame(platform(), fn); }
    // One frame: waits for input unless a repaint is due, collects the events, feeds the toolkit, runs
    // `fn` inside an ImGui frame and presents. `platform` gives the clock, cursor and close request.
    void frame(Platform& platform, const FrameFn& fn);
    // Frames until the window should close.
    void run(const FrameFn& fn);
    // A close event that no handler consumed, or the platform's close request.
    bool should_close(const Platform& platform) const;

    Platform& platform();
    UiContext& ui();
    bool gpu() const;
    SDL_Window* sdl_window() const;

    // Tests: keep each presented frame's pixels (RGBA rows, top first) for `last_frame`.
    void set_capture(bool on);
    const std::vector<std::uint8_t>& last_frame() const;
    int frame_width() const;  // pixels of the last captured frame
    int frame_height() const;

    struct Impl;

private:
    explicit Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The one line a program ends with when it has no display to open its window on: neither DISPLAY nor
// WAYLAND_DISPLAY is set (empty counts as unset) and no SDL_VIDEODRIVER is chosen. SDL would otherwise
// fall back to its offscreen driver and the program would run unseen. None when a window can be tried.
std::optional<std::string_view> missing_display_message(bool english);

// The program icon: a 256 × 256 PNG compiled into the program.
ByteView app_icon_png();

}  // namespace qz::ui
