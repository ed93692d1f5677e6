// Golden images: small frames covering every paint kind, every blend mode, masks, filters and text, rendered
// through scene building and the rasteriser and compared with committed PNGs within a small tolerance, on one
// band and in bands. The SVG of each frame must parse as XML.
//
// Run with QZ_UPDATE_GOLDENS=1 to write the PNGs anew (then look at them before committing).

#include "qz/render/raster.h"
#include "qz/render/scene_renderer.h"
#include "qz/render/svg.h"
#include "qz/render/target.h"

#include <gtest/gtest.h>
#include <png.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <fstream>
#include <functional>

using namespace qz;
using namespace qz::render;

namespace {

// Callers give a size while rect_path takes two corners: rect(60, 10, 60, 40) spans (60, 10) to
// (120, 50).
Path rect(double x, double y, double w, double h) { return rect_path(x, y, x + w, y + h); }

// Four cubic quarters starting at the rightmost point. Each control point lies k times the radius
// from its end of the quarter, along the tangent, which keeps the curve close to a true arc; for r
// = 22 that is about 12.15 units.
Path circle(double cx, double cy, double r) {
    constexpr double k = 0.5522847498307936;
    return {PathCmd::move_to(cx + r, cy),
            PathCmd::cubic_to(cx + r, cy + k * r, cx + k * r, cy + r, cx, cy + r),
            PathCmd::cubic_to(cx - k * r, cy + r, cx - r, cy + k * r, cx - r, cy),
            PathCmd::cubic_to(cx - r, cy - k * r, cx - k * r, cy - r, cx, cy - r),
            PathCmd::cubic_to(cx + k * r, cy - r, cx + r, cy - k * r, cx + r, cy),
            PathCmd::close()};
}

RenderItem::Shape fill(Path p, Paint paint) {
    RenderItem::Shape s;
    s.shape = Shape{std::move(p), std::move(paint)};
    return s;
}

// The nullopt sits where fill() puts its paint, so the shape has no fill and shows just its
// stroke. An empty dash list means a solid line.
RenderItem::Shape stroke(Path p, Rgba c, double width, std::vector<double> dash = {},
                         std::array<double, 2> taper = {1, 1}) {
    StrokeStyle st;
    st.paint = Paint::solid(c);
    st.width = width;
    st.dash = std::move(dash);
    st.taper = taper;
    RenderItem::Shape s;
    s.shape = Shape{std::move(p), std::nullopt, st};
    return s;
}

// The name serves twice, as the PNG's file name and as the last part of the test's name, so it
// must be unique among the entries and use only letters, digits and underscores. build gets the
// document as well as the items because some paints need an asset in it.
struct Golden {
    const char* name;
    std::function<void(Document&, std::vector<RenderItem>&)> build;
};

void add_checker(Document& d) {
    // A 4 × 4 image: red and blue checks with a translucent corner.
    Bytes px;
    // Rows are the outer loop and each pixel appends four bytes, 64 in all. Pixel (0, 0) has an
    // even sum and becomes 230, 40, 40; pixel (1, 0) becomes 30, 40, 220. The corner (3, 3) is a
    // red check with alpha 100.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            bool red = (x + y) % 2 == 0;
            px.insert(px.end(), {std::uint8_t(red ? 230 : 30), 40, std::uint8_t(red ? 40 : 220),
                                 std::uint8_t(x == 3 && y == 3 ? 100 : 255)});
        }
    AssetKind::Image image;
    image.width = 4;
    image.height = 4;
    image.data = make_bytes(std::move(px));
    d.assets.push_back(Asset{50, "karo", AssetKind(image)});
}

