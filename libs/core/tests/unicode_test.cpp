// The Unicode property tables: Alphabetic and numeric, checked against characters whose class is known.

#include <qz/core/text.h>

#include <gtest/gtest.h>

namespace qz {
namespace {

struct PropertyCase {
    char32_t c;
    bool alphabetic, numeric;
};

TEST(UnicodeProperties, AlphabeticAndNumeric) {
    const PropertyCase cases[] = {
        {U'a', true, false},   {U'Z', true, false},   {U'0', false, true},   {U'_', false, false},
        {U' ', false, false},  {U'(', false, false},  {0xAA, true, false},   {0xB2, false, true},  // ª, ²
        {0xB5, true, false},   {0xBD, false, true},   {0xD7, false, false},  {U'ä', true, false},  // µ, ½, ×
        {U'ß', true, false},   {0x345, true, false},  {0x301, false, false}, {U'Ж', true, false},  // ypogegrammeni, acute
        {0x661, false, true},  {0x2160, true, true},  {0x3007, true, true},  {U'中', true, false},  // ١, Ⅰ, 〇
        {0x1F600, false, false}, {0x1D7CE, false, true}, {0x1E900, true, false},                 // 😀, 𝟎, 𞤀
        {0x3134A, true, false}, {0x3134B, false, false}, {0x31350, true, false}, {0x323AF, true, false},  // CJK ext G, H (15.0)
        {0x11F50, false, true}, {0x10FFFF, false, false}, {0, false, false},                      // Kawi digit (15.0)
    };
    for (const PropertyCase& c : cases) {
        EXPECT_EQ(is_alphabetic(c.c), c.alphabetic) << std::hex << std::uint32_t(c.c);
        EXPECT_EQ(is_numeric(c.c), c.numeric) << std::hex << std::uint32_t(c.c);
    }
}

TEST(UnicodeProperties, RangeEdges) {
    // Both ends of a range count, the neighbours outside do not.
    EXPECT_FALSE(is_alphabetic(U'@'));
    EXPECT_TRUE(is_alphabetic(U'A'));
    EXPECT_TRUE(is_alphabetic(U'z'));
    EXPECT_FALSE(is_alphabetic(U'{'));
    EXPECT_FALSE(is_numeric(U'/'));
    EXPECT_TRUE(is_numeric(U'9'));
    EXPECT_FALSE(is_numeric(U':'));
}

}  // namespace
}  // namespace qz
