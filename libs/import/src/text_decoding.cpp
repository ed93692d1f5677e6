// Windows-1252 and UTF-8 into UTF-8 text.

#include <qz/core/text.h>
#include "text_decoding.h"

namespace qz::import {
namespace {

// 0x80–0x9F. The five bytes the code page leaves undefined keep their value as C1 controls, so that no
// byte is lost and the text stays valid UTF-8.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

TextEncoding swf_text_encoding(std::uint8_t version) {
    return version < 6 ? TextEncoding::Windows1252 : TextEncoding::Utf8;
}

std::string windows_1252_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out += ch;
        else
            append_utf8(out, b < 0xA0 ? char32_t(kHighControls[b - 0x80]) : char32_t(b));
    }
    return out;
}

std::string decode_text(std::string_view bytes, TextEncoding encoding) {
    return encoding == TextEncoding::Windows1252 ? windows_1252_to_utf8(bytes) : utf8_lossy(bytes);
}

} // namespace qz::import
