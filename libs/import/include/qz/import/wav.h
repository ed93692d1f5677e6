#pragma once
// WAV files of raw PCM, for sound data the importers find without a file around it (SWF's uncompressed and
// ADPCM sounds, FLA's raw media).

#include <qz/import/import.h>

#include <cstdint>
#include <vector>

namespace qz::import {

// The 44-byte PCM header followed by `samples` unchanged; header numbers are little-endian and 32-bit
// (block align = channels × bits ÷ 8, byte rate = rate × block align).
inline constexpr std::size_t kWavHeaderSize = 44;

// Writes that header for `data_length` bytes of samples into the 44 bytes at `out`.
void put_wav_header(std::uint8_t* out, std::uint32_t sample_rate, std::uint16_t channels, std::uint16_t bits_per_sample,
                    std::uint32_t data_length);

std::vector<std::uint8_t> write_wav(std::uint32_t sample_rate, std::uint16_t channels, std::uint16_t bits_per_sample,
                                    ByteView samples);

}  // namespace qz::import
