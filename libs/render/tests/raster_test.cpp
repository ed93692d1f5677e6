// The Cairo back end, offscreen read-back and PNG encoding.

#include "qz/render/raster.h"
#include "qz/render/target.h"
#include "qz/render/text.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <limits>
#include <random>

using namespace qz;
using namespace qz::render;

namespace {

Color red{1, 0, 0, 1};
Color white{1, 1, 1, 1};

// The four channels at (y * width + x) * 4: for width 20, pixel (7, 10) starts at byte 828. The
// width must be the one the scene was rendered with, and x and y must lie inside the image, since
// nothing checks them.
std::array<std::uint8_t, 4> pixel(const std::vector<std::uint8_t>& rgba, std::uint32_t width, int x, int y) {
    const std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Renders over white. EXPECT is used because ASSERT cannot return from a function with a result; a
// failed render is recorded and yields an empty vector.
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
    // x = 2 lies left of the layer, so the red stays as it was. At x = 7 half-grey multiplies red,
    // 255 * 0.5, giving about 128 with green still 0; at x = 15 it multiplies the white backdrop
    // to 128.
    EXPECT_EQ(pixel(px, 20, 2, 10), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    auto m = pixel(px, 20, 7, 10);
    EXPECT_NEAR(m[0], 128, 1);
    EXPECT_EQ(m[1], 0);
    EXPECT_NEAR(pixel(px, 20, 15, 10)[1], 128, 1);
}

TEST(Raster, PlusLayersAddUp) {
    RenderScene s;
    for (int i = 0; i < 2; ++i) {
        // The clip is far larger than the target, so the layer covers all of it and nothing is
        // cut.
        s.push_layer(Mix::Normal, Compose::Plus, 0.25f, Affine::identity(), rect_path(-1e6, -1e6, 1e6, 1e6));
        s.fill(FillRule::NonZero, Affine::identity(), SolidBrush{{0, 0, 1, 1}}, std::nullopt, rect_path(0, 0, 20, 20));
        s.pop_layer();
    }
    auto r = render_offscreen(s, 4, 4, {0, 0, 0, 0});
    ASSERT_TRUE(r);
    // Alphas add up under Plus: 0.25 + 0.25 = 0.5, about 128. Source-over would give 1 - 0.75 *
    // 0.75 = 0.4375, about 112. Blue reads 255 because the read-back colours are not multiplied by
    // alpha.
    EXPECT_NEAR(pixel(*r, 4, 1, 1)[3], 128, 1);
    EXPECT_EQ(pixel(*r, 4, 1, 1)[2], 255);
}

TEST(Raster, PlusLayersAverageInsideAnOpaqueLayer) {
    // Blurred copies: four copies at a quarter each inside a normal layer over an opaque backdrop.
    RenderScene s;
    // The outer layer starts empty, so the four quarters add up to full red inside it and then
    // cover the white. Added straight onto the opaque white backdrop, they would saturate and
    // leave it white.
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
    // This fill and the next three each carry one bad value: a transform that collapses to a
    // point, a NaN in the transform, a NaN in the path, and a brush transform that cannot be
    // inverted. A Cairo context keeps its first error and ignores later drawing, so such values
    // must be caught before they reach it.
    s.fill(FillRule::NonZero, Affine::scale(0, 0), SolidBrush{red}, std::nullopt, rect_path(0, 0, 20, 20));
    s.fill(FillRule::NonZero, Affine{nan, 0, 0, 1, 0, 0}, SolidBrush{red}, std::nullopt, rect_path(0, 0, 20, 20));
    s.fill(FillRule::NonZero, Affine::identity(), SolidBrush{red}, std::nullopt, rect_path(0, 0, nan, 20));
    s.fill(FillRule::NonZero, Affine::identity(), SolidBrush{red}, Affine::scale(0, 1), rect_path(0, 0, 20, 20));
    Stroke bad_dash;
    // Cairo rejects a dash list whose entries are all zero and puts the context into its error
    // state.
    bad_dash.dash = {0, 0};
    bad_dash.width = 2;
    s.stroke(bad_dash, Affine::identity(), SolidBrush{{0, 1, 0, 1}}, std::nullopt, rect_path(15, 15, 18, 18));
    // A layer whose clip collapses must hide its contents, yet its push still has to pair with the
    // pop below, or later drawing would land in the wrong layer.
    s.push_layer(Mix::Screen, Compose::SrcOver, 1, Affine::scale(0, 0), rect_path(0, 0, 20, 20));
    s.fill(FillRule::NonZero, Affine::identity(), SolidBrush{red}, std::nullopt, rect_path(0, 0, 20, 20));
    s.pop_layer();
    // A hand-made image whose buffer is too short, and glyphs of huge size and unknown ids.
    auto image = std::make_shared<Image>(Image{make_bytes(Bytes(10)), 4, 4, 999});
    // A 4 × 4 image at four bytes a pixel needs 64 bytes and this buffer holds 10, so drawing it
    // unchecked would read past the end.
    s.draw_image(ImageBrush{image}, Affine::identity());
    FontSet fonts = FontSet::with_builtin_font();
    DrawGlyphsOp g;
    g.font = fonts.builtin(false, false).font;
    g.size = 1e30f;
    g.brush = SolidBrush{red};
    g.glyphs = glyph_list({{0xffffff, 0, 0}, {36, 1e30f, 0}});
    s.draw_glyphs(g);
    // The second run repeats the glyphs at an ordinary size, so that the unknown id and the
    // position of 1e30 are tried without the huge size as well.
    g.size = 12;
    s.draw_glyphs(g);
    // What follows must still be drawn.
    s.fill(FillRule::NonZero, Affine::identity(), SolidBrush{{0, 0, 1, 1}}, std::nullopt, rect_path(0, 0, 5, 5));
    auto px = draw(s);
    EXPECT_EQ(pixel(px, 20, 2, 2), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    // This pixel lies inside every red rectangle above, so white here shows that none of them was
    // painted, while the blue one at (2, 2) shows that drawing went on after them.
    EXPECT_EQ(pixel(px, 20, 10, 2), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(px, 20, 15, 16)[1], 255);  // the stroke with the invalid dash list is solid
}

TEST(Raster, SceneAppendedIntoItselfEnds) {
    auto s = std::make_shared<RenderScene>();
    s->fill(FillRule::NonZero, Affine::identity(), SolidBrush{red}, std::nullopt, rect_path(0, 0, 5, 5));
    s->append(s, Affine::translate(1, 0));
    Pixmap px;
    // Each pass through the scene meets the same append again, one unit further right, so
    // following it has no natural end. The rasteriser has to stop by itself and still report
    // success.
    EXPECT_TRUE(rasterize(*s, 8, 8, white, px));
    // The scene holds a shared pointer to itself, so its count would not reach zero when s goes
    // out of scope; clearing the operations releases that reference.
    s->reset();  // breaks the ownership cycle
}

TEST(Raster, ImageBrushRepeatsOrPads) {
    // A 2 × 1 image: red, blue.
    auto image = std::make_shared<Image>(Image{make_bytes({255, 0, 0, 255, 0, 0, 255, 255}), 2, 1, 1001});
    for (Extend e : {Extend::Repeat, Extend::Pad}) {
        // Scaled by 5, the image is 10 units wide, red up to x = 5 and blue up to 10. At x = 12
        // Repeat has started over and shows red, while Pad extends the last column and shows blue,
        // with a red channel of 0.
        RenderScene s;
        ImageBrush b{image, 1, e, e, ImageQuality::Low};
        s.fill(FillRule::NonZero, Affine::identity(), b, Affine::scale(5, 5), rect_path(0, 0, 20, 20));
        auto px = draw(s);
        EXPECT_EQ(pixel(px, 20, 2, 2)[0], 255);
        EXPECT_EQ(pixel(px, 20, 12, 2)[0], e == Extend::Repeat ? 255 : 0) << int(e);
    }
}

TEST(Raster, BandsOnlyForLargeTargets) {
    struct Case {
        std::uint32_t width, height, bands;
    };
    // The row rule rounds down: 1080 / 16 is 67, cut to 64, and 40 / 16 is 2. A target of 8192 ×
    // 20 has enough pixels, but its 20 rows give just one band. 65535 × 1 is one pixel short of
    // 256 × 256.
    const Case cases[] = {
        {1920, 1080, 64}, {8192, 8192, 64},           // at most 64
        {255, 255, 1},    {65535, 1, 1},              // below 256 × 256 pixels: one
        {256, 256, 16},   {8192, 20, 1}, {8192, 40, 2},  // bands of at least 16 rows
    };
    for (const Case& c : cases) EXPECT_EQ(raster_bands(c.width, c.height), c.bands) << c.width << "x" << c.height;
}

namespace {

// A busy 320 × 240 scene, much of it across the edges of bands: solid fills and clips only, or strokes,
// gradients, image brushes, glyph runs and layers that blend and add up.
enum class Busy { Plain, Painted };

RenderScene busy_scene(Busy kind) {
    // The fixed seed gives the same scene on each run with one standard library. Distributions may
    // produce other numbers elsewhere, so frames of this scene are compared with each other and
    // not with a stored image.
    std::mt19937 rng(5);
    // Positions run past the 320 × 240 frame on both sides, so some shapes are cut by its edges.
    std::uniform_real_distribution<double> pos(-20, 340), size(2, 60), unit(0, 1);
    auto colour = [&] { return Color{float(unit(rng)), float(unit(rng)), float(unit(rng)), float(0.3 + 0.7 * unit(rng))}; };
    auto image = std::make_shared<Image>(Image{make_bytes({255, 0, 0, 255, 0, 0, 255, 128, 0, 255, 0, 255, 9, 9, 9, 0}), 2, 2, 2001});
    static FontSet fonts = FontSet::with_builtin_font();
    RenderScene s;
    // Encloses the whole scene, down to the pop before the return, so that every operation is
    // drawn through an outer clip.
    s.push_layer(Mix::Normal, Compose::SrcOver, 1, Affine::identity(), rect_path(3, 5, 317, 233));
    for (int i = 0; i < 300; ++i) {
        double x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
        // Rotates by i * 0.1 radians around the path's own origin and then moves it to (x, y),
        // which gives the shapes slanted edges that cross band boundaries at many angles.
        Affine m{std::cos(i * 0.1), std::sin(i * 0.1), -std::sin(i * 0.1), std::cos(i * 0.1), x, y};
        Path p = {PathCmd::move_to(0, 0), PathCmd::cubic_to(w, -h / 2, w * 1.5, h, w / 2, h),
                  PathCmd::quad_to(-w / 3, h / 2, 0, 0), PathCmd::close()};
        // Odd shapes are filled directly, alternating between the two fill rules. Even ones use
        // the same kind of path as a layer's clip and flood the frame through it, so clipping is
        // tested as much as filling.
        if (kind == Busy::Plain) {
            if (i % 2) {
                s.fill(i % 4 == 1 ? FillRule::EvenOdd : FillRule::NonZero, m, SolidBrush{colour()}, std::nullopt, p);
            } else {
                s.push_layer(Mix::Normal, Compose::SrcOver, 1, m, p);
                s.fill(FillRule::NonZero, Affine::identity(), SolidBrush{colour()}, std::nullopt,
                       rect_path(0, 0, 320, 240));
                s.pop_layer();
            }
            continue;
        }
        switch (i % 5) {
            case 0: {
                GradientBrush g;
                // Here i is a multiple of 5, so i % 10 is 0 or 5: shapes 0, 10, 20 get radial
                // gradients and 5, 15, 25 linear ones.
                g.kind = i % 10 ? GradientBrush::Kind::Linear : GradientBrush::Kind::Radial;
                g.p0 = {0, 0};
                g.p1 = {w, h};
                g.r1 = float(w);
                g.stops = {{0, colour()}, {0.6f, colour()}, {1, colour()}};
                s.fill(FillRule::NonZero, m, g, std::nullopt, p);
                break;
            }
            case 1:
                // One tile of the 2 × 2 image measures w / 2 by h / 2 under this scale, so the
                // pattern repeats within the shape.
                s.fill(FillRule::NonZero, m, ImageBrush{image, 1, Extend::Repeat, Extend::Repeat, ImageQuality::Medium},
                       Affine::scale(w / 4, h / 4), p);
                break;
            case 2: {
                DrawGlyphsOp g;
                g.font = fonts.builtin(false, false).font;
                g.size = float(8 + w / 3);
                g.transform = m;
                // Runs come at i = 2, 7, 12 and so on. Every second one is slanted and every third
                // one is stroked instead of filled; i = 2 and 32 are both.
                if (i % 10 == 2) g.glyph_transform = Affine{1, 0, -0.21, 1, 0, 0};
                if (i % 15 == 2) g.style = Stroke{g.size * 0.04, LineJoin::Round, LineCap::Round, LineCap::Round, 4, {}, 0};
                g.brush = SolidBrush{colour()};
                std::vector<Glyph> glyphs;
                for (std::uint32_t k = 0; k < 6; ++k)
                    glyphs.push_back({36 + k * 3 + std::uint32_t(i % 20), float(k) * g.size * 0.6f, 0});
                g.glyphs = glyph_list(std::move(glyphs));
                s.draw_glyphs(g);
                break;
            }
            case 3: {
                // A multiply group and blurred copies that add up.
                auto copy = std::make_shared<RenderScene>();
                // The shape goes into a scene of its own so that the five layers below can append
                // it at different offsets without building it again.
                copy->fill(FillRule::NonZero, m, SolidBrush{colour()}, std::nullopt, p);
                s.push_layer(i % 10 == 3 ? Mix::Multiply : Mix::Normal, Compose::SrcOver, 0.8f, Affine::identity(),
                             rect_path(-1e6, -1e6, 1e6, 1e6));
                // Five copies at 0.2 add up to full strength where they overlap. The last is
                // shifted by 6 and 2.8 units, which smears the shape like a blur.
                for (int k = 0; k < 5; ++k) {
                    s.push_layer(Mix::Normal, Compose::Plus, 0.2f, Affine::identity(), rect_path(-1e6, -1e6, 1e6, 1e6));
                    s.append(copy, Affine::translate(k * 1.5, k * 0.7));
                    s.pop_layer();
                }
                s.pop_layer();
                break;
            }
            case 4: {
                Stroke st;
                st.width = 0.5 + unit(rng) * 6;
                // Mitred corners and square caps paint beyond the path itself, so a band has to
                // allow for more than the path's own bounds.
                st.join = LineJoin::Miter;
                st.start_cap = st.end_cap = LineCap::Square;
                if (i % 10 == 4) st.dash = {4, 3, 1, 3};
                s.stroke(st, m, SolidBrush{colour()}, std::nullopt, p);
                break;
            }
        }
    }
    s.pop_layer();
    return s;
}

}  // namespace

TEST(Raster, BandsDrawWhatOneBandDraws) {
    WorkerPool one_thread(0);
    for (Busy kind : {Busy::Plain, Busy::Painted}) {
        SCOPED_TRACE(kind == Busy::Plain ? "fills and clips" : "strokes, gradients, images, glyphs, layers");
        RenderScene s = busy_scene(kind);
        Pixmap one;
        // One band on one thread is the reference for all the frames below.
        ASSERT_TRUE(rasterize(s, 320, 240, white, one, 1, one_thread));
        // 0 leaves the choice to the rasteriser, 7 gives bands of unequal height, and 240 makes
        // every row a band.
        for (std::uint32_t bands : {0u, 2u, 7u, 240u}) {
            SCOPED_TRACE(testing::Message() << bands << " bands");
            Pixmap banded, alone;
            ASSERT_TRUE(rasterize(s, 320, 240, white, banded, bands, WorkerPool::shared()));
            ASSERT_TRUE(rasterize(s, 320, 240, white, alone, bands, one_thread));
            // Equality is exact for both kinds of scene: with the same bands, sharing the work
            // among threads must not change a byte. The looser limit further down concerns the
            // number of bands.
            EXPECT_TRUE(banded.data == alone.data) << "the threads change the frame";
            std::size_t differ = 0;
            int worst = 0;
            for (std::size_t i = 0; i < one.data.size(); ++i) {
                int d = std::abs(int(one.data[i]) - int(banded.data[i]));
                differ += d != 0;
                worst = std::max(worst, d);
            }
            // Cairo places the rounding of strokes, gradients, images and glyphs by what a band draws of them.
            if (kind == Busy::Plain) EXPECT_EQ(differ, 0u);
            else EXPECT_LE(worst, 4) << differ << " channel values differ";
        }
    }
    // 320 × 240 is 76,800 pixels, above the 65,536 needed for more than one band, and 240 / 16
    // gives 15.
    EXPECT_EQ(raster_bands(320, 240), 15u);  // what bands 0 stood for
}

TEST(Raster, GlyphsStayRightPastTheFontCaches) {
    // Runs in 80 sizes, in two fonts, from 40 font sets that each wrap their fonts anew: more scaled fonts and
    // faces than are kept, so that later runs find theirs dropped. Every frame must show what the first showed.
    std::vector<FontSet> sets;
    for (int i = 0; i < 40; ++i) sets.push_back(FontSet::with_builtin_font());
    auto font = [&](int set, bool builtin) {
        return builtin ? sets[set].builtin(false, false).font : sets[set].resolve_face("DejaVu Sans", false, false).font;
    };
    // If the named family resolved to the built-in font, all runs would share one font and the
    // test would put less strain on the caches than intended.
    ASSERT_FALSE(font(0, true) == font(0, false));
    auto scene = [&](bool many_sets) {
        RenderScene s;
        for (int i = 0; i < 80; ++i) {
            DrawGlyphsOp g;
            // With many sets, run i takes set i % 40, so runs 0 and 40 share a set and font but
            // differ in size, 6 against 16. Otherwise every run draws from set 0.
            g.font = font(many_sets ? i % 40 : 0, i % 2 == 0);
            g.size = 6.0f + float(i) * 0.25f;
            // Eight columns and ten rows; the last run starts at (270, 210), so all 80 stay inside
            // the 320 × 240 frame.
            g.transform = Affine::translate(4 + (i % 8) * 38, 12 + (i / 8) * 22);
            g.brush = SolidBrush{{0, 0, 0, 1}};
            g.glyphs = glyph_list({{36, 0, 0}, {37, 8, 0}, {38, 16, 0}});
            s.draw_glyphs(g);
        }
        return s;
    };
    WorkerPool one_thread(0);
    Pixmap first, again, spread;
    // The second frame shows whether drawing again after fonts were dropped gives the same result,
    // the third whether separately wrapped copies of the same fonts do.
    ASSERT_TRUE(rasterize(scene(false), 320, 240, white, first, 1, one_thread));
    ASSERT_TRUE(rasterize(scene(false), 320, 240, white, again, 1, one_thread));
    ASSERT_TRUE(rasterize(scene(true), 320, 240, white, spread, 1, one_thread));
    EXPECT_TRUE(first.data == again.data);
    EXPECT_TRUE(first.data == spread.data);
    std::size_t inked = 0;
    // Steps over whole pixels and reads one channel, enough for black text on white. Without a
    // minimum of dark pixels, three blank frames would pass as equal.
    for (std::size_t i = 0; i < first.data.size(); i += 4) inked += first.data[i] < 128;
    EXPECT_GT(inked, 500u);
}

TEST(Offscreen, SizesAreClamped) {
    RenderScene s;
    auto r = render_offscreen(s, 0, 0, red);
    ASSERT_TRUE(r);
    // A size of 0 becomes 1 in each direction, so the result is one pixel of 4 bytes. Below, the
    // width of 10000 is cut to 8192 while the height of 3 stays.
    EXPECT_EQ(r->size(), 4u);
    r = render_offscreen(s, 10000, 3, red);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 8192u * 3 * 4);
    EXPECT_EQ(clamp_render_size(0), 1u);
    EXPECT_EQ(clamp_render_size(8193), 8192u);
}

TEST(Png, RoundTripAndMismatch) {
    // The alphas 4, 8 and 12 are low on purpose for the comparison below: multiplying the colours
    // by them and back would round 1, 2, 3 to 0, so the bytes must be stored unmultiplied.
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
    // Twelve bytes are not the 16 that 2 × 2 pixels need, so encoding is refused. An image of size
    // zero is refused too, although its empty buffer matches its size.
    EXPECT_FALSE(encode_png(rgba, 2, 2));
    EXPECT_FALSE(encode_png({}, 0, 0));
}
