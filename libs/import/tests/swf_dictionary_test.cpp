// The character dictionary's conversions: matrices into transforms, display entries into elements (morph
// ratios and text-field offsets), filters, buttons and export names.

#include "swf_movie.h"

#include <cmath>
#include <numbers>

namespace qz::import::test {
namespace {

// Each matrix goes straight through transform_from_matrix, with no movie or converter involved.
// The results are compared field by field with a small tolerance because the angles come out of
// floating-point arithmetic.
TEST(SwfDictionary, MatricesBecomeTransforms) {
    struct Case {
        const char* name;
        // The images of the x axis and the y axis, then the translation: {0, 1, -1, 0, 0, 0} sends
        // x to (0, 1) and y to (-1, 0), a turn by 90 degrees.
        Affine m;
        // Position, the two scales, then rotation and skew in degrees. In the skewed row the y
        // axis becomes (1, 1), of length √2, yet scale_y is 1: the slant goes into skew_x as 45.
        // An x axis of length zero has no direction to measure from, so the collapsed row gives
        // zeros although its y axis is (0.5, 0.5).
        Transform t;
    } cases[] = {
        {"translation", {1, 0, 0, 1, 10, 20}, {10, 20, 1, 1, 0, 0}},
        {"a quarter turn", {0, 1, -1, 0, 0, 0}, {0, 0, 1, 1, 90, 0}},
        {"collapsed", {0, 0, 0.5, 0.5, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"skewed", {1, 0, 1, 1, 0, 0}, {0, 0, 1, 1, 0, 45}},
        {"mirrored", {1, 0, 0, -1, 0, 0}, {0, 0, 1, -1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transform t = transform_from_matrix(c.m);
        EXPECT_NEAR(t.x, c.t.x, 1e-12);
        EXPECT_NEAR(t.y, c.t.y, 1e-12);
        EXPECT_NEAR(t.scale_x, c.t.scale_x, 1e-12);
        EXPECT_NEAR(t.scale_y, c.t.scale_y, 1e-12);
        EXPECT_NEAR(t.rotation, c.t.rotation, 1e-12);
        EXPECT_NEAR(t.skew_x, c.t.skew_x, 1e-12);
    }
}

// The converter's tables are filled by hand, so entries are converted without a movie having been
// parsed.
TEST(SwfDictionary, EntriesBecomeElements) {
    SwfConverter c;
    c.document.next_id = 10;
    c.characters.insert_or_assign(1, SwfCharacter{SwfCharacter::Symbol{4}});
    c.characters.insert_or_assign(2, SwfCharacter{SwfCharacter::Symbol{5}});
    // The key is the character id, the value the frame at which the morph ends; ratio 65535 must
    // land on it.
    c.morph_frames[2] = 64;
    TextBox box;
    box.text = "Hallo";
    // The two numbers are the text's offset within its bounds, in pixels. The entry's matrix
    // scales it before adding the translation: 100 + 2 × 2 = 104 and 50 + 2 × 2 = 54.
    c.characters.insert_or_assign(3, SwfCharacter{SwfCharacter::EditText{box, 2, 2}});

    DisplayEntry entry;
    entry.character = 1;
    entry.name = "held";
    entry.alpha = 0.5f;
    entry.blend = BlendMode::Screen;
    entry.colour = ColorTransform{{0.5f, 1, 1}, {10, 0, 0}};
    entry.filters = {Filter::Blur{3}};
    entry.matrix = {1, 0, 0, 1, 7, 8};
    std::optional<Element> e = element_from_entry(c, entry);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->id, 10u);
    EXPECT_EQ(e->name, "held");
    EXPECT_EQ(e->alpha, 0.5f);
    EXPECT_EQ(e->blend, BlendMode::Screen);
    EXPECT_EQ(e->color, entry.colour);
    EXPECT_EQ(e->filters, entry.filters);
    EXPECT_FALSE(e->tint);
    EXPECT_EQ(e->transform, (Transform{7, 8, 1, 1, 0, 0}));
    // The instance refers to symbol id 4 from the character table, not to the entry's character id
    // 1.
    EXPECT_EQ(*e->get<Instance>(), (Instance{4, 0, LoopMode::Loop}));

    // A morph shape shows the frame of its ratio and holds still there.
    for (auto [ratio, frame] : {std::pair<std::uint16_t, std::uint32_t>{0, 0}, {32768, 32}, {65535, 64}}) {
        DisplayEntry m;
        m.character = 2;
        m.ratio = ratio;
        // The frame is the ratio's share of the morph's length: 32768 / 65535 × 64 is about 32.
        EXPECT_EQ(*element_from_entry(c, m)->get<Instance>(), (Instance{5, frame, LoopMode::SingleFrame}))
            << ratio;
    }

    // A text field: its offset inside the bounds is placed by the entry's matrix.
    DisplayEntry text;
    text.character = 3;
    text.matrix = {2, 0, 0, 2, 100, 50};
    std::optional<Element> t = element_from_entry(c, text);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->get<TextBox>()->text, "Hallo");
    EXPECT_EQ(t->transform, (Transform{104, 54, 2, 2, 0, 0}));

    DisplayEntry undefined;
    undefined.character = 9;
    // Read here because the conversions above have already moved the counter on from 10.
    std::uint64_t before = c.document.next_id;
    EXPECT_FALSE(element_from_entry(c, undefined));
    EXPECT_EQ(c.document.next_id, before); // no id spent
}

swf::Filter filter(swf::FilterKind kind) {
    swf::Filter f;
    f.kind = kind;
    f.color = {1, 2, 3, 4};
    // Blur is 16.16 fixed point, here 4 and 2. The two differ so that the single expected blur of
    // 3 can be told to be their mean.
    f.blur_x = 4 << 16;
    f.blur_y = 2 << 16;
    // Strength is 8.8 fixed point: 0x180 / 256 = 1.5.
    f.strength = 0x180;
    return f;
}

TEST(SwfDictionary, FiltersConvertOrWarn) {
    swf::Filter shadow = filter(swf::FilterKind::DropShadow);
    shadow.distance = 4 << 16;
    // The angle is in radians, also as 16.16 fixed point; 45 degrees splits the distance evenly
    // between dx and dy.
    shadow.angle = std::int32_t(std::numbers::pi / 4 * 65536);
    swf::Filter inner = shadow;
    inner.inner = true;
    swf::Filter gradient = filter(swf::FilterKind::GradientGlow);
    // Both record colours differ from the filter's own colour, so the expected {5, 6, 7, 8} shows
    // that the last record colours the glow. Without records the glow is opaque white.
    gradient.gradient = {{0, {9, 9, 9, 9}}, {255, {5, 6, 7, 8}}};
    const std::string bevel = "Abschrägungs-Filter werden nicht importiert";
    const std::string matrix = "Farbmatrix- und Faltungsfilter werden nicht importiert";
    struct Case {
        const char* name;
        swf::Filter in;
        std::optional<Filter> out;
        Warnings warnings;
    } cases[] = {
        {"blur", filter(swf::FilterKind::Blur), Filter::Blur{3}, {}},
        {"glow", filter(swf::FilterKind::Glow), Filter::Glow{{1, 2, 3, 4}, 3, 1.5f}, {}},
        {"gradient glow", gradient, Filter::Glow{{5, 6, 7, 8}, 3, 1.5f}, {}},
        {"gradient glow without records",
         filter(swf::FilterKind::GradientGlow),
         Filter::Glow{{255, 255, 255, 255}, 3, 1.5f},
         {}},
        {"bevel", filter(swf::FilterKind::Bevel), std::nullopt, {bevel}},
        {"gradient bevel", filter(swf::FilterKind::GradientBevel), std::nullopt, {bevel}},
        {"colour matrix", filter(swf::FilterKind::ColorMatrix), std::nullopt, {matrix}},
        {"convolution", filter(swf::FilterKind::Convolution), std::nullopt, {matrix}},
        {"inner shadow", inner, std::nullopt, {"Innere Schatten werden als normale Schatten importiert"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new converter per row keeps the warnings of one filter out of the next row's
        // comparison.
        SwfConverter c;
        std::vector<Filter> out = convert_filters(c, {k.in});
        EXPECT_EQ(c.warnings, k.warnings);
        if (k.out) {
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0], *k.out);
        } else if (k.in.kind != swf::FilterKind::DropShadow) {
            // The inner shadow row has no expected filter either, but its kind is DropShadow, so
            // it is exempt here and checked by its warning alone.
            EXPECT_TRUE(out.empty());
        }
    }

    SwfConverter c;
    // The bevel comes first to show that a dropped filter leaves no gap in front of the one that
    // is kept.
    std::vector<Filter> out = convert_filters(c, {filter(swf::FilterKind::Bevel), shadow});
    ASSERT_EQ(out.size(), 1u);
    const auto* s = out[0].get<Filter::DropShadow>();
    ASSERT_TRUE(s);
    // 4 × cos 45° = 4 × sin 45° ≈ 2.828.
    EXPECT_NEAR(s->dx, 2.828, 1e-3);
    EXPECT_NEAR(s->dy, 2.828, 1e-3);
    EXPECT_EQ(s->blur, 3);
    EXPECT_EQ(s->strength, 1.5f);
    EXPECT_EQ(s->color, (Rgba{1, 2, 3, 4}));
}

// `states` is a bit set: 1, 2, 4 and 8 put the character into keyframes 0, 1, 2 and 3, which are
// up, over, down and hit.
swf::ButtonRecord button_record(std::uint16_t depth, std::uint8_t states, std::uint16_t character = 1) {
    swf::ButtonRecord r;
    r.depth = depth;
    r.states = states;
    r.character_id = character;
    return r;
}

TEST(SwfDictionary, ButtonsGetALayerPerDepthAndAKeyframePerState) {
    swf::DefineButton b;
    b.version = 2;
    b.id = 5;
    swf::ButtonRecord faded = button_record(1, 1 | 2);
    // Colour multipliers are 8.8 fixed point, so 128 / 256 = 0.5. An alpha multiplier by itself
    // becomes the element's alpha and leaves its colour transform unset.
    faded.color_transform.alpha_mult = 128;
    swf::ButtonRecord tinted = button_record(3, 4 | 8);
    tinted.color_transform.red_mult = 128;
    tinted.color_transform.blue_add = -20;
    // The scale is 16.16 fixed point and the translation is in twips, 20 to the pixel: scale 2,
    // moved by (10, 5).
    tinted.matrix = {2 << 16, 2 << 16, 0, 0, 200, 100};
    tinted.blend_mode = 10; // no warning in buttons
    // The third record shares depth 3 with the tinted one but covers another state, so both belong
    // to one layer.
    b.records = {faded, tinted, button_record(3, 1, 9)};
    ImportResult r = import_movie(MovieWriter().add(square(1)).add(b));
    ASSERT_EQ(r.document.symbols.size(), 2u);
    const Symbol& button = r.document.symbols[1];
    EXPECT_EQ(button.name, "Button 5");
    EXPECT_EQ(button.kind, SymbolKind::Button);
    // The higher depth is drawn on top, so its layer comes first.
    EXPECT_EQ(layer_names(button.timeline), (std::vector<std::string>{"Tiefe 3", "Tiefe 1"}));
    // The shape takes 2–4; layer "Tiefe 3" 5 with its elements 6, 7; layer "Tiefe 1" 8 with 9, 10; the
    // button 11.
    EXPECT_EQ(button.id, 11u);
    const Layer& top = button.timeline.layers[0];
    const Layer& bottom = button.timeline.layers[1];
    EXPECT_EQ(top.id, 5u);
    EXPECT_EQ(bottom.id, 8u);
    // There is a one-frame keyframe for each of the four states, even where nothing is shown.
    EXPECT_EQ(spans(top), (Spans{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(element_ids(top), (std::vector<std::uint64_t>{0, 0, 6, 7})); // character 9 is undefined
    EXPECT_EQ(element_ids(bottom), (std::vector<std::uint64_t>{9, 10, 0, 0}));

    const Element& up = bottom.keyframes[0].elements.at(0);
    EXPECT_EQ(up.alpha, 0.5f);
    EXPECT_FALSE(up.color);
    const Element& down = top.keyframes[2].elements.at(0);
    EXPECT_EQ(down.color, (ColorTransform{{0.5f, 1, 1}, {0, 0, -20}}));
    EXPECT_EQ(down.transform, (Transform{10, 5, 2, 2, 0, 0}));
    EXPECT_EQ(down.blend, BlendMode::Normal);
    EXPECT_TRUE(r.warnings.empty());

    swf::DefineButton empty;
    empty.version = 2;
    empty.id = 6;
    ImportResult none = import_movie(MovieWriter().add(empty));
    ASSERT_EQ(none.document.symbols.size(), 1u);
    // A button without records still becomes a symbol, so that placements can refer to it, but it
    // gets no layer.
    EXPECT_TRUE(none.document.symbols[0].timeline.layers.empty());
}

TEST(SwfDictionary, BlendValues) {
    // Indexed by the SWF value. 0 and 1 both mean normal; 2, 9 to 12 and 15 have no counterpart
    // here and fall back to Normal.
    const BlendMode expected[] = {
        BlendMode::Normal, BlendMode::Normal,  BlendMode::Normal,    BlendMode::Multiply,
        BlendMode::Screen, BlendMode::Lighten, BlendMode::Darken,    BlendMode::Difference,
        BlendMode::Add,    BlendMode::Normal,  BlendMode::Normal,    BlendMode::Normal,
        BlendMode::Normal, BlendMode::Overlay, BlendMode::HardLight, BlendMode::Normal};
    for (std::uint8_t v = 0; v < 16; ++v)
        EXPECT_EQ(blend_from_swf(v), expected[v]) << int(v);
    // The largest byte value, well past the table, must fall back as well.
    EXPECT_EQ(blend_from_swf(255), BlendMode::Normal);
}

TEST(SwfDictionary, ExportNamesNameSymbols) {
    MovieWriter m;
    m.add(square(5)).add(square(6));
    // Id 0 names the movie's main class rather than a character, and 77 is not defined; neither
    // may add a symbol or disturb the other names.
    m.add(swf::SymbolClass{{{5, "game.ui.StartButton"}, {0, "Main"}, {77, "Nobody"}}});
    m.add(swf::ExportAssets{{{6, "Ball"}}});
    ImportResult r = import_movie(m);
    ASSERT_EQ(r.document.symbols.size(), 2u);
    EXPECT_EQ(r.document.symbols[0].name, "game.ui.StartButton");
    // The linkage is what follows the last dot of the name; a name without a dot is taken whole.
    EXPECT_EQ(r.document.symbols[0].linkage, "StartButton");
    EXPECT_EQ(r.document.symbols[1].name, "Ball");
    EXPECT_EQ(r.document.symbols[1].linkage, "Ball");
}

} // namespace
} // namespace qz::import::test
