// Files written by other tools, read whole: a CWS file of a compiler with bytecode, class names,
// embedded images, sounds and a font; FWS files of a video encoder with a video stream and an
// MP3 stream sound, and with JPEG frames on bitmap-filled shapes. tests/data/README.md says how
// they were made.

#include "swf_walk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

namespace qz::swf {
namespace {

// Binary mode and stream buffer iterators keep each byte as it is, with no newline translation and
// no skipped whitespace. A file that can't be opened records a failure but doesn't stop the test;
// the result is then empty, and unpack reports it as too short.
std::vector<uint8_t> read_fixture(const char* name) {
    std::ifstream in(std::string(QZ_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every record of a file, with the tag counts by code.
struct Walked {
    // Must live as long as the rest: for an uncompressed file, unpacked only views these bytes.
    // Moving a Walked keeps the buffer and the views into it, while a copy would still point into
    // the source object.
    std::vector<uint8_t> file;
    Unpacked unpacked;
    std::vector<TagRecord> records;
    std::map<uint16_t, int> codes;
    std::vector<std::string_view> actions;
    testing::WalkCounts counts;

    // Picks the records of one type, in file order. The pointers lead into records, so they hold
    // only while this object lives and that vector isn't changed.
    template <class R> std::vector<const R*> all() const {
        std::vector<const R*> out;
        for (const auto& r : records)
            if (const auto* p = std::get_if<R>(&r)) out.push_back(p);
        return out;
    }
};

// Unpacks a fixture, walks all its tags and gathers what the tests look at. Failures are recorded
// without leaving the function, so each result is tested again before it is dereferenced.
Walked walk(const char* name) {
    Walked w;
    w.file = read_fixture(name);
    auto unpacked = unpack(w.file);
    EXPECT_TRUE(unpacked) << unpacked.error().to_string();
    if (unpacked) w.unpacked = std::move(*unpacked);
    // Walks the body already stored in w, not the local result, so anything pointing into that
    // body stays valid after the return.
    auto counts = testing::walk_body(
        w.unpacked.body(), w.unpacked.version,
        [&](const Tag& t, const TagRecord& r) {
            ++w.codes[t.code];
            w.records.push_back(r);
        },
        [&](const Action& a) { w.actions.push_back(action_name(a.opcode)); });
    EXPECT_TRUE(counts) << counts.error().to_string();
    if (counts) w.counts = *counts;
    // Without this check, a walk that stopped early could still satisfy tests that look only at
    // the first tags.
    EXPECT_FALSE(w.counts.truncated);
    return w;
}

// The size test has to come first: std::equal takes its length from the prefix and would read past
// the end of a shorter b.
bool starts_with(ByteView b, std::initializer_list<uint8_t> prefix) {
    return b.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin());
}

TEST(Fixtures, CompilerOutputWithBytecodeAndAssets) {
    auto w = walk("haxe_assets.swf");
    EXPECT_EQ(w.unpacked.compression, Compression::Zlib);
    EXPECT_EQ(w.unpacked.version, 10);
    // file_length includes the 8 header bytes, which the body leaves out. Equality means the
    // stream inflated to exactly the declared length.
    EXPECT_EQ(w.unpacked.body().size() + 8, w.unpacked.file_length);
    // Looking up a code that never occurred inserts a count of 0, so a missing tag shows up as a
    // plain mismatch.
    EXPECT_EQ(w.codes[tag::DoAbc], 1);
    EXPECT_EQ(w.codes[tag::ShowFrame], 1);
    EXPECT_EQ(w.codes[tag::End], 1);

    auto classes = w.all<SymbolClass>();
    ASSERT_EQ(classes.size(), 1u);
    std::map<uint16_t, std::string> names;
    for (const auto& n : classes[0]->names)
        names[n.id] = n.name;
    EXPECT_EQ(names[1], "RedBitmap");
    EXPECT_EQ(names[3], "Tone");
    EXPECT_EQ(names[5], "Sans");

    auto images = w.all<DefineBitsJpeg>();
    ASSERT_EQ(images.size(), 2u);
    for (const auto* j : images) {
        EXPECT_EQ(j->version, 2);
        // Version 2 of the tag may hold a PNG as well as a JPEG, so either signature is accepted.
        bool png = starts_with(j->image, {0x89, 'P', 'N', 'G'}), jpeg = starts_with(j->image, {0xFF, 0xD8});
        EXPECT_TRUE(png || jpeg) << j->id;
    }

    std::map<uint16_t, const DefineSound*> sounds;
    for (const auto* s : w.all<DefineSound>())
        sounds[s->id] = s;
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[3]->format.compression, 2); // MP3
    EXPECT_EQ(sounds[3]->format.rate, 22050);
    EXPECT_EQ(sounds[4]->format.compression, 0); // uncompressed
    EXPECT_EQ(sounds[4]->format.rate, 11025);
    // Two bytes for each sample, as 16-bit mono needs.
    EXPECT_EQ(sounds[4]->data.size(), 2u * sounds[4]->sample_count);

    auto fonts = w.all<DefineFont>();
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0]->version, 3);
    // Compares only the first 11 characters, the length of the expected name, so a style suffix or
    // padding behind it doesn't matter.
    EXPECT_EQ(fonts[0]->name.substr(0, 11), "DejaVu Sans");
    ASSERT_GE(fonts[0]->glyphs.size(), 2u);
    size_t outlined = 0;
    for (const auto& g : fonts[0]->glyphs)
        outlined += !g.empty();
    EXPECT_GE(outlined, 2u); // "Q" and "z" at least
}

TEST(Fixtures, VideoWithStreamSound) {
    auto w = walk("ffmpeg_flv_mp3.swf");
    EXPECT_EQ(w.unpacked.compression, Compression::None);
    EXPECT_EQ(w.codes[tag::DefineVideoStream], 1);
    EXPECT_EQ(w.codes[tag::VideoFrame], 5);
    EXPECT_EQ(w.codes[tag::ShowFrame], 5);
    auto heads = w.all<SoundStreamHead>();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0]->version, 2);
    EXPECT_EQ(heads[0]->stream.compression, 2);
    EXPECT_EQ(heads[0]->stream.rate, 22050);
    EXPECT_FALSE(heads[0]->stream.stereo);
    auto blocks = w.all<SoundStreamBlock>();
    ASSERT_EQ(blocks.size(), 5u);
    for (const auto* b : blocks)
        EXPECT_GT(b->data.size(), 4u);
    auto places = w.all<PlaceObject>();
    // The first placement puts the video on stage; later ones only change it. The ratio selects
    // the video frame, counted from 0, so the fifth placement has ratio 4.
    ASSERT_EQ(places.size(), 5u);
    EXPECT_EQ(places[0]->name, "video");
    EXPECT_TRUE(places[1]->move);
    EXPECT_EQ(places[4]->ratio, 4);
}

TEST(Fixtures, JpegFramesOnBitmapShapes) {
    auto w = walk("ffmpeg_mjpeg.swf");
    EXPECT_EQ(w.unpacked.version, 4);
    auto shapes = w.all<DefineShape>();
    ASSERT_EQ(shapes.size(), 1u);
    ASSERT_EQ(shapes[0]->styles.fills.size(), 1u);
    EXPECT_TRUE(shapes[0]->styles.fills[0].is_bitmap());
    EXPECT_EQ(shapes[0]->records.size(), 5u);
    auto images = w.all<DefineBitsJpeg>();
    ASSERT_EQ(images.size(), 3u);
    for (const auto* j : images)
        EXPECT_TRUE(starts_with(j->image, {0xFF, 0xD8}));
    EXPECT_EQ(w.all<PlaceObject>().size(), 3u);
    // Three pictures are placed one after another. Removing the previous one before each new one
    // takes one removal fewer than there are placements.
    EXPECT_EQ(w.all<RemoveObject>().size(), 2u);
    EXPECT_EQ(w.codes[3], 2); // an old tag the parser does not know comes back unparsed
}

} // namespace
} // namespace qz::swf
