#pragma once
// The fuzzers' reader of their input bytes: one byte at a time, zeros once the input is used up, so that a
// run always reaches its end.

#include <cstddef>
#include <cstdint>

namespace qz::fuzz {

class ByteInput {
public:
    ByteInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool empty() const { return pos_ >= size_; }
    bool flag(int one_in) { return u8() % one_in == 0; }
    // Frames below `small` mostly, now and then one near 2^32.
    std::uint32_t frame(std::uint32_t small) {
        std::uint8_t b = u8();
        return b >= 250 ? UINT32_MAX - (b - 250) * 3 : b % small;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace qz::fuzz