// Each entry fills one 200 × 150 frame, so coordinates have to stay within that size to show. A
// new entry fails until its PNG exists, and changing an entry's drawing means writing its PNG
// again.
const Golden kGoldens[] = {
    {"paints",
     [](Document& d, std::vector<RenderItem>& items) {
         // The two bitmap paints and the bitmap item below refer to asset 50 by its number, so the
         // document must hold it before the frame is rendered.
         add_checker(d);
         items.push_back(fill(rect(10, 10, 40, 40), Paint::solid({220, 60, 40, 255})));
         items.push_back(fill(rect(60, 10, 60, 40),
                              Paint(Paint::Linear{{60, 0}, {120, 0}, {{0, {255, 200, 0, 255}}, {1, {0, 80, 255, 128}}}})));
         items.push_back(fill(circle(155, 30, 22),
                              Paint(Paint::Radial{{155, 30}, 18, {{0, {255, 255, 255, 255}}, {1, {20, 140, 60, 255}}}})));
         items.push_back(fill(rect(10, 60, 50, 50), Paint(Paint::Bitmap{50, {3, 0, 0, 3, 10, 60}, true})));
         // The matrix scales by 5 and moves the image to (80, 70), inside the square that starts
         // at (70, 60). The square therefore reaches past the image on every side, which shows how
         // the paint behaves beyond the image's edges.
         items.push_back(fill(rect(70, 60, 50, 50), Paint(Paint::Bitmap{50, {5, 0, 0, 5, 80, 70}, false})));
         RenderItem::Bitmap b;
         b.asset = 50;
         b.matrix = Affine{6, 0, 0, 6, 135, 65};
         b.alpha = 0.7f;
         items.push_back(b);
         items.push_back(stroke(rect(15, 120, 80, 20), {0, 0, 0, 255}, 3, {4, 2}));
         items.push_back(stroke({PathCmd::move_to(110, 130), PathCmd::cubic_to(130, 110, 150, 150, 175, 125)},
                                {120, 0, 160, 255}, 10, {}, {1, 0.1}));
     }},
    {"blends",
     [](Document&, std::vector<RenderItem>& items) {
         // Backdrop: four colour bands; each mode draws a translucent disc and a grey square over them.
         Rgba bands[] = {{230, 50, 50, 255}, {50, 200, 80, 255}, {40, 90, 230, 255}, {240, 220, 60, 255}};
         // Four bands of 37.5 units fill the height of 150 exactly, leaving no background for the
         // modes to blend with.
         for (int i = 0; i < 4; ++i) items.push_back(fill(rect(0, i * 37.5, 200, 37.5), Paint::solid(bands[i])));
         // The cast covers the enum values 0 to 11. A blend mode added after these would go
         // undrawn until this bound, the grid and the committed image grow with it.
         for (int m = 0; m < 12; ++m) {
             // Six modes to a row, by integer division: m = 7 gives x = 8 + 1 * 32 = 40 and y = 20
             // + 1 * 70 = 90. The square takes y to y + 26 and the disc y + 27 to y + 49, so the
             // two do not overlap, and each square crosses an edge between two colour bands.
             double x = 8 + (m % 6) * 32, y = 20 + (m / 6) * 70;
             RenderItem::GroupBegin g;
             g.blend = static_cast<BlendMode>(m);
             items.push_back(g);
             items.push_back(fill(rect(x, y, 26, 26), Paint::solid({128, 128, 128, 255})));
             items.push_back(fill(circle(x + 13, y + 38, 11), Paint::solid({255, 140, 0, 200})));
             items.push_back(RenderItem::GroupEnd{});
         }
     }},
    {"masks",
     [](Document&, std::vector<RenderItem>& items) {
         Path mask = circle(60, 75, 45);
         Path second = rect(130, 20, 50, 40);
         // Joining the commands makes one path with two separate subpaths, so a single clip has to
         // let the bars through in both the circle and the rectangle.
         mask.insert(mask.end(), second.begin(), second.end());
         items.push_back(RenderItem::ClipBegin{mask});
         for (int i = 0; i < 10; ++i)
             items.push_back(fill(rect(i * 20, 0, 10, 150), Paint::solid({30, 30, 160, 255})));
         // The clip must end before the outlined circle is added. That circle lies outside both
         // parts of the mask, so a clip that stayed active would hide it and the image would no
         // longer match.
         items.push_back(RenderItem::ClipEnd{});
         auto outline = fill(circle(150, 110, 25), Paint::solid({255, 0, 0, 255}));
         outline.outline = true;
         items.push_back(outline);
     }},
    {"filters",
     [](Document&, std::vector<RenderItem>& items) {
         // Filters hang on the group and not on the shape, so each shape gets a group of its own;
         // otherwise one shape's shadow or blur would spread to its neighbours.
         auto group = [&](std::vector<Filter> filters, Path p, Rgba c) {
             RenderItem::GroupBegin g;
             g.filters = std::move(filters);
             items.push_back(g);
             items.push_back(fill(std::move(p), Paint::solid(c)));
             items.push_back(RenderItem::GroupEnd{});
         };
         group({Filter::DropShadow{{0, 0, 0, 200}, 6, 6, 8, 1}}, rect(15, 20, 45, 45), {250, 180, 30, 255});
         group({Filter::Glow{{0, 200, 255, 255}, 10, 2}}, circle(115, 45, 22), {255, 255, 255, 255});
         // Two filters in one list cover chaining, first two of the same kind and then, in the
         // next group, a shadow together with a glow.
         group({Filter::Blur{3}, Filter::Blur{2}}, rect(150, 20, 40, 45), {200, 30, 90, 255});
         group({Filter::DropShadow{{80, 0, 0, 255}, -4, 5, 2, 0.8f}, Filter::Glow{{255, 255, 0, 255}, 6, 1}},
               circle(60, 115, 20), {40, 120, 40, 255});
     }},
    {"text",
     [](Document&, std::vector<RenderItem>& items) {
         TextBox two_lines;
         two_lines.text = "Quorizel spielt\nmit Spänen";
         two_lines.size = 22;
         two_lines.color = {20, 20, 20, 255};
         // Ends are exclusive: 0 to 8 covers "Quorizel", and 16 to 19 covers "mit", the line break
         // being number 15. Both spans end before the "ä", so counting bytes or characters gives
         // the same positions. Fields left at nullopt keep the box's own value.
         two_lines.spans = {TextSpan{0, 8, Rgba{200, 30, 30, 255}, 28.0, true, std::nullopt},
                            TextSpan{16, 19, Rgba{30, 90, 200, 255}, std::nullopt, std::nullopt, true}};
         RenderItem::Text t;
         t.text = two_lines;
         t.matrix = Affine::translate(8, 8);
         items.push_back(t);
         TextBox wrapped;
         wrapped.text = "zentriert und umbrochen";
         wrapped.size = 16;
         // The width makes the text wrap; the box above sets none and gets its second line from
         // the line break in the text.
         wrapped.width = 120;
         wrapped.align = TextAlign::Center;
         wrapped.italic = true;
         wrapped.color = {0, 100, 0, 255};
         RenderItem::Text c;
         c.text = wrapped;
         c.matrix = Affine{1, 0, 0, 1, 140, 90};
         c.color_mul = {0.5f, 1, 1};
         c.color_add = {100, 0, 0};
         items.push_back(c);
     }},
};

