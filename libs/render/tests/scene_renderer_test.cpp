// What frames record: the ops that scene building writes for each kind of item.

#include "qz/render/scene_renderer.h"

#include <gtest/gtest.h>

using namespace qz;
using namespace qz::render;

namespace {

// The first point is the origin, so after a translation the path's first coordinates are the
// offset itself.
Path square(double s = 10) {
    return {PathCmd::move_to(0, 0), PathCmd::line_to(s, 0), PathCmd::line_to(s, s), PathCmd::line_to(0, s),
            PathCmd::close()};
}

// A given paint wins over c. There is no stroke, so a plain walk of this item yields a single
// fill.
RenderItem::Shape filled(Rgba c = {255, 0, 0, 255}, std::optional<Paint> paint = std::nullopt) {
    Shape shape;
    shape.path = square();
    shape.fill = paint ? *paint : Paint::solid(c);
    RenderItem::Shape s;
    s.shape = shape;
    return s;
}

// The shape has no fill, so a FillOp in the result can come from the stroke alone. The default
// taper of {1, 1} leaves the width constant.
RenderItem::Shape stroked(double width, std::vector<double> dash, std::array<double, 2> taper = {1, 1}) {
    Shape shape;
    shape.path = square();
    StrokeStyle st;
    st.paint = Paint::solid({0, 0, 0, 255});
    st.width = width;
    st.dash = std::move(dash);
    st.taper = taper;
    shape.stroke = st;
    RenderItem::Shape s;
    s.shape = shape;
    return s;
}

// Holds what one walk needs. Ops from repeated walks collect in the same scene, so tests that
// compare cases make a new Frame for each one.
struct Frame {
    Document doc = Document::make(100, 100, 24);
    RenderCache cache;
    RenderScene scene;

    // Walks the whole list with no parent transform and drops the final cursor. Tests that need
    // either call render_items themselves.
    void walk(const std::vector<RenderItem>& items) {
        std::size_t cursor = 0;
        SceneRenderer::render_items(scene, doc, items, items.size(), cursor, Affine::identity(), cache,
                                    std::nullopt);
    }
    // Looks at the ops of s itself and does not enter appended scenes; for those a test passes the
    // appended scene. The pointers refer into s.ops(), so they must not be used after the scene
    // changes.
    template <class T> std::vector<const T*> all(const RenderScene& s) const {
        std::vector<const T*> out;
        for (const SceneOp& op : s.ops())
            if (auto* p = std::get_if<T>(&op)) out.push_back(p);
        return out;
    }
    template <class T> std::vector<const T*> all() const { return all<T>(scene); }
    // The byte count is independent of w and h so that a test can make an image whose data does
    // not fit its size. A fitting one has w × h × 4 bytes.
    void add_image(std::uint64_t id, std::uint32_t w, std::uint32_t h, std::size_t bytes) {
        AssetKind::Image image;
        image.width = w;
        image.height = h;
        image.data = make_bytes(Bytes(bytes, 200));
        doc.assets.push_back(Asset{id, "bild", AssetKind(image)});
    }
};

}  // namespace

TEST(SceneBuilding, DashPatternsInUnitsOfWidth) {
    // Dashes are multiples of the stroke width, with widths below 1 counted as 1: at width 3, {4,
    // 2} becomes {12, 6}, while at 0.5 it stays {4, 2}. An all-zero pattern gives a solid line,
    // and a zero gap beside a real dash becomes 0.02 instead of 0.
    struct Case {
        double width;
        std::vector<double> dash, expected;
    } cases[] = {
        {3, {4, 2}, {12, 6}},
        {0.5, {4, 2}, {4, 2}},
        {2, {0, 0}, {}},
        {2, {}, {}},
        {2, {3, 0}, {6, 0.02}},
    };
    for (const Case& c : cases) {
        Frame f;
        f.walk({stroked(c.width, c.dash)});
        auto strokes = f.all<StrokeOp>();
        ASSERT_EQ(strokes.size(), 1u);
        EXPECT_EQ(strokes[0]->style.dash, c.expected) << "width " << c.width;
        EXPECT_EQ(strokes[0]->style.miter_limit, 4);
        EXPECT_EQ(strokes[0]->style.width, c.width);
    }
}

