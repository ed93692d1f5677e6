#pragma once
// Decoding a whole sound file (WAV, FLAC, Ogg Vorbis or Opus, MP3) from bytes into float samples.
// Needs no audio device.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "qz/core/result.h"

namespace qz::audio {

struct DecodedSound {
    std::uint32_t sample_rate = 0;  // frames per second
    std::uint32_t channels = 0;
    std::vector<float> samples;     // interleaved, frame by frame; every value finite
    bool truncated = false;         // the file was longer than the decode limits allowed

    std::uint64_t frames() const { return channels ? samples.size() / channels : 0; }
    double duration() const { return sample_rate ? static_cast<double>(frames()) / sample_rate : 0.0; }
};

// Bounds on what one decode allocates; longer sounds are cut at the bound.
struct DecodeLimits {
    double max_seconds = 3600;
    std::size_t max_bytes = std::size_t{2} << 30;  // of decoded samples
};

// Decodes a sound file held in memory. Errors carry a readable text (the decoder's own, or German).
Result<DecodedSound> decode_sound_file(std::span<const std::uint8_t> bytes, const DecodeLimits& limits = {});

}  // namespace qz::audio
