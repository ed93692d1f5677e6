// The limits that keep a frame's cost bounded by the work done: dashes per frame and spans per text box. Past
// a limit the rest is left out, the frame still draws, and a warning is logged once per document.

#include "qz/core/limit_warning.h"
#include "qz/log/log.h"
#include "qz/render/scene_renderer.h"
#include "qz/render/svg.h"
#include "qz/render/text.h"

#include <gtest/gtest.h>

#include <random>

using namespace qz;
using namespace qz::render;

namespace {

// A stroke of width 1 along `segments` lines of length 10.
RenderItem::Shape dashed(std::size_t segments, std::vector<double> dash) {
    Shape shape;
    shape.path = {PathCmd::move_to(0, 0)};
    for (std::size_t i = 1; i <= segments; ++i) shape.path.push_back(PathCmd::line_to(double(i * 10), 0));
    StrokeStyle st;
    st.paint = Paint::solid({0, 0, 0, 255});
    st.width = 1;
    st.dash = std::move(dash);
    shape.stroke = st;
    RenderItem::Shape s;
    s.shape = shape;
    return s;
}

struct Warnings {
    Warnings() { forget_limit_warnings(); }
    log::Capture log{"qz_render"};
};

std::vector<std::vector<double>> recorded_dashes(const Document& doc, const std::vector<RenderItem>& items) {
    RenderCache cache;
    RenderScene scene;
    std::size_t cursor = 0;
    SceneRenderer::render_items(scene, doc, items, items.size(), cursor, Affine::identity(), cache, std::nullopt);
    std::vector<std::vector<double>> out;
    for (const SceneOp& op : scene.ops())
        if (auto* s = std::get_if<StrokeOp>(&op)) out.push_back(s->style.dash);
    return out;
}

}  // namespace

// A pattern of 0.01 of the width along a 30,000-unit stroke would be three million dashes.
TEST(FrameLimits, DashesPastTheFramesShareAreDrawnSolid) {
    const Document doc = Document::make(100, 100, 24);
    const std::vector<RenderItem> items{dashed(1, {4, 2}), dashed(3000, {1e-4, 1e-4}), dashed(1, {4, 2})};
    Warnings w;
    for (int frame = 0; frame < 2; ++frame) {
        auto dashes = recorded_dashes(doc, items);
        ASSERT_EQ(dashes.size(), 3u);
        EXPECT_EQ(dashes[0], (std::vector<double>{4, 2}));
        EXPECT_TRUE(dashes[1].empty());
        EXPECT_TRUE(dashes[2].empty()) << "past the limit every dashed stroke is solid";
    }
    const std::string svg = write_svg_frame(doc, items, false);
    std::size_t dasharrays = 0;
    for (std::size_t at = svg.find("stroke-dasharray"); at != std::string::npos; at = svg.find("stroke-dasharray", at + 1))
        ++dasharrays;
    EXPECT_EQ(dasharrays, 1u);
    EXPECT_EQ(w.log.texts(), std::vector<std::string>{dashes_cut_warning()}) << "once for the document";
    EXPECT_EQ(dashes_cut_warning(), "Striche zu fein gestrichelt: nach 1000000 Strichstücken im Bild werden die "
                                    "übrigen gestrichelten Linien durchgezogen");
}

namespace {

TextBox text_of(std::size_t characters) {
    TextBox b;
    b.text = std::string(characters, 'a');
    b.size = 10;
    b.color = {0, 0, 0, 255};
    return b;
}

TextSpan colour_span(std::uint64_t start, std::uint64_t end, Rgba c) {
    return TextSpan{start, end, c, std::nullopt, std::nullopt, std::nullopt};
}

// The colour of each laid-out character.
std::vector<Rgba> colours(const TextLayout& layout) {
    std::vector<Rgba> out;
    for (const GlyphRun& run : layout.runs) out.insert(out.end(), run.glyphs.size(), run.color);
    return out;
}

}  // namespace

TEST(FrameLimits, SpansPastTheLimitAreLeftOut) {
    // One span per character, as many as characters: this took spans × characters before.
    constexpr std::size_t n = 300'000;
    TextBox box = text_of(n);
    const Rgba red{255, 0, 0, 255};
    for (std::uint64_t i = 0; i < n; ++i) box.spans.push_back(colour_span(i, i + 1, red));
    FontSet fonts = FontSet::with_builtin_font();
    std::vector<Rgba> c = colours(draw_text(fonts, box));
    ASSERT_EQ(c.size(), n);
    EXPECT_EQ(c[kMaxTextSpans - 1], red);
    EXPECT_EQ(c[kMaxTextSpans], box.color);

    Document doc = Document::make(100, 100, 24);
    RenderItem::Text item;
    item.text = box;
    Warnings w;
    for (int frame = 0; frame < 2; ++frame) {
        RenderCache cache;
        RenderScene scene;
        std::size_t cursor = 0;
        std::vector<RenderItem> items{item};
        SceneRenderer::render_items(scene, doc, items, 1, cursor, Affine::identity(), cache, std::nullopt);
    }
    EXPECT_EQ(w.log.texts(), std::vector<std::string>{spans_cut_warning()});
}

// Spans applied last to first, each character set once, give what applying them in order gives.
TEST(FrameLimits, SpanStylesMatchApplyingEverySpanInOrder) {
    std::mt19937 rng(11);
    FontSet fonts = FontSet::with_builtin_font();
    for (int round = 0; round < 20; ++round) {
        TextBox box = text_of(60);
        std::vector<Rgba> expected(60, box.color);
        for (int k = 0; k < 12; ++k) {
            std::uint64_t a = rng() % 70, b = rng() % 70;
            Rgba c{std::uint8_t(rng()), 1, 2, 255};
            TextSpan span = colour_span(std::min(a, b), std::max(a, b), c);
            if (k % 3 == 0) {  // a span that leaves the colour alone
                span.color.reset();
                span.bold = true;
            }
            box.spans.push_back(span);
            if (span.color)
                for (std::uint64_t i = span.start; i < std::min<std::uint64_t>(span.end, 60); ++i) expected[i] = c;
        }
        EXPECT_EQ(colours(draw_text(fonts, box)), expected) << round;
    }
}
