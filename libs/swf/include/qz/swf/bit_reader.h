#pragma once
// Reads the bit-packed and byte fields of SWF structures from one bounded span of bytes.
//
// Bit fields are read most significant bit first; every byte field (and every structure that
// starts with one) begins at the next whole byte. A read that would pass the end of the span
// fails the reader instead: it returns 0 (or an empty value), moves nothing, and every later read
// fails too, so a parse can run to its natural end and check `ok()` once. The first failure's
// reason is kept for the error message.

#include "qz/core/bytes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qz::swf {

class BitReader {
  public:
    BitReader() = default;
    explicit BitReader(ByteView data) : data_(data), end_bits_(uint64_t(data.size()) * 8) {}

    // Unsigned and sign-extended bit fields of 0 to 32 bits; a 0-bit field reads 0 without failing.
    uint32_t ub(unsigned bits) {
        if (bits == 0) return 0;
        if (bits > 32 || !has_bits(bits))
            return fail_read(bits > 32 ? "Bitfeld breiter als 32 Bit" : nullptr);
        size_t byte = size_t(pos_ >> 3);
        uint64_t window = 0;
        if (byte + 8 <= data_.size()) {
            for (int i = 0; i < 8; ++i)
                window = window << 8 | data_[byte + i];
        } else {
            for (size_t i = 0; i < 8; ++i)
                window = window << 8 | (byte + i < data_.size() ? data_[byte + i] : 0);
        }
        // bit + bits ≤ 7 + 32, so both shifts stay below 64.
        uint32_t v = uint32_t((window << (pos_ & 7)) >> (64 - bits));
        pos_ += bits;
        return v;
    }
    int32_t sb(unsigned bits) {
        uint32_t v = ub(bits);
        if (bits == 0 || bits >= 32) return int32_t(v);
        unsigned shift = 32 - bits;
        return int32_t(v << shift) >> shift;
    }
    bool flag() { return ub(1) != 0; }

    void align() { pos_ = (pos_ + 7) & ~uint64_t(7); }

    uint8_t u8() { return uint8_t(le(1)); }
    uint16_t u16() { return uint16_t(le(2)); }
    uint32_t u32() { return uint32_t(le(4)); }
    int16_t s16() { return int16_t(u16()); }
    float f32();

    // The next `n` bytes as a view, or an empty view (and a failure) when fewer are left.
    ByteView bytes(size_t n);
    // Every byte left; never fails.
    ByteView rest();
    // A NUL-terminated string without its NUL, undecoded; no NUL before the end fails.
    std::string cstring();
    void skip(size_t n) { (void)bytes(n); }

    // Fails unless `count` items of at least `bits_each` bits (taken as 1 when 0) can still follow;
    // checked before anything is reserved for them.
    bool fits(uint64_t count, uint64_t bits_each);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Marks the reader failed with `why` (the first reason wins); returns false for `return r.fail(…)`.
    bool fail(std::string why);

    size_t position() const { return size_t((pos_ + 7) >> 3); } // whole bytes used
    size_t bytes_left() const { return data_.size() - std::min(data_.size(), position()); }
    uint64_t bits_left() const { return end_bits_ - pos_; }
    ByteView data() const { return data_; }

  private:
    bool has_bits(uint64_t n) const { return ok() && n <= end_bits_ - pos_; }
    uint32_t fail_read(const char* why);
    uint64_t le(unsigned n) {
        align();
        if (!has_bits(uint64_t(n) * 8)) return fail_read(nullptr);
        size_t at = size_t(pos_ >> 3);
        uint64_t v = 0;
        for (unsigned i = 0; i < n; ++i)
            v |= uint64_t(data_[at + i]) << (8 * i);
        pos_ += uint64_t(n) * 8;
        return v;
    }

    ByteView data_;
    uint64_t pos_ = 0; // in bits
    uint64_t end_bits_ = 0;
    std::string error_;
};

} // namespace qz::swf