TEST(SceneBuilding, TaperAboveToleranceIsFilledOutline) {
    Frame f;
    // A taper of 1.0005 is close enough to 1 to stay a stroke. The end at half width cannot be
    // drawn with a single stroke width, so that item becomes a filled outline.
    f.walk({stroked(4, {}, {1, 1.0005}), stroked(4, {}, {1, 0.5})});
    EXPECT_EQ(f.all<StrokeOp>().size(), 1u);
    ASSERT_EQ(f.all<FillOp>().size(), 1u);
    EXPECT_EQ(f.all<FillOp>()[0]->rule, FillRule::NonZero);
    EXPECT_FALSE(f.all<FillOp>()[0]->path.empty());
}

TEST(SceneBuilding, OutlineModeDrawsHairlineEvenAtAlphaZero) {
    Frame f;
    RenderItem::Shape s;
    // With neither fill nor stroke and an alpha of 0, this shape would draw nothing by itself, so
    // the stroke found below comes from the outline flag.
    s.shape = Shape{square()};
    s.outline = true;
    s.alpha = 0;
    s.matrix = Affine::translate(5, 7);
    f.walk({s});
    auto strokes = f.all<StrokeOp>();
    ASSERT_EQ(strokes.size(), 1u);
    // The matrix is applied to the points and not left to the op. The line therefore keeps a width
    // of 1 under any scale, and the first point (0, 0) arrives at x = 5.
    EXPECT_EQ(strokes[0]->transform, Affine::identity());
    EXPECT_EQ(strokes[0]->path[0].v[0], 5);  // already in device space
    EXPECT_EQ(strokes[0]->style.width, 1.0);
    EXPECT_EQ(std::get<SolidBrush>(strokes[0]->brush).color, Color::from_rgba({40, 120, 255, 255}));
    EXPECT_TRUE(f.all<FillOp>().empty());
}

TEST(SceneBuilding, ZeroAlphaDrawsNothing) {
    Frame f;
    auto s = filled();
    s.alpha = 0;
    f.walk({s});
    // The scene holds no ops whatsoever, not even an empty layer.
    EXPECT_TRUE(f.scene.empty());
}

TEST(SceneBuilding, ColorRule) {
    ColorStyle st{{0.5f, 1, 2}, {10, 0, -500}, 0.5f, std::nullopt};
    // Each channel is multiplied, then offset, then rounded and clamped: 101 × 0.5 + 10 = 60.5
    // gives 61, and 200 × 2 − 500 is below zero and gives 0. Alpha is scaled by 0.5, so 255 gives
    // 128.
    EXPECT_EQ(apply_color_rule({101, 255, 200, 255}, st), (Rgba{61, 255, 0, 128}));
    st.flat = Rgba{1, 2, 3, 4};
    // A flat colour replaces red, green and blue and skips the multipliers. Its own alpha of 4 is
    // not used: the result is the source alpha, 100 × 0.5 = 50.
    EXPECT_EQ(apply_color_rule({101, 255, 200, 100}, st), (Rgba{1, 2, 3, 50}));
}

TEST(SceneBuilding, GlowWithStrengthTwoDrawsTwoPasses) {
    Frame f;
    RenderItem::GroupBegin g;
    g.filters.push_back(Filter::Glow{{255, 255, 0, 255}, 4, 2});
    f.walk({g, filled(), RenderItem::GroupEnd{}});
    // Layers: the blend layer, then per blurred pass an outer layer holding the plus layers of the copies.
    auto layers = f.all<PushLayerOp>();
    // The blend layer is SrcOver as well, so it is left out by its position. The Plus layers of
    // the copies fail the compose test, which leaves one outer layer per pass, each at full alpha.
    std::vector<float> outer;
    for (auto* l : layers)
        if (l->compose == Compose::SrcOver && l != layers[0]) outer.push_back(l->alpha);
    EXPECT_EQ(outer, (std::vector<float>{1, 1}));
    // Radius 4 (n = 2: 13 copies), then radius 2 (n = 1: 5 copies).
    EXPECT_EQ(f.all<AppendOp>().size(), 13u + 5u + 1u);
}

TEST(SceneBuilding, BlurRadiiAddUpToOneBlur) {
    Frame f;
    RenderItem::GroupBegin g;
    // Radii 2 and 3 become a single blur of radius 5. The 13 appends are its copies; the content
    // is not appended a further time, because the blur replaces it.
    g.filters = {Filter::Blur{2}, Filter::Blur{3}};
    f.walk({g, filled(), RenderItem::GroupEnd{}});
    auto appends = f.all<AppendOp>();
    ASSERT_EQ(appends.size(), 13u);
    EXPECT_EQ(appends[0]->transform->f, -5);  // first row at −r
    int plus = 0;
    for (auto* l : f.all<PushLayerOp>())
        if (l->compose == Compose::Plus) {
            ++plus;
            // Thirteen copies at 1/13 each, added with Plus, sum to 1, so an area that all copies
            // cover keeps its full alpha.
            EXPECT_FLOAT_EQ(l->alpha, 1.0f / 13);
        }
    EXPECT_EQ(plus, 13);
}

