// SWF sounds: event sounds of DefineSound and the stream sound of a timeline become sound files the audio
// engine decodes. PCM goes into a WAV file as it is, ADPCM is decoded into 16-bit PCM first, MP3 keeps its
// frames.
//
// ADPCM multiplies its input by up to eight, so a decoded sound stops after an hour, as long as the audio
// engine plays one, and all the sound one import decodes shares `kMaxDecodedSoundBytes`. The decoder writes
// the samples straight behind their WAV header: a sound is held once.
//
// Sections: formats · ADPCM · sound files · the stream sound.

#include "swf_import.h"
#include <qz/import/wav.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <limits>

namespace qz::import {
namespace {

// ---- formats ----

std::string codec_name(std::uint8_t compression) {
    switch (compression) {
    case 4:
        return "Nellymoser16Khz";
    case 5:
        return "Nellymoser8Khz";
    case 6:
        return "Nellymoser";
    case 7:
        return "G711ALawPCM";
    case 8:
        return "G711MuLawPCM";
    case 10:
        return "Aac";
    case 11:
        return "Speex";
    default: // codes the format leaves unassigned
        return std::to_string(compression);
    }
}

unsigned channels_of(const swf::SoundFormat& f) {
    return f.stereo ? 2 : 1;
}

std::uint32_t hour_frames(const swf::SoundFormat& f) {
    return std::uint32_t(f.rate) * kMaxSoundSeconds;
}

std::uint64_t frames_in(std::uint64_t bytes, unsigned channels) {
    return bytes / (2 * channels);
}

// ---- ADPCM ----

// The step sizes of IMA ADPCM.
constexpr std::int32_t kSteps[] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
static_assert(std::size(kSteps) == 89);

// How a code's magnitude moves the step index, per code size.
constexpr std::int32_t kIndex2[] = {-1, 2};
constexpr std::int32_t kIndex3[] = {-1, -1, 2, 4};
constexpr std::int32_t kIndex4[] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr std::int32_t kIndex5[] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};

// What one code does at one step index: the signed change of the sample and the next index. A code
// takes the step of the index before its update, and each magnitude bit adds the step halved once more.
struct AdpcmMove {
    std::int32_t delta = 0;
    std::int32_t next = 0;
};

template <unsigned Bits> constexpr std::array<AdpcmMove, (89u << Bits)> adpcm_moves() {
    constexpr std::uint32_t sign = 1u << (Bits - 1);
    const std::int32_t* index_table = Bits == 2   ? kIndex2
                                      : Bits == 3 ? kIndex3
                                      : Bits == 4 ? kIndex4
                                                  : kIndex5;
    std::array<AdpcmMove, (89u << Bits)> moves{};
    for (std::int32_t index = 0; index < 89; ++index)
        for (std::uint32_t code = 0; code < (1u << Bits); ++code) {
            std::int32_t step = kSteps[index];
            std::int32_t delta = step >> (Bits - 1);
            for (std::uint32_t bit = sign >> 1; bit != 0; bit >>= 1) {
                if (code & bit) delta += step;
                step >>= 1;
            }
            AdpcmMove& m = moves[std::size_t(index) << Bits | code];
            m.delta = code & sign ? -delta : delta;
            m.next = std::clamp(index + index_table[code & (sign - 1)], 0, 88);
        }
    return moves;
}

// The codes, most significant bit first, through a 64-bit window: the decoder spends most of its time here.
class CodeBits {
  public:
    explicit CodeBits(ByteView data)
        : at_(data.data()), end_(data.data() + data.size()), left_(data.size() * 8ull) {}
    std::uint64_t left() const { return left_; }
    // At most 32 bits, and no more than `left()`.
    std::uint32_t take(unsigned n) {
        if (count_ < n)
            while (count_ <= 56 && at_ != end_) {
                window_ |= std::uint64_t(*at_++) << (56 - count_);
                count_ += 8;
            }
        const auto v = std::uint32_t(window_ >> (64 - n));
        window_ <<= n;
        count_ -= n;
        left_ -= n;
        return v;
    }

