// The WAV writer: header fields and lengths, and files the audio library decodes.

#include <qz/audio/decode.h>
#include <qz/import/wav.h>

#include <gtest/gtest.h>

namespace qz::import {
namespace {

// Assembles four bytes lowest first, the byte order of WAV fields. Each byte is widened to 32 bits
// before its shift, so a top byte of 0x80 or more never lands in the sign bit of an int. Nothing
// checks the range, so the caller must know that at + 3 is inside the vector.
std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t u16_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

TEST(Wav, HeaderFieldsAndLengths) {
    struct Case {
        std::uint32_t rate;
        std::uint16_t channels, bits;
        std::size_t data;
        // The byte rate is the sample rate times the rounded block align. For 8000 Hz, 3 channels
        // and 12 bits that is 8000 × 4 = 32000, where the unrounded 36 bits per frame would give
        // 36000.
        std::uint32_t byte_rate;
        std::uint16_t block_align;
    } cases[] = {
        {11025, 1, 8, 100, 11025, 1},
        {44100, 2, 16, 4000, 176400, 4},
        {22050, 1, 16, 0, 44100, 2},
        {8000, 3, 12, 9, 32000, 4},  // block align is channels × bits ÷ 8, rounded down
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> data(c.data, 0x7F);
        auto wav = write_wav(c.rate, c.channels, c.bits, data);
        // This has to stop the test on failure, because the reads below index the header without
        // checks.
        ASSERT_EQ(wav.size(), 44 + c.data);
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        // The RIFF length leaves out its own 8 bytes of tag and length: 44 + 100 - 8 = 136 for the
        // first case.
        EXPECT_EQ(u32_at(wav, 4), c.data + 36);
        EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(u32_at(wav, 16), 16u);
        EXPECT_EQ(u16_at(wav, 20), 1u);
        EXPECT_EQ(u16_at(wav, 22), c.channels);
        EXPECT_EQ(u32_at(wav, 24), c.rate);
        EXPECT_EQ(u32_at(wav, 28), c.byte_rate);
        EXPECT_EQ(u16_at(wav, 32), c.block_align);
        EXPECT_EQ(u16_at(wav, 34), c.bits);
        EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
        EXPECT_EQ(u32_at(wav, 40), c.data);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), wav.begin() + 44));
    }
}

TEST(Wav, TheAudioLibraryDecodesWhatItWrites) {
    std::vector<std::uint8_t> pcm;
    for (int i = 0; i < 2205; ++i) {  // 0.1 s of 16-bit stereo
        // The largest value is 2204 × 13 = 28652, which still fits 16 signed bits.
        std::int16_t v = std::int16_t(i * 13);
        for (int ch = 0; ch < 2; ++ch) {
            pcm.push_back(std::uint8_t(v));
            pcm.push_back(std::uint8_t(std::uint16_t(v) >> 8));
        }
    }
    auto wav = write_wav(22050, 2, 16, pcm);
    auto decoded = audio::decode_sound_file(wav);
    ASSERT_TRUE(decoded) << decoded.error().to_string();
    EXPECT_EQ(decoded->sample_rate, 22050u);
    EXPECT_EQ(decoded->channels, 2u);
    // 8820 bytes of samples at 4 bytes per frame give 2205 frames.
    EXPECT_EQ(decoded->frames(), 2205u);
}

}  // namespace
}  // namespace qz::import
