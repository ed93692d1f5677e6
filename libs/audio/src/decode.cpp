// Sound files through libsndfile, read from memory in blocks so that no header can make us allocate
// more than the limits allow.

#include "qz/audio/decode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include <sndfile.h>

namespace qz::audio {
namespace {

struct MemoryFile {
    std::span<const std::uint8_t> bytes;
    sf_count_t pos = 0;
};

sf_count_t vio_length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t vio_seek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t size = static_cast<sf_count_t>(f->bytes.size());
    sf_count_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? size : 0;
    // Offsets come from file headers: keep the sum from overflowing and the position from going negative.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
    f->pos = base + offset;
    return f->pos;
}

sf_count_t vio_read(void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t size = static_cast<sf_count_t>(f->bytes.size());
    if (count <= 0 || f->pos >= size) return 0;
    sf_count_t n = std::min(count, size - f->pos);
    std::memcpy(ptr, f->bytes.data() + f->pos, static_cast<std::size_t>(n));
    f->pos += n;
    return n;
}

sf_count_t vio_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t vio_tell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

bool starts_with(std::span<const std::uint8_t> b, std::size_t at, std::string_view magic) {
    return b.size() >= at + magic.size() && std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
}

// Only the four families that sound assets hold reach libsndfile, so its parsers of other formats
// never see outside bytes.
bool looks_like_supported_file(std::span<const std::uint8_t> b) {
    bool riff = starts_with(b, 0, "RIFF") || starts_with(b, 0, "RIFX") || starts_with(b, 0, "RF64");
    if (riff && starts_with(b, 8, "WAVE")) return true;
    if (starts_with(b, 0, "fLaC") || starts_with(b, 0, "OggS") || starts_with(b, 0, "ID3")) return true;
    return b.size() >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0;  // an MPEG audio frame
}

bool supported_major_format(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_FLAC:
    case SF_FORMAT_OGG:
    case SF_FORMAT_MPEG: return true;
    default: return false;
    }
}

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

}  // namespace

Result<DecodedSound> decode_sound_file(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    if (bytes.empty()) return fail("keine Sounddaten");
    if (!looks_like_supported_file(bytes)) return fail("unbekanntes Soundformat");

    MemoryFile file{bytes};
    SF_VIRTUAL_IO io{vio_length, vio_seek, vio_read, vio_write, vio_tell};
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> sf(sf_open_virtual(&io, SFM_READ, &info, &file));
    if (!sf) return fail(sf_strerror(nullptr));
    if (!supported_major_format(info.format)) return fail("unbekanntes Soundformat");
    if (info.channels <= 0 || info.samplerate <= 0) return fail("ungültiges Soundformat");

    DecodedSound out;
    out.sample_rate = static_cast<std::uint32_t>(info.samplerate);
    out.channels = static_cast<std::uint32_t>(info.channels);
    const std::size_t channels = out.channels;

    double by_time = std::fmax(0.0, limits.max_seconds) * info.samplerate;
    std::uint64_t max_frames = std::min<std::uint64_t>(limits.max_bytes / sizeof(float) / channels,
                                                       by_time < 1e18 ? static_cast<std::uint64_t>(by_time) : UINT64_MAX);
    // The header's frame count only sizes the first allocation, and only as far as the input could
    // plausibly hold: compressed audio rarely expands more than 32-fold into floats.
    if (info.frames > 0) {
        std::uint64_t plausible = std::min<std::uint64_t>(static_cast<std::uint64_t>(info.frames), max_frames);
        plausible = std::min<std::uint64_t>(plausible, bytes.size() * 32 / sizeof(float) / channels + 1);
        out.samples.reserve(static_cast<std::size_t>(plausible) * channels);
    }

    constexpr sf_count_t block_frames = 4096;
    std::vector<float> block(static_cast<std::size_t>(block_frames) * channels);
    std::uint64_t frames = 0;
    while (frames < max_frames) {
        sf_count_t want = static_cast<sf_count_t>(std::min<std::uint64_t>(block_frames, max_frames - frames));
        sf_count_t got = sf_readf_float(sf.get(), block.data(), want);
        if (got <= 0) break;
        out.samples.insert(out.samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got * channels));
        frames += static_cast<std::uint64_t>(got);
    }
    if (frames == max_frames && sf_readf_float(sf.get(), block.data(), 1) > 0) out.truncated = true;
    // A damaged tail keeps what came before it; a file that yields nothing at all is an error.
    if (int err = sf_error(sf.get()); err != SF_ERR_NO_ERROR && frames == 0) return fail(sf_error_number(err));

    // Float files may hold NaN or infinities; the mixer and the waveform want plain numbers.
    for (float& s : out.samples)
        if (!std::isfinite(s)) s = 0.0f;
    if (out.samples.capacity() - out.samples.size() > out.samples.size() / 8) out.samples.shrink_to_fit();
    return out;
}

}  // namespace qz::audio