  private:
    const std::uint8_t* at_;
    const std::uint8_t* end_;
    std::uint64_t window_ = 0; // the next bits, from the top
    unsigned count_ = 0;
    std::uint64_t left_;
};

// One sample into the output: as it is, or as 16-bit little-endian bytes of a WAV file's data.
inline void put_sample(std::int16_t* o, std::size_t n, std::int16_t v) {
    o[n] = v;
}
inline void put_sample(std::uint8_t* o, std::size_t n, std::int16_t v) {
    o[2 * n] = std::uint8_t(std::uint16_t(v));
    o[2 * n + 1] = std::uint8_t(std::uint16_t(v) >> 8);
}

// Appends at most `limit` samples to `out` (16-bit samples, or their bytes).
template <unsigned Bits, class Out>
void decode_packets(CodeBits& in, unsigned channels, std::size_t limit, Out& out) {
    constexpr std::size_t unit = sizeof(std::int16_t) / sizeof(typename Out::value_type);
    static constexpr std::array<AdpcmMove, (89u << Bits)> table = adpcm_moves<Bits>();
    const AdpcmMove* moves = table.data();
    const std::size_t base = out.size();
    std::int32_t predictor[2] = {}, index[2] = {};
    std::size_t n = 0;
    while (in.left() >= 22u * channels && n < limit) {
        // Room for the packet, zeroed while it is still in the cache.
        out.resize(base + unit * std::min<std::size_t>(limit, n + 4096 * channels));
        auto* o = out.data() + base;
        for (unsigned c = 0; c < channels; ++c) {
            predictor[c] = std::int16_t(in.take(16));
            index[c] = std::int32_t(in.take(6));
            put_sample(o, n++, std::int16_t(predictor[c]));
        }
        for (int set = 0; set < 4095; ++set) {
            // A set cut short would give a sample of its first channel only, which the end trims away; so
            // would a set past the limit.
            if (in.left() < std::uint64_t(Bits) * channels || n >= limit) break;
            for (unsigned c = 0; c < channels; ++c) {
                const AdpcmMove& m = moves[std::size_t(index[c]) << Bits | in.take(Bits)];
                const std::int32_t p = predictor[c] + m.delta;
                predictor[c] = p < -32768 ? -32768 : p > 32767 ? 32767 : p;
                index[c] = m.next;
                put_sample(o, n++, std::int16_t(predictor[c]));
            }
        }
    }
    out.resize(base + unit * (n - n % channels));
}

// Decodes onto the end of `out`. Capacity grows to what this call may add, and no further than `limit`
// allows, so a stream gathered block by block grows geometrically but never past its cap.
template <class Out>
Result<void> decode_adpcm_onto(ByteView data, unsigned channels, std::optional<std::uint64_t> limit, Out& out) {
    assert(channels == 1 || channels == 2);
    if (data.empty()) return fail("ADPCM: leere Daten");
    constexpr std::size_t unit = sizeof(std::int16_t) / sizeof(typename Out::value_type);
    CodeBits in(data);
    const unsigned bits = in.take(2) + 2;
    const std::uint64_t total = limit ? *limit * channels : std::numeric_limits<std::uint64_t>::max();
    // Every sample takes at least `bits` bits (a packet's header more), so this bounds the samples.
    const auto room = std::size_t(std::min<std::uint64_t>(total, in.left() / bits));
    const std::size_t need = out.size() + unit * room;
    if (out.capacity() < need) {
        const std::uint64_t most = out.size() + unit * std::min<std::uint64_t>(total, std::uint64_t(1) << 40);
        out.reserve(std::size_t(std::max<std::uint64_t>(need, std::min<std::uint64_t>(2 * out.capacity(), most))));
    }
    switch (bits) {
    case 2:
        decode_packets<2>(in, channels, room, out);
        break;
    case 3:
        decode_packets<3>(in, channels, room, out);
        break;
    case 4:
        decode_packets<4>(in, channels, room, out);
        break;
    default:
        decode_packets<5>(in, channels, room, out);
        break;
    }
    return {};
}

} // namespace

Result<std::vector<std::int16_t>> decode_adpcm(ByteView data, unsigned channels,
                                               std::optional<std::uint32_t> limit) {
    std::vector<std::int16_t> out;
    if (auto r = decode_adpcm_onto(data, channels, limit, out); !r) return unexpected(r.error());
    return out;
}

// ---- sound files ----

namespace {

// An ADPCM sound of at most `frames` frames onto the end of `out` (which holds its WAV header or nothing),
// the hour and the budget applied: a frame past the hour tells whether the sound went on (it is cut), one
// past the budget that it does not fit (it fails with `kSoundBudgetText`). The budget is charged.
Result<bool> decode_within(const swf::SoundFormat& f, ByteView data, std::uint64_t frames, std::uint64_t hour_left,
                           std::uint64_t& budget, Bytes& out) {
    const unsigned channels = channels_of(f);
    const std::size_t before = out.size();
    const std::uint64_t affordable = frames_in(budget, channels);
    frames = std::min({frames, hour_left + 1, affordable + 1});
    if (auto r = decode_adpcm_onto(data, channels, frames, out); !r) return unexpected(r.error());
    std::uint64_t got = frames_in(out.size() - before, channels);
    bool cut = false;
    if (got > hour_left) {
        got = hour_left;
        cut = true;
    }
    if (got > affordable) {
        out.resize(before);
        return fail(kSoundBudgetText);
    }
    out.resize(before + std::size_t(got) * 2 * channels);
    budget -= got * 2 * channels;
    return cut;
}

} // namespace

