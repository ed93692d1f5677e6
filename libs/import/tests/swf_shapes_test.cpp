// SWF shapes and morph shapes: elements per fill and line style in their order, paints of every fill kind,
// strokes, the graphic symbols with their ids, and the two keyframes of a morph shape.

#include "swf_movie.h"

#include <numbers>

namespace qz::import::test {
namespace {

using C = PathCmd;

swf::FillStyle solid(swf::Rgba c) {
    swf::FillStyle f;
    f.color = c;
    return f;
}

// The width is in twips, so 20 gives a stroke of one pixel.
swf::LineStyle line(std::uint16_t width, swf::Rgba c = {0, 0, 0, 255}) {
    swf::LineStyle l;
    l.width = width;
    l.fill.color = c;
    return l;
}

// An argument left empty keeps the style that is in force, which differs from 0, the index for no
// style. fill0 stays unset, so the shapes here are filled on one side of their edges.
swf::StyleChange style(std::optional<swf::Point> move, std::optional<std::uint16_t> fill1,
                       std::optional<std::uint16_t> line_style = std::nullopt) {
    swf::StyleChange s;
    s.move_to = move;
    s.fill1 = fill1;
    s.line = line_style;
    return s;
}

// The element must hold a Shape, as the pointer is not checked. The reference points into the
// element, so the ImportResult has to outlive it.
const Shape& shape_of(const Element& e) {
    return *e.get<Shape>();
}

// For symbols with one layer, looking at its first keyframe; at() throws and fails the test if
// either is absent.
const std::vector<Element>& elements_of(const Symbol& s) {
    return s.timeline.layers.at(0).keyframes.at(0).elements;
}

// Neither a placement nor a frame is needed, since a definition alone produces the symbol.
ImportResult import_shape(const swf::DefineShape& shape) {
    return import_movie(MovieWriter().add(shape));
}

TEST(SwfShapes, AFilledAndOutlinedSquare) {
    swf::DefineShape s = square(1);
    s.styles.lines = {line(20)};
    s.records.front() = style(swf::Point{0, 0}, 1, 1);
    ImportResult r = import_shape(s);
    const Document& d = r.document;
    ASSERT_EQ(d.symbols.size(), 1u);
    const Symbol& sym = d.symbols[0];
    EXPECT_EQ(sym.name, "Formen/Form 1");
    EXPECT_EQ(sym.kind, SymbolKind::Graphic);
    EXPECT_EQ(sym.id, 5u); // elements 2 and 3, layer 4, symbol 5
    EXPECT_EQ(sym.timeline.layers[0].id, 4u);
    EXPECT_EQ(sym.timeline.layers[0].name, "Ebene 1");
    EXPECT_EQ(spans(sym.timeline.layers[0]), (Spans{{0, 1}}));
    const auto& elements = elements_of(sym);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].id, 2u);
    EXPECT_EQ(elements[1].id, 3u);

    const Shape& fill = shape_of(elements[0]);
    // 200 twips are 10 pixels. The last edge returns to the start, and the fill is closed
    // explicitly on top of that.
    EXPECT_EQ(fill.path, (Path{C::move_to(0, 0), C::line_to(10, 0), C::line_to(10, 10), C::line_to(0, 10),
                               C::line_to(0, 0), C::close()}));
    EXPECT_EQ(fill.fill, Paint::solid({255, 0, 0, 255}));
    EXPECT_FALSE(fill.stroke);
    EXPECT_EQ(fill.fill_rule, FillRule::EvenOdd);

    const Shape& stroke = shape_of(elements[1]);
    // The same edges without a close: the outline ends where it began but stays an open path.
    EXPECT_EQ(stroke.path, (Path{C::move_to(0, 0), C::line_to(10, 0), C::line_to(10, 10), C::line_to(0, 10),
                                 C::line_to(0, 0)}));
    EXPECT_FALSE(stroke.fill);
    ASSERT_TRUE(stroke.stroke);
    // The remaining fields keep their defaults, so the comparison also pins down everything that
    // the import should leave alone.
    StrokeStyle expected;
    expected.paint = Paint::solid({0, 0, 0, 255});
    expected.width = 1.0;
    EXPECT_EQ(*stroke.stroke, expected); // round caps and joins, no dash, no taper

