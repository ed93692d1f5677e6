// SWF sounds: the ADPCM decoder against a plain reference, DefineSound of every compression, the stream
// sound gathered from its blocks, the hour that a decoded sound may last, and the audio library reading
// every sound file made.

#include "media_files.h"
#include "swf_movie.h"

#include <qz/audio/decode.h>

#include <random>

namespace qz::import::test {
namespace {

// ---- a reference ADPCM decoder, one bit at a time ----

class BitSource {
  public:
    // Keeps a reference, so the bytes must outlive the source.
    explicit BitSource(const Bytes& data) : data_(data) {}
    std::size_t left() const { return data_.size() * 8 - pos_; }
    // Takes the highest bit of a byte first: read(2) on a byte 0x80 gives 2. There is no bounds
    // check, so the caller must compare left() with n beforehand.
    std::uint32_t read(unsigned n) {
        std::uint32_t v = 0;
        for (unsigned i = 0; i < n; ++i, ++pos_)
            v = v << 1 | ((data_[pos_ / 8] >> (7 - pos_ % 8)) & 1);
        return v;
    }

  private:
    const Bytes& data_;
    std::size_t pos_ = 0;
};

// Returns interleaved samples, cut to limit samples per channel and to whole channel groups. data
// must hold at least one byte, because the code size is read without a check, and channels must be
// 1 or 2 to fit the state arrays.
std::vector<std::int16_t> reference_adpcm(const Bytes& data, unsigned channels,
                                          std::optional<std::uint32_t> limit) {
    static const int steps[89] = {
        7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
        31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
        130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
        544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
        2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
        9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    // Indexed directly by the code size, so the slots for 0 and 1 stay empty. A row has one entry
    // per magnitude, that is per code without its sign bit: 8 entries for 4-bit codes.
    static const std::vector<int> index_tables[6] = {
        {},
        {},
        {-1, 2},
        {-1, -1, 2, 4},
        {-1, -1, -1, -1, 2, 4, 6, 8},
        {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16}};
    BitSource in(data);
    // Two bits hold 0 to 3 and stand for code sizes of 2 to 5 bits. They occur once, ahead of the
    // first packet, and are not repeated by later packets.
    const unsigned b = in.read(2) + 2;
    // The limit counts samples per channel while out holds the channels interleaved, so a limit of
    // 1000 in stereo means 2000 values. Without a limit SIZE_MAX is never reached and the data
    // alone ends the loop.
    const std::size_t total = limit ? std::size_t(*limit) * channels : SIZE_MAX;
    std::vector<std::int16_t> out;
    // Held as int so that a sum may leave the 16-bit range and be clamped afterwards instead of
    // wrapping.
    int predictor[2] = {}, index[2] = {};
    bool stop = false;
    // One round per packet. A packet header takes 16 bits of sample and 6 bits of step index per
    // channel, so 22 bits in mono and 44 in stereo; a shorter rest is ignored.
    while (!stop && in.left() >= 22 * channels && out.size() < total) {
        for (unsigned ch = 0; ch < channels; ++ch) {
            // The cast to a signed 16-bit type restores the sign: the bits 0xFFFF become -1, not
            // 65535.
            predictor[ch] = std::int16_t(in.read(16));
            // Six bits reach 63 at most, which lies inside the 89 steps, so the header value needs
            // no clamping.
            index[ch] = int(in.read(6));
            out.push_back(std::int16_t(predictor[ch]));
        }
        // The header sample counts too, so a full packet yields 4096 samples per channel: 1 +
        // 4095.
        for (int set = 0; set < 4095 && !stop; ++set) {
            for (unsigned ch = 0; ch < channels && !stop; ++ch) {
                // The data may end between the left and the right code of a set. The left value is
                // then already in out, and the last resize takes it away again.
                if (in.left() < b) {
                    stop = true;
                    break;
                }
                const std::uint32_t v = in.read(b);
                int step = steps[index[ch]];
                // This smallest part of the step is added whatever the magnitude bits are, so a
                // code with magnitude 0 can still move the predictor: with 4-bit codes and step 16
                // it moves by 2.
                int delta = step >> (b - 1);
                // Walks the magnitude bits from high to low, halving the step each time. For 4-bit
                // codes the bits weigh step, step / 2 and step / 4, rounded down.
                for (int bit = int(b) - 2; bit >= 0; --bit) {
                    if ((v >> bit) & 1) delta += step;
                    step >>= 1;
                }
                // The top bit of the code is the sign. The conditional operator binds weaker than
                // &, so the whole masked bit is the condition.
                predictor[ch] += (v >> (b - 1)) & 1 ? -delta : delta;
                predictor[ch] = std::max(-32768, std::min(32767, predictor[ch]));
                // The mask removes the sign bit, so a code and its negative change the index
                // alike: 0111 and 1111 both read entry 7 of the 4-bit row and add 8.
                index[ch] += index_tables[b][v & ((1u << (b - 1)) - 1)];
                // Keeps the next lookup in steps within 0 to 88; a large code near the end of the
                // table would otherwise run past it.
                index[ch] = std::max(0, std::min(88, index[ch]));
                out.push_back(std::int16_t(predictor[ch]));
            }
            // Tested after a whole set, so both channels advance together. The output may pass the
            // limit by then: with limit 1 in mono the header sample and one code are stored before
            // the stop, and the resize below cuts back to one value.
            if (out.size() >= total) stop = true;
        }
    }
    out.resize(std::min(out.size(), total));
    // Drops a left sample that has no right partner; in mono the remainder is 0 and nothing
    // changes.
    out.resize(out.size() - out.size() % channels);
    return out;
}

// Random bytes whose first two bits give the code size.
Bytes adpcm_data(unsigned code_bits, std::size_t size, std::uint32_t seed = 1) {
    // A fixed seed gives the same bytes on every run, and a shorter size gives the beginning of
    // the longer data, apart from nothing but its length.
    std::mt19937 rng(seed);
    Bytes data(size);
    for (auto& b : data)
        b = std::uint8_t(rng());
    // Stores the code size less 2 in the top two bits and keeps the six random bits below, the
    // reverse of what the reference reads: 5-bit codes put 3 there, or 0xC0.
    if (!data.empty()) data[0] = std::uint8_t((data[0] & 0x3F) | (code_bits - 2) << 6);
    return data;
}

// Compares the two decoders over code sizes, channel counts, lengths and limits. 4096 is exactly
// one packet and 4097 the header sample of the next, while 100000 is more than the data can give.
// With 3 bytes, mono has just its header and stereo has too few bits for one.
TEST(SwfSounds, AdpcmMatchesTheReferenceBitForBit) {
    // 12,000 bytes hold at least two packets of every code size in stereo (5-bit: 5,125 bytes each) and
    // end inside one.
    const std::optional<std::uint32_t> limits[] = {std::nullopt, 1, 1000, 4096, 4097, 100000};
    for (unsigned bits = 2; bits <= 5; ++bits)
        for (unsigned channels = 1; channels <= 2; ++channels)
            for (std::size_t size : {std::size_t(12000), std::size_t(3)})
                for (const auto& limit : limits) {
                    SCOPED_TRACE(testing::Message()
                                 << bits << "-bit codes, " << channels << " channel(s), " << size
                                 << " bytes, limit " << (limit ? std::to_string(*limit) : "none"));
                    // The seed differs for each pair of code size and channel count, for example
                    // 42 for 4-bit stereo, so the pairs do not share their data.
                    const Bytes data = adpcm_data(bits, size, bits * 10 + channels);
                    auto decoded = decode_adpcm(data, channels, limit);
                    ASSERT_TRUE(decoded) << decoded.error().to_string();
                    EXPECT_EQ(*decoded, reference_adpcm(data, channels, limit));
                    // Two full packets hold 8192 samples per channel, so limits up to 4097 must be
                    // met exactly. For the short data or the limit of 100000 the data runs out
                    // first, and the size is left to the comparison above.
                    if (limit && *limit <= 4097 && size == 12000) {
                        EXPECT_EQ(decoded->size(), *limit * channels)
                            << "the limit counts samples per channel";
                    }
                }
}

TEST(SwfSounds, AdpcmByHand) {
    // 4-bit codes: the initial sample 0 at step index 0, then code 0111 (7 + 3 + 1 = 11 up, index 8) and
    // code 1000 (step 16 at index 8, 16 >> 3 = 2 down).
    const Bytes four = {0b10000000, 0b00000000, 0b00000000, 0b01111000};
    EXPECT_EQ(*decode_adpcm(four, 1), (std::vector<std::int16_t>{0, 11, 9}));
    // 2 + 22 bits: a mono packet header and nothing else gives the initial sample alone.
    EXPECT_EQ(*decode_adpcm(Bytes{0x00, 0x40, 0x00}, 1), (std::vector<std::int16_t>{0x0100}));
    // A single byte holds no packet; a stereo header cut short gives nothing either.
    EXPECT_TRUE(decode_adpcm(Bytes{0xC0}, 1)->empty());
    // Five bytes leave 38 bits after the code size, fewer than the 44 of a stereo header.
    EXPECT_TRUE(decode_adpcm(Bytes{0xC0, 0, 0, 0, 0}, 2)->empty());
    // No data at all is an error, unlike data too short for a packet, which decodes to an empty
    // result.
    auto empty = decode_adpcm(Bytes{}, 1);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message, "ADPCM: leere Daten");
}

// ---- sound files ----

std::uint32_t u32_at(const Bytes& b, std::size_t at) {
    // Reads little-endian byte by byte, so neither alignment nor the byte order of the host
    // matters. The casts come before the shifts because a byte of 0x80 or more shifted by 24 would
    // not fit a signed int. The caller makes sure that four bytes exist at this offset.
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t u16_at(const Bytes& b, std::size_t at) {
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

// The tests use compression 0 and 3 for plain PCM, 1 for ADPCM and 2 for MP3; the other codes lead
// to a warning.
swf::SoundFormat format(std::uint8_t compression, std::uint16_t rate, bool is_16bit, bool stereo) {
    return {compression, rate, is_16bit, stereo};
}

// Gives the first asset of that name or null. The pointer leads into the document and is valid
// only as long as that document and its asset list stay unchanged.
const Asset* asset_named(const Document& d, std::string_view name) {
    for (const Asset& a : d.assets)
        if (a.name == name) return &a;
    return nullptr;
}

// The audio library reads the file at that rate and channel count.
void expect_decodes(const Asset& a, std::uint32_t rate, std::uint32_t channels) {
    SCOPED_TRACE(a.name);
    auto sound = audio::decode_sound_file(*a.data());
    // A failed ASSERT leaves just this helper; the calling test goes on with its next statement.
    ASSERT_TRUE(sound) << sound.error().to_string();
    EXPECT_EQ(sound->sample_rate, rate);
    EXPECT_EQ(sound->channels, channels);
}

// Runs each definition through a whole import together with a sound start for the same id. This
// checks both the asset and the reference to it, or, where no asset may arise, the warnings of
// both tags.
TEST(SwfSounds, DefineSoundOfEveryCompression) {
    const Bytes hundred(100, 0x80);
    const Bytes pcm16(4000, 0x10);
    const Bytes ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, two = {1, 2}, none;
    const Bytes adpcm = adpcm_data(4, 2000);
    struct Case {
        const char* name;
        swf::DefineSound sound;
        const char* asset; // none: only the warning
        // For a WAV the sample bytes after the header, for an MP3 the bytes that remain once the
        // two seek bytes are gone: 8 of ten.
        std::size_t data_bytes;
        // The defaults let the MP3 rows leave out the WAV header values, which are not looked at
        // for them.
        std::uint16_t channels = 0, bits = 0;
        std::uint32_t byte_rate = 0;
        std::vector<std::string> warnings = {};
    } cases[] = {
        {"8-bit mono PCM",
         {3, format(0, 11025, false, false), 100, hundred},
         "Sound 3.wav",
         100,
         1,
         8,
         11025},
        {"16-bit stereo PCM, little-endian",
         {3, format(3, 44100, true, true), 1000, pcm16},
         "Sound 3.wav",
         4000,
         2,
         16,
         176400},
        {"ADPCM, stereo: exactly the sample count in each channel",
         {3, format(1, 22050, false, true), 300, adpcm},
         "Sound 3.wav",
         300 * 2 * 2,
         2,
         16,
         88200},
        {"ADPCM, no samples", {3, format(1, 5512, false, false), 0, adpcm}, "Sound 3.wav", 0, 1, 16, 11024},
        {"MP3 without the seek field", {3, format(2, 22050, true, false), 0, ten}, "Sound 3.mp3", 8},
        {"MP3 of the seek field alone", {3, format(2, 22050, true, false), 0, two}, "Sound 3.mp3", 0},
        {"Nellymoser",
         {7, format(6, 22050, true, false), 0, ten},
         nullptr,
         0,
         0,
         0,
         0,
         {"Sound 7: Audioformat Nellymoser wird nicht unterstützt"}},
        {"Speex",
         {7, format(11, 22050, true, false), 0, ten},
         nullptr,
         0,
         0,
         0,
         0,
         {"Sound 7: Audioformat Speex wird nicht unterstützt"}},
        {"an unassigned code",
         {7, format(9, 22050, true, false), 0, ten},
         nullptr,
         0,
         0,
         0,
         0,
         {"Sound 7: Audioformat 9 wird nicht unterstützt"}},
        {"ADPCM without data",
         {5, format(1, 22050, false, false), 10, none},
         nullptr,
         0,
         0,
         0,
         0,
         {"Sound 5: ADPCM: leere Daten"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovieWriter m;
        m.add(c.sound).add(swf::StartSound{c.sound.id, {}}).show_frame();
        ImportResult r = import_movie(m);
        const Document& d = r.document;
        if (!c.asset) {
            // The definition warns first; the sound start then finds nothing under that id and
            // adds its own warning.
            std::vector<std::string> expected = c.warnings;
            expected.push_back("StartSound verweist auf einen nicht importierten Sound");
            EXPECT_EQ(r.warnings, expected);
            EXPECT_TRUE(d.assets.empty());
            continue;
        }
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
        ASSERT_EQ(d.assets.size(), 1u);
        const Asset& a = d.assets[0];
        EXPECT_EQ(a.name, c.asset);
        // The keyframe below must name this same id.
        EXPECT_EQ(a.id, 2u);
        ASSERT_TRUE(a.sound());
        const Bytes& bytes = *a.data();
        // The sound start finds it.
        ASSERT_EQ(layer_names(d.root), (std::vector<std::string>{"Sound"}));
        EXPECT_EQ(d.root.layers[0].keyframes.at(0).sound, (FrameSound{2, SoundSync::Event, 1, 1.0f}));
        if (a.sound()->format == "mp3") {
            // Compares with the tail of the input, so the seek bytes must have gone from the front
            // and nothing from the end. For the seek field alone both sides are empty.
            EXPECT_EQ(bytes, Bytes(c.sound.data.end() - std::ptrdiff_t(c.data_bytes), c.sound.data.end()));
            continue;
        }
        EXPECT_EQ(a.sound()->format, "wav");
        // The WAV header takes 44 bytes. Within it the channel count is at 22, the sample rate at
        // 24, the bytes per second at 28, the bits per sample at 34 and the data length at 40.
        ASSERT_EQ(bytes.size(), 44 + c.data_bytes);
        EXPECT_EQ(u32_at(bytes, 40), c.data_bytes);
        EXPECT_EQ(u16_at(bytes, 22), c.channels);
        EXPECT_EQ(u32_at(bytes, 24), c.sound.format.rate);
        // The rate times channels times bytes per sample: 44100 * 2 * 2 = 176400 for 16-bit
        // stereo.
        EXPECT_EQ(u32_at(bytes, 28), c.byte_rate);
        EXPECT_EQ(u16_at(bytes, 34), c.bits);
        // PCM must arrive unchanged. The size check above guarantees enough bytes for this
        // comparison, which takes its length from the input. ADPCM is skipped as its bytes are
        // decoded ones.
        if (c.sound.format.compression != 1) {
            EXPECT_TRUE(std::equal(c.sound.data.begin(), c.sound.data.end(), bytes.begin() + 44));
        }
        // The ADPCM sound with a sample count of 0 is a bare header, so there is nothing to give
        // to the audio library.
        if (c.data_bytes > 0) expect_decodes(a, c.sound.format.rate, c.channels);
    }
}

TEST(SwfSounds, Mp3AssetsDecodeAtTheRatesOfTheirFrames) {
    for (std::uint32_t rate : {8000u, 11025u, 22050u, 44100u})
        for (std::uint32_t channels : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " channel(s)");
            const Bytes frames = mp3_frames(rate, channels, rate / 5);
            Bytes data = {0, 0}; // seek samples
            data.insert(data.end(), frames.begin(), frames.end());
            // The tag says 5512 for frames of 8000 Hz, yet the asset is expected to decode at
            // 8000: the rate comes from the MP3 frames, not from the tag.
            const auto swf_rate = std::uint16_t(rate == 8000 ? 5512 : rate);
            MovieWriter m;
            m.add(swf::DefineSound{1, format(2, swf_rate, true, channels == 2), rate / 5, data});
            // The same frames as a stream, cut into blocks anywhere.
            m.add(swf::SoundStreamHead{2, format(2, swf_rate, true, channels == 2), 0, 0});
            // Steps of 700 bytes pay no heed to frame borders, so the MP3 is whole again only if
            // the import joins the blocks without gaps. The last block is shorter.
            for (std::size_t at = 0; at < frames.size(); at += 700) {
                Bytes block = {0x10, 0, 0, 0}; // sample count and seek
                block.insert(block.end(), frames.begin() + std::ptrdiff_t(at),
                             frames.begin() + std::ptrdiff_t(std::min(at + 700, frames.size())));
                m.add(swf::SoundStreamBlock{block}).show_frame();
            }
            ImportResult r = import_movie(m);
            const Asset* event = asset_named(r.document, "Sound 1.mp3");
            const Asset* stream = asset_named(r.document, "Stream 1.mp3");
            // Both pointers are used below, so a missing asset has to end the test here.
            ASSERT_TRUE(event && stream);
            EXPECT_EQ(*event->data(), frames);
            EXPECT_EQ(*stream->data(), frames);
            expect_decodes(*event, rate, channels);
            expect_decodes(*stream, rate, channels);
        }
}

// ---- the stream sound ----

struct Block {
    std::uint32_t frame; // ShowFrames come before it up to this frame
    Bytes data;
};

// A main timeline of `frames` frames with a shape at depth 1, a stream head and the blocks.
MovieWriter stream_movie(const swf::SoundFormat& f, const std::vector<Block>& blocks,
                         std::uint32_t frames = 4) {
    MovieWriter m;
    // The shape gives the timeline a layer of its own, so a case without sound can show that no
    // sound layer was added.
    m.add(square(1)).add(place(1, 1)).add(swf::SoundStreamHead{2, f, 100, 0});
    std::uint32_t frame = 0;
    // The blocks must be sorted by frame, since the counter only moves forward. Blocks for frames
    // 1 and 2 give: show, block, show, block, show, show. A block for frame 4 of 4 lands behind
    // the last ShowFrame.
    for (const Block& b : blocks) {
        for (; frame < b.frame; ++frame)
            m.show_frame();
        m.add(swf::SoundStreamBlock{b.data});
    }
    for (; frame < frames; ++frame)
        m.show_frame();
    return m;
}

TEST(SwfSounds, StreamBlocksGatherIntoOneSound) {
    const Bytes a = {1, 2, 3, 4, 5, 6}, b = {7, 8, 9, 10};
    const Bytes adpcm_mono = adpcm_data(3, 40, 5), adpcm_stereo = adpcm_data(2, 7, 6);
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Writes the low byte first, as a WAV stores its samples. The cast to unsigned makes the shift
    // work on the plain bits: -2 becomes FE FF.
    auto pcm_bytes = [](const std::vector<std::int16_t>& samples) {
        Bytes out;
        for (std::int16_t s : samples) {
            out.push_back(std::uint8_t(std::uint16_t(s)));
            out.push_back(std::uint8_t(std::uint16_t(s) >> 8));
        }
        return out;
    };
    struct Case {
        const char* name;
        swf::SoundFormat format;
        std::vector<Block> blocks;
        const char* asset;       // none: no sound
        Bytes data;              // the WAV's sample bytes, or the MP3 bytes
        std::uint32_t start = 0; // the frame of the stream's keyframe
        std::vector<std::string> warnings = {};
    } cases[] = {
        {"PCM, from the frame of the first block",
         format(3, 22050, true, true),
         {{1, a}, {2, b}},
         "Stream 1.wav",
         cat({a, b}),
         1},
        // Odd lengths stay as they are: the data is the file's.
        {"8-bit PCM of odd length",
         format(0, 11025, false, true),
         {{0, {1, 2, 3}}},
         "Stream 1.wav",
         {1, 2, 3}},
        {"MP3 blocks lose their head",
         format(2, 22050, true, false),
         {{0, cat({a, b})}, {2, a}},
         "Stream 1.mp3",
         cat({{5, 6}, b, {5, 6}}),
         0},
        {"MP3 blocks of 4 bytes or fewer",
         format(2, 22050, true, false),
         {{0, b}, {1, {1, 2}}, {2, {}}},
         nullptr,
         {}},
        // Each block is a sound of its own: its own code size and packets.
        {"ADPCM, each block alone",
         format(1, 11025, false, false),
         {{0, adpcm_mono}, {1, adpcm_mono}},
         "Stream 1.wav",
         cat({pcm_bytes(reference_adpcm(adpcm_mono, 1, {})), pcm_bytes(reference_adpcm(adpcm_mono, 1, {}))})},
        {"stereo ADPCM of an odd sample count loses the last",
         format(1, 11025, false, true),
         {{0, adpcm_stereo}},
         "Stream 1.wav",
         pcm_bytes(reference_adpcm(adpcm_stereo, 2, {}))},
        {"an empty ADPCM block warns, the others count",
         format(1, 11025, false, false),
         {{0, adpcm_mono}, {1, {}}},
         "Stream 1.wav",
         pcm_bytes(reference_adpcm(adpcm_mono, 1, {})),
         0,
         {"ADPCM: leere Daten"}},
        {"Speex",
         format(11, 22050, true, false),
         {{0, a}, {1, a}},
         nullptr,
         {},
         0,
         {"Stream-Audioformat Speex wird nicht unterstützt"}},
        {"a head without blocks", format(3, 22050, true, true), {}, nullptr, {}},
        // The timeline has 4 frames; blocks filed after the last one start on the last.
        {"blocks after the last frame", format(3, 22050, true, true), {{4, a}}, "Stream 1.wav", a, 3},
    };
    // The left code of the third set has no partner and must be gone, or the expected bytes would
    // not be whole stereo samples.
    ASSERT_EQ(reference_adpcm(adpcm_stereo, 2, {}).size() % 2, 0u);
    // 7 bytes: the code size, a header of 44 bits, two sets of 4 bits and the first code of a third.
    ASSERT_EQ(decode_adpcm(adpcm_stereo, 2)->size(), 3u * 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportResult r = import_movie(stream_movie(c.format, c.blocks));
        const Document& d = r.document;
        EXPECT_EQ(r.warnings, c.warnings);
        // Without usable sound there is neither an asset nor a sound layer, just the layer of the
        // shape.
        if (!c.asset) {
            EXPECT_TRUE(d.assets.empty());
            EXPECT_EQ(layer_names(d.root), (std::vector<std::string>{"Tiefe 1"}));
            continue;
        }
        ASSERT_EQ(d.assets.size(), 1u);
        const Asset& asset = d.assets[0];
        EXPECT_EQ(asset.name, c.asset);
        const Bytes& bytes = *asset.data();
        if (asset.sound()->format == "mp3") {
            EXPECT_EQ(bytes, c.data);
        } else {
            ASSERT_GE(bytes.size(), 44u);
            EXPECT_EQ(Bytes(bytes.begin() + 44, bytes.end()), c.data);
            EXPECT_EQ(u16_at(bytes, 22), c.format.stereo ? 2 : 1);
            EXPECT_EQ(u32_at(bytes, 24), c.format.rate);
            // ADPCM decodes to 16 bits even where the format says otherwise, as the rows here do;
            // plain PCM keeps the width of its format.
            EXPECT_EQ(u16_at(bytes, 34), c.format.compression == 1 || c.format.is_16bit ? 16 : 8);
            // Leaves out the 3 bytes of 8-bit stereo, which end in the middle of a sample pair.
            if (c.data.size() >= 4) expect_decodes(asset, c.format.rate, c.format.stereo ? 2 : 1);
        }
        // Ids: the depth layer and its element, the stream's asset, then the sound layer.
        ASSERT_EQ(layer_names(d.root), (std::vector<std::string>{"Sound", "Tiefe 1"}));
        // The sound layer stands first in the list but has the highest id, as it is made after the
        // others.
        EXPECT_EQ(d.root.layers[1].id, 5u);
        EXPECT_EQ(asset.id, 7u);
        EXPECT_EQ(d.root.layers[0].id, 8u);
        const Layer& sound = d.root.layers[0];
        // A span is a first frame and a length. A start at 1 gives {0, 1} and {1, 3}: a silent
        // keyframe up to the sound, then the one that carries it. A start at 0 needs no silent
        // part.
        const Spans expected = c.start == 0 ? Spans{{0, 4}} : Spans{{0, c.start}, {c.start, 4 - c.start}};
        EXPECT_EQ(spans(sound), expected);
        EXPECT_EQ(sound.keyframes.back().sound, (FrameSound{asset.id, SoundSync::Stream, 1, 1.0f}));
    }
}

// Places a sprite with its own stream between two stream heads of the main timeline. Two assets
// must come out, and neither may hold bytes from the other timeline or from before its own head.
TEST(SwfSounds, StreamsOfSpritesAndHeadsAnew) {
    const Bytes stray = {9, 9}, in_sprite = {1, 2}, dropped = {3, 4}, kept = {5, 6};
    MovieWriter inner;
    inner.add(swf::SoundStreamBlock{stray}); // before any head: ignored
    inner.add(swf::SoundStreamHead{2, format(0, 11025, false, false), 10, 0})
        .add(swf::SoundStreamBlock{in_sprite});
    inner.show_frame().end();
    const Bytes sprite_tags = inner.tags();
    MovieWriter m;
    m.add(swf::SoundStreamHead{2, format(0, 5512, false, false), 10, 0}).add(swf::SoundStreamBlock{dropped});
    m.add(swf::DefineSprite{1, 1, sprite_tags, 0});
    // A second head drops what the first gathered.
    m.add(swf::SoundStreamHead{2, format(0, 22050, false, false), 10, 0}).add(swf::SoundStreamBlock{kept});
    m.show_frame();
    ImportResult r = import_movie(m);
    ASSERT_EQ(r.document.assets.size(), 2u);
    // The sprite's timeline ends first.
    EXPECT_EQ(r.document.assets[0].name, "Stream 1.wav");
    // Skips the WAV header and compares the samples, here proving that neither the stray block nor
    // the main timeline's bytes got into the sprite's sound.
    EXPECT_EQ(Bytes(r.document.assets[0].data()->begin() + 44, r.document.assets[0].data()->end()),
              in_sprite);
    EXPECT_EQ(r.document.assets[1].name, "Stream 2.wav");
    // The rate of the second head; 5512 would mean that the first one was still in force.
    EXPECT_EQ(u32_at(*r.document.assets[1].data(), 24), 22050u);
    EXPECT_EQ(Bytes(r.document.assets[1].data()->begin() + 44, r.document.assets[1].data()->end()), kept);
    const Symbol* sprite = symbol_named(r.document, "Sprite 1");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(layer_names(sprite->timeline), (std::vector<std::string>{"Sound"}));
}

// ---- an hour at most ----

TEST(SwfSounds, DecodedSoundsStopAfterAnHour) {
    // 2-bit codes at 5,512 Hz: an hour is 19,843,200 samples, about 5 MB of data.
    const std::uint32_t hour = 5512 * 3600;
    const swf::SoundFormat mono = format(1, 5512, false, false);
    const Bytes piece = adpcm_data(2, 1 << 16, 9);
    auto repeated = [&](std::size_t times) {
        Bytes out;
        for (std::size_t i = 0; i < times; ++i)
            out.insert(out.end(), piece.begin(), piece.end());
        return out;
    };
    // The blocks give about 5.23 million samples each, so the fourth one crosses the hour and the
    // fifth arrives when the stream is already full. One warning is expected all the same.
    const Bytes sound = repeated(80), block = repeated(20); // 5.2 MB, and five blocks of 1.3 MB
    MovieWriter m;
    // The largest possible sample count, so that it is the hour and not the tag that ends the
    // sound.
    m.add(swf::DefineSound{4, mono, 0xFFFFFFFF, sound});
    m.add(swf::SoundStreamHead{2, mono, 0, 0});
    for (int i = 0; i < 5; ++i)
        m.add(swf::SoundStreamBlock{block}).show_frame();
    ImportResult r = import_movie(m);
    EXPECT_EQ(r.warnings, warnings({"Sound 4: nach einer Stunde abgeschnitten",
                                    "Stream 1: nach einer Stunde abgeschnitten"}));
    for (const char* name : {"Sound 4.wav", "Stream 1.wav"}) {
        SCOPED_TRACE(name);
        const Asset* a = asset_named(r.document, name);
        ASSERT_TRUE(a);
        // Two bytes for each 16-bit mono sample after the header: 39,686,444 bytes in all.
        EXPECT_EQ(a->data()->size(), 44 + std::size_t(hour) * 2);
    }
}

// ---- one budget per import ----

TEST(SwfSounds, AllDecodedSoundOfAnImportSharesOneBudget) {
    // Three ADPCM sounds of 4-bit stereo codes, and a budget for two and a half of them.
    const swf::SoundFormat stereo = format(1, 22050, false, true);
    const Bytes data = adpcm_data(4, 400, 7);
    // What one sound takes from the budget is its whole file, header included. 400 bytes hold the
    // header sample and 394 sets, so 395 samples per channel, 1580 bytes of PCM and 1624 with the
    // header.
    const std::uint64_t one = 44 + decode_adpcm(data, 2)->size() * 2;
    SwfConverter c;
    // With 1624 bytes per sound this is 4060: two sounds fit, 812 bytes remain, and the third does
    // not fit.
    c.sound_budget = 2 * one + one / 2;
    for (std::uint16_t id = 1; id <= 3; ++id)
        convert_define_sound(c, swf::DefineSound{id, stereo, 0xFFFFFFFF, data});
    ASSERT_EQ(c.document.assets.size(), 2u);
    EXPECT_EQ(c.document.assets[1].data()->size(), one);
    EXPECT_EQ(c.warnings, (Warnings{"Sound 3: ausgelassen, alle dekodierten Sounds zusammen überschreiten 1 GiB"}));
    // The sound left out took nothing, so the rest is what the first two left over.
    EXPECT_EQ(c.sound_budget, one / 2);

    // A stream that outgrows what is left is left out whole, and gives back what it took.
    StreamSound stream;
    stream.format = stereo;
    // A small block of 35 samples per channel, 140 bytes of PCM, fits and is charged to the budget
    // as soon as it is appended.
    append_stream_block(stream, 0, adpcm_data(4, 40, 8), c.sound_budget);
    EXPECT_LT(c.sound_budget, one / 2);
    EXPECT_GT(stream.bytes.size(), 44u);
    // This block needs 1580 bytes, more than remains. The earlier block's share must then be
    // returned too, which brings the budget back to its value before the stream began.
    append_stream_block(stream, 1, data, c.sound_budget);
    EXPECT_TRUE(stream.over_budget);
    EXPECT_EQ(c.sound_budget, one / 2);
    // Finishing a stream that went over the budget yields no sound. The stream is moved from here,
    // so its state has to be checked before this line.
    EXPECT_FALSE(finish_stream_sound(std::move(stream)));
}

} // namespace
} // namespace qz::import::test