TEST(SceneBuilding, SmallShadowIsOneUnblurredCopyScaledByC) {
    Frame f;
    RenderItem::GroupBegin g;
    g.scale = 2;
    // Offsets are multiplied by C, so (3, 4) becomes (9, 12). The blur of 0.2 is still just 0.6
    // after scaling, and one sharp copy stands in for it.
    g.filters.push_back(Filter::DropShadow{{0, 0, 255, 255}, 3, 4, 0.2, 1});
    std::vector<RenderItem> items{g, filled({255, 0, 0, 128}), RenderItem::GroupEnd{}};
    std::size_t cursor = 0;
    // The parent transform scales by 1.5: C = 2 × 1.5 = 3.
    SceneRenderer::render_items(f.scene, f.doc, items, items.size(), cursor, Affine::scale(1.5, 1.5), f.cache,
                                std::nullopt);
    // The cursor ends behind the GroupEnd, so a caller can go on with the next item.
    EXPECT_EQ(cursor, 3u);
    auto appends = f.all<AppendOp>();
    ASSERT_EQ(appends.size(), 2u);  // the shadow copy, then the content
    EXPECT_EQ(*appends[0]->transform, Affine::translate(9, 12));
    // The content is already placed by the parent transform, so its append carries none.
    EXPECT_FALSE(appends[1]->transform);
    // The shadow pass takes the shadow's colour and keeps the shape's own alpha.
    auto fills = f.all<FillOp>(*appends[0]->scene);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(std::get<SolidBrush>(fills[0]->brush).color, Color::from_rgba({0, 0, 255, 128}));
}

TEST(SceneBuilding, BitmapInAShadowPassIsAFilledRectangle) {
    Frame f;
    // 3 × 2 pixels at 4 bytes each make 24 bytes, so the image counts as valid and its size can be
    // used for the shadow.
    f.add_image(9, 3, 2, 24);
    RenderItem::GroupBegin g;
    g.filters.push_back(Filter::DropShadow{{10, 20, 30, 200}, 1, 1, 0, 1});
    RenderItem::Bitmap b;
    b.asset = 9;
    b.alpha = 0.5f;
    f.walk({g, b, RenderItem::GroupEnd{}});
    auto appends = f.all<AppendOp>();
    ASSERT_EQ(appends.size(), 2u);
    auto fills = f.all<FillOp>(*appends[0]->scene);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0]->path, rect_path(0, 0, 3, 2));
    // The shadow's alpha of 200 is multiplied by the bitmap's 0.5 and gives 100. The pixels, all
    // of value 200, have no influence on the colour.
    EXPECT_EQ(std::get<SolidBrush>(fills[0]->brush).color, Color::from_rgba({10, 20, 30, 100}));
    EXPECT_EQ(f.all<DrawImageOp>(*appends[1]->scene).size(), 1u);
}

TEST(SceneBuilding, BlendTable) {
    // Add is expressed through the compose operator with a normal mix. The other two modes checked
    // here do the reverse and keep SrcOver.
    EXPECT_EQ(blend_layer(BlendMode::Add), std::make_pair(Mix::Normal, Compose::PlusLighter));
    EXPECT_EQ(blend_layer(BlendMode::Multiply), std::make_pair(Mix::Multiply, Compose::SrcOver));
    EXPECT_EQ(blend_layer(BlendMode::HardLight), std::make_pair(Mix::HardLight, Compose::SrcOver));
    Frame f;
    RenderItem::GroupBegin g;
    g.blend = BlendMode::Add;
    f.walk({g, filled(), RenderItem::GroupEnd{}});
    ASSERT_EQ(f.all<PushLayerOp>().size(), 1u);
    EXPECT_EQ(f.all<PushLayerOp>()[0]->compose, Compose::PlusLighter);
    EXPECT_EQ(f.all<PopLayerOp>().size(), 1u);
}