    // Placed on the stage, the element is an instance of the symbol.
    ImportResult placed = import_movie(MovieWriter().add(s).add(place(1, 1)).show_frame());
    const auto& e = placed.document.root.layers.at(0).keyframes.at(0).elements.at(0);
    // The definition precedes the placement, so it draws the same ids as before and the symbol is
    // 5 again.
    EXPECT_EQ(e.get<Instance>()->symbol, 5u);
    EXPECT_EQ(e.get<Instance>()->loop_mode, LoopMode::Loop);
}

TEST(SwfShapes, ElementsFollowTheStyleIndicesFillsFirst) {
    swf::DefineShape s = square(1);
    // The red values 1, 2 and 3 equal the style indices, so an element's colour tells which style
    // made it.
    s.styles.fills = {solid({1, 0, 0, 255}), solid({2, 0, 0, 255}), solid({3, 0, 0, 255})};
    s.styles.lines = {line(40)};
    // The line style is set first, then fills 3, 1 and 2 in turn: still fill 1, 2, 3, then line 1.
    s.records = {style(swf::Point{0, 0}, 3, 1), swf::StraightEdge{100, 0}, style(std::nullopt, 1),
                 swf::StraightEdge{0, 100},     style(std::nullopt, 2),    swf::StraightEdge{-100, 0}};
    ImportResult r = import_shape(s);
    // Each fill has one edge to itself, while the line style stays in force across all three:
    // three fill elements and one stroke.
    const auto& elements = elements_of(r.document.symbols.at(0));
    ASSERT_EQ(elements.size(), 4u);
    for (std::uint8_t i = 0; i < 3; ++i)
        EXPECT_EQ(shape_of(elements[i]).fill, Paint::solid({std::uint8_t(i + 1), 0, 0, 255}));
    EXPECT_EQ(shape_of(elements[3]).stroke->width, 2.0);
}

TEST(SwfShapes, NewStyleListsEndAPart) {
    swf::DefineShape s = square(1);
    s.styles.fills = {solid({1, 0, 0, 255}), solid({2, 0, 0, 255})};
    // The record brings new lists and picks fill 1 at once. That index already refers to the new
    // list, so the colour is 9 and not 1.
    swf::StyleChange restyle = style(swf::Point{0, 0}, 1);
    restyle.new_styles = swf::ShapeStyles{{solid({9, 0, 0, 255})}, {}};
    s.records = {style(swf::Point{0, 0}, 2), swf::StraightEdge{100, 0}, swf::StraightEdge{0, 100}, restyle,
                 swf::StraightEdge{100, 0}};
    ImportResult r = import_shape(s);
    const auto& elements = elements_of(r.document.symbols.at(0));
    ASSERT_EQ(elements.size(), 2u);
    // Fill 2 comes first because its part ended before the new lists began. Sorted by index across
    // the whole shape, fill 1 would have preceded it.
    EXPECT_EQ(shape_of(elements[0]).fill, Paint::solid({2, 0, 0, 255}));
    EXPECT_EQ(shape_of(elements[1]).fill, Paint::solid({9, 0, 0, 255}));
    // Only the edge after the restyle belongs to this part: 100 twips make 5 pixels, and close()
    // completes the open run.
    EXPECT_EQ(shape_of(elements[1]).path, (Path{C::move_to(0, 0), C::line_to(5, 0), C::close()}));
}

TEST(SwfShapes, StylesOutOfRangeOrMissingMakeNothing) {
    swf::DefineShape beyond = square(1);
    beyond.records.front() = style(swf::Point{0, 0}, 4, 2);
    swf::DefineShape empty = square(2);
    empty.records.clear();
    for (const auto& s : {beyond, empty}) {
        SCOPED_TRACE(s.id);
        ImportResult r = import_shape(s);
        ASSERT_EQ(r.document.symbols.size(), 1u);
        // The symbol keeps a layer with one keyframe even without elements, so an instance of it
        // remains valid.
        EXPECT_EQ(spans(r.document.symbols[0].timeline.layers.at(0)), (Spans{{0, 1}}));
        EXPECT_TRUE(elements_of(r.document.symbols[0]).empty());
        EXPECT_TRUE(r.warnings.empty());
    }
}

