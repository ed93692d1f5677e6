// Shapes and morph shapes: every style and record read back from writer-made bytes, the traps of
// the format against hand-assembled bytes, and malformed shapes.

#include <qz/swf/tags.h>

#include "malformed.h"
#include "swf_writer.h"

#include <gtest/gtest.h>

namespace qz::swf {
namespace {

using namespace testing;

// Alpha defaults to 255 because shapes before version 3 store colours without it and read back
// opaque.
FillStyle solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    FillStyle f;
    f.color = {r, g, b, a};
    return f;
}

// The matrix values all differ, so that swapped fields show up. The scales are 16.16 fixed point:
// 1 << 14 is 0.25 and −(1 << 13) is −0.125. Without rgba the stops are made opaque, as a version
// that stores no alpha would return them.
FillStyle gradient(FillType type, std::vector<GradientRecord> records, bool rgba) {
    FillStyle f;
    f.type = type;
    f.matrix = {1 << 14, -(1 << 13), 300, -5, -2000, 4000};
    f.gradient.records = std::move(records);
    if (!rgba)
        for (auto& r : f.gradient.records)
            r.color.a = 255;
    return f;
}

FillStyle bitmap(FillType type, uint16_t id) {
    FillStyle f;
    f.type = type;
    f.bitmap_id = id;
    // A scale of 20.0 in 16.16 fixed point draws one bitmap pixel as 20 twips, which is one pixel
    // on the stage.
    f.matrix = {20 << 16, 20 << 16, 0, 0, -100, 100};
    return f;
}

// The colour of a line is kept in its fill. It is the plain line colour as long as has_fill is not
// set.
LineStyle line(uint16_t width, Rgba color) {
    LineStyle l;
    l.width = width;
    l.fill.color = color;
    return l;
}

// The point is absolute, unlike the edges, which are deltas from the current position.
StyleChange move(int32_t x, int32_t y) {
    StyleChange s;
    s.move_to = Point{x, y};
    return s;
}

// A walk that uses every kind of record: moves, style selections, edges in every direction.
std::vector<ShapeRecord> square_walk() {
    // The first four edges close the path: from (−300, 200) to (100, 200), (100, 600), (−150,
    // 470), then over the control point (−225, 335) back to the start. The later edge of 65535 and
    // −65536 reaches both ends of the signed 17-bit range, the widest an edge can store.
    StyleChange start = move(-300, 200);
    start.fill1 = 1;
    start.line = 1;
    StyleChange switch_fill;
    switch_fill.fill0 = 2;
    // Index 0 selects no fill, so this switches off the fill that the start record chose.
    switch_fill.fill1 = 0;
    return {start,
            StraightEdge{400, 0},
            StraightEdge{0, 400},
            StraightEdge{-250, -130},
            CurvedEdge{-75, -135, -75, -135},
            switch_fill,
            StraightEdge{65535, -65536}, // 18-bit deltas
            move(0, 0),
            CurvedEdge{1, -1, 0, 0}};
}

TEST(DefineShape, RoundTripsEveryVersion) {
    // The differing alpha values survive only where colours are stored as RGBA, so these stops are
    // used from version 3 on.
    std::vector<GradientRecord> stops = {
        {0, {255, 0, 0, 128}}, {128, {0, 255, 0, 255}}, {255, {0, 0, 255, 0}}};

    DefineShape v1;
    v1.version = 1;
    v1.id = 1;
    // Left, right, top and bottom of the closed part of square_walk.
    v1.bounds = {-300, 100, 200, 600};
    v1.styles.fills = {solid(255, 0, 0), solid(0, 0, 255), bitmap(FillType::ClippedBitmap, 4)};
    v1.styles.lines = {line(20, {0, 0, 0, 255})};
    v1.records = square_walk();

    // Version 2: new style lists halfway, with index widths of their own.
    DefineShape v2 = v1;
    v2.version = 2;
    v2.id = 2;
    StyleChange restyle;
    // Creates the new style lists first, as the lines below reach into them.
    restyle.new_styles = ShapeStyles{};
    for (int i = 0; i < 40; ++i)
        restyle.new_styles->fills.push_back(solid(uint8_t(i), 0, 0));
    restyle.new_styles->lines = {line(1, {1, 2, 3, 255}), line(2, {4, 5, 6, 255})};
    // The last of the 40 new fills, counted from 1. It needs 6 index bits, while the three fills
    // of the first list need 2.
    restyle.fill0 = 40;
    restyle.line = 2;
    v2.records.push_back(restyle);
    v2.records.push_back(StraightEdge{10, 10});

    // Version 3: RGBA everywhere, gradients and every bitmap fill.
    DefineShape v3;
    v3.version = 3;
    v3.id = 3;
    v3.bounds = {0, 1, 0, 1};
    v3.styles.fills = {solid(10, 20, 30, 40),
                       gradient(FillType::LinearGradient, stops, true),
                       gradient(FillType::RadialGradient, stops, true),
                       bitmap(FillType::RepeatingBitmap, 1),
                       bitmap(FillType::ClippedBitmap, 2),
                       bitmap(FillType::NonSmoothedRepeatingBitmap, 3),
                       bitmap(FillType::NonSmoothedClippedBitmap, 65535)};
    v3.styles.lines = {line(0, {1, 2, 3, 4})};
    v3.records = square_walk();

    // Version 4: edge bounds, flags, a focal gradient and extended line styles.
    DefineShape v4;
    v4.version = 4;
    v4.id = 4;
    v4.bounds = {-10, 10, -10, 10};
    v4.edge_bounds = {-8, 8, -8, 8};
    // Bit 4 is the one that non_zero() reports at the end of this test.
    v4.flags = 4 | 1;
    FillStyle focal = gradient(FillType::FocalGradient, stops, true);
    focal.gradient.spread = 2;
    focal.gradient.interpolation = 1;
    focal.gradient.focal_point = -128; // -0.5
    v4.styles.fills = {focal, solid(1, 1, 1, 1)};
    LineStyle round = line(40, {9, 9, 9, 9});
    LineStyle miter = line(60, {8, 8, 8, 8});
    miter.join = 2;
    // 2.5 in 8.8 fixed point. The limit is stored because join 2 is the miter join.
    miter.miter_limit = 0x0280;
    miter.start_cap = 2;
    miter.end_cap = 1;
    miter.no_close = true;
    miter.pixel_hinting = true;
    LineStyle filled = line(80, {});
    // With this flag the line carries a full fill style in place of the plain colour, which is why
    // the colour above is left blank.
    filled.has_fill = true;
    filled.fill = gradient(FillType::LinearGradient, stops, true);
    filled.join = 1;
    filled.no_hscale = true;
    filled.no_vscale = true;
    // The miter style stands both before and after the filled one, so a wrong length read for
    // either shifts what follows and breaks the comparison.
    v4.styles.lines = {round, miter, filled, miter};
    v4.records = square_walk();

    // Style counts of 255 and more take the extended count from version 2 on.
    DefineShape many = v3;
    // A count of 300 does not fit one byte, so it is written as 0xFF followed by 16 bits; the 256
    // lines take the same path.
    many.id = 5;
    many.styles.fills.assign(300, solid(7, 7, 7, 7));
    many.styles.lines.assign(256, line(3, {1, 1, 1, 1}));
    DefineShape v1_255 = v1; // version 1 reads 0xFF as a plain count of fills
    v1_255.styles.fills.assign(255, solid(1, 2, 3));

    DefineShape empty;
    empty.id = 6;

    // The id in the trace does not tell v1 and v1_255 apart, since the second is a copy and both
    // have id 1.
    for (const auto* s : {&v1, &v2, &v3, &v4, &many, &v1_255, &empty}) {
        SCOPED_TRACE(s->id);
        auto back = reparse(*s);
        ASSERT_TRUE(back.record) << back.record.error().to_string();
        EXPECT_EQ(std::get<DefineShape>(*back.record), *s);
    }
    EXPECT_TRUE(v4.non_zero());
    EXPECT_FALSE(v3.non_zero());
}

// The records of a small shape assembled bit by bit: a move to the absolute point (−3, 2), fill 1
// on the right, then a curve with control delta (4, 0) and anchor delta (−4, 4) from the control
// point.
TEST(DefineShape, KnownBytesOfMoveAndCurve) {
    // The fields are as narrow as their values allow: −3 and 2 fit three signed bits, while the
    // curve needs four, because three end at 3 and its largest delta is 4.
    const std::vector<uint8_t> body = {
        0x01, 0x00,                   // id 1
        0x00,                         // empty bounds
        0x01, 0x00, 0xFF, 0x00, 0x00, // one red fill
        0x00,                         // no line styles
        0x10,                         // 1 fill bit, 0 line bits
        0x14, 0x75, 0x62, 0x40, 0xC4, 0x00,
    };
    auto r = parse_body(tag::DefineShape, body);
    ASSERT_TRUE(r) << r.error().to_string();
    const auto& s = std::get<DefineShape>(*r);
    StyleChange start = move(-3, 2);
    start.fill1 = 1;
    ASSERT_EQ(s.records.size(), 2u);
    EXPECT_EQ(std::get<StyleChange>(s.records[0]), start);
    EXPECT_EQ(std::get<CurvedEdge>(s.records[1]), (CurvedEdge{4, 0, -4, 4}));
    // The other direction: the writer must choose the same widths and padding, or the bytes would
    // differ although the records are equal.
    EXPECT_EQ(encode(s).body, body);
}

// Extended line styles: the miter limit is stored only for the miter join, so a reader that
// always or never reads it loses the next style.
TEST(DefineShape, KnownBytesOfExtendedLineStyles) {
    const std::vector<uint8_t> body = {
        0x02, 0x00, 0x00, 0x00, 0x04, // id 2, bounds, edge bounds, non-zero flag
        0x00,                         // no fills
        0x02,                         // two line styles
        0x14, 0x00, 0x20, 0x00, 0x00, 0x03, 0x11, 0x22, 0x33, 0x44, // 20 twips, miter join, limit 3.0
        0x0A, 0x00, 0x90, 0x05, 0x55, 0x66, 0x77, 0x88,             // 10 twips, square cap, bevel, no close
        0x02,                                                       // 0 fill bits, 2 line bits
        0x22, 0x00,                                                 // select line 2, end
    };
    auto r = parse_body(tag::DefineShape4, body);
    ASSERT_TRUE(r) << r.error().to_string();
    const auto& s = std::get<DefineShape>(*r);
    ASSERT_EQ(s.styles.lines.size(), 2u);
    const auto &a = s.styles.lines[0], &b = s.styles.lines[1];
    EXPECT_EQ(a.width, 20);
    EXPECT_EQ(a.join, 2);
    EXPECT_EQ(a.miter_limit, 0x0300);
    EXPECT_EQ(a.fill.color, (Rgba{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(b.width, 10);
    EXPECT_EQ(b.start_cap, 2);
    EXPECT_EQ(b.join, 1);
    // The bevel join has no limit in the data, so the field keeps its default. The two bytes after
    // the flags already belong to the colour.
    EXPECT_EQ(b.miter_limit, 0);
    // This flag and the end cap share the second flag byte: 0x05 is 4 for no close plus 1 for the
    // cap.
    EXPECT_TRUE(b.no_close);
    EXPECT_EQ(b.end_cap, 1);
    EXPECT_EQ(b.fill.color, (Rgba{0x55, 0x66, 0x77, 0x88}));
    EXPECT_TRUE(s.non_zero());
    StyleChange select;
    select.line = 2;
    // A single record is expected because the end record closes the list without becoming an
    // entry.
    EXPECT_EQ(s.records, std::vector<ShapeRecord>{select});
    EXPECT_EQ(encode(s).body, body);
}

TEST(DefineShape, StyleArraysInsideRecordsAreReadFromVersion2) {
    // A style change with the new-styles flag: version 2 reads the arrays, version 1 takes the
    // flag for nothing, so the same bits are a plain style change there.
    BitWriter w;
    w.u16(1);
    put_rect(w, {});
    w.u8(0);
    w.u8(0);
    w.ub(4, 0);
    w.ub(4, 0);
    w.flag(false);
    // The five flag bits follow the type bit, with new styles as the highest: 16 is binary 10000.
    // No move or selection is announced, so no further fields come before the arrays.
    w.ub(5, 16); // new styles only
    w.align();
    w.u8(0); // no fills
    w.u8(0); // no lines
    // New arrays bring new index widths, four bits each for fills and lines, before the records go
    // on.
    w.ub(4, 0);
    w.ub(4, 0);
    // The type bit and five cleared flags form the end record.
    w.flag(false);
    w.ub(5, 0);
    auto body = w.take();
    auto v2 = parse_body(tag::DefineShape2, body);
    ASSERT_TRUE(v2) << v2.error().to_string();
    const auto& r2 = std::get<DefineShape>(*v2).records;
    ASSERT_EQ(r2.size(), 1u);
    EXPECT_TRUE(std::get<StyleChange>(r2[0]).new_styles.has_value());
    // Version 1 reads on without aligning. The padding and the zero count after it supply six zero
    // bits, which it takes for the end record, so the parse succeeds here too.
    auto v1 = parse_body(tag::DefineShape, body);
    ASSERT_TRUE(v1) << v1.error().to_string();
    const auto& r1 = std::get<DefineShape>(*v1).records;
    ASSERT_FALSE(r1.empty());
    EXPECT_FALSE(std::get<StyleChange>(r1[0]).new_styles.has_value());
}

TEST(DefineShape, MalformedShapesFail) {
    // Runs the given steps on a fresh writer and returns the bytes, so a body with bit fields can
    // stand inline in the table.
    auto body_of = [](auto&& build) {
        BitWriter w;
        build(w);
        return w.take();
    };
    const MalformedTag cases[] = {
        {"empty body", tag::DefineShape, {}, "Daten enden vorzeitig"},
        {"65535 fills in a short tag",
         tag::DefineShape3,
         {1, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0},
         "Anzahl 65535 passt nicht in die Daten"},
        {"254 line styles without data",
         tag::DefineShape,
         {1, 0, 0, 0, 0xFE, 0, 0},
         "Anzahl 254 passt nicht in die Daten"},
        {"unknown fill type",
         tag::DefineShape,
         {1, 0, 0, 1, 0x11, 0, 0, 0, 0, 0},
         "unbekannter Füllstil 0x11"},
        {"no end record", tag::DefineShape, body_of([](BitWriter& w) {
             // Four edges of 1 + 1 + 4 + 1 + 2 + 2 = 11 bits make 44 bits, which leaves four
             // padding bits in the last byte. An end record takes six, so the padding cannot pass
             // for one.
             w.u16(1);
             put_rect(w, {});
             w.u8(0);
             w.u8(0);
             w.ub(8, 0);
             for (int i = 0; i < 4; ++i) {
                 w.flag(true);
                 w.flag(true);
                 w.ub(4, 0);
                 w.flag(true);
                 w.sb(2, 1);
                 w.sb(2, 1);
             }
         }),
         "Daten enden vorzeitig"},
        {"gradient records without data", tag::DefineShape3, body_of([](BitWriter& w) {
             // One fill of type 0x10 whose 15 announced stops would take 5 bytes each, 75 in all,
             // with a single byte behind the count.
             w.u16(1);
             put_rect(w, {});
             w.u8(1);
             w.u8(0x10);
             put_matrix(w, {});
             w.u8(0x0F); // 15 records announced
             w.u8(0);
         }),
         "Anzahl 15 passt nicht in die Daten"},
    };
    expect_failures(cases);
}

// Builds a morph whose start and end differ in nearly every value, so that a mix-up of the two
// sides shows. What is stored once for both sides must be equal in them: fill types, number of
// stops, bitmap id, line joins and miter limit.
DefineMorphShape sample_morph(uint8_t version) {
    DefineMorphShape m;
    m.version = version;
    m.id = 12;
    m.start_bounds = {-10, 10, -20, 20};
    m.end_bounds = {-30, 30, -40, 40};
    // Version 1 has no room for these fields. Set there, they would be lost in writing and the
    // round trip would fail.
    if (version >= 2) {
        m.start_edge_bounds = {-9, 9, -19, 19};
        m.end_edge_bounds = {-29, 29, -39, 39};
        m.flags = 2;
    }
    std::vector<GradientRecord> a = {{0, {1, 2, 3, 4}}, {255, {5, 6, 7, 8}}};
    std::vector<GradientRecord> b = {{10, {9, 9, 9, 9}}, {200, {0, 0, 0, 0}}};
    FillStyle lin_a = gradient(FillType::LinearGradient, a, true),
              lin_b = gradient(FillType::LinearGradient, b, true);
    lin_b.matrix = {};
    FillStyle focal_a = gradient(FillType::FocalGradient, a, true),
              focal_b = gradient(FillType::FocalGradient, b, true);
    // 0.25 and, for the end shape, −0.25 in 8.8 fixed point.
    focal_a.gradient.focal_point = 64;
    focal_b.gradient.focal_point = -64;
    FillStyle bmp_a = bitmap(FillType::RepeatingBitmap, 3), bmp_b = bitmap(FillType::RepeatingBitmap, 3);
    bmp_b.matrix.translate_x = 999;
    m.start_styles.fills = {solid(1, 2, 3, 4), lin_a, focal_a, bmp_a};
    m.end_styles.fills = {solid(5, 6, 7, 8), lin_b, focal_b, bmp_b};
    LineStyle la = line(20, {1, 1, 1, 1}), lb = line(40, {2, 2, 2, 2});
    m.start_styles.lines = {la};
    m.end_styles.lines = {lb};
    if (version >= 2) {
        LineStyle ma = line(5, {}), mb = line(6, {});
        ma.join = mb.join = 2;
        ma.miter_limit = mb.miter_limit = 0x0100;
        ma.has_fill = mb.has_fill = true;
        ma.fill = lin_a;
        mb.fill = lin_b;
        m.start_styles.lines.push_back(ma);
        m.end_styles.lines.push_back(mb);
    }
    StyleChange s = move(100, -100);
    s.fill0 = 4;
    s.line = 1;
    m.start_records = {s, StraightEdge{50, 0}, CurvedEdge{10, 10, -10, 10}};
    // The end records pair with the start records one by one, a move, a straight edge and a curve.
    // They select no styles, since the choice made by the start shape holds for both.
    m.end_records = {move(200, -200), StraightEdge{80, 5}, CurvedEdge{1, 2, 3, 4}};
    return m;
}

TEST(DefineMorphShape, RoundTripsBothVersions) {
    for (uint8_t version : {1, 2}) {
        SCOPED_TRACE(int(version));
        auto m = sample_morph(version);
        auto back = reparse(m);
        ASSERT_TRUE(back.record) << back.record.error().to_string();
        EXPECT_EQ(std::get<DefineMorphShape>(*back.record), m);
    }
}

TEST(DefineMorphShape, EndEdgesOffsetIsChecked) {
    auto body = encode(sample_morph(1)).body;
    // The u32 offset follows the id and the two rectangles.
    BitWriter prefix;
    prefix.u16(12);
    put_rect(prefix, {-10, 10, -20, 20});
    put_rect(prefix, {-30, 30, -40, 40});
    size_t at = prefix.size();
    // Writes the offset as four little-endian bytes into a copy of the good body.
    auto with_offset = [&](uint32_t offset) {
        auto b = body;
        b[at] = uint8_t(offset), b[at + 1] = uint8_t(offset >> 8), b[at + 2] = uint8_t(offset >> 16),
        b[at + 3] = uint8_t(offset >> 24);
        return b;
    };
    struct Case {
        const char* name;
        uint32_t offset;
        const char* error;
    };
    // The offset counts from the end of its own field, so the full body size already points past
    // the tag. An offset of 3 lies inside the tag but before the end of the style lists, and gets
    // an error of its own.
    const Case cases[] = {
        {"past the tag", uint32_t(body.size()), "Offset der Endform außerhalb des Tags"},
        {"0xFFFFFFFF", 0xFFFFFFFF, "Offset der Endform außerhalb des Tags"},
        {"into the styles", 3, "Offset der Endform zeigt in die Stile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = parse_body(tag::DefineMorphShape, with_offset(c.offset));
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message.find(c.error), std::string::npos) << r.error().message;
    }
}

} // namespace
} // namespace qz::swf
