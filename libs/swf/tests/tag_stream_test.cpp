// The header, the tag cursor with its truncated-tail rule, sprites, and how a malformed tag fails.

#include <qz/swf/tags.h>

#include "swf_walk.h"
#include "swf_writer.h"

#include <gtest/gtest.h>

namespace qz::swf {
namespace {

using namespace testing;

// Takes the cursor by value, so the walk moves a copy and the caller's cursor stays where it was.
// A test that wants to ask truncated() afterwards has to walk a cursor of its own.
std::vector<Tag> all_tags(TagCursor cursor) {
    std::vector<Tag> tags;
    // An empty result ends the loop both at the proper end and at a cut tail; this helper doesn't
    // tell the two apart.
    while (auto t = cursor.next())
        tags.push_back(*t);
    return tags;
}

// Reduces tags to their codes, so a whole sequence can be compared in one assertion that also
// checks order and count.
std::vector<uint16_t> codes(const std::vector<Tag>& tags) {
    std::vector<uint16_t> out;
    for (const auto& t : tags)
        out.push_back(t.code);
    return out;
}

TEST(Header, ReadsRectRateAndCount) {
    struct Case {
        const char* name;
        Rect frame;
        int16_t rate;
    };
    // Rect lists x_min, x_max, y_min, y_max in twentieths of a pixel: 550 × 20 = 11000 and 400 ×
    // 20 = 8000. The rate is 8.8 fixed point, so 0x1800 / 256 = 24 and 0x0C80 / 256 = 12.5. The
    // last case needs the full 31 bits a coordinate can have, and a rate with the sign bit set.
    const Case cases[] = {
        {"550 × 400 at 24 fps", {0, 11000, 0, 8000}, 0x1800},
        {"negative corners", {-2000, 3000, -100, -50}, 0x0C80},
        {"empty rect", {0, 0, 0, 0}, 0},
        {"31-bit values", {-(1 << 30), (1 << 30) - 1, 0, 1}, int16_t(0x8000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MovieWriter m;
        m.frame_size = c.frame;
        m.frame_rate = c.rate;
        m.frame_count = 77;
        auto body = m.body();
        auto h = read_header(body);
        ASSERT_TRUE(h) << h.error().to_string();
        EXPECT_EQ(h->frame_size, c.frame);
        EXPECT_EQ(h->frame_rate, c.rate);
        EXPECT_EQ(h->frame_count, 77);
        // No tag was written, so the header is the whole body and the first tag would start
        // exactly at its end.
        EXPECT_EQ(h->tags_start, body.size());
    }
}

TEST(Header, KnownBytesOfAStageRect) {
    // The bit-packed stage rectangle of 550 × 400 pixels, as every file of that size starts.
    const std::vector<uint8_t> body = {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F,
                                       0xA0, 0x00, 0x00, 0x18, 0x01, 0x00};
    // The first five bits of 0x78 are 01111, a field width of 15. Four such fields make 5 + 60 =
    // 65 bits, padded to 9 bytes. The rate 00 18 and the count 01 00 follow, low byte first.
    auto h = read_header(body);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->frame_size, (Rect{0, 11000, 0, 8000}));
    EXPECT_EQ(h->frame_rate, 0x1800);
    EXPECT_EQ(h->frame_count, 1);
    // Checks the test writer against the same literal bytes. Otherwise a mistake shared by reader
    // and writer would cancel out in the round trips of the other tests.
    BitWriter w;
    put_rect(w, {0, 11000, 0, 8000});
    EXPECT_EQ(w.data(), std::vector<uint8_t>(body.begin(), body.begin() + 9));
}

TEST(Header, FailsWhenCut) {
    MovieWriter m;
    auto body = m.body();
    // Cuts range from no data at all to a header that lacks just the last byte of its frame count.
    // Each must fail with the same message.
    for (size_t n : {size_t(0), size_t(1), size_t(8), body.size() - 1}) {
        auto h = read_header(ByteView(body).first(n));
        ASSERT_FALSE(h) << n;
        EXPECT_EQ(h.error().message, "SWF-Kopf unvollständig");
    }
}

TEST(TagCursor, ReadsShortAndLongHeadersInOrder) {
    // A short tag header has six bits for the length, and 63 there means that a four-byte length
    // follows. So 300 bytes need the long form, while 5 bytes would fit either.
    std::vector<uint8_t> small(5, 0xAB), big(300, 0xCD);
    MovieWriter m;
    m.tag(tag::SetBackgroundColor, std::vector<uint8_t>{1, 2, 3})
        .tag(tag::DoAction, small, true) // a long header on a short tag
        .tag(tag::DefineBinaryData, big)
        .tag(tag::ShowFrame)
        .end();
    auto body = m.body();
    auto h = read_header(body);
    ASSERT_TRUE(h);
    TagCursor cursor = TagCursor::top_level(body, *h);
    auto tags = all_tags(cursor);
    ASSERT_EQ(codes(tags), (std::vector<uint16_t>{tag::SetBackgroundColor, tag::DoAction,
                                                  tag::DefineBinaryData, tag::ShowFrame, tag::End}));
    EXPECT_EQ(tags[1].body.size(), 5u);
    EXPECT_EQ(tags[1].body[0], 0xAB);
    EXPECT_EQ(tags[2].body.size(), 300u);
    // Offsets count the file header: the first tag follows the 8 header bytes and the movie header.
    EXPECT_EQ(tags[0].offset, 8 + h->tags_start);
    EXPECT_EQ(tags[0].body_offset, tags[0].offset + 2);
    // A two-byte header and the three colour bytes: 2 + 3 = 5.
    EXPECT_EQ(tags[1].offset, tags[0].offset + 5);
    // The forced long header takes six bytes, two for code and length marker and four for the
    // length. The next tag therefore starts 6 + 5 = 11 bytes on.
    EXPECT_EQ(tags[1].body_offset, tags[1].offset + 6);
    EXPECT_EQ(tags[2].offset, tags[1].offset + 11);
}

TEST(TagCursor, TruncatedTailEndsTheList) {
    struct Case {
        const char* name;
        std::vector<uint8_t> tail; // after a complete ShowFrame
        bool truncated;
    };
    // The first two bytes, low byte first, hold code × 64 + length. 05 03 is 0x0305 = 12 × 64 + 5,
    // and 3F 03 is 0x033F = 12 × 64 + 63, the long form. With length 0xFFFFFFFF, a 32-bit sum of
    // position and length would wrap round to a small number and seem to fit.
    const Case cases[] = {
        {"missing End", {}, false},
        {"one stray byte", {0x40}, true},
        {"length past the body", {0x05, 0x03, 1, 2}, true}, // DoAction, 5 bytes announced, 2 there
        {"long header cut", {0x3F, 0x03, 0x10, 0x00}, true},
        {"long length 0xFFFFFFFF", {0x3F, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MovieWriter m;
        m.show_frame().raw(c.tail);
        auto body = m.body();
        auto h = read_header(body);
        ASSERT_TRUE(h);
        TagCursor cursor = TagCursor::top_level(body, *h);
        EXPECT_EQ(codes(all_tags(cursor)), std::vector<uint16_t>{tag::ShowFrame});
        // all_tags walked a copy, so the flag has to be read from a cursor that was itself run to
        // the end.
        TagCursor again = TagCursor::top_level(body, *h);
        while (again.next()) {
        }
        EXPECT_EQ(again.truncated(), c.truncated);
        // Calling next() again after the end must go on giving nothing, whether the tail was cut
        // or not.
        EXPECT_FALSE(again.next());
    }
}

TEST(TagCursor, StopsAtEnd) {
    MovieWriter m;
    m.show_frame().end().raw(std::vector<uint8_t>{0xFF, 0xFF, 0xFF}); // junk after End is never read
    auto body = m.body();
    auto h = read_header(body);
    TagCursor cursor = TagCursor::top_level(body, *h);
    // The End tag itself is delivered before the cursor stops.
    EXPECT_EQ(codes(all_tags(cursor)), (std::vector<uint16_t>{tag::ShowFrame, tag::End}));
}

// Many tiny tags are walked one by one; nothing is gathered per tag.
TEST(TagCursor, WalksManyTinyTags) {
    MovieWriter m;
    for (int i = 0; i < 100000; ++i)
        m.show_frame();
    auto file = m.fws();
    auto counts = walk_file(file);
    ASSERT_TRUE(counts);
    // No End tag was written, and the file still counts as complete because the last tag ends
    // exactly with the data.
    EXPECT_EQ(counts->tags, 100000u);
    EXPECT_FALSE(counts->truncated);
}

TEST(Sprite, TagsAreControlTagsOnlyAndNestedSpritesStayClosed) {
    PlaceObject place;
    place.version = 2;
    place.depth = 1;
    place.character_id = 5;
    DefineShape shape;
    shape.id = 9;

    // The nested sprite gets a valid timeline of its own, so leaving it unparsed comes from its
    // place inside a sprite and not from bad content.
    MovieWriter nested;
    nested.show_frame().end();
    DefineSprite inner_sprite;
    inner_sprite.id = 3;
    inner_sprite.frame_count = 1;
    inner_sprite.tags = nested.tags();

    MovieWriter inner;
    inner.add(shape)
        .add(place)
        .add(inner_sprite)
        .tag(tag::SetBackgroundColor, std::vector<uint8_t>{9})
        .show_frame()
        .end();
    DefineSprite sprite;
    sprite.id = 7;
    sprite.frame_count = 1;
    sprite.tags = inner.tags();

    MovieWriter m;
    m.add(sprite).end();
    auto body = m.body();
    auto h = read_header(body);
    TagCursor top = TagCursor::top_level(body, *h);
    auto t = top.next();
    ASSERT_TRUE(t);
    auto record = parse_tag(*t);
    ASSERT_TRUE(record) << record.error().to_string();
    const auto& s = std::get<DefineSprite>(*record);
    EXPECT_EQ(s.id, 7);
    EXPECT_EQ(s.frame_count, 1);
    // A sprite body starts with a two-byte id and a two-byte frame count; its tags begin after
    // these 4 bytes.
    EXPECT_EQ(s.tags_offset, t->body_offset + 4);

    std::vector<size_t> kinds;
    std::vector<size_t> offsets;
    TagCursor cursor = TagCursor::sprite(s);
    while (auto inner_tag = cursor.next()) {
        // parse_tag is handed just the tag, so the tag must carry the mark that it came from a
        // sprite.
        EXPECT_TRUE(inner_tag->in_sprite);
        offsets.push_back(inner_tag->offset);
        auto r = parse_tag(*inner_tag);
        ASSERT_TRUE(r) << r.error().to_string();
        // The variant index stands for the record type, which lets the whole sequence be compared
        // as plain numbers.
        kinds.push_back(r->index());
    }
    // The shape, the nested sprite and the background colour are not read; even the bad colour
    // body (one byte) cannot fail there.
    const std::vector<size_t> expected = {TagRecord(Unparsed{}).index(),  TagRecord(PlaceObject{}).index(),
                                          TagRecord(Unparsed{}).index(),  TagRecord(Unparsed{}).index(),
                                          TagRecord(ShowFrame{}).index(), TagRecord(End{}).index()};
    EXPECT_EQ(kinds, expected);
    ASSERT_FALSE(offsets.empty());
    EXPECT_EQ(offsets[0], s.tags_offset);
    // The 2 is the shape's short header. It holds while the encoded shape stays below 63 bytes; a
    // larger one would need the six-byte form.
    EXPECT_EQ(offsets[1], offsets[0] + 2 + encode(shape).body.size());
}

TEST(ParseTag, MalformedTagFailsNamingTagAndOffset) {
    MovieWriter m;
    m.show_frame().tag(tag::SetBackgroundColor, std::vector<uint8_t>{1, 2});
    auto file = m.fws();
    auto counts = walk_file(file);
    ASSERT_FALSE(counts);
    // Byte 23 is where the bad tag's header starts: 8 bytes of file header, 13 of movie header and
    // 2 for the ShowFrame. The colour needs three bytes and has two.
    EXPECT_EQ(counts.error().message, "Tag SetBackgroundColor (9) bei Byte 23: Daten enden vorzeitig");

    Tag unknown;
    unknown.code = 500;
    EXPECT_TRUE(parse_tag(unknown)); // an unknown code is an unparsed record, never a failure
}

TEST(ParseTag, LateMalformedTagFailsTheWalk) {
    MovieWriter m;
    for (int i = 0; i < 1000; ++i)
        m.show_frame();
    // The depth in this tag takes two bytes and gets one. The thousand good tags before it must
    // not turn the failure into a partial success.
    m.tag(tag::RemoveObject2, std::vector<uint8_t>{1}).end();
    auto file = m.cws();
    auto counts = walk_file(file);
    ASSERT_FALSE(counts);
    // Matches only up to the offset, so the test doesn't depend on the exact byte position.
    EXPECT_NE(counts.error().message.find("Tag RemoveObject2 (28) bei Byte "), std::string::npos);
}

TEST(TagNames, KnownAndUnknownCodes) {
    EXPECT_EQ(tag_name(tag::DefineShape4), "DefineShape4");
    EXPECT_EQ(tag_name(tag::DefineBitsJpeg3), "DefineBitsJPEG3");
    EXPECT_EQ(tag_name(tag::DoAbc), "DoABC");
    // Codes without a name give an empty string, up to 1023, the largest value the ten code bits
    // can hold.
    EXPECT_EQ(tag_name(3), "");
    EXPECT_EQ(tag_name(1023), "");
}

} // namespace
} // namespace qz::swf
