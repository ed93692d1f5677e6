// Unpacking: the three packings, the declared length and its cap, and damaged files.

#include <qz/swf/unpack.h>

#include "swf_writer.h"

#include <gtest/gtest.h>

#include <numeric>

namespace qz::swf {
namespace {

using testing::pack;
using testing::PackOptions;

// The bytes run 0, 7, 14 and so on and repeat after 251 places. That period shares no factor with
// power-of-two block sizes, so a block that is shifted, lost or doubled shows up in the
// comparison.
std::vector<uint8_t> sample_body(size_t n) {
    std::vector<uint8_t> body(n);
    for (size_t i = 0; i < n; ++i)
        body[i] = uint8_t(i * 7 % 251);
    return body;
}

// Copies a view into a vector, so that the expected and actual bytes compare by content and print
// when they differ.
std::vector<uint8_t> to_vector(ByteView b) {
    return {b.begin(), b.end()};
}

TEST(Unpack, GivesTheBodyOfEveryPacking) {
    const auto body = sample_body(5000);
    struct Case {
        const char* name;
        Compression compression;
        bool end_marker;
    };
    // LZMA data may or may not close with an end marker. Without one, the declared length is what
    // tells the decoder where the body stops, so both forms are tried.
    for (const auto& c : {Case{"FWS", Compression::None, true}, Case{"CWS", Compression::Zlib, true},
                          Case{"ZWS with end marker", Compression::Lzma, true},
                          Case{"ZWS without end marker", Compression::Lzma, false}}) {
        SCOPED_TRACE(c.name);
        PackOptions o;
        o.end_marker = c.end_marker;
        auto file = pack(c.compression, 9, body, o);
        auto u = unpack(file);
        ASSERT_TRUE(u) << u.error().to_string();
        EXPECT_EQ(u->compression, c.compression);
        EXPECT_EQ(u->version, 9);
        // The declared length covers the 8-byte file header too: 5000 + 8.
        EXPECT_EQ(u->file_length, 5008u);
        EXPECT_EQ(to_vector(u->body()), body);
    }
}

TEST(Unpack, BodyFollowsTheDeclaredLength) {
    const auto body = sample_body(3000);
    struct Case {
        const char* name;
        Compression compression;
        uint32_t declared;
        size_t expected;
    };
    // Each declared length is written as 8 plus a body size, since it counts the file header.
    // Declaring 8 + 1000 for a 3000-byte body keeps the first 1000 bytes; declaring 8 + 9000 gives
    // all 3000. The longer ZWS case keeps its end marker, because that is what makes the early
    // finish a clean one.
    const Case cases[] = {
        // A longer file than declared is cut at the declared length.
        {"FWS declared shorter", Compression::None, 8 + 1000, 1000},
        {"CWS declared shorter", Compression::Zlib, 8 + 1000, 1000},
        {"ZWS declared shorter", Compression::Lzma, 8 + 1000, 1000},
        // A stream that ends cleanly before the declared length gives the shorter body.
        {"FWS declared longer", Compression::None, 8 + 9000, 3000},
        {"CWS declared longer", Compression::Zlib, 8 + 9000, 3000},
        {"ZWS with end marker declared longer", Compression::Lzma, 8 + 9000, 3000},
        {"empty body", Compression::Zlib, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PackOptions o;
        o.file_length = c.declared;
        auto file = pack(c.compression, 10, body, o);
        auto u = unpack(file);
        ASSERT_TRUE(u) << u.error().to_string();
        // Compares with the start of the original body, so a cut must keep the first bytes and not
        // just the right number of them.
        EXPECT_EQ(to_vector(u->body()), std::vector<uint8_t>(body.begin(), body.begin() + c.expected));
    }
}

TEST(Unpack, RejectsBadFiles) {
    const auto body = sample_body(4000);
    auto cws = pack(Compression::Zlib, 10, body);
    auto zws = pack(Compression::Lzma, 10, body);
    PackOptions no_marker;
    no_marker.end_marker = false;
    auto zws_no_marker = pack(Compression::Lzma, 10, body, no_marker);
    // These helpers take the vector by value and return the changed copy. The packed originals
    // stay intact, and each case carries exactly one kind of damage.
    auto cut = [](std::vector<uint8_t> v, size_t n) {
        v.resize(n);
        return v;
    };
    auto flip = [](std::vector<uint8_t> v, size_t at) {
        v[at] ^= 0xFF;
        return v;
    };
    auto set = [](std::vector<uint8_t> v, size_t at, uint8_t value) {
        v[at] = value;
        return v;
    };
    // Writes the length into bytes 4 to 7, low byte first, and leaves the packed stream as it was.
    // A failure then comes from the claim alone.
    auto declare = [](std::vector<uint8_t> v, uint32_t n) {
        v[4] = uint8_t(n), v[5] = uint8_t(n >> 8), v[6] = uint8_t(n >> 16), v[7] = uint8_t(n >> 24);
        return v;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* error;
    };
    // The cap applies to the body: max_body_size + 9, less the 8 header bytes, is one byte too
    // many. In a CWS file, byte 9 is the second byte of the zlib header. In a ZWS file, a
    // four-byte packed length follows the file header, and the five property bytes start at 12, so
    // a cut at 15 falls inside them. The property byte is (pb × 5 + lp) × 9 + lc, at most (4 × 5 +
    // 4) × 9 + 8 = 224.
    const Case cases[] = {
        {"empty", {}, "Datei zu kurz für ein SWF (0 ByteView)"},
        {"seven bytes", {'F', 'W', 'S', 10, 8, 0, 0}, "Datei zu kurz für ein SWF (7 ByteView)"},
        {"wrong signature", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, "keine SWF-Signatur"},
        {"lower-case signature", {'f', 'w', 's', 10, 8, 0, 0, 0}, "keine SWF-Signatur"},
        {"length below the header",
         {'F', 'W', 'S', 10, 7, 0, 0, 0},
         "angegebene Dateilänge 7 kürzer als der Kopf"},
        {"length 0xFFFFFFFF", declare(cws, 0xFFFFFFFF),
         "angegebene Dateilänge 4294967295 über der Grenze von 256 MiB"},
        {"length just over the cap", declare(cws, max_body_size + 9),
         "angegebene Dateilänge 268435465 über der Grenze von 256 MiB"},
        {"CWS cut short", cut(cws, cws.size() / 2), "zlib-Daten brechen ab"},
        {"CWS with no stream", cut(cws, 8), "zlib-Daten brechen ab"},
        {"CWS damaged", flip(cws, 9), "zlib-Daten beschädigt"},
        {"ZWS without properties", cut(zws, 15), "Datei zu kurz für ein LZMA-SWF"},
        {"ZWS bad properties", set(zws, 12, 225), "LZMA-Eigenschaften ungültig"}, // lc/lp/pb byte over 224
        {"ZWS cut short", cut(zws, zws.size() / 2), "LZMA-Daten brechen ab"},
        {"ZWS without end marker cut short", cut(zws_no_marker, zws_no_marker.size() - 20),
         "LZMA-Daten brechen ab"},
        {"ZWS damaged", flip(zws, zws.size() - 3), "LZMA-Daten beschädigt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto u = unpack(c.file);
        ASSERT_FALSE(u);
        // The full text is compared, so data that breaks off and data that is damaged must stay
        // distinct errors.
        EXPECT_EQ(u.error().message, c.error);
    }
}

TEST(Unpack, DeclaredLengthAtTheCapIsAccepted) {
    PackOptions o;
    // The largest length accepted: less the 8 header bytes, the body is exactly at the cap.
    o.file_length = max_body_size + 8;
    // Passing a temporary works here because an unpacked zlib body is held in the result. A stored
    // body is a view of the input and would dangle after this line.
    auto u = unpack(pack(Compression::Zlib, 10, sample_body(100), o));
    ASSERT_TRUE(u) << u.error().to_string();
    EXPECT_EQ(u->body().size(), 100u);
}

// A small file that declares a huge body gets a buffer sized by its own bytes, not by the claim;
// the buffer then grows as output arrives.
TEST(Unpack, ReservesByTheInputNotByTheDeclaredLength) {
    const auto small = sample_body(2000);
    std::vector<uint8_t> large(6u << 20, 0); // compresses to a few kilobytes
    // Puts the values 0 to 255 at the front, so the content check doesn't compare zeros alone.
    std::iota(large.begin(), large.begin() + 256, 0);
    for (auto compression : {Compression::Zlib, Compression::Lzma}) {
        SCOPED_TRACE(int(compression));
        PackOptions o;
        // Claims almost 256 MiB, just within the cap, for both the small and the large body.
        o.file_length = max_body_size;
        auto file = pack(compression, 10, small, o);
        auto u = unpack(file);
        ASSERT_TRUE(u) << u.error().to_string();
        EXPECT_EQ(u->body().size(), small.size());
        // The limit is 16 times the packed size plus 1 MiB. A buffer sized by the declared length
        // would be far above it.
        EXPECT_LE(u->inflated.capacity(), 16 * file.size() + (1u << 20));

        auto big = pack(compression, 10, large, o);
        // Makes sure the large case tests growth: the starting allowance must be smaller than the
        // 6 MiB body. A packed size of 8 KiB, for example, allows 128 KiB + 1 MiB.
        ASSERT_LT(16 * big.size() + (1u << 20), large.size());
        auto grown = unpack(big);
        ASSERT_TRUE(grown) << grown.error().to_string();
        EXPECT_EQ(grown->body().size(), large.size());
        EXPECT_TRUE(std::equal(large.begin(), large.end(), grown->body().begin()));
    }
}

TEST(Unpack, StoredBodyIsAViewOfTheInput) {
    auto file = pack(Compression::None, 6, sample_body(10));
    auto u = unpack(file);
    ASSERT_TRUE(u);
    // Equal addresses prove that nothing was copied. The body starts right after the 8-byte file
    // header and is valid only as long as the file vector lives.
    EXPECT_EQ(u->body().data(), file.data() + 8);
    EXPECT_TRUE(u->inflated.empty());
}

} // namespace
} // namespace qz::swf