std::string data_path(const std::string& name) { return std::string(QZ_RENDER_TEST_DATA) + "/" + name + ".png"; }

// Returns nullopt both when the file cannot be opened and when it does not decode. The sizes are
// written on success alone, so callers must check the result before using them.
std::optional<std::vector<std::uint8_t>> read_png(const std::string& path, std::uint32_t& w, std::uint32_t& h) {
    // libpng's simplified reader wants the struct zeroed and the version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    // The format has to be set between the two read calls: it asks for conversion to four 8-bit
    // channels, and PNG_IMAGE_SIZE derives the buffer size from it. A 200 × 150 image needs
    // 120,000 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> px(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return std::nullopt;
    w = image.width;
    h = image.height;
    return px;
}

class Goldens : public ::testing::TestWithParam<Golden> {};

}  // namespace

// Channel values that differ by more than 8, and the largest difference.
std::pair<int, int> differences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int worst = 0, off = 0;
    // Compares the common length and ignores any tail, so callers must make sure of equal sizes
    // first. Differences of 3, 9 and 20 give off = 2 and worst = 20.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        int d = std::abs(int(a[i]) - int(b[i]));
        worst = std::max(worst, d);
        off += d > 8;
    }
    return {off, worst};
}

constexpr int kTolerance = 20;  // channel values off by more than 8

TEST_P(Goldens, MatchTheCommittedImage) {
    const Golden& g = GetParam();
    Document doc = Document::make(200, 150, 24);
    doc.background = {245, 245, 240, 255};
    std::vector<RenderItem> items;
    g.build(doc, items);

    RenderCache cache;
    RenderScene scene;
    SceneRenderer::render_frame(scene, doc, items, Affine::identity(), cache, true);
    // The clear colour is fully transparent, so whatever backs the frame has to come from the
    // scene itself.
    auto rgba = render_offscreen(scene, 200, 150, {0, 0, 0, 0});
    ASSERT_TRUE(rgba);

    // An update run does not stop after writing: it reads the new file back and goes through the
    // same checks, which also tests the PNG round trip.
    if (std::getenv("QZ_UPDATE_GOLDENS")) {
        auto png = encode_png(*rgba, 200, 150);
        ASSERT_TRUE(png);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before read_png opens it.
        std::ofstream(data_path(g.name), std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    }
    std::uint32_t w = 0, h = 0;
    auto golden = read_png(data_path(g.name), w, h);
    ASSERT_TRUE(golden) << "missing " << data_path(g.name);
    ASSERT_EQ(w, 200u);
    ASSERT_EQ(h, 150u);
    auto [off, worst] = differences(*rgba, *golden);
    EXPECT_LE(off, kTolerance) << g.name << ": worst channel difference " << worst;

    // The same frame in bands, which cut through its groups, filters and texts: within the tolerance, and the
    // same on one thread as on many.
    WorkerPool one_thread(0);
    // Seven does not divide 150, so the bands differ in height; 150 makes each band a single row.
    for (std::uint32_t bands : {7u, 150u}) {
        SCOPED_TRACE(testing::Message() << bands << " bands");
        Pixmap parallel, alone;
        ASSERT_TRUE(rasterize(scene, 200, 150, {0, 0, 0, 0}, parallel, bands, WorkerPool::shared()));
        ASSERT_TRUE(rasterize(scene, 200, 150, {0, 0, 0, 0}, alone, bands, one_thread));
        // The thread count must not change one byte, while the comparison with the golden below
        // allows the usual tolerance.
        EXPECT_TRUE(parallel.data == alone.data);
        auto [banded_off, banded_worst] = differences(to_rgba(parallel), *golden);
        EXPECT_LE(banded_off, kTolerance) << g.name << ": worst channel difference " << banded_worst;
    }

    std::string svg = write_svg_frame(doc, items, true);
    pugi::xml_document xml;
    auto parsed = xml.load_string(svg.c_str());
    EXPECT_TRUE(parsed) << parsed.description();
    // pugixml returns an empty node for a missing child, and asking that node for a child is
    // allowed, so a missing svg root fails this check without crashing.
    EXPECT_TRUE(xml.child("svg").child("defs"));
}

INSTANTIATE_TEST_SUITE_P(Frames, Goldens, ::testing::ValuesIn(kGoldens),
                         [](const auto& info) { return std::string(info.param.name); });
