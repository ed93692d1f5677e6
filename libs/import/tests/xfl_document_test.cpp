// FLA/XFL containers and documents: the archive and its limits, the stage, the library media (images,
// stored bitmaps, sounds), the symbols in two passes, the scenes, and the order in which ids are taken.

#include "xfl_files.h"

#include <qz/core/text.h>
#include <qz/import/wav.h>

#include <fmt/format.h>

#include <fstream>
#include <iterator>

namespace qz::import::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The message names the fixed limit whatever budget was passed, so tests that run with budgets of
// a few hundred or thousand bytes expect this same text.
const std::string kTooMuch = "FLA-Archiv ist entpackt größer als 1 GiB";

// Returns the first asset of that name, or null when there is none. The pointer leads into
// d.assets, so it holds only as long as the document lives and that vector is not changed.
const Asset* asset_named(const Document& d, std::string_view name) {
    for (const Asset& a : d.assets)
        if (a.name == name) return &a;
    return nullptr;
}

// A zip of empty stored entries, written by hand: the writer would take long for a hundred thousand.
Bytes empty_entries(std::size_t count) {
    // Local entries go to "zip" and their directory records to "central" in the same pass; the
    // directory is appended once all entries are written, since a zip keeps it behind them.
    Bytes zip, central;
    // Both helpers write the low byte first, as zip fields require. u16 keeps only the low 16 bits
    // of its value, and u32 is two u16 calls with the low half first.
    auto u16 = [](Bytes& b, std::uint32_t v) {
        b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8));
    };
    auto u32 = [&](Bytes& b, std::uint32_t v) { u16(b, v & 0xFFFF), u16(b, v >> 16); };
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = std::to_string(i);
        // Taken before the local header is written, because the directory record must point at the
        // start of that header.
        auto offset = std::uint32_t(zip.size());
        // Local header: signature, version, flags, method 0 for stored, time and date together,
        // CRC and packed size. The zeros are true values here, since the CRC-32 of no bytes is 0
        // and both sizes are 0. The name length is the one field that differs between entries.
        u32(zip, 0x04034b50), u16(zip, 20), u16(zip, 0), u16(zip, 0), u32(zip, 0), u32(zip, 0), u32(zip, 0);
        u32(zip, 0), u16(zip, std::uint32_t(name.size())), u16(zip, 0);
        zip.insert(zip.end(), name.begin(), name.end());
        // The directory record repeats the fields of the local header and adds the offset of that
        // header as its last fixed field, followed by the name.
        u32(central, 0x02014b50), u16(central, 20), u16(central, 20), u16(central, 0), u16(central, 0);
        u32(central, 0), u32(central, 0), u32(central, 0), u32(central, 0),
            u16(central, std::uint32_t(name.size()));
        u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0), u32(central, 0),
            u32(central, offset);
        central.insert(central.end(), name.begin(), name.end());
    }
    // The directory starts where the local entries end, so its offset must be read before the
    // directory is appended.
    auto at = std::uint32_t(zip.size());
    zip.insert(zip.end(), central.begin(), central.end());
    // Zip64 end records: the plain one holds at most 65,535 entries.
    auto end64 = std::uint32_t(zip.size());
    // The length field holds 44 because it leaves out the signature and itself: the whole record
    // is 56 bytes, less 4 and 8. It is a 64-bit field, written here as 44 and a zero upper half.
    u32(zip, 0x06064b50), u32(zip, 44), u32(zip, 0), u16(zip, 45), u16(zip, 45), u32(zip, 0), u32(zip, 0);
    // The count appears twice on purpose, once for the entries on this disk and once for the
    // total. The directory's size and its offset follow, each as 64 bits with the low half first.
    for (std::uint64_t v :
         {std::uint64_t(count), std::uint64_t(count), std::uint64_t(central.size()), std::uint64_t(at)})
        u32(zip, std::uint32_t(v)), u32(zip, std::uint32_t(v >> 32));
    // The locator tells a reader where the Zip64 end record starts. A reader finds it directly in
    // front of the plain end record, so nothing may be written between the two.
    u32(zip, 0x07064b50), u32(zip, 0), u32(zip, end64), u32(zip, 0), u32(zip, 1);
    // Fields filled with ones in the plain end record mean that the real value stands in the Zip64
    // record. 100,001 entries do not fit the 16-bit counts, so the counts, size and offset all
    // refer the reader there.
    u32(zip, 0x06054b50), u32(zip, 0), u16(zip, 0xFFFF), u16(zip, 0xFFFF), u32(zip, 0xFFFFFFFF),
        u32(zip, 0xFFFFFFFF);
    u16(zip, 0);
    return zip;
}

