/*
 * Byte-level reads align to a whole byte, check what is left and then advance the shared bit
 * position; failures all end in `fail`, whose stored text is what turns `ok()` false.
 */
#include <qz/swf/bit_reader.h>

#include <bit>
#include <cstring>

namespace qz::swf {

float BitReader::f32() {
    return std::bit_cast<float>(u32());
}

ByteView BitReader::bytes(size_t n) {
    align();
    if (!has_bits(uint64_t(n) * 8)) {
        fail_read(nullptr);
        return {};
    }
    ByteView out = data_.subspan(size_t(pos_ >> 3), n);
    pos_ += uint64_t(n) * 8;
    return out;
}

ByteView BitReader::rest() {
    align();
    if (!ok()) return {};
    return bytes(bytes_left());
}

std::string BitReader::cstring() {
    align();
    if (!ok()) return {};
    size_t at = size_t(pos_ >> 3);
    const void* nul = at < data_.size() ? std::memchr(data_.data() + at, 0, data_.size() - at) : nullptr;
    if (!nul) {
        fail("Zeichenkette ohne Ende");
        return {};
    }
    size_t len = size_t(static_cast<const uint8_t*>(nul) - (data_.data() + at));
    std::string s(reinterpret_cast<const char*>(data_.data() + at), len);
    // The NUL is consumed too, so "ab" advances 3 bytes.
    pos_ += uint64_t(len + 1) * 8;
    return s;
}

bool BitReader::fits(uint64_t count, uint64_t bits_each) {
    if (!ok()) return false;
    if (bits_each == 0) bits_each = 1;
    // Dividing avoids the overflow that `count * bits_each` could have: with 40 bits left and 16
    // each, 2 items pass and 3 fail.
    if (count > bits_left() / bits_each)
        return fail("Anzahl " + std::to_string(count) + " passt nicht in die Daten");
    return true;
}

bool BitReader::fail(std::string why) {
    // An empty reason needs replacing, because an empty `error_` means no failure.
    if (error_.empty()) error_ = why.empty() ? "Daten enden vorzeitig" : std::move(why);
    return false;
}

uint32_t BitReader::fail_read(const char* why) {
    fail(why ? why : "Daten enden vorzeitig");
    return 0;
}

} // namespace qz::swf