Result<SwfSoundFile> convert_swf_sound(const swf::SoundFormat& format, std::uint32_t sample_count,
                                       ByteView data, std::uint64_t& budget) {
    if (format.compression > 3)
        return fail(fmt::format("Audioformat {} wird nicht unterstützt", codec_name(format.compression)));
    const unsigned channels = channels_of(format);
    SwfSoundFile out;
    switch (format.compression) {
    case 1: {
        if (budget < kWavHeaderSize) return fail(kSoundBudgetText);
        std::uint64_t left = budget - kWavHeaderSize;
        out.bytes.resize(kWavHeaderSize);
        Result<bool> cut = decode_within(format, data, sample_count, hour_frames(format), left, out.bytes);
        if (!cut) return unexpected(cut.error());
        out.cut = *cut;
        put_wav_header(out.bytes.data(), format.rate, std::uint16_t(channels), 16,
                       std::uint32_t(out.bytes.size() - kWavHeaderSize));
        budget -= out.bytes.size();
        out.format = "wav";
        break;
    }
    case 2:
        // Behind the seek-samples field: the frames.
        if (data.size() >= 3) out.bytes.assign(data.begin() + 2, data.end());
        out.format = "mp3";
        break;
    default:
        out.bytes = write_wav(format.rate, std::uint16_t(channels), format.is_16bit ? 16 : 8, data);
        out.format = "wav";
        break;
    }
    return out;
}

std::uint64_t add_sound_asset(SwfConverter& c, std::string name, Bytes bytes, std::string format) {
    Asset asset;
    asset.id = c.take_id();
    asset.name = std::move(name);
    asset.kind = AssetKind::Sound{std::move(format), make_bytes(std::move(bytes))};
    c.document.assets.push_back(std::move(asset));
    return c.document.assets.back().id;
}

void convert_define_sound(SwfConverter& c, const swf::DefineSound& sound) {
    Result<SwfSoundFile> file = convert_swf_sound(sound.format, sound.sample_count, sound.data, c.sound_budget);
    if (!file) {
        c.warn(fmt::format("Sound {}: {}", sound.id, file.error().message));
        return;
    }
    if (file->cut) c.warn(fmt::format("Sound {}: nach einer Stunde abgeschnitten", sound.id));
    std::string name = fmt::format("Sound {}.{}", sound.id, file->format);
    std::uint64_t asset = add_sound_asset(c, std::move(name), std::move(file->bytes), file->format);
    c.sound_assets.insert_or_assign(sound.id, asset);
}

// ---- the stream sound ----

void append_stream_block(StreamSound& stream, std::uint32_t frame, ByteView data, std::uint64_t& budget) {
    if (!stream.first_frame) stream.first_frame = frame;
    switch (stream.format.compression) {
    case 0:
    case 3:
        stream.bytes.insert(stream.bytes.end(), data.begin(), data.end());
        break;
    case 1: {
        if (stream.cut || stream.over_budget) return;
        const unsigned channels = channels_of(stream.format);
        if (stream.bytes.empty()) {
            if (budget < kWavHeaderSize) {
                stream.over_budget = true;
                return;
            }
            budget -= kWavHeaderSize;
            stream.bytes.resize(kWavHeaderSize);
        }
        const std::uint64_t had = stream.bytes.size() - kWavHeaderSize;
        const std::uint64_t hour_left = hour_frames(stream.format) - frames_in(had, channels);
        Result<bool> cut = decode_within(stream.format, data, std::numeric_limits<std::uint64_t>::max(), hour_left, budget,
                                    stream.bytes);
        if (cut) {
            stream.cut = *cut;
        } else if (cut.error().message == kSoundBudgetText) {
            // The whole stream is left out, and what it held goes back to the import's budget.
            budget += stream.bytes.size();
            Bytes().swap(stream.bytes);
            stream.over_budget = true;
        } else {
            stream.error = cut.error().message;
        }
        break;
    }
    case 2:
        // Behind the sample count and seek fields: the frames.
        if (data.size() > 4) stream.bytes.insert(stream.bytes.end(), data.begin() + 4, data.end());
        break;
    default:
        stream.error = fmt::format("Stream-Audioformat {} wird nicht unterstützt",
                                   codec_name(stream.format.compression));
        break;
    }
}

std::optional<FinishedStream> finish_stream_sound(StreamSound stream) {
    const swf::SoundFormat& f = stream.format;
    if (!stream.first_frame || f.compression > 3 || stream.over_budget) return std::nullopt;
    FinishedStream out;
    out.first_frame = *stream.first_frame;
    if (f.compression == 1) {
        if (stream.bytes.size() <= kWavHeaderSize) return std::nullopt;
        put_wav_header(stream.bytes.data(), f.rate, std::uint16_t(channels_of(f)), 16,
                       std::uint32_t(stream.bytes.size() - kWavHeaderSize));
        out.file = {std::move(stream.bytes), "wav", stream.cut};
    } else if (stream.bytes.empty()) {
        return std::nullopt;
    } else if (f.compression == 2) {
        out.file = {std::move(stream.bytes), "mp3"};
    } else {
        out.file = {write_wav(f.rate, std::uint16_t(channels_of(f)), f.is_16bit ? 16 : 8, stream.bytes),
                    "wav"};
    }
    return out;
}

} // namespace qz::import