TEST(SceneBuilding, BitmapAlphaLayerThreshold) {
    // The two alphas lie on either side of the limit. At 0.9990 the image counts as opaque and is
    // drawn directly; at 0.9989 it needs a layer that carries the alpha.
    for (auto [alpha, layers] : {std::pair{0.9990f, 0u}, std::pair{0.9989f, 1u}}) {
        Frame f;
        f.add_image(7, 2, 2, 16);
        RenderItem::Bitmap b;
        b.asset = 7;
        b.alpha = alpha;
        f.walk({b});
        EXPECT_EQ(f.all<DrawImageOp>().size(), 1u);
        EXPECT_EQ(f.all<PushLayerOp>().size(), layers) << alpha;
    }
}

TEST(SceneBuilding, ImageWithWrongByteCountIsMissing) {
    Frame f;
    // 4 × 4 pixels need 64 bytes, so the data is one byte short.
    f.add_image(7, 4, 4, 63);
    RenderItem::Bitmap b;
    b.asset = 7;
    auto s = filled({}, Paint(Paint::Bitmap{7, {1, 0, 0, 1, 0, 0}, true}));
    f.walk({b, s});
    EXPECT_TRUE(f.all<DrawImageOp>().empty());
    auto fills = f.all<FillOp>();
    // The bitmap item leaves no op at all, while the shape keeps its outline and is filled with
    // mid grey. The single fill therefore belongs to the shape.
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(std::get<SolidBrush>(fills[0]->brush).color, Color::from_rgba({128, 128, 128, 255}));
}

TEST(SceneBuilding, BitmapPaintExtendAndTransform) {
    Frame f;
    f.add_image(3, 2, 2, 16);
    for (bool repeat : {true, false}) {
        auto b = SceneRenderer::paint_brush(Paint(Paint::Bitmap{3, {2, 0, 0, 2, 1, 1}, repeat}), ColorStyle{},
                                            f.cache, f.doc);
        auto& ib = std::get<ImageBrush>(b.brush);
        EXPECT_EQ(ib.extend_x, repeat ? Extend::Repeat : Extend::Pad);
        EXPECT_EQ(ib.quality, ImageQuality::Medium);
        // The paint's matrix is passed on as the brush transform, separate from the shape's own.
        EXPECT_EQ(*b.transform, (Affine{2, 0, 0, 2, 1, 1}));
    }
    // The image is built once per pixel buffer and keeps its identity.
    EXPECT_EQ(f.cache.image_for_asset(f.doc, 3), f.cache.image_for_asset(f.doc, 3));
    ImageRef before = f.cache.image_for_asset(f.doc, 3);
    // The new buffer has the same size as the old one, so a cache that went by asset id and
    // dimensions would keep showing the old pixels. The id has to change with the buffer.
    f.doc.assets[0].set_data(make_bytes(Bytes(16, 1)));
    EXPECT_NE(f.cache.image_for_asset(f.doc, 3)->id, before->id);
}

TEST(SceneBuilding, RadialGradientStartsAtCentre) {
    Frame f;
    Paint p(Paint::Radial{{5, 6}, 10, {{0, {255, 0, 0, 255}}, {1, {0, 0, 255, 255}}}});
    auto b = SceneRenderer::paint_brush(p, ColorStyle{}, f.cache, f.doc);
    auto& g = std::get<GradientBrush>(b.brush);
    EXPECT_EQ(g.kind, GradientBrush::Kind::Radial);
    // Centre and radius go straight into the gradient, which is why no brush transform is needed.
    // Beyond radius 10, Pad continues the last stop.
    EXPECT_EQ(g.p0, (Point{5, 6}));
    EXPECT_EQ(g.r0, 0);
    EXPECT_EQ(g.r1, 10);
    EXPECT_EQ(g.extend, Extend::Pad);
    EXPECT_FALSE(b.transform);
}

TEST(SceneBuilding, ClipsAndStageFrame) {
    Frame f;
    f.doc.background = {1, 2, 3, 255};
    // One balanced clip, one end without a beginning, and one clip that stays open. Together with
    // the stage's own clip this gives three pushed layers.
    std::vector<RenderItem> items{RenderItem::ClipBegin{square(5)}, filled(), RenderItem::ClipEnd{},
                                  RenderItem::ClipEnd{}, RenderItem::ClipBegin{square(5)}};
    SceneRenderer::render_frame(f.scene, f.doc, items, Affine::scale(2, 2), f.cache, true);
    auto layers = f.all<PushLayerOp>();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0]->clip, rect_path(0, 0, 100, 100));
    // The clip path stays in document units and the view's scale travels with the layer, as for
    // the items inside it.
    EXPECT_EQ(layers[1]->transform, Affine::scale(2, 2));
    EXPECT_EQ(f.scene.open_layers(), 0);  // the unclosed clip and the stage clip are closed
    // The background is the first fill, so everything else is painted over it.
    EXPECT_EQ(std::get<SolidBrush>(f.all<FillOp>()[0]->brush).color, Color::from_rgba({1, 2, 3, 255}));
}

