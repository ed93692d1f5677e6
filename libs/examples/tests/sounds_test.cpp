// The synthesised example sounds: their WAV container, lengths, determinism and how values become samples.

#include <qz/audio/decode.h>
#include <qz/examples/sounds.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qz::examples {
namespace {

// Checks the synthesised effects through their bytes: small little-endian readers pick header
// fields and samples out of a WAV in memory, relying on a 44-byte header followed directly by
// 16-bit mono samples. The readers check no bounds, so the buffer must reach past the offset asked
// for. One table of effects drives the tests for length, decoding, repeatability and fade-out,
// while the header layout and the float conversion are tested on hand-picked values.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
    // The top byte is made unsigned before the shift, since a byte of 0x80 or more shifted by 24
    // does not fit a signed int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t u16_at(const Bytes& b, std::size_t at) { return std::uint16_t(b[at] | b[at + 1] << 8); }
std::string tag_at(const Bytes& b, std::size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }
// Sample 3 starts at byte 44 + 6 = 50; the cast brings back the sign, so 0xFFFF reads as -1.
std::int16_t sample_at(const Bytes& wav, std::size_t n) { return std::int16_t(u16_at(wav, 44 + 2 * n)); }

struct Effect {
    const char* name;
    Bytes (*wav)();
    std::size_t samples;
};

// At 22050 samples a second these lengths are 0.22 s, just under 0.45 s and 0.18 s. The first two
// synths return bare samples and need wrapping; the third returns a finished WAV.
const Effect kEffects[] = {
    {"zack", [] { return build_example_wav(synth_example_sound()); }, 4851},
    {"boing", [] { return build_example_wav(synth_boing_sound()); }, 9922},
    {"plopp", synth_plopp_wav, 3969},
};

TEST(ExampleWav, HeaderDescribesSixteenBitMonoAt22050) {
    const std::int16_t samples[] = {0, 1, -1, 32767, -32768};
    Bytes wav = build_example_wav(samples);
    // Ends the test on a wrong size, because the reads below would run past a shorter buffer.
    ASSERT_EQ(wav.size(), 44u + 10u);
    EXPECT_EQ(tag_at(wav, 0), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 54 - 8 = 46.
    EXPECT_EQ(u32_at(wav, 4), 10u + 36u);
    EXPECT_EQ(tag_at(wav, 8), "WAVE");
    EXPECT_EQ(tag_at(wav, 12), "fmt ");
    EXPECT_EQ(u32_at(wav, 16), 16u);
    EXPECT_EQ(u16_at(wav, 20), 1u);
    EXPECT_EQ(u16_at(wav, 22), 1u);
    EXPECT_EQ(u32_at(wav, 24), 22050u);
    // Bytes per second: 22050 samples of 2 bytes.
    EXPECT_EQ(u32_at(wav, 28), 44100u);
    EXPECT_EQ(u16_at(wav, 32), 2u);
    EXPECT_EQ(u16_at(wav, 34), 16u);
    EXPECT_EQ(tag_at(wav, 36), "data");
    EXPECT_EQ(u32_at(wav, 40), 10u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(sample_at(wav, i), samples[i]) << i;
}

TEST(ExampleWav, EmptyBufferIsAHeaderOnly) {
    Bytes wav = build_example_wav({});
    ASSERT_EQ(wav.size(), 44u);
    EXPECT_EQ(u32_at(wav, 4), 36u);
    EXPECT_EQ(u32_at(wav, 40), 0u);
}

TEST(ExampleSounds, LengthsAndDecoding) {
    for (const Effect& e : kEffects) {
        SCOPED_TRACE(e.name);
        Bytes wav = e.wav();
        EXPECT_EQ(wav.size(), 44 + 2 * e.samples);
        EXPECT_EQ(u32_at(wav, 40), 2 * e.samples);
        auto decoded = audio::decode_sound_file(wav);
        ASSERT_TRUE(decoded) << decoded.error().to_string();
        EXPECT_EQ(decoded->sample_rate, 22050u);
        EXPECT_EQ(decoded->channels, 1u);
        EXPECT_EQ(decoded->frames(), e.samples);
    }
}

TEST(ExampleSounds, SameBytesOnEveryBuild) {
    // Builds each effect twice, so noise that differed from call to call would fail here.
    for (const Effect& e : kEffects) EXPECT_EQ(e.wav(), e.wav()) << e.name;
}

TEST(ExampleSounds, EnvelopesStartSilentButTheWhackStartsLoud) {
    EXPECT_EQ(synth_boing_sound().front(), 0);
    EXPECT_EQ(sample_at(synth_plopp_wav(), 0), 0);
    // The noise burst is at full strength on the first sample.
    EXPECT_GT(std::abs(synth_example_sound().front()), 1000);
}

TEST(ExampleSounds, EffectsAreAudibleAndFadeOut) {
    for (const Effect& e : kEffects) {
        SCOPED_TRACE(e.name);
        Bytes wav = e.wav();
        int peak = 0, tail = 0;
        for (std::size_t n = 0; n < e.samples; ++n) {
            // Taken as int because the magnitude of -32768 does not fit 16 bits.
            int v = std::abs(int(sample_at(wav, n)));
            peak = std::max(peak, v);
            // The tail is the last tenth: for 4851 samples it starts at 4365.
            if (n >= e.samples * 9 / 10) tail = std::max(tail, v);
        }
        EXPECT_GT(peak, 5000);
        EXPECT_LT(tail, peak / 4);
    }
}

TEST(ExampleSounds, ValuesAreClampedThenTruncated) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Fractions are cut towards zero, so -1.99 gives -1, and values beyond the 16-bit range stop
    // at its ends. NaN has no place in that range and must give 0.
    const struct {
        float in;
        std::int16_t out;
    } cases[] = {
        {0.0f, 0},          {0.9f, 0},           {-0.9f, 0},          {1.99f, 1},         {-1.99f, -1},
        {32766.9f, 32766},  {32767.0f, 32767},   {32767.5f, 32767},   {40000.0f, 32767},  {inf, 32767},
        {-32767.9f, -32767}, {-32768.0f, -32768}, {-32768.5f, -32768}, {-1e9f, -32768},    {-inf, -32768},
        {nan, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(sample_from_float(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qz::examples
