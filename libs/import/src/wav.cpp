/*
 * Wraps raw sample bytes in an uncompressed PCM WAV file. write_wav makes room for the 44-byte
 * header, has put_wav_header fill it in place, then appends the samples unchanged.
 */
#include "qz/import/wav.h"

#include <algorithm>
#include <cstring>

namespace qz::import {

void put_wav_header(std::uint8_t* out, std::uint32_t sample_rate, std::uint16_t channels, std::uint16_t bits_per_sample,
                    std::uint32_t length) {
    // Copies four characters and leaves the terminating zero out.
    auto text = [&](const char* s) { out = std::copy(s, s + 4, out); };
    auto u16 = [&](std::uint32_t v) {
        *out++ = std::uint8_t(v);
        *out++ = std::uint8_t(v >> 8);
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // Bytes per sample frame: 2 channels of 16 bits give 4, so 44100 Hz gives a byte rate of
    // 176400.
    const auto block_align = std::uint16_t(std::uint32_t(channels) * bits_per_sample / 8);
    text("RIFF");
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes.
    u32(length + 36);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);
    u16(channels);
    u32(sample_rate);
    u32(sample_rate * block_align);
    u16(block_align);
    u16(bits_per_sample);
    text("data");
    u32(length);
}

std::vector<std::uint8_t> write_wav(std::uint32_t sample_rate, std::uint16_t channels, std::uint16_t bits_per_sample,
                                    ByteView samples) {
    std::vector<std::uint8_t> out;
    out.reserve(kWavHeaderSize + samples.size());
    out.resize(kWavHeaderSize);
    // The importers' caps keep data far below 4 GiB.
    put_wav_header(out.data(), sample_rate, channels, bits_per_sample, std::uint32_t(samples.size()));
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

}  // namespace qz::import
