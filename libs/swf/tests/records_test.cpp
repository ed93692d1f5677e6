// Bitmaps, fonts, texts, sounds and the small tags read back from writer-made bytes, and their
// malformed forms.

#include <qz/swf/tags.h>

#include "malformed.h"
#include "swf_writer.h"

#include <gtest/gtest.h>

namespace qz::swf {
namespace {

using namespace testing;

// Copies a view into a vector, so that EXPECT_EQ compares the contents with an expected vector.
std::vector<uint8_t> bytes_of(ByteView b) {
    return {b.begin(), b.end()};
}

// Returns the typed record. The caller supplies the holder, so that what it owns outlives this
// call and can still be used while the byte views of the result are compared. A failed parse is
// reported without ending the test, since ASSERT cannot be used in a function that returns a
// value, and gives a default record. A record of another kind makes std::get throw.
template <class R> R read_back(const R& record, Reparsed& holder) {
    holder = reparse(record);
    EXPECT_TRUE(holder.record) << holder.record.error().to_string();
    if (!holder.record) return {};
    return std::get<R>(*holder.record);
}

// Compares the whole record with its own ==, while the holder is still in scope. The tests of
// records with byte views go field by field through bytes_of instead.
template <class R> void expect_round_trip(const R& record) {
    Reparsed holder;
    EXPECT_EQ(read_back(record, holder), record);
}

TEST(Bitmaps, JpegTagsKeepTheirBytes) {
    const std::vector<uint8_t> image = {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9}, alpha = {0x78, 0x9C, 3, 0};
    for (uint8_t version : {1, 2, 3, 4}) {
        SCOPED_TRACE(int(version));
        DefineBitsJpeg j;
        j.version = version;
        j.id = 33;
        j.image = image;
        // Alpha data starts with version 3. The two older versions leave it unset and must read
        // back empty.
        if (version >= 3) j.alpha = alpha;
        Reparsed holder;
        auto r = read_back(j, holder);
        EXPECT_EQ(r.version, version);
        EXPECT_EQ(r.id, 33);
        EXPECT_EQ(bytes_of(r.image), image);
        EXPECT_EQ(bytes_of(r.alpha), version >= 3 ? alpha : std::vector<uint8_t>{});
    }
    JpegTables t;
    t.data = image;
    Reparsed holder;
    EXPECT_EQ(bytes_of(read_back(t, holder).data), image);

    // AlphaDataOffset beyond the body, with and without the deblocking value in between.
    expect_failure(
        {"", tag::DefineBitsJpeg3, {1, 0, 5, 0, 0, 0, 1, 2, 3, 4}, "AlphaDataOffset außerhalb des Tags"});
    // The offset of 4 must be measured after the two deblocking bytes: three bytes follow them, so
    // it is too large. Counted from the end of the offset field, five bytes would be left and it
    // would pass.
    expect_failure(
        {"", tag::DefineBitsJpeg4, {1, 0, 4, 0, 0, 0, 0, 0, 1, 2, 3}, "AlphaDataOffset außerhalb des Tags"});
    // The largest 32-bit offset with nothing behind it. Added to a position in 32 bits it would
    // wrap round and could look valid.
    expect_failure(
        {"", tag::DefineBitsJpeg3, {1, 0, 0xFF, 0xFF, 0xFF, 0xFF}, "AlphaDataOffset außerhalb des Tags"});
}

TEST(Bitmaps, LosslessHeadersAndData) {
    const std::vector<uint8_t> data = {0x78, 0x9C, 0x63, 0x00, 0x00};
    struct Case {
        uint8_t version, format, table;
    };
    // The table size belongs to format 3 alone, so the cases with formats 4 and 5 keep it at 0,
    // the value expected back.
    for (const auto& c : {Case{1, 3, 15}, Case{1, 4, 0}, Case{2, 5, 0}, Case{2, 3, 255}}) {
        SCOPED_TRACE(int(c.format));
        DefineBitsLossless l;
        l.version = c.version;
        l.id = 8;
        l.format = c.format;
        l.width = 640;
        l.height = 3;
        l.color_table_size = c.table;
        l.data = data;
        Reparsed holder;
        auto r = read_back(l, holder);
        EXPECT_EQ(r.version, c.version);
        EXPECT_EQ(r.format, c.format);
        EXPECT_EQ(r.width, 640);
        EXPECT_EQ(r.height, 3);
        EXPECT_EQ(r.color_table_size, c.table);
        EXPECT_EQ(bytes_of(r.data), data);
    }
    // Id 1, format 3 and width 4 are complete, then a single byte is left for the two-byte height.
    expect_failure({"", tag::DefineBitsLossless, {1, 0, 3, 4, 0, 4}, "Daten enden vorzeitig"});
}

// The edges are deltas that lead back to the start. For size 1024 the pen visits (1024, 0), (1024,
// 1024), (0, 1024) and (0, 0).
Glyph square_glyph(int32_t size) {
    StyleChange s;
    s.move_to = Point{0, 0};
    s.fill1 = 1;
    return {s, StraightEdge{size, 0}, StraightEdge{0, size}, StraightEdge{-size, 0}, StraightEdge{0, -size}};
}

TEST(Fonts, GlyphShapesOfEveryVersion) {
    // The glyph in the middle has no records. It must still take its place, or the third one would
    // read back at index 1.
    std::vector<Glyph> glyphs = {square_glyph(1024), Glyph{}, square_glyph(20480)};
    DefineFont v1;
    v1.id = 1;
    v1.glyphs = glyphs;
    DefineFont v2;
    v2.version = 2;
    v2.id = 2;
    v2.flags = 0x01 | 0x02;
    v2.language = 1;
    v2.name = "Sans";
    v2.glyphs = glyphs;
    DefineFont v3 = v2;
    v3.version = 3;
    v3.id = 3;
    v3.flags = 0x08 | 0x04; // wide offsets and codes
    DefineFont no_glyphs = v2;
    no_glyphs.id = 4;
    no_glyphs.glyphs.clear();
    // Version 1 has no count field and derives the number of glyphs from the first offset, so a
    // font without glyphs is a case of its own there.
    DefineFont v1_empty;
    v1_empty.id = 5;
    for (const auto& f : {v1, v2, v3, no_glyphs, v1_empty}) {
        SCOPED_TRACE(f.id);
        expect_round_trip(f);
    }
    Reparsed holder = reparse(DefineFont4{});
    ASSERT_TRUE(holder.record);
    EXPECT_TRUE(std::holds_alternative<DefineFont4>(*holder.record));
}

// Damages one field of a good body at a time. In the version 1 case below, the first offset 0xFFFE
// means 65534 / 2 = 32767 entries of two bytes; one is already read, which leaves the 32766 of the
// message.
TEST(Fonts, GlyphOffsetsAreChecked) {
    DefineFont f;
    f.version = 2;
    f.id = 2;
    f.glyphs = {square_glyph(100), square_glyph(200)};
    auto body = encode(f).body;
    // id, flags, language, name length 0, glyph count, then the offset table.
    const size_t table = 7;
    // Patches a little-endian 16-bit value into a copy, so the cases do not affect one another:
    // 0xF000 at 7 puts 0x00 at 7 and 0xF0 at 8.
    auto with = [&](size_t at, uint16_t v) {
        auto b = body;
        b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
        return b;
    };
    expect_failure({"", tag::DefineFont2, with(table, 0xF000), "Glyph-Offset außerhalb des Tags"});
    // The table has two glyph offsets and the code table offset, 6 bytes in all, and offsets count
    // from its start. The first glyph thus starts at 6 and the second may not start at 2.
    expect_failure({"", tag::DefineFont2, with(table + 2, 2), "Glyph-Offsets laufen rückwärts"});
    // A glyph count without the table.
    expect_failure({"", tag::DefineFont2, {1, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}, "Anzahl 65535 passt nicht"});
    // Version 1: the first offset says how many follow.
    expect_failure({"", tag::DefineFont, {1, 0, 0xFE, 0xFF}, "Anzahl 32766 passt nicht"});
    // A code table offset that points outside loses only the bound of the last glyph.
    auto loose = with(table + 4, 0xFFFF);
    auto r = parse_body(tag::DefineFont2, loose);
    ASSERT_TRUE(r) << r.error().to_string();
    // The glyphs come back whole because each outline ends with its own end record and does not
    // depend on the lost bound.
    EXPECT_EQ(std::get<DefineFont>(*r).glyphs, f.glyphs);
}

TEST(Texts, StaticTextRecords) {
    TextRecord first;
    first.font_id = 1;
    first.height = 400;
    // The colour of a version 1 text is stored without alpha, so 255 is the value that can come
    // back. Version 2 below uses 4 to show that its alpha is read.
    first.color = Rgba{255, 0, 0, 255};
    first.x_offset = 100;
    first.y_offset = -300;
    first.glyphs = {{0, 200}, {1, 220}, {200, -5}};
    TextRecord second; // keeps the font of the first
    second.x_offset = 0;
    second.glyphs = {{2, 0}};
    TextRecord empty;
    empty.y_offset = 5;

    DefineText v1;
    v1.id = 20;
    v1.bounds = {-10, 10, -10, 10};
    v1.matrix = {65536, 65536, 0, 0, 40, 60};
    // The widths are the smallest that hold the values above: index 200 needs 8 unsigned bits, and
    // advance 220 needs 9 signed bits, since 8 end at 127.
    v1.glyph_bits = 8;
    v1.advance_bits = 9;
    v1.records = {first, second, empty};
    DefineText v2 = v1;
    v2.version = 2;
    v2.records[0].color = Rgba{1, 2, 3, 4};
    DefineText wide = v1;
    wide.glyph_bits = 32;
    wide.advance_bits = 32;
    // Both values need the full 32 bits. The smallest int is written as a subtraction because
    // 2147483648 does not fit an int literal.
    wide.records[0].glyphs.push_back({0xFFFFFFFF, -2147483647 - 1});
    for (const auto& t : {v1, v2, wide})
        expect_round_trip(t);

    // 255 glyphs of 17 bits each cannot fit in two bytes; so neither do zero-bit glyphs.
    expect_failure({"", tag::DefineText, {1, 0, 0, 0, 8, 9, 0x80, 255, 0, 0}, "Anzahl 255 passt nicht"});
    // A bound taken from the widths alone would ask for 255 × 0 = 0 bytes and let this count
    // through.
    expect_failure({"", tag::DefineText, {1, 0, 0, 0, 0, 0, 0x80, 255, 0, 0}, "Anzahl 255 passt nicht"});
    // Glyph indices wider than 32 bits.
    expect_failure(
        {"", tag::DefineText, {1, 0, 0, 0, 40, 0, 0x80, 1, 0, 0, 0, 0, 0, 0}, "Bitfeld breiter als 32 Bit"});
}

TEST(Texts, EditTextFields) {
    DefineEditText all;
    all.id = 30;
    all.bounds = {-40, 2000, 0, 400};
    all.has_text = all.word_wrap = all.multiline = all.password = all.read_only = true;
    all.has_text_color = all.has_max_length = all.has_font = all.has_font_class = true;
    all.auto_size = all.has_layout = all.no_select = all.border = all.was_static = all.html =
        all.use_outlines = true;
    all.font_id = 2;
    all.font_class = "Fonts.Sans";
    all.font_height = 240;
    all.color = {10, 20, 30, 40};
    all.max_length = 16;
    all.align = 2;
    all.left_margin = 1;
    all.right_margin = 2;
    all.indent = 3;
    all.leading = -4;
    all.variable_name = "score";
    // The literal is split because a hex escape takes in all hex digits that follow, and the "e"
    // would become part of \xDF.
    all.initial_text = "Gr\xE4\xDF"
                       "e"; // bytes stay undecoded

    DefineEditText font_class_only; // the height comes with a font class alone, too
    font_class_only.id = 31;
    font_class_only.has_font_class = true;
    font_class_only.font_class = "Heading";
    // has_font stays false here. A reader that ties the height to that flag would take these two
    // bytes for the next field.
    font_class_only.font_height = 480;

    DefineEditText plain;
    plain.id = 32;
    for (const auto& e : {all, font_class_only, plain}) {
        SCOPED_TRACE(e.id);
        expect_round_trip(e);
    }
    // The variable name is a NUL-terminated string too.
    expect_failure({"", tag::DefineEditText, {1, 0, 0, 0, 0, 'v', 'a', 'r'}, "Zeichenkette ohne Ende"});
}

TEST(Sounds, DefinitionsStreamsAndStarts) {
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5};
    // The four cases cover the four sample rates that the two-bit rate field can express.
    for (const auto& f : {SoundFormat{0, 5512, false, false}, SoundFormat{1, 11025, true, false},
                          SoundFormat{2, 22050, true, true}, SoundFormat{11, 44100, true, false}}) {
        SCOPED_TRACE(int(f.compression));
        DefineSound s;
        s.id = 3;
        s.format = f;
        s.sample_count = 0xFFFFFFFF;
        s.data = data;
        Reparsed holder;
        auto r = read_back(s, holder);
        EXPECT_EQ(r.id, 3);
        EXPECT_EQ(r.format, f);
        EXPECT_EQ(r.sample_count, 0xFFFFFFFF);
        EXPECT_EQ(bytes_of(r.data), data);
    }

