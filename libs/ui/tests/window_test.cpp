// The window loop on SDL's offscreen driver: a frame through OpenGL, the software renderer when no GL
// library can be loaded, and the icon.

#include <qz/import/image.h>
#include <qz/ui/window.h>

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>

using namespace qz::ui;

namespace {

// Draws a filled rectangle at (10, 10)–(30, 20) in red over the black window.
void red_box(FrameContext& ctx) {
    // The foreground list draws above all ImGui windows and needs none to be open.
    ImGui::GetForegroundDrawList()->AddRectFilled({10, 10}, {30, 20}, IM_COL32(255, 0, 0, 255));
    (void)ctx;
}

// Packs one pixel of the captured frame as 0xRRGGBB and drops the fourth byte. In a frame 64 wide,
// (15, 15) starts at byte (15 * 64 + 15) * 4 = 3900. Nothing checks the bounds, so x and y must
// lie inside the frame.
std::uint32_t pixel(const Window& w, int x, int y) {
    const std::uint8_t* p = &w.last_frame()[(std::size_t(y) * std::size_t(w.frame_width()) + std::size_t(x)) * 4];
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

void draws_a_frame(bool expect_gpu) {
    WindowOptions o;
    o.opengl = expect_gpu;
    o.title = "qz test";
    o.width = 64;
    o.height = 48;
    o.idle_wait_ms = 0;
    auto window = Window::create(o);
    ASSERT_TRUE(window) << window.error().to_string();
    EXPECT_EQ((*window)->gpu(), expect_gpu);
    (*window)->set_capture(true);
    FakePlatform platform;
    // Starts as the opposite of what is expected, so the check after the frame also fails if the
    // callback never ran.
    bool saw_gpu = !expect_gpu;
    (*window)->frame(platform, [&](FrameContext& ctx) {
        saw_gpu = ctx.gpu;
        EXPECT_TRUE(ctx.fonts.body && ctx.fonts.heading);
        red_box(ctx);
    });
    EXPECT_EQ(saw_gpu, expect_gpu);
    // Asserted before any pixel is read, since the offsets depend on the frame's size.
    ASSERT_EQ((*window)->frame_width(), 64);
    ASSERT_EQ((*window)->frame_height(), 48);
    // (15, 15) lies inside the red box and (40, 30) outside it.
    EXPECT_EQ(pixel(**window, 15, 15), 0xFF0000u);
    EXPECT_EQ(pixel(**window, 40, 30), 0x000000u);
    EXPECT_FALSE((*window)->should_close(platform));
    platform.request_close();
    EXPECT_TRUE((*window)->should_close(platform));
}

TEST(Window, DrawsAFrameThroughOpenGl) { draws_a_frame(true); }

TEST(Window, FallsBackToTheSoftwareRendererWithoutOpenGl) { draws_a_frame(false); }

TEST(Window, AnUnconsumedCloseEventClosesTheWindow) {
    WindowOptions o;
    o.idle_wait_ms = 0;
    auto window = Window::create(o);
    ASSERT_TRUE(window);
    FakePlatform platform;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Queued before the frame, which hands it to the callback as a CloseEvent. SDL copies the
    // event, so the same one can be pushed again below.
    SDL_PushEvent(&quit);
    (*window)->frame(platform, [](FrameContext& ctx) {
        for (InputEvent& e : ctx.input.events)
            if (e.get<CloseEvent>()) e.consumed = true;  // an editor with unsaved changes
    });
    // The consumed request does not linger: the window closes only after a second quit that no
    // callback consumes.
    EXPECT_FALSE((*window)->should_close(platform));
    SDL_PushEvent(&quit);
    (*window)->frame(platform, [](FrameContext&) {});
    EXPECT_TRUE((*window)->should_close(platform));
}

TEST(Icon, IsA256PixelSquare) {
    auto icon = qz::import::decode_image(app_icon_png());
    ASSERT_TRUE(icon) << icon.error().to_string();
    EXPECT_EQ(icon->width, 256u);
    EXPECT_EQ(icon->height, 256u);
    // Four bytes per pixel, 262144 in all.
    EXPECT_EQ(icon->rgba.size(), 256u * 256 * 4);
}

}  // namespace