TEST(SwfShapes, StrokeWidthCapAndJoin) {
    struct Case {
        // In twips. Widths 0 and 1 both give 0.05 pixels, as a stroke is never thinner than one
        // twip; 30 / 20 = 1.5.
        std::uint16_t width;
        // 0, 1 and 2 are the defined codes; 3 is not one and falls back to round.
        std::uint8_t cap, join;
        double expected_width;
        LineCap expected_cap;
        LineJoin expected_join;
    } cases[] = {
        {0, 0, 0, 0.05, LineCap::Round, LineJoin::Round}, {1, 0, 0, 0.05, LineCap::Round, LineJoin::Round},
        {30, 1, 1, 1.5, LineCap::Butt, LineJoin::Bevel},  {30, 2, 2, 1.5, LineCap::Square, LineJoin::Miter},
        {30, 3, 3, 1.5, LineCap::Round, LineJoin::Round},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << int(c.cap) << " " << int(c.join));
        swf::DefineShape s = square(1);
        // Caps and joins belong to the line styles of DefineShape4.
        s.version = 4;
        swf::LineStyle l = line(c.width);
        l.start_cap = c.cap;
        // Fixed while the start cap varies, so reading this field by mistake would fail the rows
        // whose cap is not square.
        l.end_cap = 2; // not used
        l.join = c.join;
        // Without fills the stroke is the first element, which the lookup below relies on.
        s.styles.fills.clear();
        s.styles.lines = {l};
        s.records.front() = style(swf::Point{0, 0}, std::nullopt, 1);
        ImportResult r = import_shape(s);
        const auto& stroke = *shape_of(elements_of(r.document.symbols.at(0)).at(0)).stroke;
        EXPECT_EQ(stroke.width, c.expected_width);
        EXPECT_EQ(stroke.cap, c.expected_cap);
        EXPECT_EQ(stroke.join, c.expected_join);
    }
}

