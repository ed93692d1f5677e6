// SWF fonts and texts: static texts drawn from embedded glyphs with exact paths, the records' pens and
// fonts, and text fields as text boxes with their sizes, colours, alignments and offsets.

#include "swf_movie.h"

namespace qz::import::test {
namespace {

using C = PathCmd;

// A square of 100 units under the right-hand fill.
swf::Glyph square_glyph() {
    swf::StyleChange start;
    start.move_to = swf::Point{0, 0};
    start.fill1 = 1;
    // Edges are offsets from the pen, so these four run (100, 0), (100, 100), (0, 100) and back to
    // (0, 0). The contour ends where it began.
    return {start, swf::StraightEdge{100, 0}, swf::StraightEdge{0, 100}, swf::StraightEdge{-100, 0},
            swf::StraightEdge{0, -100}};
}

// A triangle of 200 units under the left-hand fill, which counts all the same.
swf::Glyph triangle_glyph() {
    swf::StyleChange start;
    start.move_to = swf::Point{0, 0};
    start.fill0 = 1;
    // The corners are (0, 0), (200, 0) and (200, 200), and the last edge returns to the start.
    return {start, swf::StraightEdge{200, 0}, swf::StraightEdge{0, 200}, swf::StraightEdge{-200, -200}};
}

swf::DefineFont font(std::uint16_t id, std::uint8_t version,
                     std::vector<swf::Glyph> glyphs = {square_glyph(), triangle_glyph()}) {
    // With the default list, glyph index 0 is the square and 1 the triangle. The tests tell them
    // apart by path length: six commands for the square, five for the triangle.
    swf::DefineFont f;
    f.id = id;
    f.version = version;
    f.name = "Sans";
    f.glyphs = std::move(glyphs);
    return f;
}

swf::TextRecord record(std::optional<std::uint16_t> font_id, std::vector<swf::GlyphEntry> glyphs) {
    swf::TextRecord r;
    r.font_id = font_id;
    // The height goes with the font: a record without one sets neither, so it has to carry on with
    // both from the record before. Colour and offsets stay unset until a test fills them in.
    if (font_id) r.height = 400;
    r.glyphs = std::move(glyphs);
    return r;
}

swf::DefineText text(std::vector<swf::TextRecord> records, std::uint8_t version = 2) {
    swf::DefineText t;
    // The id 5 gives the symbol its name, "Texte/Text 5", which `text_elements` looks for.
    t.id = 5;
    t.version = version;
    t.bounds = {0, 1000, 0, 1000};
    // Widths of the glyph indices and advances in the tag. Four bits hold an index up to 15 and
    // twelve signed bits an advance up to 2047; the tests go up to 9 and 1000, and larger values
    // need wider fields here.
    t.glyph_bits = 4;
    t.advance_bits = 12;
    t.records = std::move(records);
    return t;
}

const std::vector<Element>& text_elements(const ImportResult& r) {
    const Symbol* s = symbol_named(r.document, "Texte/Text 5");
    // The function returns a reference, so a missing symbol needs an empty list that outlives the
    // call. Otherwise the reference points into `r`, which the caller has to keep alive.
    static const std::vector<Element> none;
    return s ? s->timeline.layers.at(0).keyframes.at(0).elements : none;
}

// The two glyphs at scale `s`, the square's corner at (x0, 0) and the triangle's at (x1, 0).
Path two_glyphs(double s, double x0, double x1) {
    // The square keeps its direction. Each edge of the triangle is turned round: the first, from 0
    // to 200, now starts at 200, so the contour begins there, goes on with the reversed third edge
    // and ends with the reversed second.
    return {C::move_to(x0, 0), C::line_to(x0 + 100 * s, 0), C::line_to(x0 + 100 * s, 100 * s),
            C::line_to(x0, 100 * s), C::line_to(x0, 0), C::close(),
            // The left-hand fill runs the triangle backwards.
            C::move_to(x1 + 200 * s, 0), C::line_to(x1, 0), C::line_to(x1 + 200 * s, 200 * s),
            C::line_to(x1 + 200 * s, 0), C::close()};
}

void expect_path(const Path& got, const Path& want) {
    // Stops before the loop could index past the shorter path. It leaves only this helper; the
    // calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].verb, want[i].verb) << "command " << i;
        // All six values of a command are compared, including those its verb does not use, so
        // these have to match as well.
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(got[i].v[k], want[i].v[k], 1e-9) << "command " << i << ", value " << k;
    }
}

TEST(SwfTexts, StaticTextOutlinesScaleByTheFontsEm) {
    struct Case {
        std::uint8_t font_version;
        // Units per em. A height of 400 twips makes one unit 400 / 1024 * 0.05 = 0.01953125
        // pixels, and the square of 100 units 1.953125 pixels wide; with 20480 it is a twentieth
        // of that.
        double em;
    } cases[] = {{1, 1024}, {2, 1024}, {3, 20480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "DefineFont" << int(c.font_version));
        // Each entry is a glyph index and an advance. Advances are twips of the text and do not
        // scale with the em, so the triangle stands at (100 + 200) / 20 = 15 pixels for all three
        // font versions. The last advance moves the pen but no glyph follows.
        swf::TextRecord r = record(1, {{0, 200}, {1, 220}});
        r.color = swf::Rgba{255, 0, 0, 128};
        r.x_offset = 100;
        ImportResult imported = import_movie(MovieWriter().add(font(1, c.font_version)).add(text({r})));
        EXPECT_TRUE(imported.warnings.empty());
        const auto& elements = text_elements(imported);
        ASSERT_EQ(elements.size(), 1u);
        const Shape& shape = *elements[0].get<Shape>();
        // The record's pen: 100 twips, then 200 more after the first glyph.
        expect_path(shape.path, two_glyphs(400 / c.em * 0.05, 5, 15));
        // The text is version 2, whose colours carry alpha, so the 128 has to survive.
        EXPECT_EQ(shape.fill, Paint::solid({255, 0, 0, 128}));
        EXPECT_FALSE(shape.stroke);
        EXPECT_EQ(shape.fill_rule, FillRule::NonZero);
    }
}

TEST(SwfTexts, RecordsKeepTheirFontAndPen) {
    // Pixels per font unit at height 400: 0.0009765625, which makes the square 0.09765625 pixels
    // wide.
    const double s = 400 / 20480.0 * 0.05;
    swf::TextRecord second = record(std::nullopt, {{0, 0}});
    // 600 twips put the second record at y = 30 pixels. Its x stays 0 because the first record's
    // glyph has an advance of 0.
    second.y_offset = 600;
    // The font has glyphs 0 and 1. Index 9 draws nothing, but its advance of 300 twips still moves
    // the next square to 15 pixels.
    swf::TextRecord past = record(1, {{9, 300}, {0, 0}});
    // Font 4 is not defined. Had its advance of 1000 counted, the following square would stand at
    // 50 pixels instead of 0.
    swf::TextRecord missing = record(4, {{0, 1000}});
    struct Case {
        const char* name;
        std::vector<swf::TextRecord> records;
        std::vector<Point> corners; // of each element's first glyph
    } cases[] = {
        {"a record without a font draws with the one before",
         {record(1, {{0, 0}}), second},
         {{0, 0}, {0, 30}}},
        {"a glyph past the font keeps its advance", {past}, {{15, 0}}},
        {"a record of a missing font neither draws nor moves the pen",
         {missing, record(1, {{0, 0}})},
         {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportResult r = import_movie(MovieWriter().add(font(1, 3)).add(text(c.records)));
        // The missing font gives no warning here, where another record of the text still draws.
        // FontsAndTheirWarnings has the text in which nothing can be drawn, and that one warns.
        EXPECT_TRUE(r.warnings.empty());
        const auto& elements = text_elements(r);
        // One element per record that draws, in the order of the records.
        ASSERT_EQ(elements.size(), c.corners.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const Path& path = elements[i].get<Shape>()->path;
            ASSERT_EQ(path.size(), 6u) << "one square";
            EXPECT_NEAR(path[0].v[0], c.corners[i].x, 1e-9);
            EXPECT_NEAR(path[0].v[1], c.corners[i].y, 1e-9);
            // The second command ends the square's top edge, so its x checks the scale, and with
            // it the height a record without a font takes over.
            EXPECT_NEAR(path[1].v[0], c.corners[i].x + 100 * s, 1e-9);
            // No record sets a colour: the text starts out in opaque black.
            EXPECT_EQ(elements[i].get<Shape>()->fill, Paint::solid({0, 0, 0, 255}));
        }
    }
}

TEST(SwfTexts, TheTextMatrixPlacesEveryElement) {
    swf::DefineText t = text({record(1, {{0, 0}}), record(std::nullopt, {{1, 0}})}, 1);
    // Scales are 16.16 fixed point, so 2 << 16 is 2.0; the offsets are twips, so 200 and 400
    // become 10 and 20 pixels. The matrix goes into each element's transform and leaves the paths
    // as they are.
    t.matrix = {2 << 16, 2 << 16, 0, 0, 200, 400};
    t.records[0].color = swf::Rgba{1, 2, 3, 255};
    ImportResult r = import_movie(MovieWriter().add(font(1, 3)).add(t));
    const auto& elements = text_elements(r);
    ASSERT_EQ(elements.size(), 2u);
    Transform expected;
    expected.x = 10;
    expected.y = 20;
    expected.scale_x = expected.scale_y = 2;
    for (const Element& e : elements)
        EXPECT_EQ(e.transform, expected);
    // DefineText's colours are opaque; the colour stays for the next record.
    EXPECT_EQ(elements[1].get<Shape>()->fill, Paint::solid({1, 2, 3, 255}));
    // The elements take their ids before the symbol's layer and the symbol.
    EXPECT_EQ(elements[0].id, 2u);
    EXPECT_EQ(elements[1].id, 3u);
    // The font takes no id: after elements 2 and 3 the layer has 4 and the symbol 5. That this
    // equals the text's character id is chance.
    EXPECT_EQ(symbol_named(r.document, "Texte/Text 5")->id, 5u);
}

TEST(SwfTexts, FontsAndTheirWarnings) {
    // A text without its font: an empty symbol all the same.
    ImportResult lost =
        import_movie(MovieWriter().add(text({record(1, {{0, 0}})})).add(place(1, 5)).show_frame());
    EXPECT_EQ(lost.warnings, warnings({"Statischer Text ohne eingebettete Schrift wurde übersprungen"}));
    EXPECT_TRUE(text_elements(lost).empty());
    EXPECT_NE(element_ids(lost.document.root.layers.at(0)), (std::vector<std::uint64_t>{0}))
        << "placed all the same";

    // A later font of the same id replaces the earlier; DefineFont4 warns once however often it comes.
    MovieWriter m;
    // Both fonts have the id 1, the triangle's first. If the earlier font were kept, the path
    // below would have five commands instead of six.
    m.add(font(1, 3, {triangle_glyph()})).add(font(1, 3)).add(swf::DefineFont4{}).add(swf::DefineFont4{});
    m.add(text({record(1, {{0, 0}})}));
    ImportResult r = import_movie(m);
    EXPECT_EQ(r.warnings, warnings({"DefineFont4 (CFF-Schriften) wird nicht unterstützt"}));
    ASSERT_EQ(text_elements(r).size(), 1u);
    EXPECT_EQ(text_elements(r)[0].get<Shape>()->path.size(), 6u) << "the square of the later font";
}

// ---- text fields ----

swf::DefineEditText field(std::int32_t x_min, std::int32_t width) {
    swf::DefineEditText e;
    e.id = 9;
    // Left, right, top and bottom in twips. The top of 60 is 3 pixels, and with 2 pixels of gutter
    // the text box starts at y = 5.
    e.bounds = {x_min, x_min + width, 60, 460};
    return e;
}

TEST(SwfTexts, TextFieldsBecomeTextBoxes) {
    // Returns a changed copy, so that each row of the table can set its few flags inside the
    // initializer.
    auto with = [](swf::DefineEditText e, auto change) {
        change(e);
        return e;
    };
    struct Case {
        const char* name;
        swf::DefineEditText field;
        // Sizes are the font height over 20: 360 gives 18 and 300 gives 15. The left edge of 100
        // twips is 5 pixels, plus 2 of gutter makes x = 7. A width of 0 stands for no wrapping.
        double size, width, x; // x: of the placed element, the field's bounds starting at 100 twips
        TextAlign align = TextAlign::Left;
        Rgba color = {0, 0, 0, 255};
    } cases[] = {
        {"nothing set: 12 pixels, black, automatic width", field(100, 2000), 12, 0, 7},
        {"a font's height and the text colour",
         with(field(100, 2000),
              [](auto& e) {
                  e.has_font = true;
                  e.font_id = 3;
                  e.font_height = 360;
                  e.has_text_color = true;
                  e.color = {10, 20, 30, 40};
              }),
         18,
         0,
         7,
         TextAlign::Left,
         {10, 20, 30, 40}},
        {"a font class gives the height too",
         with(field(100, 2000),
              [](auto& e) {
                  e.has_font_class = true;
                  e.font_class = "Sans";
                  e.font_height = 300;
              }),
         15, 0, 7},
        {"word wrap and centred: 4 pixels of gutter, the middle of the field",
         with(field(100, 2000),
              [](auto& e) {
                  // The field is 2000 twips or 100 pixels wide: less 2 pixels of gutter on each
                  // side the box wraps at 96, and its anchor is the middle, 5 + 50 = 55.
                  e.word_wrap = true;
                  e.has_layout = true;
                  e.align = 2;
              }),
         12, 96, 55, TextAlign::Center},
        {"right-aligned",
         with(field(100, 2000),
              [](auto& e) {
                  // A right-aligned box is anchored at its right edge: 5 + 100 less the 2 pixels
                  // of gutter is 103.
                  e.has_layout = true;
                  e.align = 1;
              }),
         12, 0, 103, TextAlign::Right},
        {"justified is left-aligned",
         with(field(100, 2000),
              [](auto& e) {
                  e.has_layout = true;
                  e.align = 3;
              }),
         12, 0, 7},
        // 3 pixels wide: no room inside the gutter, and a width of 0 would mean no wrapping at all.
        {"a field narrower than its gutter still wraps",
         with(field(100, 60), [](auto& e) { e.word_wrap = true; }), 12, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The placement's own matrix moves nothing, so the position expected below comes from the
        // field's bounds alone. Unlike a static text, the field is no symbol instance: the placed
        // element holds the text box itself.
        ImportResult r =
            import_movie(MovieWriter().add(c.field).add(place(1, 9, translate(0, 0))).show_frame());
        EXPECT_TRUE(r.warnings.empty());
        const Element& e = r.document.root.layers.at(0).keyframes.at(0).elements.at(0);
        const TextBox& box = *e.get<TextBox>();
        EXPECT_EQ(box.text, "");
        EXPECT_EQ(box.size, c.size);
        EXPECT_EQ(box.width, c.width);
        EXPECT_EQ(box.align, c.align);
        EXPECT_EQ(box.color, c.color);
        // Stays empty even where the field names a font id or a font class; neither is defined in
        // these movies, and that gives no warning.
        EXPECT_TRUE(box.font.empty());
        EXPECT_FALSE(box.bold || box.italic || box.input);
        EXPECT_NEAR(e.transform.x, c.x, 1e-9);
        EXPECT_NEAR(e.transform.y, 5, 1e-9);
    }
}

TEST(SwfTexts, TextFieldTextsDecodeByVersionAndKeepTheirMarkup) {
    struct Case {
        // The version of the file decides the encoding. Byte E4 is "ä" in version 5; in version 8
        // the text is UTF-8, where E4 followed by "n" is no valid sequence and becomes the
        // replacement character.
        std::uint8_t version;
        bool html;
        const char* initial;
        const char* text;
        std::vector<std::string> warnings;
    } cases[] = {
        {5, false, "gr\xE4n", "gr\xC3\xA4n", {}},
        {8, false, "gr\xE4n", "gr\xEF\xBF\xBDn", {}},
        {8, true, "<b>fett</b>", "<b>fett</b>", {"HTML-Textfelder werden als einfacher Text importiert"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initial);
        swf::DefineEditText e = field(0, 1000);
        e.has_text = true;
        e.html = c.html;
        e.initial_text = c.initial;
        MovieWriter m;
        m.version = c.version;
        // Two fields, one warning.
        m.add(e).add(e).add(place(1, 9)).show_frame();
        ImportResult r = import_movie(m);
        EXPECT_EQ(r.warnings, c.warnings);
        EXPECT_EQ(r.document.root.layers.at(0).keyframes.at(0).elements.at(0).get<TextBox>()->text, c.text);
    }
}

TEST(SwfTexts, ATextFieldWithEveryFlagAndNoDataIsAFileThatCannotBeRead) {
    BitWriter w;
    w.u16(9);
    put_rect(w, {0, 100, 0, 100});
    // All sixteen flags are set, so the tag promises fields that its body, which ends here, does
    // not hold.
    w.u16(0xFFFF);
    // Calls the importer itself because this import is meant to fail, and the plain result that
    // `import_movie` returns has no room for an error. One unreadable tag fails the whole file,
    // with no partial document.
    auto r = import_swf(MovieWriter().tag(swf::tag::DefineEditText, w.data()).fws());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "SWF konnte nicht gelesen werden");
}

} // namespace
} // namespace qz::import::test
