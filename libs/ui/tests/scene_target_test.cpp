// The GL render target under Mesa's software driver (SDL's offscreen video driver, or Xvfb).

#include "qz/ui/scene_target.h"

#include "qz/render/target.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

using namespace qz;
using namespace qz::render;
using qz::ui::SceneTarget;

namespace {

// Exercises the scene render target with and without a GL context. The fixture gives each of its
// tests a hidden window and a context, and skips the test when SDL, the window or the context
// can't be had. Its tests render a small red square scene, then read the texture back or look for
// it in ImGui's draw commands. The plain tests at the end set up no context: one checks size
// arithmetic, the other the error path.
class GlContext : public ::testing::Test {
protected:
    void SetUp() override {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
        window_ = SDL_CreateWindow("qz", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window_) GTEST_SKIP() << SDL_GetError();
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) GTEST_SKIP() << SDL_GetError();
    }
    void TearDown() override {
        // gtest runs TearDown after a skipped SetUp too, so either handle may still be null. The
        // context goes before the window it was made for.
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    static std::vector<std::uint8_t> texture_pixels(std::uint32_t texture, std::uint32_t w, std::uint32_t h) {
        // w and h must be the texture's real size, since glGetTexImage writes the whole level: 8
        // by 6 needs 192 bytes.
        std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

RenderScene red_square() {
    RenderScene s;
    s.fill(FillRule::NonZero, Affine::identity(), SolidBrush{{1, 0, 0, 1}}, std::nullopt, rect_path(0, 0, 4, 4));
    return s;
}

}  // namespace

TEST_F(GlContext, UploadsTheRasterAndKeepsTheTextureAcrossResizes) {
    SceneTarget target;
    RenderScene scene = red_square();
    Color blue{0, 0, 1, 1};
    auto first = target.render(scene, 8, 6, blue);
    ASSERT_TRUE(first) << first.error().message;
    auto px = texture_pixels(*first, 8, 6);
    EXPECT_EQ(px[0], 255);  // red square at the top left
    // (5 * 8 + 7) * 4 + 2 = 190, the blue byte of the bottom right pixel, outside the 4 by 4
    // square.
    EXPECT_EQ(px[(5 * 8 + 7) * 4 + 2], 255);  // blue base colour elsewhere
    auto offscreen = render_offscreen(scene, 8, 6, blue);
    ASSERT_TRUE(offscreen);
    EXPECT_EQ(px, *offscreen);

    auto second = target.render(scene, 9, 6, blue);
    ASSERT_TRUE(second);
    // One column more must not change the texture name, so an id handed out earlier still names
    // the target's texture.
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(target.width(), 9u);
    auto zero = target.render(scene, 0, 0, blue);
    ASSERT_TRUE(zero);
    // A zero side is raised to one pixel.
    EXPECT_EQ(target.width(), 1u);
    EXPECT_EQ(target.height(), 1u);
    EXPECT_FALSE(target.last_error());
}

TEST_F(GlContext, PaintAddsTheTextureToTheWindow) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {200, 200};
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Without a renderer backend the font atlas has to be built by hand before NewFrame.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    // Text and shapes then carry a null texture, so only the scene's image can set found below.
    io.Fonts->SetTexID(nullptr);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({100, 100});
    ImGui::Begin("stage");
    SceneTarget target;
    RenderScene scene = red_square();
    target.paint(scene, {{10, 10}, {42.4f, 30}}, {1, 1, 1, 1});
    ImGui::End();
    ImGui::Render();
    // 42.4 - 10 = 32.4 rounds to 32.
    EXPECT_EQ(target.width(), 32u);
    EXPECT_EQ(target.height(), 20u);
    bool found = false;
    ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; i < data->CmdListsCount; ++i)
        for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) found |= cmd.TextureId != nullptr;
    EXPECT_TRUE(found);
    ImGui::DestroyContext();
}

TEST(SceneTarget, PixelSizeRoundsAndDropsNegativeSides) {
    // 10.4 * 2 = 20.8 rounds to 21, while -3 * 2 is negative and becomes 0.
    EXPECT_EQ(ui::pixel_size({{0, 0}, {10.4f, -3}}, 2), (std::pair<std::uint32_t, std::uint32_t>{21, 0}));
}

TEST(SceneTargetWithoutGl, FailsWithAStoredMessage) {
    SceneTarget target;
    RenderScene scene = red_square();
    auto r = target.render(scene, 4, 4, {0, 0, 0, 1});
    ASSERT_FALSE(r);
    ASSERT_TRUE(target.last_error());
    EXPECT_EQ(*target.last_error(), r.error().message);
}
