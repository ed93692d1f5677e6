// The window loop: SDL window, OpenGL 3.3 core or software renderer, ImGui fed from `FrameInput`, frame
// pacing, and the SDL implementation of `Platform`.

#include "qz/ui/window.h"

#include "sdl_platform_p.h"
#include "test_script_p.h"

#include <qz/import/image.h>

#include <GL/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace qz::ui {

// Owns the SDL window with its renderer and drives the UI one frame at a time. Window::create
// tries OpenGL, falls back to the software renderer, then sets up ImGui and the platform. Each
// call of frame waits until there is a reason to draw, gathers the events into a FrameInput, runs
// the caller's function inside a UI frame, and renders, optionally copying the pixels before
// presenting. `frames_after_input` and `deadline` carry the reason for drawing again from one
// frame to the next. The destructor also serves a half-built window, so it checks what exists.
struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    SDL_Renderer* renderer = nullptr;  // software path
    UiContext ui;
    InputCollector collector;
    std::unique_ptr<SdlPlatform> platform;
    std::optional<double> last_time;
    std::chrono::steady_clock::time_point last_present{};
    int frames_after_input = 6;  // a new window is shown only after a few frames under X
    std::optional<std::chrono::steady_clock::time_point> deadline = std::chrono::steady_clock::time_point{};
    bool close_event = false;
    int idle_wait_ms = 500;
    bool blocking_wait = true;  // the video driver has a blocking event wait
    bool capture = false;
    std::vector<std::uint8_t> captured;
    int captured_w = 0, captured_h = 0;
#ifdef QZ_TEST_HOOKS
    std::unique_ptr<TestScript> script;
