// Decoding foreign strings: Windows-1252 by our own table (its undefined bytes kept as C1 controls), and
// UTF-8 with each maximal ill-formed subpart as one U+FFFD.

#include <qz/core/text.h>
#include "text_decoding.h"

#include <gtest/gtest.h>

namespace qz::import {
namespace {

TEST(TextDecoding, DecodesBothEncodings) {
    struct Case {
        const char* bytes;
        TextEncoding encoding;
        const char* text;
    } cases[] = {
        {"Abc", TextEncoding::Windows1252, "Abc"},
        {"\x80 \x8A \x9C \x9F", TextEncoding::Windows1252, "€ Š œ Ÿ"},
        {"\x81\x8D\x8F\x90\x9D", TextEncoding::Windows1252, "\u0081\u008D\u008F\u0090\u009D"},
        {"\xA0\xE4\xFF", TextEncoding::Windows1252, "\u00A0äÿ"},
        {"\xC3\xA4", TextEncoding::Windows1252, "Ã¤"},
        {"\xC3\xA4", TextEncoding::Utf8, "ä"},
        {"\xE4", TextEncoding::Utf8, "\uFFFD"},
        {"\xE2\x82\x41", TextEncoding::Utf8, "\uFFFDA"},
        {"\xF0\x9F\x98", TextEncoding::Utf8, "\uFFFD"},
        {"\xED\xA0\x80", TextEncoding::Utf8, "\uFFFD\uFFFD\uFFFD"}, // a surrogate is no subpart
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string text = decode_text(c.bytes, c.encoding);
        EXPECT_EQ(text, c.text);
        EXPECT_TRUE(is_valid_utf8(text));
    }
    // Every byte of the code page decodes to one character.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += char(b);
    EXPECT_EQ(utf8_length(windows_1252_to_utf8(all)), 255u);
}

TEST(TextDecoding, SwfVersionChoosesTheEncoding) {
    EXPECT_EQ(swf_text_encoding(1), TextEncoding::Windows1252);
    EXPECT_EQ(swf_text_encoding(5), TextEncoding::Windows1252);
    EXPECT_EQ(swf_text_encoding(6), TextEncoding::Utf8);
    EXPECT_EQ(swf_text_encoding(40), TextEncoding::Utf8);
}

} // namespace
} // namespace qz::import
