/*
 * Turns a sample function into the bytes of a complete sound file. `make_wav` lays out header and
 * samples through the little-endian `put_` helpers, and `make_tone` calls it with a square wave.
 * `encode` lets libsndfile write through callbacks into a growing buffer, so no file on disk is
 * involved. `sound_asset` wraps finished bytes as an asset.
 */
#pragma once
// Small sound files made in memory for the tests: WAV written by hand, other formats encoded with
// libsndfile.

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sndfile.h>

#include "qz/core/model.h"

namespace qz::audio::test {

// sample(frame, channel) in −1…1.
using SampleFn = std::function<float(std::uint32_t, std::uint32_t)>;

// Low byte first, as RIFF requires, whatever the host's byte order.
inline void put_u16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put_u32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Copies exactly four characters without the terminator, so `tag` must have at least four.
inline void put_tag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// A canonical WAV file: 16-bit PCM, or 32-bit float with `float_samples`. `claimed_data_bytes`
// overrides the size written into the data chunk's header.
inline Bytes make_wav(std::uint32_t frames, std::uint32_t channels, std::uint32_t rate, const SampleFn& sample,
                      bool float_samples = false, std::optional<std::uint32_t> claimed_data_bytes = {}) {
    const std::uint32_t width = float_samples ? 4 : 2;
    const std::uint32_t data_bytes = frames * channels * width;
    Bytes b;
    put_tag(b, "RIFF");
    // Counts what follows this field: 4 for "WAVE", 24 for the format chunk, 8 for the data
    // header, then the samples. It keeps the true size even when `claimed_data_bytes` is given.
    put_u32(b, 36 + data_bytes);
    put_tag(b, "WAVE");
    put_tag(b, "fmt ");
    put_u32(b, 16);
    // The WAV format codes: 3 is IEEE float, 1 is integer PCM.
    put_u16(b, float_samples ? 3 : 1);
    put_u16(b, static_cast<std::uint16_t>(channels));
    put_u32(b, rate);
    put_u32(b, rate * channels * width);
    put_u16(b, static_cast<std::uint16_t>(channels * width));
    put_u16(b, static_cast<std::uint16_t>(width * 8));
    put_tag(b, "data");
    put_u32(b, claimed_data_bytes.value_or(data_bytes));
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint32_t c = 0; c < channels; ++c) {
            float s = sample(f, c);
            if (float_samples) {
                std::uint32_t bits;
                // Copies the bit pattern, so NaN and infinity reach the file intact.
                std::memcpy(&bits, &s, 4);
                put_u32(b, bits);
            } else {
                // Truncates toward zero. Samples must stay within −1…1 here, because a float
                // outside the 16-bit range has no defined conversion.
                put_u16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(s * 32767.0f)));
            }
        }
    return b;
}

inline Bytes make_tone(std::uint32_t frames, std::uint32_t rate = 44100, float level = 0.5f) {
    // One period is 100 frames, so 441 Hz at the default rate.
    return make_wav(frames, 1, rate, [=](std::uint32_t f, std::uint32_t) { return f % 100 < 50 ? level : -level; });
}

// Encodes with libsndfile into memory (`format` e.g. SF_FORMAT_FLAC | SF_FORMAT_PCM_16); none when
// this libsndfile cannot write it.
inline std::optional<Bytes> encode(int format, std::uint32_t frames, std::uint32_t channels, std::uint32_t rate,
                                   const SampleFn& sample) {
    struct Sink {
        Bytes bytes;
        sf_count_t pos = 0;
    } sink;
    SF_VIRTUAL_IO io{
        [](void* u) -> sf_count_t { return static_cast<sf_count_t>(static_cast<Sink*>(u)->bytes.size()); },
        [](sf_count_t off, int whence, void* u) -> sf_count_t {
            auto* s = static_cast<Sink*>(u);
            sf_count_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? static_cast<sf_count_t>(s->bytes.size()) : 0;
            s->pos = base + off;
            return s->pos;
        },
        [](void* ptr, sf_count_t n, void* u) -> sf_count_t {
            auto* s = static_cast<Sink*>(u);
            sf_count_t size = static_cast<sf_count_t>(s->bytes.size());
            // Reads stop at the end: with 100 bytes, position 90 and n = 20 this gives 10.
            sf_count_t k = s->pos >= size ? 0 : std::min(n, size - s->pos);
            if (k > 0) std::memcpy(ptr, s->bytes.data() + s->pos, static_cast<std::size_t>(k));
            s->pos += k;
            return k;
        },
        [](const void* ptr, sf_count_t n, void* u) -> sf_count_t {
            auto* s = static_cast<Sink*>(u);
            // Grows the buffer just when the write passes its end; after a seek back, existing
            // bytes are overwritten in place, which lets an encoder patch its header.
            if (static_cast<std::size_t>(s->pos + n) > s->bytes.size()) s->bytes.resize(static_cast<std::size_t>(s->pos + n));
            std::memcpy(s->bytes.data() + s->pos, ptr, static_cast<std::size_t>(n));
            s->pos += n;
            return n;
        },
        [](void* u) -> sf_count_t { return static_cast<Sink*>(u)->pos; },
    };
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels);
    info.format = format;
    if (!sf_format_check(&info)) return std::nullopt;
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
    if (!f) return std::nullopt;
    std::vector<float> interleaved;
    for (std::uint32_t i = 0; i < frames; ++i)
        for (std::uint32_t c = 0; c < channels; ++c) interleaved.push_back(sample(i, c));
    sf_writef_float(f, interleaved.data(), frames);
    // Closing flushes the encoder's remaining output through the callbacks, so `sink` must still
    // be alive and its bytes are complete only afterwards.
    sf_close(f);
    return sink.bytes;
}

// The asset is labelled "wav" whatever `bytes` holds.
inline Asset sound_asset(std::uint64_t id, std::string name, Bytes bytes) {
    // Aggregate form: AssetKind has no usable default constructor.
    return Asset{id, std::move(name), AssetKind(AssetKind::Sound{"wav", make_bytes(std::move(bytes))})};
}

}  // namespace qz::audio::test
