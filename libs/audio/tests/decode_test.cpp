/*
 * Feeds sound files built in memory to `decode_sound_file` and checks the samples, frame count,
 * rate, channels and `truncated` flag that come back. The input comes from `make_wav` and
 * `encode`, with `sine` serving both as the signal and as the expected value. Damaged, misleading
 * and over-long input is covered beside well-formed files.
 */
#include "qz/audio/decode.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "sound_files.h"

namespace qz::audio {
namespace {

using test::encode;
using test::make_wav;

// The channel number shifts the phase, so swapped or mixed channels show up as wrong samples.
float sine(std::uint32_t f, std::uint32_t c) { return 0.5f * std::sin(0.05f * static_cast<float>(f) + static_cast<float>(c)); }

struct FormatCase {
    const char* name;
    int format;
    double tolerance;  // lossy formats only come close
};

TEST(Decode, ReadsEveryFormatOfSoundAssets) {
    const std::uint32_t frames = 4410, rate = 22050;
    const FormatCase cases[] = {
        {"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1e-3},
        {"Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.1},
        {"MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0.2},
    };
    for (const auto& c : cases) {
        auto file = encode(c.format, frames, 2, rate, sine);
        ASSERT_TRUE(file) << c.name << " cannot be encoded here";
        auto sound = decode_sound_file(*file);
        ASSERT_TRUE(sound) << c.name << ": " << sound.error().to_string();
        EXPECT_EQ(sound->sample_rate, rate) << c.name;
        EXPECT_EQ(sound->channels, 2u) << c.name;
        // Lossy encoders add priming frames and padding.
        EXPECT_NEAR(static_cast<double>(sound->frames()), frames, c.tolerance < 0.01 ? 0 : 2500) << c.name;
        // The tolerance doubles as the lossless flag: below 0.01 the frame count must match
        // exactly and samples are compared, here channel 1 of the interleaved pair.
        if (c.tolerance < 0.01) {
            for (std::uint32_t f = 0; f < frames; f += 97)
                EXPECT_NEAR(sound->samples[f * 2 + 1], sine(f, 1), c.tolerance) << c.name << " frame " << f;
        }
    }
}

TEST(Decode, ReadsWavSamplesExactly) {
    // Sixteenths are exact in binary floating point, so plain equality works on the float samples.
    auto sound = decode_sound_file(make_wav(10, 1, 8000, [](std::uint32_t f, std::uint32_t) { return f / 16.0f; }, true));
    ASSERT_TRUE(sound);
    ASSERT_EQ(sound->frames(), 10u);
    EXPECT_EQ(sound->samples[3], 3 / 16.0f);
    EXPECT_DOUBLE_EQ(sound->duration(), 10 / 8000.0);

    auto pcm = decode_sound_file(make_wav(4, 2, 48000, [](std::uint32_t, std::uint32_t c) { return c ? -0.5f : 0.5f; }));
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->channels, 2u);
    // 0.5 is stored as 16383, about 0.49997 of 32768, hence the tolerance.
    EXPECT_NEAR(pcm->samples[0], 0.5f, 1e-4);
    EXPECT_NEAR(pcm->samples[1], -0.5f, 1e-4);
}

TEST(Decode, RejectsWhatIsNoSoundFile) {
    const Bytes empty;
    const Bytes text{'h', 'a', 'l', 'l', 'o', ' ', 'w', 'e', 'l', 't'};
    const Bytes aiff{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'F'};
    Bytes cut = make_wav(100, 1, 8000, sine);
    cut.resize(30);  // inside the format chunk
    for (const Bytes& b : {empty, text, aiff, cut}) {
        auto r = decode_sound_file(b);
        ASSERT_FALSE(r);
        EXPECT_FALSE(r.error().to_string().empty());
    }
}

TEST(Decode, AHeaderThatClaimsTooMuchGivesWhatIsThere) {
    auto sound = decode_sound_file(make_wav(100, 1, 8000, sine, false, 0xFFFFFFF0u));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->frames(), 100u);
    // Catches a buffer reserved from the claimed size of almost 4 GiB instead of the 200 bytes
    // present.
    EXPECT_LT(sound->samples.capacity(), 10000u);
}

TEST(Decode, CutsSoundsAtTheLimits) {
    Bytes file = make_wav(8000, 2, 8000, sine);
    // The byte limit counts decoded floats: 4096 / (2 channels × 4 bytes) = 512 frames.
    auto by_bytes = decode_sound_file(file, {3600, 4096});
    ASSERT_TRUE(by_bytes);
    EXPECT_EQ(by_bytes->frames(), 512u);
    EXPECT_TRUE(by_bytes->truncated);
    // Here time is the tighter limit: 0.25 s × 8000 = 2000 frames.
    auto by_time = decode_sound_file(file, {0.25, std::size_t{1} << 30});
    ASSERT_TRUE(by_time);
    EXPECT_EQ(by_time->frames(), 2000u);
    EXPECT_TRUE(by_time->truncated);
    auto whole = decode_sound_file(file);
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->truncated);
}

TEST(Decode, TurnsNonFiniteSamplesIntoSilence) {
    // Needs float samples, since 16-bit PCM cannot hold NaN or infinity.
    auto sound = decode_sound_file(make_wav(3, 1, 8000, [](std::uint32_t f, std::uint32_t) {
        return f == 0 ? std::numeric_limits<float>::quiet_NaN() : f == 1 ? std::numeric_limits<float>::infinity() : 0.25f;
    }, true));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->samples, (std::vector<float>{0.0f, 0.0f, 0.25f}));
}

}  // namespace
}  // namespace qz::audio