    SoundStreamHead mp3;
    mp3.version = 2;
    mp3.stream = {2, 44100, true, true};
    mp3.sample_count = 1152;
    mp3.latency_seek = -1;
    // The latency stays 0 here, as it is not stored for this compression and could not come back.
    SoundStreamHead adpcm;
    adpcm.stream = {1, 22050, true, false};
    adpcm.sample_count = 4096;
    expect_round_trip(mp3);
    expect_round_trip(adpcm);
    // The latency field is read only for MP3, and its absence there is no damage.
    auto cut = encode(mp3).body;
    // The latency is the last field and two bytes long, so this removes exactly that field.
    cut.resize(cut.size() - 2);
    auto r = parse_body(tag::SoundStreamHead2, cut);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(std::get<SoundStreamHead>(*r).latency_seek, 0);

    SoundStreamBlock block;
    block.data = data;
    Reparsed holder;
    EXPECT_EQ(bytes_of(read_back(block, holder).data), data);

    StartSound everything;
    everything.sound_id = 3;
    everything.info.sync_stop = true;
    everything.info.sync_no_multiple = true;
    everything.info.in_point = 44100;
    everything.info.out_point = 88200;
    everything.info.loop_count = 0;
    everything.info.envelope = std::vector<EnvelopePoint>{{0, 32768, 0}, {44100, 0, 32768}};
    StartSound plain;
    plain.sound_id = 4;
    // An envelope that is present but has no points must stay distinct from the missing one in the
    // record it is copied from.
    StartSound empty_envelope = plain;
    empty_envelope.info.envelope = std::vector<EnvelopePoint>{};
    for (const auto& s : {everything, plain, empty_envelope})
        expect_round_trip(s);
    // The flag byte 0x08 announces an envelope and nothing else. At 8 bytes a point, 200 points
    // would need 1600 bytes, and three are left.
    expect_failure({"", tag::StartSound, {3, 0, 0x08, 200, 0, 0, 0}, "Anzahl 200 passt nicht"});
}

TEST(Timeline, LabelsSpritesAndActionBytes) {
    FrameLabel label;
    label.name = "intro";
    FrameLabel anchor;
    anchor.name = "";
    anchor.named_anchor = true;
    expect_round_trip(label);
    expect_round_trip(anchor);
    expect_failure({"", tag::FrameLabel, {'a', 'b'}, "Zeichenkette ohne Ende"});

    DoAction action;
    const std::vector<uint8_t> bytes = {0x07, 0x00};
    action.actions = bytes;
    Reparsed holder;
    EXPECT_EQ(bytes_of(read_back(action, holder).actions), bytes);

    DefineSprite sprite;
    sprite.id = 44;
    sprite.frame_count = 3;
    const std::vector<uint8_t> tags = {0x40, 0x00, 0x00, 0x00};
    sprite.tags = tags;
    // Reuses the holder, which is possible because the action bytes were already copied and
    // compared. From here on it belongs to the sprite.
    auto s = read_back(sprite, holder);
    EXPECT_EQ(s.id, 44);
    EXPECT_EQ(s.frame_count, 3);
    EXPECT_EQ(bytes_of(s.tags), tags);
    // After the id, one byte is left of the two-byte frame count.
    expect_failure({"", tag::DefineSprite, {1, 0, 1}, "Daten enden vorzeitig"});
}

TEST(SmallTags, NamesColoursAndKinds) {
    ExportAssets exports;
    exports.names = {{1, "Hero"}, {2, "\xE4rger"}, {3, ""}};
    SymbolClass classes;
    // Id 0 stands for the main timeline rather than for a defined character.
    classes.names = {{0, "Main"}, {5, "game.ui.StartButton"}};
    expect_round_trip(exports);
    expect_round_trip(classes);
    // The four bytes after the count are a single entry, while even the shortest entry takes
    // three: the id and the terminator.
    expect_failure({"", tag::ExportAssets, {0xFF, 0xFF, 1, 0, 'a', 0}, "Anzahl 65535 passt nicht"});
    expect_failure({"", tag::SymbolClass, {1, 0, 5, 0, 'a'}, "Zeichenkette ohne Ende"});

    expect_round_trip(SetBackgroundColor{{255, 0, 0, 255}});
    expect_failure({"", tag::SetBackgroundColor, {1, 2}, "Daten enden vorzeitig"});

    // Tags known by their kind only never fail, whatever their bytes.
    const std::vector<uint8_t> junk = {0xFF};
    // The variant index is kept as a number, so that one table can hold expectations of different
    // types. DoAbc and DoAbcDefine share a kind, and codes without a record type of their own end
    // up as Unparsed.
    struct Kind {
        uint16_t code;
        size_t index;
    };
    for (const auto& k :
         {Kind{tag::DoInitAction, TagRecord(DoInitAction{}).index()},
          Kind{tag::DoAbc, TagRecord(DoAbc{}).index()}, Kind{tag::DoAbcDefine, TagRecord(DoAbc{}).index()},
          Kind{tag::DefineVideoStream, TagRecord(DefineVideoStream{}).index()},
          Kind{tag::DefineFont4, TagRecord(DefineFont4{}).index()},
          Kind{tag::DefineFontInfo, TagRecord(Unparsed{}).index()},
          Kind{tag::VideoFrame, TagRecord(Unparsed{}).index()}, Kind{1000, TagRecord(Unparsed{}).index()}}) {
        SCOPED_TRACE(k.code);
        auto r = parse_body(k.code, junk);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->index(), k.index);
    }
}

} // namespace
} // namespace qz::swf