TEST(SceneBuilding, TextRunsWithSyntheticStyles) {
    Frame f;
    TextBox box;
    box.text = "Hallo";
    box.size = 20;
    box.color = {0, 0, 0, 255};
    box.bold = true;
    // The span covers characters 3 and 4. It turns bold off and italic on, so no character has
    // both styles.
    box.spans.push_back(TextSpan{3, 5, std::nullopt, std::nullopt, false, true});
    RenderItem::Text t;
    t.text = box;
    f.walk({t});
    auto glyphs = f.all<DrawGlyphsOp>();
    // "Hal" bold (fill + stroke), "lo" italic (fill with a slant).
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<FillRule>(glyphs[0]->style));
    // The bold stroke is 0.04 of the size, here 0.04 × 20 = 0.8.
    EXPECT_FLOAT_EQ(static_cast<float>(std::get<Stroke>(glyphs[1]->style).width), 0.8f);
    EXPECT_FALSE(glyphs[0]->glyph_transform);
    // The negative entry shifts points above the baseline, where y is negative, to the right, so
    // the letters lean forward.
    EXPECT_EQ(*glyphs[2]->glyph_transform, (Affine{1, 0, -0.21, 1, 0, 0}));
    EXPECT_EQ(glyphs[2]->glyphs->size(), 2u);
}

TEST(SceneBuilding, UnclosedGroupEndsWithTheList) {
    Frame f;
    RenderItem::GroupBegin g;
    g.blend = BlendMode::Screen;
    // With no GroupEnd in the list, the end of the list has to pop the layer, or it would stay
    // open for what is drawn next.
    f.walk({g, filled()});
    EXPECT_EQ(f.all<PushLayerOp>().size(), 1u);
    EXPECT_EQ(f.all<PopLayerOp>().size(), 1u);
}

TEST(SceneBuilding, DeeplyNestedGroupsDoNotRecurseWithoutBound) {
    Frame f;
    std::vector<RenderItem> items;
    RenderItem::GroupBegin g;
    // A blend mode other than normal gives each level a layer of its own, so the balance checked
    // at the end covers all 5000.
    g.blend = BlendMode::Multiply;
    for (int i = 0; i < 5000; ++i) items.push_back(g);
    items.push_back(filled());
    for (int i = 0; i < 5000; ++i) items.push_back(RenderItem::GroupEnd{});
    f.walk(items);
    EXPECT_EQ(f.scene.open_layers(), 0);
}

namespace {

// How many fills a replay of `scene` draws, appended scenes counted every time they are replayed.
double replayed_fills(const RenderScene& scene) {
    // A double, since counts of the size of 59^12, about 1.8e21, do not fit into 64 bits.
    double n = 0;
    for (const SceneOp& op : scene.ops()) {
        // An appended scene is counted once for each append that refers to it, however often the
        // same pointer occurs. This measures drawing work, not memory.
        if (std::holds_alternative<FillOp>(op)) n += 1;
        else if (auto* a = std::get_if<AppendOp>(&op)) n += replayed_fills(*a->scene);
    }
    return n;
}

TEST(SceneBuilding, NestedFilteredGroupsCannotMultiplyTheWorkWithoutBound) {
    Frame f;
    std::vector<RenderItem> items;
    RenderItem::GroupBegin g;
    // Both filters replay the group's content several times, so each nested level multiplies the
    // count of the level inside it.
    g.filters = {Filter(Filter::DropShadow{{0, 0, 0, 255}, 2, 2, 6, 1}), Filter(Filter::Blur{4})};
    for (int i = 0; i < 12; ++i) items.push_back(g);
    items.push_back(filled());
    for (int i = 0; i < 12; ++i) items.push_back(RenderItem::GroupEnd{});
    f.walk(items);
    EXPECT_EQ(f.scene.open_layers(), 0);
    // Twelve levels of a shadow and a blur would replay the shape about 59^12 times; the outer filters keep
    // their copies and the inner groups are drawn plainly.
    double fills = replayed_fills(f.scene);
    // More than a single level's worth shows that filters were still applied and not simply
    // dropped. The upper limit shows that the multiplying stopped.
    EXPECT_GT(fills, 59);
    EXPECT_LE(fills, 20000 * 2);
}

}  // namespace