TEST(SwfShapes, FillStylesBecomePaints) {
    SwfConverter c;
    // The fills name bitmap 7 by its character id; the paint must carry 40, the id of the asset
    // made from it.
    c.bitmap_assets[7] = 40;
    // Gradient and bitmap data are both set whatever the type, so a conversion that reads the
    // wrong part shows up.
    auto fill = [](swf::FillType type, swf::Matrix m) {
        swf::FillStyle f;
        f.type = type;
        f.matrix = m;
        // A stop's offset is its ratio over 255: 51 / 255 = 0.2.
        f.gradient.records = {{0, {255, 0, 0, 255}}, {51, {0, 0, 255, 128}}};
        f.bitmap_id = 7;
        return f;
    };
    const std::vector<GradientStop> stops = {{0.0f, {255, 0, 0, 255}}, {0.2f, {0, 0, 255, 128}}};
    swf::Matrix tiny{4, 4, 0, 0, 0, 0}; // the gradient square scaled by 1/16384
    // Scale 1, moved by (10, -20) pixels. The gradient square reaches 16384 twips = 819.2 pixels
    // to each side, so the line runs from 10 - 819.2 = -809.2 to 10 + 819.2 = 829.2.
    swf::Matrix moved{65536, 65536, 0, 0, 200, -400};
    // A bitmap fill's matrix maps bitmap pixels to twips, so a scale of 20 is one to one in the
    // document; 100 and 60 twips become 5 and 3 pixels.
    swf::Matrix bitmap{20 << 16, 20 << 16, 0, 0, 100, 60};
    // Bitmap 8 has no asset, so the conversion returns no paint and leaves the choice of a
    // substitute to its caller.
    swf::FillStyle missing = fill(swf::FillType::ClippedBitmap, bitmap);
    missing.bitmap_id = 8;
    struct Case {
        const char* name;
        swf::FillStyle style;
        std::optional<Paint> paint;
    } cases[] = {
        {"linear", fill(swf::FillType::LinearGradient, tiny),
         Paint(Paint::Linear{{-0.05, 0}, {0.05, 0}, stops})},
        {"linear, moved", fill(swf::FillType::LinearGradient, moved),
         Paint(Paint::Linear{{-809.2, -20}, {829.2, -20}, stops})},
        // The radius is the mean half-axis of the square in pixels: 16384 × 0.05 / 2 per unit of scale.
        {"radial", fill(swf::FillType::RadialGradient, moved), Paint(Paint::Radial{{10, -20}, 819.2, stops})},
        {"focal as radial", fill(swf::FillType::FocalGradient, moved),
         Paint(Paint::Radial{{10, -20}, 819.2, stops})},
        {"repeating bitmap", fill(swf::FillType::RepeatingBitmap, bitmap),
         Paint(Paint::Bitmap{40, {1, 0, 0, 1, 5, 3}, true})},
        {"clipped bitmap", fill(swf::FillType::NonSmoothedClippedBitmap, bitmap),
         Paint(Paint::Bitmap{40, {1, 0, 0, 1, 5, 3}, false})},
        {"bitmap without an image", missing, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::optional<Paint> paint = fill_style_to_paint(c, k.style);
        ASSERT_EQ(paint.has_value(), k.paint.has_value());
        if (!paint) continue;
        // Gradient points are scaled by 1/20, which has no exact binary form, so they are compared
        // with a tolerance and the stops exactly.
        if (const auto* l = paint->get<Paint::Linear>()) {
            const auto* e = k.paint->get<Paint::Linear>();
            ASSERT_TRUE(e);
            EXPECT_NEAR(l->start.x, e->start.x, 1e-9);
            EXPECT_NEAR(l->start.y, e->start.y, 1e-9);
            EXPECT_NEAR(l->end.x, e->end.x, 1e-9);
            EXPECT_NEAR(l->end.y, e->end.y, 1e-9);
            EXPECT_EQ(l->stops, e->stops);
        } else if (const auto* rad = paint->get<Paint::Radial>()) {
            const auto* e = k.paint->get<Paint::Radial>();
            ASSERT_TRUE(e);
            EXPECT_EQ(rad->center, e->center);
            EXPECT_NEAR(rad->radius, e->radius, 1e-9);
            EXPECT_EQ(rad->stops, e->stops);
        } else {
            EXPECT_EQ(*paint, *k.paint);
        }
    }
}

TEST(SwfShapes, BitmapFillsWithoutImageTurnGreyWithOneWarning) {
    swf::FillStyle bitmap;
    bitmap.type = swf::FillType::RepeatingBitmap;
    bitmap.bitmap_id = 99;
    MovieWriter m;
    // Two shapes meet the same problem, which is what makes the single warning below worth
    // checking.
    for (std::uint16_t id : {1, 2}) {
        swf::DefineShape s = square(id);
        s.styles.fills = {bitmap};
        m.add(s);
    }
    ImportResult r = import_movie(m);
    ASSERT_EQ(r.document.symbols.size(), 2u);
    for (const Symbol& s : r.document.symbols)
        EXPECT_EQ(shape_of(elements_of(s).at(0)).fill, Paint::solid({128, 128, 128, 255}));
    // The lists are compared whole, so a second copy of the warning would fail.
    EXPECT_EQ(r.warnings, warnings({"Bitmap-Füllung ohne Bild: als Grau importiert"}));
}

// A lossless bitmap of one pixel, whose zlib data `packed` holds.
swf::DefineBitsLossless one_pixel(std::uint16_t id, const Bytes& packed) {
    return {id, 2, 5, 1, 1, 0, packed};
}

// With the default matrix a bitmap pixel covers one twip, so the paint's scale comes out as 1/20 =
// 0.05.
swf::FillStyle bitmap_fill(std::uint16_t bitmap, swf::Matrix m = {}) {
    swf::FillStyle f;
    f.type = swf::FillType::ClippedBitmap;
    f.bitmap_id = bitmap;
    f.matrix = m;
    return f;
}

TEST(SwfShapes, ABitmapFillFindsTheFirstBitmapOfItsIdThatFollowsIt) {
    // Shape 2 names bitmap 1 before any is defined; bitmap 1 comes, then again with other pixels, and
    // shape 3 follows. Shape 4 names bitmap 9, which never comes.
    MovieWriter m;
    swf::DefineShape before = square(2), after = square(3), never = square(4);
    // Its own matrix gives scale 1 and offset (2, 3), which shows that a fill completed later
    // keeps the matrix it was read with.
    before.styles.fills = {bitmap_fill(1, {20 << 16, 20 << 16, 0, 0, 40, 60})};
    after.styles.fills = {bitmap_fill(1)};
    never.styles.fills = {bitmap_fill(9)};
    // Four bytes per pixel, alpha first: {255, 255, 0, 0} is opaque red. The pixels differ so that
    // the two bitmaps cannot be taken for one.
    const Bytes red = zlib_compress(Bytes{255, 255, 0, 0}), blue = zlib_compress(Bytes{255, 0, 0, 255});
    // The order is the point of the test. Shape 2 waits and takes the red bitmap, the first to
    // arrive; the blue one must not replace it there. Shape 3 comes after both and takes the blue
    // one, which then holds the id.
    m.add(before).add(never).add(one_pixel(1, red)).add(one_pixel(1, blue)).add(after);
    ImportResult r = import_movie(m);
    const Document& d = r.document;
    // Reusing the character id adds a second asset instead of overwriting the first, which shape 2
    // still uses.
    ASSERT_EQ(d.assets.size(), 2u);
    // Symbols are found by name, so the checks do not depend on their order. A missing one has
    // already been reported by symbol_named and yields an empty fill here.
    auto fill_of = [&](std::string_view name) {
        const Symbol* s = symbol_named(d, name);
        return s ? shape_of(elements_of(*s).at(0)).fill : std::nullopt;
    };
    EXPECT_EQ(fill_of("Formen/Form 2"), Paint(Paint::Bitmap{d.assets[0].id, {1, 0, 0, 1, 2, 3}, false}));
    EXPECT_EQ(fill_of("Formen/Form 3"),
              Paint(Paint::Bitmap{d.assets[1].id, {0.05, 0, 0, 0.05, 0, 0}, false}));
    EXPECT_EQ(fill_of("Formen/Form 4"), Paint::solid({128, 128, 128, 255}));
    // Only shape 4 is reported; the fill of shape 2 was merely waiting.
    EXPECT_EQ(r.warnings, warnings({"Bitmap-Füllung ohne Bild: als Grau importiert"}));
}

TEST(SwfShapes, AMorphShapeBeforeItsBitmapFillsBothKeyframes) {
    for (bool parts_differ : {false, true}) {
        SCOPED_TRACE(parts_differ);
        swf::DefineMorphShape morph;
        morph.id = 2;
        morph.start_styles.fills = {bitmap_fill(1, {65536, 65536, 0, 0, 0, 0})};
        // Twice the start's scale, so that the two keyframes can be told apart: 2 / 20 = 0.1
        // against 0.05.
        morph.end_styles.fills = {bitmap_fill(1, {2 * 65536, 2 * 65536, 0, 0, 0, 0})};
        morph.start_records = {style(swf::Point{0, 0}, 1), swf::StraightEdge{100, 0},
                               swf::StraightEdge{0, 100}};
        morph.end_records = morph.start_records;
        // Without end styles the end makes no part, and both keyframes show the start.
        if (parts_differ) morph.end_styles.fills.clear();
        SwfConverter c;
        c.document.next_id = 2;
        // The morph shape is converted before the bitmap exists, so its fills are left pending;
        // adding the bitmap must then complete them in both keyframes.
        convert_define_morph_shape(c, morph);
        add_bitmap_character(c, 1, 1, 1, {0, 255, 0, 255});
        ASSERT_EQ(c.document.assets.size(), 1u);
        const std::uint64_t asset = c.document.assets[0].id;
        const Layer& layer = c.document.symbols.at(0).timeline.layers.at(0);
        // With differing parts the second keyframe repeats the start's elements. These copies wait
        // for the bitmap too and end up with the start's scale.
        const double end_scale = parts_differ ? 0.05 : 0.1;
        EXPECT_EQ(shape_of(layer.keyframes.at(0).elements.at(0)).fill,
                  Paint(Paint::Bitmap{asset, {0.05, 0, 0, 0.05, 0, 0}, false}));
        EXPECT_EQ(shape_of(layer.keyframes.at(1).elements.at(0)).fill,
                  Paint(Paint::Bitmap{asset, {end_scale, 0, 0, end_scale, 0, 0}, false}));
        // Nothing may remain waiting once the bitmap has arrived.
        EXPECT_TRUE(c.pending_fills.empty());
    }
}

TEST(SwfShapes, OnlyTheNonZeroFlagOfDefineShape4FillsNonZero) {
    // Flag value 4 of DefineShape4 asks for the non-zero rule; without it, and in version 1, the
    // rule is even-odd.
    for (auto [version, flags, rule] : {std::tuple{std::uint8_t(4), std::uint8_t(4), FillRule::NonZero},
                                        std::tuple{std::uint8_t(4), std::uint8_t(0), FillRule::EvenOdd},
                                        std::tuple{std::uint8_t(1), std::uint8_t(0), FillRule::EvenOdd}}) {
        SCOPED_TRACE(int(version));
        swf::DefineShape s = square(1);
        s.version = version;
        s.flags = flags;
        ImportResult r = import_shape(s);
        EXPECT_EQ(shape_of(elements_of(r.document.symbols.at(0)).at(0)).fill_rule, rule);
    }
}

// ---- morph shapes ----

swf::DefineMorphShape morph(std::vector<swf::ShapeRecord> start, std::vector<swf::ShapeRecord> end) {
    swf::DefineMorphShape m;
    m.id = 3;
    // Start and end fills pair by index: red turns into blue, and green into black.
    m.start_styles.fills = {solid({255, 0, 0, 255}), solid({0, 255, 0, 255})};
    m.end_styles.fills = {solid({0, 0, 255, 255}), solid({0, 0, 0, 255})};
    m.start_records = std::move(start);
    m.end_records = std::move(end);
    return m;
}

TEST(SwfMorphShapes, TwoKeyframesWhoseElementsPairById) {
    // Two parts, fills 1 and 2; the end moves both and bends the first edge.
    swf::DefineMorphShape m = morph(
        {style(swf::Point{0, 0}, 1), swf::StraightEdge{100, 0}, swf::StraightEdge{0, 100},
         style(swf::Point{200, 0}, 2), swf::StraightEdge{100, 0}},
        {style(swf::Point{20, 0}, std::nullopt), swf::CurvedEdge{50, 50, 50, -50}, swf::StraightEdge{0, 200},
         style(swf::Point{400, 0}, std::nullopt), swf::StraightEdge{0, 100}});
    // The end records name no fills. Each end part takes the index of the start part it is paired
    // with, and the colour from the end's list.
    ImportResult r = import_movie(MovieWriter().add(m));
    ASSERT_EQ(r.document.symbols.size(), 1u);
    const Symbol& sym = r.document.symbols[0];
    EXPECT_EQ(sym.name, "Formen/Morph 3");
    EXPECT_EQ(sym.kind, SymbolKind::Graphic);
    // Start elements 2 and 3, end elements 4 and 5 (spent), layer 6, symbol 7.
    EXPECT_EQ(sym.id, 7u);
    ASSERT_EQ(sym.timeline.layers.size(), 1u);
    const Layer& layer = sym.timeline.layers[0];
    EXPECT_EQ(layer.id, 6u);
    EXPECT_EQ(layer.name, "Morph");
    // The start is held for 64 frames under the tween, and the end occupies frame 64 alone. A
    // placement's ratio is mapped onto these frames 0 to 64.
    EXPECT_EQ(spans(layer), (Spans{{0, 64}, {64, 1}}));
    EXPECT_EQ(layer.keyframes[0].tween, TweenSpec{});
    EXPECT_FALSE(layer.keyframes[1].tween);
    const auto& start = layer.keyframes[0].elements;
    const auto& end = layer.keyframes[1].elements;
    ASSERT_EQ(start.size(), 2u);
    ASSERT_EQ(end.size(), 2u);
    EXPECT_EQ(start[0].id, 2u);
    EXPECT_EQ(start[1].id, 3u);
    // The end elements carry the ids of the start elements, as the tween pairs them by id. The ids
    // 4 and 5 they first drew stay unused.
    EXPECT_EQ(end[0].id, 2u);
    EXPECT_EQ(end[1].id, 3u);
    // From (20, 0) the curve's control point is (70, 50) and its end (120, 0), then the line
    // reaches (120, 200); divided by 20 these are the points below. The start has a straight edge
    // where the end has a curve.
    EXPECT_EQ(shape_of(end[0]).path,
              (Path{C::move_to(1, 0), C::quad_to(3.5, 2.5, 6, 0), C::line_to(6, 10), C::close()}));
    EXPECT_EQ(shape_of(end[0]).fill, Paint::solid({0, 0, 255, 255}));
    EXPECT_EQ(shape_of(end[1]).path, (Path{C::move_to(20, 0), C::line_to(20, 5), C::close()}));
    EXPECT_EQ(shape_of(start[0]).fill_rule, FillRule::EvenOdd);
    EXPECT_TRUE(r.warnings.empty());
}

TEST(SwfMorphShapes, EndRecordsPairWithTheStartsEdgesAndMoves) {
    // The end has a style change without a move before its first edge (skipped), and one edge fewer:
    // the last start edge stays itself.
    swf::DefineMorphShape m =
        morph({style(swf::Point{0, 0}, 1), swf::StraightEdge{100, 0}, swf::StraightEdge{0, 100}},
              {style(swf::Point{0, 20}, std::nullopt), style(std::nullopt, std::nullopt, 0),
               swf::StraightEdge{50, 0}});
    ImportResult r = import_movie(MovieWriter().add(m));
    const auto& end = r.document.symbols.at(0).timeline.layers.at(0).keyframes.at(1).elements;
    ASSERT_EQ(end.size(), 1u);
    // The move to (0, 20) gives (0, 1) and the edge of 50 leads to (2.5, 1). The end has no second
    // edge, so the start's (0, 100) is applied from there: (50, 120) twips is (2.5, 6).
    EXPECT_EQ(shape_of(end[0]).path,
              (Path{C::move_to(0, 1), C::line_to(2.5, 1), C::line_to(2.5, 6), C::close()}));
}

TEST(SwfMorphShapes, PartsThatDifferKeepTheStartShape) {
    // A file's morph styles come in start and end pairs; a converter called with shorter end lists makes
    // fewer end parts.
    swf::DefineMorphShape m = morph({style(swf::Point{0, 0}, 1), swf::StraightEdge{100, 0},
                                     style(swf::Point{200, 0}, 2), swf::StraightEdge{100, 0}},
                                    {});
    // With one end fill left, the part of fill 2 has no counterpart: two start parts face one end
    // part. The empty end records are not the cause, since missing edges are taken from the start.
    m.end_styles.fills.resize(1);
    SwfConverter c;
    c.document.next_id = 2;
    convert_define_morph_shape(c, m);
    const Layer& layer = c.document.symbols.at(0).timeline.layers.at(0);
    // The comparison includes the ids, so the morph holds still on the start shape.
    EXPECT_EQ(layer.keyframes[0].elements, layer.keyframes[1].elements);
    // Rules out that the two lists are equal merely because both are empty.
    EXPECT_EQ(layer.keyframes[1].elements.size(), 2u);
    EXPECT_EQ(c.warnings, (Warnings{"Eine Morph-Form hat unterschiedliche Start-/Endteile und wird nur als "
                                    "Startform importiert"}));
}

} // namespace
} // namespace qz::import::test
