// The bit reader: bit order, sign extension, alignment, and that no read passes the end.

#include <qz/swf/bit_reader.h>

#include <gtest/gtest.h>

#include <vector>

namespace qz::swf {
namespace {

// The reads add up to the seven bytes exactly: 1 + 3 + 4 + 2 bits, 6 skipped by align, then 32 and
// 8, which is 56. That is why bits_left ends at 0 with the reader still ok.
TEST(BitReader, ReadsMostSignificantBitFirstAndSignExtends) {
    const std::vector<uint8_t> data = {0b1011'0011, 0b1100'0000, 0xFF, 0xFF, 0xFF, 0xFF, 0x80};
    BitReader r(data);
    EXPECT_EQ(r.ub(1), 1u);
    EXPECT_EQ(r.ub(3), 0b011u);
    EXPECT_EQ(r.sb(4), int32_t(0b0011)); // positive: sign bit 0
    EXPECT_EQ(r.sb(2), -1);              // 0b11
    EXPECT_EQ(r.ub(0), 0u);
    EXPECT_EQ(r.sb(0), 0);
    r.align(); // skips the 6 unused bits of the second byte
    EXPECT_EQ(r.sb(32), -1);
    EXPECT_EQ(r.sb(8), -128);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.bits_left(), 0u);
}

// The flag uses only the top bit of 0x80. The u16 then drops the other seven bits and starts at
// 0x34, giving 0x1234. The string read also consumes its NUL, otherwise u8 would return 0 rather
// than 7.
TEST(BitReader, ByteFieldsAreLittleEndianAndAligned) {
    const std::vector<uint8_t> data = {0x80, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 'a', 'b', 0, 7};
    BitReader r(data);
    EXPECT_TRUE(r.flag());
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.u32(), 0x12345678u);
    EXPECT_EQ(r.cstring(), "ab");
    EXPECT_EQ(r.u8(), 7);
    EXPECT_TRUE(r.ok());
}

TEST(BitReader, FailsInsteadOfPassingTheEnd) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        void (*read)(BitReader&);
        const char* error;
    };
    // Each case does one failing read on its own reader. The 33-bit field has eight bytes behind
    // it, so its width is the reason for failing, not missing data. 65535 items of 8 bits can't
    // fit in two bytes. Nine items of zero bits are refused in one byte, so a count stays bounded
    // by the data even when its items take no space.
    const Case cases[] = {
        {"bits past the end", {0xFF}, [](BitReader& r) { r.ub(9); }, "Daten enden vorzeitig"},
        {"u32 in three bytes", {1, 2, 3}, [](BitReader& r) { r.u32(); }, "Daten enden vorzeitig"},
        {"field wider than 32", std::vector<uint8_t>(8), [](BitReader& r) { r.ub(33); },
         "Bitfeld breiter als 32 Bit"},
        {"string without NUL", {'a', 'b'}, [](BitReader& r) { r.cstring(); }, "Zeichenkette ohne Ende"},
        {"bytes past the end", {1, 2}, [](BitReader& r) { r.bytes(3); }, "Daten enden vorzeitig"},
        {"count without data",
         {1, 2},
         [](BitReader& r) { r.fits(65535, 8); },
         "Anzahl 65535 passt nicht in die Daten"},
        {"zero-bit items still count",
         {1},
         [](BitReader& r) { r.fits(9, 0); },
         "Anzahl 9 passt nicht in die Daten"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BitReader r(c.data);
        c.read(r);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.error);
        // Once failed, every read gives 0 and the first reason stays.
        EXPECT_EQ(r.u8(), 0);
        EXPECT_EQ(r.cstring(), "");
        EXPECT_EQ(r.error(), c.error);
    }
}

} // namespace
} // namespace qz::swf