#endif

    ~Impl() {
        if (ImGui::GetCurrentContext()) {
            if (gl) ImGui_ImplOpenGL3_Shutdown();
            if (renderer) ImGui_ImplSDLRenderer_Shutdown();
            ImGui::DestroyContext();
        }
        platform.reset();  // its cursors belong to the video subsystem
        if (renderer) SDL_DestroyRenderer(renderer);
        if (gl) SDL_GL_DeleteContext(gl);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

namespace {

Cursor cursor_of(ImGuiMouseCursor c) {
    switch (c) {
    // The diagonal resizes share the Move cursor, and shapes without a case here show as the
    // arrow.
    case ImGuiMouseCursor_TextInput: return Cursor::Text;
    case ImGuiMouseCursor_ResizeAll: return Cursor::Move;
    case ImGuiMouseCursor_ResizeNS: return Cursor::ResizeVertical;
    case ImGuiMouseCursor_ResizeEW: return Cursor::ResizeHorizontal;
    case ImGuiMouseCursor_ResizeNESW:
    case ImGuiMouseCursor_ResizeNWSE: return Cursor::Move;
    case ImGuiMouseCursor_Hand: return Cursor::Hand;
    default: return Cursor::Arrow;
    }
}

// Waits up to `ms` for an event. SDL's own wait blocks on the display connection under X11 and Wayland but
// polls every millisecond under drivers without one (offscreen, the tests' and benchmarks' driver); there
// a poll every 10 ms costs a tenth and keeps input well within a frame.
bool wait_for_event(SDL_Event& ev, int ms, bool blocking) {
    if (blocking) return SDL_WaitEventTimeout(&ev, ms) != 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (true) {
        // Events are checked before the time, so a wait of 0 ms still looks once.
        SDL_PumpEvents();
        if (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= end) return false;
        // Sleeps no longer than what is left: a wait of 25 ms sleeps about 10, 10 and 5.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(10)));
    }
}

void set_icon(SDL_Window* window) {
    auto icon = import::decode_image(app_icon_png());
    if (!icon) return;
    // The surface borrows the decoded pixels, so `icon` must outlive it; four bytes per pixel make
    // the row length width * 4. SDL keeps its own copy of the icon, which allows freeing the
    // surface right after.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon->rgba.data(), int(icon->width), int(icon->height), 32,
                                                        int(icon->width) * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return;
    SDL_SetWindowIcon(window, s);
    SDL_FreeSurface(s);
}

}  // namespace

std::optional<std::string_view> missing_display_message(bool english) {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        // A variable set to an empty string counts as not set.
        return v && *v;
    };
    if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER")) return std::nullopt;
    return english ? "No display found (DISPLAY or WAYLAND_DISPLAY is not set)"
                   : "Kein Bildschirm gefunden (DISPLAY oder WAYLAND_DISPLAY ist nicht gesetzt)";
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

Result<std::unique_ptr<Window>> Window::create(const WindowOptions& o) {
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("SDL-Video konnte nicht gestartet werden", SDL_GetError());
    // Created only after the video subsystem has started, because its destructor shuts that
    // subsystem down; the failure returns below rely on this for their cleanup.
    auto impl = std::make_unique<Impl>();
    impl->idle_wait_ms = std::max(0, o.idle_wait_ms);
    if (const char* driver = SDL_GetCurrentVideoDriver())
        impl->blocking_wait = std::string_view(driver) == "x11" || std::string_view(driver) == "wayland";
    SDL_EventState(SDL_DROPFILE, o.accept_drops ? SDL_ENABLE : SDL_DISABLE);

    // SDL reads these attributes when the window and context are created, so they come first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    int w = std::max(1, o.width), h = std::max(1, o.height);
    if (o.opengl)
        impl->window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                        flags | SDL_WINDOW_OPENGL);
    if (impl->window) {
        impl->gl = SDL_GL_CreateContext(impl->window);
        if (!impl->gl) {
            // A window made for OpenGL is of no use without a context. Clearing the pointer sends
            // control into the fallback, which makes a new window without the OpenGL flag.
            SDL_DestroyWindow(impl->window);
            impl->window = nullptr;
        }
    }
    if (!impl->window) {
        // No OpenGL (no driver, no context): the UI runs on SDL's software renderer.
        impl->window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
        if (!impl->window) return fail("Das Fenster konnte nicht geöffnet werden", SDL_GetError());
        impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
        if (!impl->renderer) return fail("Das Fenster konnte nicht geöffnet werden", SDL_GetError());
    } else {
        SDL_GL_MakeCurrent(impl->window, impl->gl);
        SDL_GL_SetSwapInterval(1);  // fails under Xvfb; the loop paces itself too
    }
    if (o.min_width > 0 || o.min_height > 0) SDL_SetWindowMinimumSize(impl->window, o.min_width, o.min_height);
    if (o.icon) set_icon(impl->window);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Without a file name ImGui neither loads nor saves its window settings.
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    io.BackendPlatformName = "qz_ui";
    set_imgui_key_map(io);
    impl->ui.fonts = build_ui_fonts(*io.Fonts);
    ImGui::StyleColorsDark();
#ifdef QZ_TEST_HOOKS
    impl->script = TestScript::from_environment();
#endif

    if (impl->gl) ImGui_ImplOpenGL3_Init("#version 330 core");
    else ImGui_ImplSDLRenderer_Init(impl->renderer);
    impl->platform = std::make_unique<SdlPlatform>(impl->window);
    return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Platform& Window::platform() { return *impl_->platform; }
UiContext& Window::ui() { return impl_->ui; }
bool Window::gpu() const { return impl_->gl != nullptr; }
SDL_Window* Window::sdl_window() const { return impl_->window; }
void Window::set_capture(bool on) { impl_->capture = on; }
const std::vector<std::uint8_t>& Window::last_frame() const { return impl_->captured; }
int Window::frame_width() const { return impl_->captured_w; }
int Window::frame_height() const { return impl_->captured_h; }

bool Window::should_close(const Platform& platform) const {
    return impl_->close_event || platform.close_requested();
}

void Window::frame(Platform& platform, const FrameFn& fn) {
    Impl& m = *impl_;
    auto pump = [&](SDL_Event& ev) {
        // One event brings three frames, so that what the UI changes in response is drawn as well,
        // not just the first reaction.
        if (m.collector.add(ev)) m.frames_after_input = 3;
        else if (ev.type == SDL_WINDOWEVENT) m.frames_after_input = 3;  // exposed, resized, shown
    };
    using steady = std::chrono::steady_clock;
#ifdef QZ_TEST_HOOKS
    if (m.script) {
        // The script sees the items of the last finished frame, since the new one has none yet.
        m.script->before_frame(m.ui.last_items());
        if (m.script->running()) m.deadline = steady::now();
    }
#endif
    // An idle wait of 0 turns off this limit as well as the waiting below, so frames run as fast
    // as presenting allows.
    if (m.idle_wait_ms > 0) {
        // Never more than 60 frames a second: without vertical sync (Xvfb), or with a driver that accepts the
        // swap interval but does not wait (offscreen EGL), continuous frames would spin.
        auto next = m.last_present + std::chrono::microseconds(16667);
        if (auto now = steady::now(); now < next) std::this_thread::sleep_for(next - now);
    }
    SDL_Event ev;
    bool busy = m.frames_after_input > 0 || (m.deadline && steady::now() >= *m.deadline);
    if (!busy) {
        int wait = m.idle_wait_ms;
        // A running file dialog needs attention without any event arriving in this window, so the
        // wait is cut to 50 ms.
        if (platform.file_dialog_running() || m.ui.dialogs.active()) wait = std::min(wait, 50);
        if (m.deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*m.deadline - steady::now()).count();
            // With an idle wait of 500 ms and a deadline 120 ms away the wait is 120 ms. A
            // deadline that passed since the test above gives 0, not a negative wait.
            wait = std::min(wait, int(std::max<long long>(0, left)));
        }
        // A timeout falls through and draws a frame all the same, so the idle wait is also the
        // longest pause between frames.
        if (wait_for_event(ev, wait, m.blocking_wait)) pump(ev);
    }
    while (SDL_PollEvent(&ev)) pump(ev);
    if (m.frames_after_input > 0) --m.frames_after_input;

    double now = platform.now();
    // The first frame has no predecessor and counts as a sixtieth of a second; a clock that steps
    // back gives 0, not negative time.
    double dt = m.last_time ? std::max(0.0, now - *m.last_time) : 1.0 / 60;
    m.last_time = now;
    FrameInput input = m.collector.take(dt);

    ImGuiIO& io = ImGui::GetIO();
    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(m.window, &ww, &wh);
    if (m.gl) SDL_GL_GetDrawableSize(m.window, &pw, &ph);
    else SDL_GetRendererOutputSize(m.renderer, &pw, &ph);
    io.DisplaySize = {float(ww), float(wh)};
    // Layout uses window units, rendering uses pixels: a window 800 wide with 1600 pixels gives
    // scale 2. A width of 0 falls back to 1.
    float scale = ww > 0 ? float(pw) / float(ww) : 1.0f;
    io.DisplayFramebufferScale = {scale, wh > 0 ? float(ph) / float(wh) : 1.0f};

    if (m.gl) ImGui_ImplOpenGL3_NewFrame();
    else ImGui_ImplSDLRenderer_NewFrame();
    FrameContext ctx{input, platform, m.ui, m.gl != nullptr, scale > 0 ? scale : 1.0f, m.ui.fonts, false, std::nullopt};
    m.ui.run_frame(input, platform, [&](FrameInput&) {
        // Set before the caller's function, so that function can override the arrow, and the
        // toolkit's own cursor is applied last.
        platform.set_cursor(Cursor::Arrow);
        ImGui::PushFont(m.ui.fonts.body);
        fn(ctx);
        ImGui::PopFont();
        // The toolkit's own cursor over its widgets (a caret over text fields), unless it asks for none.
        if (ImGuiMouseCursor c = ImGui::GetMouseCursor(); c > ImGuiMouseCursor_Arrow) platform.set_cursor(cursor_of(c));
    });
    // An immediate repaint takes precedence over a delayed one, and without either the deadline is
    // cleared so that the next frame waits for input. The clamp keeps the conversion to clock
    // ticks in range.
    if (m.ui.take_repaint()) ctx.repaint = true;
    if (io.WantTextInput) ctx.request_repaint(0.5);  // the caret blinks
    if (ctx.repaint) m.deadline = steady::now();
    else if (ctx.repaint_after)
        m.deadline = steady::now() + std::chrono::duration_cast<steady::duration>(
                                         std::chrono::duration<double>(std::clamp(*ctx.repaint_after, 0.0, 3600.0)));
    else m.deadline.reset();
    // Overwritten in each frame, so the caller has to test should_close after a frame and before
    // the next.
    m.close_event = input.has_close_request();
    // The caller may pass in another platform; the window's own one is then left alone.
    if (&platform == m.platform.get()) m.platform->end_frame();

    bool capture = m.capture;
#ifdef QZ_TEST_HOOKS
    if (m.script && m.script->wants_capture()) capture = true;
#endif
    if (m.gl) {
        glViewport(0, 0, pw, ph);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        // Read before the swap, because the back buffer's contents are undefined after it.
        if (capture) {
            m.captured.assign(std::size_t(pw) * std::size_t(ph) * 4, 0);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, pw, ph, GL_RGBA, GL_UNSIGNED_BYTE, m.captured.data());
            // GL rows start at the bottom.
            std::size_t row = std::size_t(pw) * 4;
            // Swaps rows from the outside in: of 5 rows, 0 and 4 then 1 and 3 change places, and
            // the middle one stays.
            for (int y = 0; y < ph / 2; ++y)
                std::swap_ranges(m.captured.begin() + std::ptrdiff_t(y * row), m.captured.begin() + std::ptrdiff_t((y + 1) * row),
                                 m.captured.begin() + std::ptrdiff_t((ph - 1 - y) * row));
            m.captured_w = pw;
            m.captured_h = ph;
        }
        SDL_GL_SwapWindow(m.window);
    } else {
        SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255);
        SDL_RenderClear(m.renderer);
        ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
        if (capture) {
            m.captured.assign(std::size_t(pw) * std::size_t(ph) * 4, 0);
            // Also read before presenting; SDL delivers the rows from the top, so there is nothing
            // to flip.
            SDL_RenderReadPixels(m.renderer, nullptr, SDL_PIXELFORMAT_RGBA32, m.captured.data(), pw * 4);
            m.captured_w = pw;
            m.captured_h = ph;
        }
        SDL_RenderPresent(m.renderer);
    }
    reap_children();
#ifdef QZ_TEST_HOOKS
    if (m.script) m.script->after_frame(m.captured, m.captured_w, m.captured_h, m.ui.last_items());
#endif

    // Taken after presenting, so time spent waiting for vertical sync is not added again by the
    // frame limit.
    m.last_present = steady::now();
}

void Window::run(const FrameFn& fn) {
    while (!should_close(platform())) frame(fn);
}

}  // namespace qz::ui
