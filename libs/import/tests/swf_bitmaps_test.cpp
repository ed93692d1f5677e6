// SWF bitmaps: each lossless format from hand-made pixels, the bounds checked before inflating, JPEG data
// joined with its tables, the extra alpha of DefineBitsJPEG3, and the asset and symbol each bitmap makes.

#include "media_files.h"
#include "swf_movie.h"

namespace qz::import::test {
namespace {

// The one warning for every lossless bitmap that is refused, whether its format is unknown, its
// data is damaged or its size is over a limit.
const char* const kUnsupported = "Ein verlustfreies Bitmap-Format wird nicht unterstützt";

// The test tables fill this by position, so the order of the fields matters: `{1, 3, 3, 2, 1}` is
// version 1, format 3, 3 × 2 pixels and a table of two colours.
struct Lossless {
    std::uint8_t version = 2, format = 5;
    std::uint16_t width = 1, height = 1;
    std::uint8_t table = 0; // colours minus one
};

// With `compress` off the bytes go into the tag as they are, which is how a test supplies data
// that is not a zlib stream.
ImportResult import_lossless(const Lossless& l, const Bytes& pixels, bool compress = true) {
    const Bytes data = compress ? zlib_compress(pixels) : pixels;
    swf::DefineBitsLossless tag;
    tag.id = 7;
    tag.version = l.version;
    tag.format = l.format;
    tag.width = l.width;
    tag.height = l.height;
    tag.color_table_size = l.table;
    tag.data = data;
    return import_movie(MovieWriter().add(tag));
}

// The pixels of the only image asset.
Bytes pixels_of(const ImportResult& r) {
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return nothing.
    // The check does not stop the function, so the next line has to handle an empty list itself.
    EXPECT_EQ(r.document.assets.size(), 1u);
    return r.document.assets.empty() ? Bytes{} : *r.document.assets[0].data();
}

// Premultiplied colours are divided by alpha, rounded down and capped: 0x40 at alpha 0x80 gives 64
// · 255 / 128 = 127, and 0xFF at alpha 0x10 would be 4064 and becomes 255. Five-bit channels scale
// alike: 0x4210 holds 16 three times, and 16 · 255 / 31 = 131. A row of three 15-bit pixels takes
// 6 bytes and is padded to 8.
TEST(SwfBitmaps, LosslessPixelsOfEveryFormat) {
    struct Case {
        const char* name;
        Lossless tag;
        // `data` is the content before compression: for format 3 first the colour table, then the
        // rows of indexes. Table entries have three bytes in version 1 and four in version 2, with
        // alpha last, whereas 32-bit pixels have alpha first.
        Bytes data, rgba;
    } cases[] = {
        {"32-bit, premultiplied; alpha 0 and 255 keep their colour bytes",
         {2, 5, 4, 1},
         {0x80, 0x40, 0x20, 0x10, 0x00, 0x11, 0x22, 0x33, 0xFF, 0x01, 0x02, 0x03, 0x10, 0xFF, 0x08, 0x00},
         {127, 63, 31, 0x80, 0x11, 0x22, 0x33, 0x00, 0x01, 0x02, 0x03, 0xFF, 255, 127, 0, 0x10}},
        {"32-bit of version 1: the first byte is padding",
         {1, 5, 1, 2},
         {0x7F, 0x10, 0x20, 0x30, 0x00, 0x01, 0x02, 0x03},
         {0x10, 0x20, 0x30, 0xFF, 0x01, 0x02, 0x03, 0xFF}},
        {"15-bit, big-endian, rows padded to 4 bytes",
         {2, 4, 3, 2},
         {0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0, 0, 0x42, 0x10, 0x00, 0x00, 0x7F, 0xFF, 0, 0},
         {255, 0,   0,   255, 0, 255, 0, 255, 0,   0,   255, 255,
          131, 131, 131, 255, 0, 0,   0, 255, 255, 255, 255, 255}},
        {"colour-mapped, width 3: one padding byte a row; an index past the table is opaque black",
         {1, 3, 3, 2, 1},
         {10, 20, 30, 40, 50, 60, 0, 1, 2, 99, 1, 0, 255, 99},
         {10, 20, 30, 255, 40, 50, 60, 255, 0, 0, 0, 255, 40, 50, 60, 255, 10, 20, 30, 255, 0, 0, 0, 255}},
        {"colour-mapped of version 2: a premultiplied table; past it transparent black",
         {2, 3, 3, 1, 1},
         {64, 32, 16, 128, 1, 2, 3, 255, 0, 1, 2, 0},
         {127, 63, 31, 128, 1, 2, 3, 255, 0, 0, 0, 0}},
        {"the last row may lack its padding",
         {1, 3, 1, 2, 0},
         {5, 6, 7, 0, 0, 0, 0, 0},
         {5, 6, 7, 255, 5, 6, 7, 255}},
        {"data past the last row is not read", {2, 5, 1, 1}, Bytes(400, 0xFF), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"0 × 0", {2, 5, 0, 0}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportResult r = import_lossless(c.tag, c.data);
        // The streamed text is evaluated only when the check fails, so `front()` is not called on
        // an empty list.
        EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
        EXPECT_EQ(pixels_of(r), c.rgba);
        // `pixels_of` has already reported a missing asset; this keeps the size checks from
        // indexing an empty list. The 0 × 0 bitmap passes through here as well, as it still makes
        // an asset, only without pixels.
        if (!r.document.assets.empty()) {
            EXPECT_EQ(r.document.assets[0].image()->width, c.tag.width);
            EXPECT_EQ(r.document.assets[0].image()->height, c.tag.height);
        }
    }
}

// The short rows miss by their arithmetic: 2 × 2 pixels need 16 bytes and get 15, eight 15-bit
// pixels need 16 and get 6, and 256 table colours need 768 and get 10. For the memory limit, 11586
// × 11586 × 4 is 536,941,584 bytes, just over 536,870,912. The row 16,385 pixels across has all
// its pixel data, so only the length of its side can be the reason.
TEST(SwfBitmaps, LosslessDataThatCannotBeReadDefinesNothing) {
    struct Case {
        const char* name;
        Lossless tag;
        Bytes data;
        bool compress = true;
    } cases[] = {
        {"a pixel short", {2, 5, 2, 2}, Bytes(15, 1)},
        {"shorter than one row", {1, 4, 8, 1}, Bytes(6, 1)},
        {"a colour table longer than the data", {1, 3, 2, 2, 255}, Bytes(10, 1)},
        {"not zlib", {2, 5, 1, 1}, {1, 2, 3, 4}, false},
        {"an unknown format", {2, 6, 1, 1}, Bytes(4, 1)},
        // Refused before inflating: the largest claim, a side too long, and too many bytes of RGBA.
        {"65,535 × 65,535 pixels", {2, 5, 65535, 65535}, Bytes(64, 0)},
        {"16,385 pixels across", {2, 5, 16385, 1}, Bytes(16385 * 4, 0)},
        {"over 512 MiB", {2, 5, 11586, 11586}, Bytes(64, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportResult r = import_lossless(c.tag, c.data, c.compress);
        // Comparing the whole list also makes sure that a refused bitmap warns once and not for
        // each check it fails.
        EXPECT_EQ(r.warnings, warnings({kUnsupported}));
        EXPECT_TRUE(r.document.assets.empty());
        EXPECT_TRUE(r.document.symbols.empty());
    }
}

TEST(SwfBitmaps, InflatingStopsAtTheSizeAsked) {
    const Bytes data(5000, 7);
    // A zlib stream ends with a four-byte checksum. Cutting exactly those bytes off below leaves
    // the packed data complete, and the stream must still count as cut short.
    const Bytes packed = zlib_compress(data);
    // The size is a cap, not a demand: 100 returns the first 100 of the 5000 bytes as a success,
    // and a cap above the real length returns just what is there.
    EXPECT_EQ(inflate_zlib(packed, 100), Bytes(100, 7));
    EXPECT_EQ(inflate_zlib(packed, 1 << 20), data);
    // A stream cut short, or none at all, gives nothing; so does a small one that claims much.
    EXPECT_FALSE(inflate_zlib(ByteView(packed).first(packed.size() - 4), 1 << 20));
    EXPECT_FALSE(inflate_zlib(Bytes{1, 2, 3}, 10));
    EXPECT_FALSE(inflate_zlib(ByteView(packed).first(packed.size() - 4), std::size_t(1) << 29));
}

TEST(SwfBitmaps, ABitmapIsAnAssetAndASymbolThatShowsIt) {
    swf::DefineShape filled = square(8);
    // Turns the plain square into a shape filled with bitmap 7, the id that the bitmap tag below
    // carries.
    filled.styles.fills[0].type = swf::FillType::ClippedBitmap;
    filled.styles.fills[0].bitmap_id = 7;
    const Bytes pixel = zlib_compress(Bytes{255, 1, 2, 3});
    swf::DefineBitsLossless bitmap{7, 2, 5, 1, 1, 0, pixel};
    // The bitmap comes before the shape that refers to it. Only the bitmap is placed, as character
    // 7; the shape stays off the stage and is still expected as a symbol.
    ImportResult r = import_movie(MovieWriter().add(bitmap).add(filled).add(place(1, 7)).show_frame());
    EXPECT_TRUE(r.warnings.empty());
    const Document& d = r.document;
    // Ids: asset 2, element 3, layer 4, symbol 5.
    ASSERT_EQ(d.assets.size(), 1u);
    // The exact numbers tie this test to the order in which the importer hands out ids, so
    // creating the parts in another order breaks it even if the result looks the same.
    EXPECT_EQ(d.assets[0].id, 2u);
    EXPECT_EQ(d.assets[0].name, "Bitmap 7");
    const Symbol* symbol = symbol_named(d, "Bitmaps/Bitmap 7");
    // `symbol_named` gives a pointer that is tested before use, so a missing symbol fails the test
    // here instead of crashing it.
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->id, 5u);
    EXPECT_EQ(symbol->kind, SymbolKind::Graphic);
    const Layer& layer = symbol->timeline.layers.at(0);
    EXPECT_EQ(layer.id, 4u);
    const Element& e = layer.keyframes.at(0).elements.at(0);
    EXPECT_EQ(e.id, 3u);
    EXPECT_EQ(e.get<Bitmap>()->asset, 2u);
    // An identity transform: inside its symbol the bitmap sits at the origin, unscaled.
    EXPECT_EQ(e.transform, Transform{});
    // A fill of a later shape finds the image; a placement shows the symbol.
    const Symbol* shape = symbol_named(d, "Formen/Form 8");
    ASSERT_TRUE(shape);
    const Paint& fill = *shape->timeline.layers.at(0).keyframes.at(0).elements.at(0).get<Shape>()->fill;
    ASSERT_TRUE(std::holds_alternative<Paint::Bitmap>(fill.value));
    EXPECT_EQ(std::get<Paint::Bitmap>(fill.value).asset, 2u);
    EXPECT_EQ(d.root.layers.at(0).keyframes.at(0).elements.at(0).get<Instance>()->symbol, 5u);
}

// ---- JPEG ----

// The tables-only stream and the image stream of one JPEG written with its tables apart.
std::pair<Bytes, Bytes> tables_and_image(const Bytes& file) {
    // Looks for an end marker (FF D9) directly followed by a start marker (FF D8) and cuts between
    // them, so each half keeps its own markers. With the match at byte 600 the tables are bytes 0
    // to 601 and the image begins at 602. Writing the bound as `i + 4 <= size` avoids the
    // wrap-around that `size - 4` would have for a very short file.
    for (std::size_t i = 0; i + 4 <= file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xD9 && file[i + 2] == 0xFF && file[i + 3] == 0xD8)
            return {Bytes(file.begin(), file.begin() + std::ptrdiff_t(i) + 2),
                    Bytes(file.begin() + std::ptrdiff_t(i) + 2, file.end())};
    // Records the failure without leaving, since the function must return a value; the caller goes
    // on with two empty streams.
    ADD_FAILURE() << "no second stream";
    return {};
}

// Nothing is put between the parts, so markers given as the first part stand directly before the
// next part's own start marker.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(SwfBitmaps, JpegDataWithAndWithoutItsTables) {
    const Bytes plain = jpeg(16, 8, solid(16, 8, {200, 30, 60}));
    const auto [tables, image] =
        tables_and_image(jpeg(16, 8, solid(16, 8, {200, 30, 60}), {.tables_apart = true}));
    // An end marker and a start marker with nothing in them, then the real stream. The reader has
    // to get past this pair instead of taking the first end marker as the end of the image.
    const Bytes empty_first = cat({{0xFF, 0xD9, 0xFF, 0xD8}, image});
    const Bytes plain_empty_first = cat({{0xFF, 0xD9, 0xFF, 0xD8}, plain});
    // The tag's name says JPEG, but the image format is taken from the bytes, so a PNG inside it
    // has to decode as well.
    const Bytes png_file = png(16, 8, solid(16, 8, {200, 30, 60, 255}), PNG_FORMAT_RGBA);
    struct Case {
        const char* name;
        std::vector<Bytes> tables; // JPEGTables tags before the bitmap
        std::uint8_t version;
        // A reference to one of the constants above and not a copy, so those must outlive the
        // table.
        const Bytes& data;
    } cases[] = {
        {"tables, then the image without them", {tables}, 1, image},
        {"the image behind an empty one", {tables}, 1, empty_first},
        {"the later tables count", {Bytes{1, 2, 3}, tables}, 1, image},
        {"no tables: the bytes as they are", {}, 1, plain},
        {"tables that the image does not need", {tables}, 1, plain},
        {"DefineBitsJPEG2", {}, 2, plain},
        {"DefineBitsJPEG2 behind an empty image", {}, 2, plain_empty_first},
        {"DefineBitsJPEG2 holding a PNG", {}, 2, png_file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovieWriter m;
        // Tables go in ahead of the bitmap and in the order given. In the row with two of them the
        // first is three meaningless bytes, so the image decodes only if the later tag replaces
        // it.
        for (const Bytes& t : c.tables)
            m.add(swf::JpegTables{t});
        m.add(swf::DefineBitsJpeg{3, c.version, c.data, {}});
        ImportResult r = import_movie(m);
        EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
        // Has to stop the test on failure, because the lines below index the first asset.
        ASSERT_EQ(r.document.assets.size(), 1u);
        EXPECT_EQ(r.document.assets[0].image()->width, 16u);
        EXPECT_EQ(r.document.assets[0].image()->height, 8u);
        const Bytes& px = *r.document.assets[0].data();
        // One value per channel, picked by `i % 4`. JPEG is lossy, hence the tolerance of 3, while
        // opaque alpha comes from the decoder.
        const int expected[4] = {200, 30, 60, 255};
        for (std::size_t i = 0; i < px.size(); ++i)
            ASSERT_NEAR(px[i], expected[i % 4], 3) << "byte " << i;
    }
}

TEST(SwfBitmaps, JpegDataThatCannotBeDecodedWarns) {
    const auto [tables, image] = tables_and_image(jpeg(8, 8, solid(8, 8, {1, 2, 3}), {.tables_apart = true}));
    Bytes cut = jpeg(8, 8, solid(8, 8, {1, 2, 3}));
    // Forty bytes still begin like a JPEG but end long before any pixel data, so the format is
    // recognised and the decoding fails.
    cut.resize(40);
    // A PNG header of 20,000 × 1 pixels.
    const Bytes huge = {0x89, 'P',  'N',  'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
                        0,    0x4E, 0x20, 0,   0,    0,    1,    8,    6, 0, 0, 0,  0,   0,   0,   0};
    const Bytes text = {'k', 'e', 'i', 'n', ' ', 'B', 'i', 'l', 'd'};
    struct Case {
        const char* name;
        std::uint8_t version;
        const Bytes& data;
        std::string warning; // its start, when the decoder words the rest
        // True when the warning is worded entirely by the project's own code and can be compared
        // in full. Otherwise only the start is fixed, and the check also asks for more text after
        // it, so that a reason is really given.
        bool whole;
    } cases[] = {
        {"no image format", 2, text, "Bild 3 konnte nicht dekodiert werden: Unbekanntes Bildformat", true},
        {"too large to decode", 2, huge,
         "Bild 3 konnte nicht dekodiert werden: Bild zu groß: 20000 × 1 Pixel", true},
        {"a JPEG cut short", 3, cut, "Bild 3 konnte nicht dekodiert werden: ", false},
        {"an image that needs tables the movie lacks", 1, image,
         "Bild 3 konnte nicht dekodiert werden: ", false},
        {"tables alone", 1, tables, "Bild 3 konnte nicht dekodiert werden: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportResult r = import_movie(MovieWriter().add(swf::DefineBitsJpeg{3, c.version, c.data, {}}));
        // ASSERT, because the comparisons below read the first warning.
        ASSERT_EQ(r.warnings.size(), 1u);
        if (c.whole)
            EXPECT_EQ(r.warnings[0], c.warning);
        else
            EXPECT_TRUE(r.warnings[0].starts_with(c.warning) && r.warnings[0].size() > c.warning.size())
                << r.warnings[0];
        EXPECT_TRUE(r.document.assets.empty());
    }
    // JPEGTables alone define nothing.
    ImportResult alone = import_movie(MovieWriter().add(swf::JpegTables{tables}));
    EXPECT_TRUE(alone.warnings.empty());
    EXPECT_TRUE(alone.document.assets.empty());
}

// Alpha bytes are matched to pixels in reading order. Too few leave the remaining pixels at the
// decoded 255, too many are ignored, and alpha that cannot be unpacked changes nothing. None of
// these cases gives a warning.
TEST(SwfBitmaps, Jpeg3AlphaGoesOnTheFirstPixels) {
    const Bytes image = jpeg(4, 4, solid(4, 4, {0, 0, 0}));
    const Bytes ten = zlib_compress(Bytes{0, 10, 20, 30, 40, 50, 60, 70, 80, 90});
    const Bytes twenty = zlib_compress(Bytes(20, 33));
    const Bytes not_zlib = {1, 2, 3, 4};
    const Bytes none;
    // Builds the expected alpha column: the given values, then as many 255s as asked for. Ten
    // values and 6 make up the 16 pixels of the 4 × 4 image.
    auto alphas = [](std::initializer_list<int> first, std::size_t count_of_255) {
        std::vector<int> a(first);
        a.insert(a.end(), count_of_255, 255);
        return a;
    };
    struct Case {
        const char* name;
        std::uint8_t version;
        const Bytes& alpha;
        std::vector<int> expected;
    } cases[] = {
        {"10 bytes for 16 pixels", 3, ten, alphas({0, 10, 20, 30, 40, 50, 60, 70, 80, 90}, 6)},
        {"more bytes than pixels", 3, twenty, std::vector<int>(16, 33)},
        {"version 4 alike", 4, ten, alphas({0, 10, 20, 30, 40, 50, 60, 70, 80, 90}, 6)},
        {"alpha that is not zlib keeps the decoded alpha", 3, not_zlib, alphas({}, 16)},
        {"no alpha bytes at all", 3, none, alphas({}, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportResult r = import_movie(MovieWriter().add(swf::DefineBitsJpeg{3, c.version, image, c.alpha}));
        EXPECT_TRUE(r.warnings.empty());
        const Bytes px = pixels_of(r);
        // 4 × 4 pixels of four bytes; the loop below relies on this size when it indexes.
        ASSERT_EQ(px.size(), 64u);
        std::vector<int> alpha;
        for (std::size_t i = 0; i < 16; ++i) {
            alpha.push_back(px[i * 4 + 3]);
            EXPECT_NEAR(px[i * 4], 0, 3) << "the colour stays as decoded";
        }
        // Compared exactly, unlike the colours: the alpha bytes travel through zlib, which loses
        // nothing, and not through JPEG.
        EXPECT_EQ(alpha, c.expected);
    }
}

} // namespace
} // namespace qz::import::test
