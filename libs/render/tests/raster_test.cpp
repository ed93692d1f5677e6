// The Cairo back end, offscreen read-back and PNG encoding.

#include "qz/render/raster.h"
#include "qz/render/target.h"
#include "qz/render/text.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <limits>

using namespace qz;
using namespace qz::render;

namespace {

Color red{1, 0, 0, 1};
Color white{1, 1, 1, 1};

std::array<std::uint8_t, 4> pixel(const std::vector<std::uint8_t>& rgba, std::uint32_t width, int x, int y) {
    const std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

std::vector<std::uint8_t> draw(const RenderScene& scene, std::uint32_t w = 20, std::uint32_t h = 20) {
    auto r = render_offscreen(scene, w, h, white);
    EXPECT_TRUE(r.has_value());
    return r ? *r : std::vector<std::uint8_t>{};
}

}  // namespace

TEST(Raster, FillsAndLayers) {
    RenderScene s;
    s.fill(FillRule::NonZero, Affine::identity(), SolidBrush{red}, std::nullopt, rect_path(0, 0, 10, 20));
    // A multiply layer over half of the red area with a half-grey.
    s.push_layer(Mix::Multiply, Compose::SrcOver, 1, Affine::identity(), rect_path(5, 0, 20, 20));
    s.fill(FillRule::NonZero, Affine::identity(), SolidBrush{{0.5f, 0.5f, 0.5f, 1}}, std::nullopt,
           rect_path(0, 0, 20, 20));
    s.pop_layer();
    auto px = draw(s);
    EXPECT_EQ(pixel(px, 20, 2, 10), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    auto m = pixel(px, 20, 7, 10);
    EXPECT_NEAR(m[0], 128, 1);
    EXPECT_EQ(m[1], 0);
    EXPECT_NEAR(pixel(px, 20, 15, 10)[1], 128, 1);
}

TEST(Raster, PlusLayersAddUp) {
    RenderScene s;
    for (int i = 0; i < 2; ++i) {
        s.push_layer(Mix::Normal, Compose::Plus, 0.25f, Affine::identity(), rect_path(-1e6, -1e6, 1e6, 1e6));
        s.fill(FillRule::NonZero, Affine::identity(), SolidBrush{{0, 0, 1, 1}}, std::nullopt, rect_path(0, 0, 20, 20));
        s.pop_layer();
    }
    auto r = render_offscreen(s, 4, 4, {0, 0, 0, 0});
    ASSERT_TRUE(r);
    EXPECT_NEAR(pixel(*r, 4, 1, 1)[3], 128, 1);
    EXPECT_EQ(pixel(*r, 4, 1, 1)[2], 255);
}

TEST(Raster, PlusLayersAverageInsideAnOpaqueLayer) {
    // Blurred copies: four copies at a quarter each inside a normal layer over an opaque backdrop.
    RenderScene s;
    s.push_layer(Mix::Normal, Compose::SrcOver, 1, Affine::identity(), rect_path(-1e6, -1e6, 1e6, 1e6));
    for (int i = 0; i < 4; ++i) {
        s.push_layer(Mix::Normal, Compose::Plus, 0.25f, Affine::identity(), rect_path(-1e6, -1e6, 1e6, 1e6));
        s.fill(FillRule::NonZero, Affine::identity(), SolidBrush{{1, 0, 0, 1}}, std::nullopt, rect_path(0, 0, 20, 20));
        s.pop_layer();
    }
    s.pop_layer();
    auto px = draw(s);
    EXPECT_EQ(pixel(px, 20, 5, 5), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
}

TEST(Raster, BadItemsAreSkippedWithoutPoisoningTheFrame) {
    RenderScene s;
    double nan = std::numeric_limits<double>::quiet_NaN();
    s.fill(FillRule::NonZero, Affine::scale(0, 0), SolidBrush{red}, std::nullopt, rect_path(0, 0, 20, 20));
    s.fill(FillRule::NonZero, Affine{nan, 0, 0, 1, 0, 0}, SolidBrush{red}, std::nullopt, rect_path(0, 0, 20, 20));
    s.fill(FillRule::NonZero, Affine::identity(), SolidBrush{red}, std::nullopt, rect_path(0, 0, nan, 20));
    s.fill(FillRule::NonZero, Affine::identity(), SolidBrush{red}, Affine::scale(0, 1), rect_path(0, 0, 20, 20));
    Stroke bad_dash;
    bad_dash.dash = {0, 0};
    bad_dash.width = 2;
    s.stroke(bad_dash, Affine::identity(), SolidBrush{{0, 1, 0, 1}}, std::nullopt, rect_path(15, 15, 18, 18));
    s.push_layer(Mix::Screen, Compose::SrcOver, 1, Affine::scale(0, 0), rect_path(0, 0, 20, 20));
    s.fill(FillRule::NonZero, Affine::identity(), SolidBrush{red}, std::nullopt, rect_path(0, 0, 20, 20));
    s.pop_layer();
    // A hand-made image whose buffer is too short, and glyphs of huge size and unknown ids.
    auto image = std::make_shared<Image>(Image{make_bytes(Bytes(10)), 4, 4, 999});
    s.draw_image(ImageBrush{image}, Affine::identity());
    FontSet fonts = FontSet::with_builtin_font();
    DrawGlyphsOp g;
    g.font = fonts.builtin(false, false).font;
    g.size = 1e30f;
    g.brush = SolidBrush{red};
    g.glyphs = {{0xffffff, 0, 0}, {36, 1e30f, 0}};
    s.draw_glyphs(g);
    g.size = 12;
    s.draw_glyphs(g);
    // What follows must still be drawn.
    s.fill(FillRule::NonZero, Affine::identity(), SolidBrush{{0, 0, 1, 1}}, std::nullopt, rect_path(0, 0, 5, 5));
    auto px = draw(s);
    EXPECT_EQ(pixel(px, 20, 2, 2), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(px, 20, 10, 2), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(px, 20, 15, 16)[1], 255);  // the stroke with the invalid dash list is solid
}

TEST(Raster, SceneAppendedIntoItselfEnds) {
    auto s = std::make_shared<RenderScene>();
    s->fill(FillRule::NonZero, Affine::identity(), SolidBrush{red}, std::nullopt, rect_path(0, 0, 5, 5));
    s->append(s, Affine::translate(1, 0));
    Pixmap px;
    EXPECT_TRUE(rasterize(*s, 8, 8, white, px));
    s->reset();  // breaks the ownership cycle
}

TEST(Raster, ImageBrushRepeatsOrPads) {
    // A 2 × 1 image: red, blue.
    auto image = std::make_shared<Image>(Image{make_bytes({255, 0, 0, 255, 0, 0, 255, 255}), 2, 1, 1001});
    for (Extend e : {Extend::Repeat, Extend::Pad}) {
        RenderScene s;
        ImageBrush b{image, 1, e, e, ImageQuality::Low};
        s.fill(FillRule::NonZero, Affine::identity(), b, Affine::scale(5, 5), rect_path(0, 0, 20, 20));
        auto px = draw(s);
        EXPECT_EQ(pixel(px, 20, 2, 2)[0], 255);
        EXPECT_EQ(pixel(px, 20, 12, 2)[0], e == Extend::Repeat ? 255 : 0) << int(e);
    }
}

TEST(Offscreen, SizesAreClamped) {
    RenderScene s;
    auto r = render_offscreen(s, 0, 0, red);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 4u);
    r = render_offscreen(s, 10000, 3, red);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 8192u * 3 * 4);
    EXPECT_EQ(clamp_render_size(0), 1u);
    EXPECT_EQ(clamp_render_size(8193), 8192u);
    EXPECT_EQ(pixel_size({0, 0, 10.4f, -3}, 2), (std::pair<std::uint32_t, std::uint32_t>{21, 0}));
}

TEST(Png, RoundTripAndMismatch) {
    std::vector<std::uint8_t> rgba{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    auto png = encode_png(rgba, 3, 1);
    ASSERT_TRUE(png);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png->data(), png->size()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(back, rgba);
    EXPECT_FALSE(encode_png(rgba, 2, 2));
    EXPECT_FALSE(encode_png({}, 0, 0));
}
