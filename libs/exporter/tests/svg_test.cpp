// The SVG export against the PNG export of the same frame: shapes, gradients, strokes and a bitmap, the
// SVG drawn by librsvg, must agree within 30 dB.

#include "export_test_util.h"

#include <qz/core/display.h>
#include <qz/core/process.h>
#include <qz/exporter/frames.h>
#include <qz/render/svg.h>

#include <temp_dir.h>

#include <gtest/gtest.h>
#include <png.h>

namespace qz::exporter {
namespace {

// Draws one frame in two ways and compares the pixels. The document built here is turned into a
// display list; FrameRenderer renders that list directly, while write_svg_frame writes it as an
// SVG that rsvg-convert turns into a PNG. That PNG is read back as RGBA and measured against the
// direct render. Without rsvg-convert the test is skipped.
Document mixed_frame() {
    Document d = Document::make(200, 150, 24);
    d.background = {240, 235, 220, 255};
    std::vector<std::uint8_t> px(16 * 16 * 4);
    for (std::size_t i = 0; i < 16 * 16; ++i) {
        // Red wraps at 256 (i = 37 gives 259, stored as 3), green falls from 255 to 0 and blue
        // steps once a row, so a shifted or flipped tile shows up in the comparison.
        px[i * 4] = std::uint8_t(i * 7);
        px[i * 4 + 1] = std::uint8_t(255 - i);
        px[i * 4 + 2] = std::uint8_t((i / 16) * 16);
        px[i * 4 + 3] = 255;
    }
    Asset image;
    image.id = 50;
    image.name = "tile";
    image.kind = AssetKind::Image{16, 16, make_bytes(std::move(px))};
    d.assets.push_back(image);

    Element linear = test::rect(10, 10, 10, 80, 60, {});
    std::get<Shape>(linear.kind).fill = Paint(PaintLinear{{0, 0}, {80, 0}, {{0, {255, 0, 0, 255}}, {1, {0, 0, 255, 255}}}});
    Element radial = test::rect(11, 110, 10, 80, 60, {});
    std::get<Shape>(radial.kind).fill = Paint(PaintRadial{{40, 30}, 40, {{0, {255, 255, 0, 255}}, {1, {0, 128, 0, 255}}}});
    Element stroked = test::rect(12, 20, 90, 70, 40, {90, 90, 200, 255});
    std::get<Shape>(stroked.kind).stroke = StrokeStyle{Paint::solid({20, 20, 20, 255}), 4};
    Element bitmap;
    bitmap.id = 13;
    bitmap.transform.x = 120;
    bitmap.transform.y = 90;
    // The 16 pixel tile grows to 48 and ends at 168 × 138, still inside the 200 × 150 stage.
    bitmap.transform.scale_x = 3;
    bitmap.transform.scale_y = 3;
    bitmap.kind = Bitmap{50};
    d.root.layers[0].keyframes = {test::frame_span(0, 1, {linear, radial, stroked, bitmap})};
    d.next_id = 100;
    return d;
}

// Returns no pixels when the file cannot be read, and then leaves w and h untouched, so a caller
// that starts them at 0 sees the failure in its size check.
std::vector<std::uint8_t> read_png(const std::filesystem::path& path, std::uint32_t& w, std::uint32_t& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // The format must be set between the two read calls: it asks libpng to convert to 8-bit RGBA,
    // and PNG_IMAGE_SIZE depends on it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> px(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return {};
    w = image.width;
    h = image.height;
    return px;
}

TEST(SvgExport, LibrsvgDrawsTheFrameAsThePngExportDoes) {
    auto rsvg = find_program("rsvg-convert");
    if (!rsvg) GTEST_SKIP() << "rsvg-convert is not installed";
    Document d = mixed_frame();
    // Both exports get this same list, so a difference can only come from the drawing.
    std::vector<RenderItem> items = display_list(d, d.root, 0, false);
    FrameRenderer renderer;
    auto png = renderer.render(d, items, 1, {200, 150}, false);
    ASSERT_TRUE(png) << png.error().to_string();

    qz::test::TempDir dir;
    auto svg = dir.write("frame.svg", render::write_svg_frame(d, items, true));
    SpawnOptions o;
    o.program = *rsvg;
    // The fixed size makes the pixels line up one to one with the direct render.
    o.args = {"-w", "200", "-h", "150", "-o", (dir.path / "frame.png").string(), svg.string()};
    auto child = ChildProcess::spawn(o);
    ASSERT_TRUE(child);
    ASSERT_EQ(child->wait(), 0);
    std::uint32_t w = 0, h = 0;
    auto drawn = read_png(dir.path / "frame.png", w, h);
    ASSERT_EQ(w, 200u);
    ASSERT_EQ(h, 150u);
    // With a peak of 255, 30 dB is a mean squared error of about 65, or some 8 levels per channel:
    // room for different edge smoothing, but not for a missing shape.
    EXPECT_GE(test::psnr_rgb(drawn, *png), 30);
}

}  // namespace
}  // namespace qz::exporter
