#pragma once
// The examples' sound effects, synthesised in code as 16-bit mono PCM at 22050 Hz and stored as WAV files.
// All arithmetic is single-precision, so the bytes are the same on every build.

#include <qz/core/model.h>

#include <cstdint>
#include <span>
#include <vector>

namespace qz::examples {

inline constexpr std::uint32_t kExampleSampleRate = 22050;

// A 44-byte RIFF/WAVE header (PCM, one channel, 22050 Hz, 16 bits) followed by the samples, little-endian.
Bytes build_example_wav(std::span<const std::int16_t> samples);

// A synthesised value as a sample: limited to −32768…32767, then truncated toward zero (NaN gives 0).
std::int16_t sample_from_float(float value);

// "zack", a whack: a falling tone and a noise burst, 4851 samples.
std::vector<std::int16_t> synth_example_sound();
// "boing", a springy wobble, 9922 samples.
std::vector<std::int16_t> synth_boing_sound();
// "plopp", a pop of 3969 samples, as a finished WAV image.
Bytes synth_plopp_wav();

}  // namespace qz::examples