TEST(XflContainer, RefusesWhatIsNoFlaArchive) {
    // The central directory declares one byte less than the entry holds.
    Bytes lying = zip_files({{"DOMDocument.xml", bytes_of(dom_document(""))}});
    // PK 1 2 is the signature of a directory record, and offset 24 in it is the lowest byte of the
    // unpacked size. The local header and the data stay as they were, so the directory's claim is
    // what disagrees with the content.
    for (std::size_t at = 0; at + 4 <= lying.size(); ++at)
        if (lying[at] == 'P' && lying[at + 1] == 'K' && lying[at + 2] == 1 && lying[at + 3] == 2)
            --lying[at + 24];
    std::ifstream lzma(std::string(QZ_ZIP_TEST_DATA) + "/lzma.zip", std::ios::binary);
    // The braces matter: with parentheses this line could be parsed as the declaration of a
    // function.
    const Bytes lzma_zip{std::istreambuf_iterator<char>(lzma), std::istreambuf_iterator<char>()};
    // A test file that cannot be opened reads as no bytes. Its case would then fail with the
    // message for a missing end of directory, which says nothing about the real cause.
    ASSERT_FALSE(lzma_zip.empty());

    // Each row gives a file and the full text of its error. The first rows separate the old binary
    // form, known by its leading signature, from data too short to show it, which is treated as a
    // zip. The later ones fail further on: in the lookup of the main document, in the XML parser,
    // in the size check of an entry and in the entry count.
    struct Case {
        const char* name;
        Bytes data;
        std::string error;
    } cases[] = {
        {"old binary form",
         {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1},
         "Diese .fla liegt im alten Binärformat vor. Bitte im Zip-Format (XFL) speichern oder als .swf "
         "exportieren und die SWF importieren."},
        {"three bytes of it", {0xD0, 0xCF, 0x11}, "Ungültiges Zip-Archiv: Ende des zentralen Verzeichnisses nicht gefunden"},
        {"empty", {}, "Ungültiges Zip-Archiv: Ende des zentralen Verzeichnisses nicht gefunden"},
        {"no zip", bytes_of("PK but nothing else follows here"), "Ungültiges Zip-Archiv: Ende des zentralen Verzeichnisses nicht gefunden"},
        {"no DOMDocument.xml", zip_files({{"LIBRARY/a.xml", bytes_of("<a/>")}}),
         "DOMDocument.xml fehlt – keine gültige XFL/FLA-Datei"},
        {"its entries unpacked, no DOMDocument.xml in them", lzma_zip,
         "DOMDocument.xml fehlt – keine gültige XFL/FLA-Datei"},
        {"lower case", zip_files({{"domdocument.xml", bytes_of(dom_document(""))}}),
         "DOMDocument.xml fehlt – keine gültige XFL/FLA-Datei"},
        {"not well-formed", zip_files({{"DOMDocument.xml", bytes_of("<DOMDocument><a></DOMDocument>")}}),
         "Start-end tags mismatch"},
        {"no XML at all", zip_files({{"DOMDocument.xml", {}}}), "No document element found"},
        {"an entry lying about its size", lying,
         "Ungültiges Zip-Archiv: Eintrag ist länger als angegeben"},
        {"too many entries", empty_entries(100'001), "FLA-Archiv hat mehr als 100000 Einträge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These cases go through the general entry point with a .fla name, so they also cover the
        // choice of the importer. The check of the exact limit below calls the XFL importer
        // directly.
        auto r = import_file("film.fla", c.data);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().to_string(), c.error);
    }
    // Exactly the limit is read.
    EXPECT_EQ(import_xfl(empty_entries(100'000)).error().message,
              "DOMDocument.xml fehlt – keine gültige XFL/FLA-Datei");
}

// Backslashes in entry names become slashes, names ending in either are folders and are left out,
// and two names that are equal after that conversion share one place in the archive.
TEST(XflContainer, PathsAreTheEntryNamesWithSlashes) {
    Bytes zip = zip_files({{"DOMDocument.xml", bytes_of("<a/>")},
                           {"LIBRARY\\Symbol 1.xml", bytes_of("first")},
                           {"LIBRARY/", {}},
                           {"bin\\", {}},
                           {"LIBRARY/Symbol 1.xml", bytes_of("second")},
                           {"Lib\\Ä\\b.xml", bytes_of("third")}});
    LoadBudget unpacked(kMaxXflUnpacked);
    auto archive = read_xfl_archive(zip, unpacked);
    ASSERT_TRUE(archive) << archive.error().to_string();
    // Six entries leave three files: the two folders are dropped, and "LIBRARY\Symbol 1.xml" and
    // "LIBRARY/Symbol 1.xml" become one path.
    EXPECT_EQ(archive->size(), 3u);
    // A missing path gives "(none)" rather than an empty string, so it cannot be mistaken for a
    // file without content.
    auto text = [&](const std::string& path) {
        auto data = xfl_file_lookup(*archive, path);
        return data ? std::string((*data)->begin(), (*data)->end()) : std::string("(none)");
    };
    EXPECT_EQ(text("LIBRARY/Symbol 1.xml"), "second"); // the later entry of a path wins
    EXPECT_EQ(text("Lib/Ä/b.xml"), "third");
    // Paths are compared with their case, so "library" does not find "LIBRARY".
    EXPECT_EQ(text("library/Symbol 1.xml"), "(none)");
    EXPECT_EQ(text("LIBRARY/"), "(none)");
    // A lookup hands out the archive's bytes, not a copy.
    EXPECT_EQ(xfl_file_lookup(*archive, "DOMDocument.xml")->get(), archive->at("DOMDocument.xml").get());
    // The four file entries hold 4, 5, 6 and 5 bytes, so 20 are taken from the budget. The 5 bytes
    // of "first" count although a later entry replaces them, because they had been unpacked by
    // then.
    EXPECT_EQ(unpacked.left(), kMaxXflUnpacked - 4 - 5 - 6 - 5);
}

// The second entry alone, with 5000 bytes, is over the budget of 4000. No element of the document
// names it, yet it counts, because the archive is unpacked before the document is read.
TEST(XflContainer, WhatTheEntriesUnpackToIsCounted) {
    Bytes zip = zip_files({{"DOMDocument.xml", bytes_of(dom_document(""))}, {"bin/a.dat", Bytes(5000, 7)}});
    LoadBudget unpacked(4000);
    auto archive = read_xfl_archive(zip, unpacked);
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error().to_string(), kTooMuch);
}

TEST(XflDocument, StageAndBackgroundFromTheRootElement) {
    const Rgba white{255, 255, 255, 255};
    struct Case {
        const char* attributes;
        // Numbers may have a plus sign or an exponent. Spaces around them, a decimal comma, units,
        // hex, "nan", "inf" and values too large for a double leave the default in place without a
        // warning. The frame rate has two fallbacks: 24 when it is absent or unreadable, 30 when
        // it is a number that is not positive.
        double width, height, fps;
        // Six hex digits give an opaque colour, eight put the alpha last, and three are doubled
        // digit by digit, so #abc becomes AA BB CC. A digit that is not hex leaves the background
        // white.
        Rgba background;
        // Only a size that could be read but is not positive warns, and then both sides are
        // replaced: 800 × -5 becomes 550 × 400, not 800 × 400. 1e-400 belongs here too, as it is
        // read as 0 rather than refused like 1e400.
        std::vector<std::string> warnings;
    } cases[] = {
        {"", 550, 400, 24, white, {}},
        {R"(width="640" height="480" frameRate="30.5" backgroundColor="#336699")",
         640,
         480,
         30.5,
         {0x33, 0x66, 0x99, 255},
         {}},
        {R"(width="+640" height="4.8e2" backgroundColor="#FF000080")", 640, 480, 24, {255, 0, 0, 0x80}, {}},
        {R"(frameRate="0")", 550, 400, 30, white, {}},
        {R"(frameRate="-3")", 550, 400, 30, white, {}},
        {R"(width=" 640" height="480 " frameRate="0x18")", 550, 400, 24, white, {}},
        {R"(width="1,5" height="" frameRate="24fps")", 550, 400, 24, white, {}},
        {R"(width="nan" height="inf" frameRate="Infinity")", 550, 400, 24, white, {}},
        {R"(width="1e400" height="-1e400" frameRate="+-5")", 550, 400, 24, white, {}},
        {R"(width="1e-400")", 550, 400, 24, white, {"Ungültige Bühnengröße 0 × 400: 550 × 400 verwendet"}},
        {R"(width="800" height="-5")",
         550,
         400,
         24,
         white,
         {"Ungültige Bühnengröße 800 × -5: 550 × 400 verwendet"}},
        {R"(backgroundColor="#GG0000")", 550, 400, 24, white, {}},
        {R"(backgroundColor="#abc")", 550, 400, 24, {0xAA, 0xBB, 0xCC, 255}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        ImportResult r = import_fla(dom_document("", c.attributes));
        // Comparing doubles exactly works because the expected values, such as 30.5, have exact
        // binary forms.
        EXPECT_EQ(r.document.width, c.width);
        EXPECT_EQ(r.document.height, c.height);
        EXPECT_EQ(r.document.fps, c.fps);
        EXPECT_EQ(r.document.background, c.background);
        EXPECT_EQ(r.warnings, c.warnings);
    }
}

// The importer does not look at the name of the root element, and it skips a byte order mark.
// Where no timeline supplies a layer, the root gets one with a single empty keyframe of one frame,
// so a document has something to show and edit.
TEST(XflDocument, ARootElementAloneGivesOneEmptyLayer) {
    for (const char* xml :
         {"<x/>", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DOMDocument/>",
          "<DOMDocument><timelines/></DOMDocument>",
          "<DOMDocument><timelines><DOMTimeline name=\"Intro\"/></timelines></DOMDocument>"}) {
        SCOPED_TRACE(xml);
        ImportResult r = import_fla(xml);
        const Document& d = r.document;
        ASSERT_EQ(d.root.layers.size(), 1u);
        const Layer& layer = d.root.layers[0];
        // Ids are handed out from 2 upwards. The made-up layer takes the first one, which leaves
        // next_id at 3.
        EXPECT_EQ(layer.id, 2u);
        EXPECT_EQ(layer.name, "Ebene 1");
        ASSERT_EQ(layer.keyframes.size(), 1u);
        EXPECT_EQ(layer.keyframes[0].start, 0u);
        EXPECT_EQ(layer.keyframes[0].duration, 1u);
        EXPECT_TRUE(layer.keyframes[0].elements.empty());
        // A timeline without layers still gives its name to the root; "Szene 1" is used only when
        // there is no name to take.
        EXPECT_EQ(d.root_name,
                  std::string_view(xml).find("Intro") != std::string_view::npos ? "Intro" : "Szene 1");
        EXPECT_TRUE(d.symbols.empty() && d.assets.empty() && d.scenes.empty());
        EXPECT_EQ(d.next_id, 3u);
        EXPECT_TRUE(r.warnings.empty());
    }
}

// The items cover where the data is looked up, which form it has and how it fails. References in
// bitmapDataHRef are found under "bin/" and those in href under "LIBRARY/". A failing item gives a
// warning and no asset, and the import goes on.
TEST(XflMedia, BitmapsFromImagesAndStoredBitmaps) {
    const Bytes red_green = {255, 0, 0, 255, 0, 255, 0, 128};
    // One pixel in the stored order alpha, red, green, blue. It is used both premultiplied and
    // straight, so the two results can be compared.
    const Bytes argb = {0x80, 0x40, 0x20, 0x10};
    // The sixteen bytes are all different, 0 to 240 in steps of 16, so a swapped channel or pixel
    // would show.
    Bytes square(2 * 2 * 4);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = std::uint8_t(i * 16);
    Bytes cut_chain = stored_bitmap(2, 2, square, false, 5);
    cut_chain.resize(cut_chain.size() - 4); // the last chunk's length runs past the end
    // "Bilder/rot.png" has data in both places and must take the one in "bin/", while "drei" names
    // a missing file there and falls back to its href. An item without a name is still imported,
    // and an element of another name is ignored even with a usable href.
    std::string media = R"(<media>
        <DOMBitmapItem name="Bilder/rot.png" bitmapDataHRef="M 1.dat" href="Bilder/rot.png"/>
        <DOMBitmapItem name="zwei" href="zwei.png"/>
        <DOMBitmapItem name="drei" bitmapDataHRef="fehlt.dat" href="drei.png"/>
        <DOMBitmapItem name="vor" bitmapDataHRef="pre.dat"/>
        <DOMBitmapItem name="gerade" bitmapDataHRef="straight.dat"/>
        <DOMBitmapItem name="kette" bitmapDataHRef="chain.dat"/>
        <DOMBitmapItem name="abgeschnitten" bitmapDataHRef="cut.dat"/>
        <DOMBitmapItem name="zu kurz" bitmapDataHRef="short.dat"/>
        <DOMBitmapItem name="zu breit" bitmapDataHRef="wide.dat"/>
        <DOMBitmapItem name="unlesbar" href="noise.png"/>
        <DOMBitmapItem name="ohne Daten"/>
        <DOMBitmapItem bitmapDataHRef="straight.dat"/>
        <other name="x" href="zwei.png"/>
      </media>)";
    ImportResult r = import_fla(dom_document(media + one_frame_timelines(R"(
                                  <DOMBitmapInstance libraryItemName="zwei"/>
                                  <DOMBitmapInstance libraryItemName="Bilder/rot.png"/>
                                  <DOMBitmapInstance libraryItemName="nicht da"/>)")),
                                {{"bin/M 1.dat", png(2, 1, red_green, PNG_FORMAT_RGBA)},
                                 {"LIBRARY/Bilder/rot.png", bytes_of("not used")},
                                 {"LIBRARY/zwei.png", png(1, 1, {1, 2, 3, 4}, PNG_FORMAT_RGBA)},
                                 {"LIBRARY/drei.png", png(1, 1, {5, 6, 7, 8}, PNG_FORMAT_RGBA)},
                                 {"bin/pre.dat", stored_bitmap(1, 1, argb, true)},
                                 {"bin/straight.dat", stored_bitmap(1, 1, argb, false)},
                                 {"bin/chain.dat", stored_bitmap(2, 2, square, false, 7, true)},
                                 {"bin/cut.dat", cut_chain},
                                 {"bin/short.dat", stored_bitmap(2, 2, Bytes(15, 1), false)},
                                 {"bin/wide.dat", stored_bitmap(16385, 1, Bytes(64, 0), false, 10)},
                                 {"LIBRARY/noise.png", bytes_of("\x89PNG but not really a PNG file")}});
    const Document& d = r.document;
    struct Expected {
        const char* name;
        std::uint32_t width, height;
        Bytes rgba;
    };
    // Stored pixels without premultiplied alpha come out opaque whatever their first byte says:
    // the first pixel 00 10 20 30 becomes 10 20 30 FF.
    Bytes square_rgba;
    for (std::size_t i = 0; i < square.size(); i += 4)
        square_rgba.insert(square_rgba.end(), {square[i + 1], square[i + 2], square[i + 3], 255});
    // "vor" shows how premultiplied colour is undone, rounding down: with alpha 128, red 64 gives
    // 64 × 255 / 128 = 127.5, so 0x7F, and green 32 gives 63.75, so 0x3F. The same bytes as
    // "gerade" keep their colour and get alpha 255.
    const Expected expected[] = {
        {"Bilder/rot.png", 2, 1, red_green},
        {"zwei", 1, 1, {1, 2, 3, 4}},
        {"drei", 1, 1, {5, 6, 7, 8}},
        {"vor", 1, 1, {0x7F, 0x3F, 0x1F, 0x80}},
        {"gerade", 1, 1, {0x40, 0x20, 0x10, 0xFF}},
        {"kette", 2, 2, square_rgba},
        {"Bitmap", 1, 1, {0x40, 0x20, 0x10, 0xFF}},
    };
    // Twelve bitmap items give seven assets, as five cannot be read. A wrong count has to end the
    // test here, because the loop indexes "expected" by asset.
    ASSERT_EQ(d.assets.size(), std::size(expected));
    for (std::size_t i = 0; i < d.assets.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const Asset& a = d.assets[i];
        // The ids have no gaps, so an item that fails takes none. The last asset has id 8 although
        // five failing items stand before it.
        EXPECT_EQ(a.id, 2 + i);
        EXPECT_EQ(a.name, expected[i].name);
        // The size checks below dereference the image, so an asset of another kind must stop the
        // test first.
        ASSERT_TRUE(a.image());
        EXPECT_EQ(a.image()->width, expected[i].width);
        EXPECT_EQ(a.image()->height, expected[i].height);
        EXPECT_EQ(*a.data(), expected[i].rgba);
    }
    // The warnings arrive sorted by their text, not in the order of the items: "zu kurz" is listed
    // before "zu breit" in the document and comes after it here.
    EXPECT_EQ(r.warnings, (std::vector<std::string>{
                              "Bild \"abgeschnitten\" konnte nicht gelesen werden",
                              "Bild \"ohne Daten\" konnte nicht gelesen werden",
                              "Bild \"unlesbar\" konnte nicht gelesen werden",
                              "Bild \"zu breit\" konnte nicht gelesen werden",
                              "Bild \"zu kurz\" konnte nicht gelesen werden",
                          }));
    // Bitmap instances find their items by name; one that names no item is dropped without a warning.
    const auto& elements = d.root.layers.at(0).keyframes.at(0).elements;
    ASSERT_EQ(elements.size(), 2u);
    // The elements keep the order of the instances, not of the library. "zwei" comes first and has
    // id 3, because it is the second item.
    EXPECT_EQ(elements[0].get<Bitmap>()->asset, 3u);
    EXPECT_EQ(elements[1].get<Bitmap>()->asset, 2u);
}

// Calls the decoder directly, without an archive or a document around it. The cases settle which
// irregular data is accepted: surplus behind the pixels is ignored, while missing pixels and a
// broken chain or stream are errors.
TEST(XflMedia, StoredBitmapsDecodeWithinTheirSize) {
    // Two pixels, alpha first. The first has alpha 0, where undoing the premultiplication would
    // divide by zero; its colour 9, 9, 9 must come through unchanged. The second has alpha 255,
    // where there is nothing to undo.
    const Bytes two_pixels = {0, 9, 9, 9, 255, 200, 100, 50};
    Bytes extra_chunks = stored_bitmap(2, 1, two_pixels, true, 3);
    // The added bytes are a length of 1, low byte first, and one byte of content. They go in front
    // of the last two bytes, so the chain still ends as before.
    extra_chunks.insert(extra_chunks.end() - 2, {1, 0, 0xFF}); // a chunk after the stream ends
    Bytes longer = two_pixels;
    // This makes 20 bytes for a bitmap that needs 8. The surplus is a value found nowhere in the
    // pixels, so it would show if it leaked into the result.
    longer.insert(longer.end(), 12, 0xEE);
    Bytes damaged = stored_bitmap(2, 1, two_pixels, true, 100);
    // A header of 26 bytes and a chunk length of 2 come first, which puts the start of the stream
    // at 28.
    damaged[28] ^= 0xFF; // the zlib header
    Bytes chain_past_end = stored_bitmap(2, 1, two_pixels, true, 100, true);
    // The appended length says 50 but one byte follows. This must fail even though the pixels are
    // already complete, because the chain itself is broken.
    chain_past_end.insert(chain_past_end.end(), {50, 0, 1});
    Bytes one_byte_after = stored_bitmap(2, 1, two_pixels, true, 100, true);
    // A single byte cannot hold a chunk length, so it is taken as trailing data and ignored,
    // unlike the unfinished chunk above.
    one_byte_after.push_back(0x33);
    Bytes too_short = stored_bitmap(1, 1, {1, 2, 3, 4}, false);
    // 30 bytes, the header and one pixel, are a complete bitmap; without the last byte the pixel
    // is incomplete.
    too_short.pop_back();
    struct Case {
        const char* name;
        Bytes data;
        std::optional<Bytes> rgba; // none: fails
    } cases[] = {
        {"premultiplied", stored_bitmap(2, 1, two_pixels, true), Bytes{9, 9, 9, 0, 200, 100, 50, 255}},
        {"compressed in small chunks", stored_bitmap(2, 1, two_pixels, true, 3),
         Bytes{9, 9, 9, 0, 200, 100, 50, 255}},
        {"chunks past the stream", extra_chunks, Bytes{9, 9, 9, 0, 200, 100, 50, 255}},
        {"one byte after the last chunk", one_byte_after, Bytes{9, 9, 9, 0, 200, 100, 50, 255}},
        {"longer pixel data is cut", stored_bitmap(2, 1, longer, false),
         Bytes{9, 9, 9, 255, 200, 100, 50, 255}},
        {"longer compressed data is cut", stored_bitmap(2, 1, longer, false, 4),
         Bytes{9, 9, 9, 255, 200, 100, 50, 255}},
        {"a chunk past the end", chain_past_end, std::nullopt},
        {"a damaged stream", damaged, std::nullopt},
        {"pixels missing", stored_bitmap(2, 1, Bytes(7, 0), false), std::nullopt},
        {"compressed pixels missing", stored_bitmap(2, 1, Bytes(7, 0), false, 4), std::nullopt},
        {"29 bytes", too_short, std::nullopt},
        {"another signature", Bytes(40, 3), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_stored_bitmap(c.data);
        // Once this holds, a decoded result implies an expected one, so c.rgba can be dereferenced
        // below. The error text is read only when decoding failed.
        ASSERT_EQ(decoded.has_value(), c.rgba.has_value()) << (decoded ? "" : decoded.error().to_string());
        if (decoded) {
            EXPECT_EQ(decoded->width, 2u);
            EXPECT_EQ(decoded->height, 1u);
            EXPECT_EQ(decoded->rgba, *c.rgba);
        }
    }
}

TEST(XflMedia, ALargeStoredBitmapFromASmallStream) {
    // A few hundred bytes of stream hold 256 KB of pixels: the output grows past its first buffer as the
    // stream yields them.
    Bytes pixels(256 * 256 * 4, 0xFF);
    // Every byte is 0xFF, so moving the alpha and making the pixels opaque changes nothing, and
    // the input can serve as the expected output.
    Bytes data = stored_bitmap(256, 256, pixels, false, 60000);
    // Guards the premise of the test: if the stream were not small, the output would not have to
    // outgrow a buffer sized from it.
    ASSERT_LT(data.size(), 2000u);
    auto decoded = decode_stored_bitmap(data);
    ASSERT_TRUE(decoded) << decoded.error().to_string();
    EXPECT_EQ(decoded->rgba, pixels);
}

TEST(XflMedia, StoredBitmapSizesAreCheckedBeforeInflating) {
    // Both would inflate to far more than the budget; the size check refuses them first.
    LoadBudget unpacked(100);
    // The first two pairs are too long on one side only. The third has 268,435,456 pixels, which
    // would take 1 GiB as RGBA.
    for (auto [w, h] : {std::pair{16385, 1}, std::pair{1, 16385}, std::pair{16384, 16384}}) {
        SCOPED_TRACE(w);
        Bytes data = stored_bitmap(std::uint16_t(w), std::uint16_t(h), Bytes(1000, 0), false, 50);
        // The message has to be the one about the size. If inflating came first, the budget of 100
        // bytes would run out and the error would be the other text.
        EXPECT_EQ(decode_stored_bitmap(data, &unpacked).error().message,
                  fmt::format("Bild zu groß: {} × {} Pixel", w, h));
    }
    // Refusing a bitmap by its size must not use up any of the budget, which other media would
    // need.
    EXPECT_EQ(unpacked.left(), 100u);
    // The pixels of a chain are taken as they come: here they do not fit.
    Bytes data = stored_bitmap(8, 8, Bytes(8 * 8 * 4, 1), false, 50);
    // 8 × 8 pixels are an allowed size but need 256 bytes, more than the 100 that are left.
    EXPECT_EQ(decode_stored_bitmap(data, &unpacked).error().message, kTooMuch);
    EXPECT_TRUE(unpacked.exceeded());
}

// The content decides the format of a sound, not its name. Data with a known signature is kept as
// it is, and other data is taken as raw samples if the item has a format text and enough bytes.
// The name of the asset is then adjusted to the format that was found.
TEST(XflMedia, SoundsBySignatureOrAsRawSamples) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the zero bytes inside the literals. As plain C strings they would end at
    // the first zero, and the signatures would be cut short.
    const Bytes wav = bytes_of("RIFF\x24\0\0\0WAVEfmt "sv);
    const Bytes ogg = bytes_of("OggS\0\x02\0\0\0\0"sv);
    const Bytes flac = bytes_of("fLaC\0\0\0\x22"sv);
    const Bytes id3 = bytes_of("ID3\x04\0\0\0\0\0"sv);
    // An MPEG stream without an ID3 tag, which has to be recognised by its frame header.
    const Bytes mpeg = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};
    const Bytes samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Two items read the same "loop.dat" with different format texts, so the samples are
    // interpreted for each item and not for each file. "kurz" has a valid format, but its 7 bytes
    // are too few, while the 10 bytes of "loop.dat" are enough.
    std::string document = dom_document(R"(<media>
        <DOMSoundItem name="a.wav" soundDataHRef="a.dat" href="a.wav"/>
        <DOMSoundItem name="Musik/b" href="b.ogg"/>
        <DOMSoundItem name="c.FLAC" soundDataHRef="c.dat"/>
        <DOMSoundItem name="Jump.MP3" soundDataHRef="d.dat"/>
        <DOMSoundItem name="e.mp3.wav" soundDataHRef="e.dat"/>
        <DOMSoundItem name="Sounds/Loop.aif" soundDataHRef="loop.dat" format="22kHz 8bit Stereo"/>
        <DOMSoundItem name="beep" soundDataHRef="loop.dat" format="44kHz 16bit Mono"/>
        <DOMSoundItem name="ohne Format" soundDataHRef="loop.dat"/>
        <DOMSoundItem name="kurz" soundDataHRef="short.dat" format="22kHz 8bit Mono"/>
        <DOMSoundItem name="fehlt" soundDataHRef="none.dat"/>
        <DOMSoundItem soundDataHRef="a.dat"/>
      </media>
      <timelines><DOMTimeline><layers><DOMLayer><frames>
        <DOMFrame index="0" soundName="Sounds/Loop.aif"/>
        <DOMFrame index="1" soundName="Loop.wav"/>
      </frames></DOMLayer></layers></DOMTimeline></timelines>)");
    ImportResult r = import_fla(document, {{"bin/a.dat", wav},
                                           {"LIBRARY/b.ogg", ogg},
                                           {"bin/c.dat", flac},
                                           {"bin/d.dat", id3},
                                           {"bin/e.dat", mpeg},
                                           {"bin/loop.dat", samples},
                                           {"bin/short.dat", Bytes(7, 1)}});
    const Document& d = r.document;
    struct Expected {
        const char* name;
        const char* format;
        Bytes data;
    } expected[] = {
        {"a.wav", "wav", wav},
        {"b.ogg", "ogg", ogg},
        {"c.FLAC", "flac", flac},
        {"Jump.MP3", "mp3", id3},
        {"e.mp3.mp3", "mp3", mpeg},
        {"Loop.wav", "wav", write_wav(22050, 2, 8, samples)},
        {"beep.wav", "wav", write_wav(44100, 1, 16, samples)},
        {"Sound.wav", "wav", wav},
    };
    // Eight of the eleven items can be read. The count must match before "expected" is indexed by
    // asset.
    ASSERT_EQ(d.assets.size(), std::size(expected));
    for (std::size_t i = 0; i < d.assets.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const Asset& a = d.assets[i];
        EXPECT_EQ(a.id, 2 + i);
        EXPECT_EQ(a.name, expected[i].name);
        ASSERT_TRUE(a.sound());
        EXPECT_EQ(a.sound()->format, expected[i].format);
        EXPECT_EQ(*a.data(), expected[i].data);
    }
    EXPECT_EQ(r.warnings, (std::vector<std::string>{
                              "Sound \"fehlt\" konnte nicht gelesen werden (unbekanntes Format)",
                              "Sound \"kurz\" konnte nicht gelesen werden (unbekanntes Format)",
                              "Sound \"ohne Format\" konnte nicht gelesen werden (unbekanntes Format)",
                          }));
    // Timelines find a sound by its full item name, not by its asset's name.
    const Layer& layer = d.root.layers.at(0);
    ASSERT_EQ(layer.keyframes.size(), 2u);
    ASSERT_TRUE(layer.keyframes[0].sound);
    // The asset is called "Loop.wav" by now, but the frame found it as "Sounds/Loop.aif", the name
    // of its item.
    EXPECT_EQ(layer.keyframes[0].sound->asset, asset_named(d, "Loop.wav")->id);
    // The new name is no key for a lookup. The frame is kept without a sound, and the list above
    // shows that this gives no warning.
    EXPECT_FALSE(layer.keyframes[1].sound);
}

// The number at the start picks the rate, with 5 standing for 5512. Text without a number there,
// or with one that matches no rate, gives 44100. Samples have 16 bits and one channel unless the
// text says otherwise, and case makes no difference. In "stereo 8bit" the 8 is not at the start,
// so it sets the bits and not the rate.
TEST(XflMedia, RawSamplesTakeTheirRateFromTheFormatText) {
    struct Case {
        const char* format;
        std::uint32_t rate;
        std::uint16_t channels, bits;
    } cases[] = {
        {"5kHz 8bit Mono", 5512, 1, 8},
        {"5", 5512, 1, 16},
        {"1", 44100, 1, 16},
        {"11kHz 16bit Stereo", 11025, 2, 16},
        {"22KHZ 8BIT STEREO", 22050, 2, 8},
        {"44kHz 16bit Stereo", 44100, 2, 16},
        {"48kHz", 48000, 1, 16},
        {"x", 44100, 1, 16},
        {"stereo 8bit", 44100, 2, 8},
    };
    const Bytes samples(16, 0x40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ImportResult r =
            import_fla(dom_document(fmt::format(
                           R"(<media><DOMSoundItem name="s" href="s.raw" format="{}"/></media>)", c.format)),
                       {{"LIBRARY/s.raw", samples}});
        ASSERT_EQ(r.document.assets.size(), 1u);
        // Comparing with the writer's output checks the header, which carries rate, channels and
        // bits, and the untouched samples at once.
        EXPECT_EQ(*r.document.assets[0].data(), write_wav(c.rate, c.channels, c.bits, samples));
    }
}

// Compares addresses, not content: the asset must hold the very buffer that the lookup returned. A
// copy would pass a test of the bytes and still double the memory for a large sound file.
TEST(XflMedia, SoundFilesAreSharedWithTheArchive) {
    auto mp3 = make_bytes(bytes_of("ID3\x04 and the rest of the file"));
    auto main = make_bytes(bytes_of(dom_document(R"(<media><DOMSoundItem name="m" href="m.mp3"/></media>)")));
    // The reader gets its files only through this function, so a test can supply them without
    // building a zip. An empty optional stands for a file that does not exist.
    auto r = read_xfl_document([&](const std::string& path) -> std::optional<SharedBytes> {
        if (path == "DOMDocument.xml") return main;
        if (path == "LIBRARY/m.mp3") return mp3;
        return std::nullopt;
    });
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->document.assets.at(0).data().get(), mp3.get());
}

TEST(XflMedia, ABitmapFileNamedByManyItemsIsDecodedOnce) {
    // Three items of one stored bitmap of 256 KB pixels: a budget for its pixels once is enough.
    const std::string main = dom_document(R"(<media>
        <DOMBitmapItem name="a" bitmapDataHRef="M 1.dat"/>
        <DOMBitmapItem name="b" bitmapDataHRef="M 1.dat"/>
        <DOMBitmapItem name="c" href="M 1.dat"/>
      </media>)");
    // The same file name exists in both folders with different content. Results must therefore be
    // shared by full path; sharing them by the bare name would give item "c" the large bitmap.
    const XflArchive archive = {{"DOMDocument.xml", make_bytes(bytes_of(main))},
                                {"bin/M 1.dat", make_bytes(stored_bitmap(256, 256, Bytes(256 * 256 * 4, 7), false, 60000))},
                                {"LIBRARY/M 1.dat", make_bytes(stored_bitmap(1, 1, Bytes(4, 7), false))}};
    // The document's text, 262,144 bytes of pixels for "a" and "b" together, and 4 bytes for the
    // single pixel of "c". Decoding the large bitmap twice would need more than that and fail.
    LoadBudget unpacked(main.size() + 256 * 256 * 4 + 4);
    auto r = read_xfl_document([&](const std::string& path) { return xfl_file_lookup(archive, path); }, unpacked);
    ASSERT_TRUE(r) << r.error().to_string();
    const auto& assets = r->document.assets;
    ASSERT_EQ(assets.size(), 3u);
    EXPECT_EQ(assets[0].image()->width, 256u);
    // Two assets, one buffer: equal addresses show that the pixels are shared and not merely
    // equal.
    EXPECT_EQ(assets[0].data().get(), assets[1].data().get());
    EXPECT_EQ(assets[2].image()->width, 1u);
    // Nothing is left, so each part was counted exactly once. A part that was not counted would
    // leave a remainder.
    EXPECT_EQ(unpacked.left(), 0u);
}

TEST(XflMedia, WhatTheMediaUnpackToIsCounted) {
    const std::string main = dom_document(R"(<media>
        <DOMBitmapItem name="png" href="a.png"/>
        <DOMBitmapItem name="stored" href="a.dat"/>
        <DOMSoundItem name="raw" href="a.raw" format="22kHz 8bit Mono"/>
      </media><symbols><Include href="S.xml"/></symbols>)");
    const std::string symbol = "<DOMSymbolItem name=\"S\"/>";
    const FileList files = {{"DOMDocument.xml", bytes_of(main)},
                            {"LIBRARY/a.png", png(4, 4, Bytes(64, 9), PNG_FORMAT_RGBA)},
                            {"LIBRARY/a.dat", stored_bitmap(4, 4, Bytes(64, 9), false, 20)},
                            {"LIBRARY/a.raw", Bytes(100, 1)},
                            {"LIBRARY/S.xml", bytes_of(symbol)}};
    // Each call returns a new copy of the file, so the buffers of one run are not shared with the
    // next.
    auto lookup = [&](const std::string& path) -> std::optional<SharedBytes> {
        for (const auto& [name, data] : files)
            if (name == path) return make_bytes(data);
        return std::nullopt;
    };
    // Each step in turn is the one that no longer fits: the text, the PNG's pixels, the stored bitmap's,
    // the WAV file made of the raw samples, and the symbol file's text.
    const std::uint64_t needed[] = {main.size(), 64, 64, 144, symbol.size()};
    std::uint64_t enough = 0;
    for (std::uint64_t step : needed) {
        SCOPED_TRACE(enough);
        // The budget covers the earlier steps in full and this one except for a single byte, so
        // the import must fail here at the latest.
        LoadBudget unpacked(enough + step - 1);
        auto r = read_xfl_document(lookup, unpacked);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, kTooMuch);
        enough += step;
    }
    // By now "enough" is the sum of all steps. The same document passes with exactly that much,
    // which shows that no other part is counted.
    LoadBudget unpacked(enough);
    auto r = read_xfl_document(lookup, unpacked);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(unpacked.left(), 0u);
}

// Symbols are created first and their timelines read in a second pass. A places an instance of B,
// which is included last, so reading each timeline together with its symbol would leave the
// instance without a target.
TEST(XflSymbols, EverySymbolIsKnownBeforeAnyTimelineIsRead) {
    // Of the eight includes five become symbols. The missing file is dropped with a warning; the
    // file that is not well-formed and the include without a href are dropped silently.
    std::string main = dom_document(R"(<symbols>
        <Include href="A.xml"/>
        <Include href="Fehlt.xml"/>
        <Include href="Kaputt.xml"/>
        <Include/>
        <Include href="Ball.xml"/>
        <Include href="Kugel.xml.xml"/>
        <Include href="Knopf.xml"/>
        <Include href="B.xml"/>
      </symbols>)");
    // The files also cover loose forms. The name of the root element does not matter, a prefixed
    // x:name is not taken as the name, and B's timeline is found although it is nested inside
    // unknown elements.
    ImportResult r = import_fla(
        main,
        {
            {"LIBRARY/A.xml",
             bytes_of(R"(<DOMSymbolItem name="A" symbolType="graphic"><timeline><DOMTimeline name="A">
            <layers><DOMLayer name="l"><frames><DOMFrame index="0"><elements>
              <DOMSymbolInstance libraryItemName="B"/>
            </elements></DOMFrame></frames></DOMLayer></layers></DOMTimeline></timeline></DOMSymbolItem>)")},
            {"LIBRARY/Kaputt.xml", bytes_of("<DOMSymbolItem name=\"K\">")},
            {"LIBRARY/Ball.xml", bytes_of("<DOMSymbolItem linkageClassName=\"game.Ball\"/>")},
            {"LIBRARY/Kugel.xml.xml", bytes_of("<x:Item xmlns:x=\"u\" x:name=\"nicht\"/>")},
            {"LIBRARY/Knopf.xml", bytes_of("<DOMSymbolItem name=\"Ordner/Knopf\" symbolType=\"button\"/>")},
            {"LIBRARY/B.xml", bytes_of(R"(<DOMSymbolItem name="B" symbolType="movie clip"><a><b><DOMTimeline>
            <layers><DOMLayer/></layers></DOMTimeline></b></a></DOMSymbolItem>)")},
        });
    const Document& d = r.document;
    struct Expected {
        const char* name;
        SymbolKind kind;
        const char* linkage;
        std::size_t layers;
    } expected[] = {
        {"A", SymbolKind::Graphic, "", 1},       {"Ball", SymbolKind::MovieClip, "game.Ball", 0},
        {"Kugel", SymbolKind::MovieClip, "", 0}, {"Ordner/Knopf", SymbolKind::Button, "", 0},
        {"B", SymbolKind::MovieClip, "", 1},
    };
    ASSERT_EQ(d.symbols.size(), std::size(expected));
    for (std::size_t i = 0; i < d.symbols.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        // The ids run from 2 to 6 without gaps, so a dropped include takes none.
        EXPECT_EQ(d.symbols[i].id, 2 + i);
        EXPECT_EQ(d.symbols[i].name, expected[i].name);
        EXPECT_EQ(d.symbols[i].kind, expected[i].kind);
        EXPECT_EQ(d.symbols[i].linkage, expected[i].linkage);
        EXPECT_EQ(d.symbols[i].timeline.layers.size(), expected[i].layers);
    }
    // A's timeline takes the first ids after the symbols, and its instance finds B.
    const Layer& a = d.symbols[0].timeline.layers.at(0);
    EXPECT_EQ(a.id, 7u);
    ASSERT_EQ(a.keyframes.at(0).elements.size(), 1u);
    EXPECT_EQ(a.keyframes[0].elements[0].id, 8u);
    // B is the fifth symbol and so has id 6, which was already given out when A's timeline was
    // read.
    EXPECT_EQ(a.keyframes[0].elements[0].get<Instance>()->symbol, 6u);
    EXPECT_EQ(d.symbols[4].timeline.layers.at(0).id, 9u);
    // A single warning, for the missing file, confirms that the other two includes are skipped
    // without one.
    EXPECT_EQ(r.warnings, std::vector<std::string>{"Bibliothekselement fehlt: Fehlt.xml"});
}

// Only timeline elements count, so the unknown element between them neither becomes a scene nor
// uses an id. The second timeline has no name and is called "Szene".
TEST(XflScenes, TheFirstTimelineIsTheRootAndTheOthersAreScenes) {
    ImportResult r = import_fla(dom_document(R"(<timelines>
        <DOMTimeline name="Intro"><layers><DOMLayer name="a"><frames><DOMFrame index="0"><elements>
          <DOMShape><fills><FillStyle index="1"><SolidColor/></FillStyle></fills>
            <edges><Edge fillStyle1="1" edges="!0 0|20 0|0 20|0 0"/></edges></DOMShape>
        </elements></DOMFrame></frames></DOMLayer></layers></DOMTimeline>
        <other/>
        <DOMTimeline><layers><DOMLayer name="b"/><DOMLayer name="c"><frames><DOMFrame index="0"><elements>
          <DOMShape><fills><FillStyle index="1"><SolidColor/></FillStyle></fills>
            <edges><Edge fillStyle1="1" edges="!0 0|20 0|0 20|0 0"/></edges></DOMShape>
        </elements></DOMFrame></frames></DOMLayer></layers></DOMTimeline>
        <DOMTimeline name="Leer"/>
      </timelines>)"));
    const Document& d = r.document;
    EXPECT_EQ(d.root_name, "Intro");
    ASSERT_EQ(d.root.layers.size(), 1u);
    EXPECT_EQ(d.root.layers[0].id, 2u);
    EXPECT_EQ(d.root.layers[0].keyframes.at(0).elements.at(0).id, 3u);
    ASSERT_EQ(d.scenes.size(), 2u);
    EXPECT_EQ(d.scenes[0].name, "Szene");
    EXPECT_EQ(d.scenes[0].timeline.layers.size(), 2u);
    // Within a timeline all layers take their ids before the first element does: the layers get 4
    // and 5, and the shape in the second layer gets 6.
    EXPECT_EQ(d.scenes[0].timeline.layers[0].id, 4u);
    EXPECT_EQ(d.scenes[0].timeline.layers[1].id, 5u);
    EXPECT_EQ(d.scenes[0].timeline.layers[1].keyframes.at(0).elements.at(0).id, 6u);
    // A scene takes its own id after its timeline has been read, so it is higher than the ids of
    // its content.
    EXPECT_EQ(d.scenes[0].id, 7u);
    EXPECT_EQ(d.scenes[1].name, "Leer");
    // A scene without layers stays empty, unlike the root, which gets a layer in that case.
    EXPECT_TRUE(d.scenes[1].timeline.layers.empty());
    EXPECT_EQ(d.scenes[1].id, 8u);
    EXPECT_EQ(d.next_id, 9u);
}

// Other objects refer to these ids, so their order is fixed here as a whole: bitmaps, sounds,
// symbols, the symbols' timelines, the root and then the scenes. The order of the sections in the
// document plays no part; here the timelines come before the symbols.
TEST(XflDocument, IdsFollowTheOrderOfMaking) {
    std::string main = dom_document(R"(<media>
        <DOMSoundItem name="s" href="s.wav"/>
        <DOMBitmapItem name="b" href="b.png"/>
      </media>
      <timelines><DOMTimeline><layers><DOMLayer><frames><DOMFrame><elements>
        <DOMSymbolInstance libraryItemName="Y"/>
      </elements></DOMFrame></frames></DOMLayer></layers></DOMTimeline>
      <DOMTimeline><layers><DOMLayer/></layers></DOMTimeline></timelines>
      <symbols><Include href="Y.xml"/><Include href="X.xml"/></symbols>)");
    // One text serves both files. It has no name, so the two symbols are told apart by the names
    // taken from their hrefs.
    const std::string symbol = R"(<DOMSymbolItem><timeline><DOMTimeline><layers><DOMLayer><frames>
        <DOMFrame><elements><DOMBitmapInstance libraryItemName="b"/></elements></DOMFrame>
      </frames></DOMLayer><DOMLayer/></layers></DOMTimeline></timeline></DOMSymbolItem>)";
    ImportResult r = import_fla(main, {{"LIBRARY/s.wav", bytes_of("RIFF....WAVEfmt ")},
                                       {"LIBRARY/b.png", png(1, 1, {0, 0, 0, 0}, PNG_FORMAT_RGBA)},
                                       {"LIBRARY/Y.xml", bytes_of(symbol)},
                                       {"LIBRARY/X.xml", bytes_of(symbol)}});
    const Document& d = r.document;
    // Bitmaps before sounds, whatever their order in "media".
    EXPECT_EQ(d.assets.at(0).name, "b");
    EXPECT_EQ(d.assets[0].id, 2u);
    EXPECT_EQ(d.assets.at(1).id, 3u);
    // Symbols follow the order of the includes, so Y comes before X.
    EXPECT_EQ(d.symbols.at(0).name, "Y");
    EXPECT_EQ(d.symbols[0].id, 4u);
    EXPECT_EQ(d.symbols.at(1).id, 5u);
    // Lists the layers first and then the elements, the order in which a timeline hands out its
    // ids, so a correct result is an unbroken ascending run.
    auto ids = [](const Timeline& t) {
        std::vector<std::uint64_t> out;
        for (const Layer& l : t.layers)
            out.push_back(l.id);
        for (const Layer& l : t.layers)
            for (const Keyframe& k : l.keyframes)
                for (const Element& e : k.elements)
                    out.push_back(e.id);
        return out;
    };
    // 6 and 7 are the two layers and 8 is the bitmap instance in the first. The next symbol goes
    // on at 9.
    EXPECT_EQ(ids(d.symbols[0].timeline), (std::vector<std::uint64_t>{6, 7, 8}));
    EXPECT_EQ(ids(d.symbols[1].timeline), (std::vector<std::uint64_t>{9, 10, 11}));
    // 12 is the layer and 13 the instance of Y. It is present although the symbols stand after the
    // timelines in the document, because they had been read by then.
    EXPECT_EQ(ids(d.root), (std::vector<std::uint64_t>{12, 13}));
    EXPECT_EQ(ids(d.scenes.at(0).timeline), (std::vector<std::uint64_t>{14}));
    EXPECT_EQ(d.scenes[0].id, 15u);
}

} // namespace
} // namespace qz::import::test
