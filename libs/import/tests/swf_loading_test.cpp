// Loading an SWF file: the stage from the header, the failures of unpacking and parsing, the empty movie,
// the text encoding by version, and the three packings alike.

#include "swf_movie.h"

namespace qz::import::test {
namespace {

// The header values are in file units and the expected ones in document units. A frame rate that
// is not positive becomes 1 without a warning, while an unusable stage size is replaced with one.
TEST(SwfLoading, StageAndFrameRateFromTheHeader) {
    struct Case {
        // In twips, as x_min, x_max, y_min, y_max. Only the extent counts, not the origin: {-200,
        // 200, 100, 300} gives 400 / 20 = 20 by 200 / 20 = 10.
        swf::Rect rect;
        // 8.8 fixed point and signed: 0x0C80 is 3200 / 256 = 12.5, and 0x8000 is negative.
        std::int16_t rate;
        double width, height, fps;
        std::vector<std::string> warnings;
    } cases[] = {
        {{0, 11000, 0, 8000}, 0x1800, 550, 400, 24, {}},
        {{0, 11000, 0, 8000}, 0, 550, 400, 1, {}},
        {{0, 11000, 0, 8000}, std::int16_t(0x8000), 550, 400, 1, {}},
        {{0, 11000, 0, 8000}, 0x0C80, 550, 400, 12.5, {}},
        {{-200, 200, 100, 300}, 0x1800, 20, 10, 24, {}},
        // No positive size: the common default, with the computed size in the warning.
        {{11000, 0, 0, 8000},
         0x1800,
         550,
         400,
         24,
         {"Ungültige Bühnengröße -550 × 400: 550 × 400 verwendet"}},
        {{0, 0, 0, 0}, 0x1800, 550, 400, 24, {"Ungültige Bühnengröße 0 × 0: 550 × 400 verwendet"}},
        {{0, 10, 30, 0}, 0x1800, 550, 400, 24, {"Ungültige Bühnengröße 0.5 × -1.5: 550 × 400 verwendet"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x_min << " " << c.rect.x_max << " " << c.rate);
        MovieWriter m;
        m.frame_size = c.rect;
        m.frame_rate = c.rate;
        ImportResult r = import_movie(m);
        EXPECT_EQ(r.document.width, c.width);
        EXPECT_EQ(r.document.height, c.height);
        EXPECT_EQ(r.document.fps, c.fps);
        EXPECT_EQ(r.warnings, c.warnings);
    }
}

TEST(SwfLoading, AMovieWithoutContentGetsOneEmptyLayer) {
    ImportResult r = import_movie(MovieWriter().end());
    const Document& d = r.document;
    EXPECT_EQ(d.format_version, 1u);
    EXPECT_EQ(d.background, (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(d.root_name, "Szene 1");
    ASSERT_EQ(d.root.layers.size(), 1u);
    EXPECT_EQ(d.root.layers[0].id, 2u); // the first id drawn
    EXPECT_EQ(d.root.layers[0].name, "Ebene 1");
    EXPECT_EQ(spans(d.root.layers[0]), (Spans{{0, 1}}));
    EXPECT_TRUE(d.root.layers[0].keyframes[0].elements.empty());
    EXPECT_TRUE(d.symbols.empty());
    // Only the layer has taken an id; the keyframe has none, and the root timeline draws none from
    // the counter.
    EXPECT_EQ(d.next_id, 3u);
    EXPECT_TRUE(r.warnings.empty());
}

TEST(SwfLoading, FailuresOfUnpackingAndParsingCarryTheParsersError) {
    MovieWriter m;
    m.add(square(1)).add(place(1, 1)).show_frame().end();
    std::vector<std::uint8_t> cut = m.cws();
    // The cut leaves the file header whole and removes the end of the zlib stream, so the failure
    // comes while inflating.
    cut.resize(cut.size() - 10);
    // A shape whose body ends inside its style list.
    MovieWriter bad;
    // The body holds the id 1, empty bounds and a count of 3 fill styles, and then stops before
    // the first of them.
    bad.tag(swf::tag::DefineShape3, std::vector<std::uint8_t>{1, 0, 0, 3}).end();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        // The message names the stage that failed, unpacking or reading; the parser's own text
        // travels separately in `cause`.
        const char* message;
    } cases[] = {
        {"only the signature", {'F', 'W', 'S'}, "SWF konnte nicht entpackt werden"},
        {"a zlib stream cut short", cut, "SWF konnte nicht entpackt werden"},
        {"a header cut short", pack(swf::Compression::None, 10, std::vector<std::uint8_t>{0x78}),
         "SWF konnte nicht gelesen werden"},
        {"a malformed tag", bad.fws(), "SWF konnte nicht gelesen werden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = import_swf(c.file);
        // The error may be read only once the import is known to have failed, hence the ASSERT.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.message);
        EXPECT_FALSE(r.error().cause.empty());
    }
    auto r = import_swf(bad.fws());
    // The cause must name the tag at fault, so that a user can tell what in the file could not be
    // read.
    EXPECT_NE(r.error().cause.find("DefineShape3"), std::string::npos) << r.error().cause;
}

TEST(SwfLoading, StringsDecodeByTheFilesVersion) {
    // Before version 6, strings are in a single-byte code page, where 0xE4 is ä. From version 6 on
    // they are UTF-8, where 0xE4 opens a three-byte sequence; with nothing after it, it decodes to
    // one replacement character.
    for (auto [version, name] :
         {std::pair<std::uint8_t, const char*>{5, "Spiel\u00e4"}, {8, "Spiel\uFFFD"}}) {
        SCOPED_TRACE(int(version));
        MovieWriter m;
        m.version = version;
        m.add(square(1));
        m.add(swf::ExportAssets{{{1, "Spiel\xE4"}}});
        ImportResult r = import_movie(m);
        ASSERT_EQ(r.document.symbols.size(), 1u);
        EXPECT_EQ(r.document.symbols[0].name, name);
        EXPECT_EQ(r.document.symbols[0].linkage, name);
    }
}

TEST(SwfLoading, ThePackingsGiveTheSameDocument) {
    MovieWriter m;
    // The square is placed at (10, 20) and moved to the origin in the second frame, so the
    // comparison covers a timeline and not just a symbol.
    m.add(square(1)).add(place(1, 1, translate(200, 400))).show_frame().add(move_to(1, translate(0, 0)));
    m.show_frame().end();
    auto fws = import_swf(m.fws());
    auto cws = import_swf(m.cws());
    auto zws = import_swf(m.zws());
    // All three must have succeeded before any of them is dereferenced below.
    ASSERT_TRUE(fws && cws && zws);
    EXPECT_EQ(fws->document, cws->document);
    EXPECT_EQ(fws->document, zws->document);
}

} // namespace
} // namespace qz::import::test
