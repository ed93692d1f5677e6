// GIF delays, file structure read back with giflib, exact palettes, quality of the quantiser, and the
// temporary file that leaves an old GIF alone when writing fails.

#include "export_test_util.h"

#include <qz/examples/examples.h>
#include <qz/exporter/frames.h>
#include <qz/exporter/gif.h>

#include <temp_dir.h>

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace qz::exporter {
namespace {

// Checks GIF output by encoding frames in memory or to a file and reading the result back with
// giflib, so the encoder is measured against an independent reader. encode() and decode() form the
// round trip, and decoded pixels are laid out like the RGBA input so that both can be compared
// directly. The quantiser is checked for exact palettes, for transparency and for its error on
// real images. The file tests cover what happens to the target before and after a commit.
TEST(GifDelay, HundredthsOfTheFrameRateWithinTwoAnd65535) {
    struct Case {
        double fps;
        std::uint16_t delay;
    };
    // The delay is 100 / fps, rounded: 12 gives 8.33, so 8, and 60 gives 1.67, so 2. Rates below 1
    // and NaN count as 1, hence 100 for 0.5. Fast rates stop at 2, as 100 and 1e300 show.
    for (Case c : std::initializer_list<Case>{{60, 2}, {12, 8}, {0.5, 100}, {100, 2}, {24, 4}, {0, 100},
                                              {std::nan(""), 100}, {1e300, 2}})
        EXPECT_EQ(gif_delay(c.fps), c.delay) << c.fps;
}

// The defaults are what a failed open returns: no frames, no loop and a global table, so the
// format checks fail instead of passing on an empty result.
struct Decoded {
    int width = 0, height = 0;
    bool has_global = true, loops = false;
    std::vector<int> delays;
    std::vector<std::vector<std::uint8_t>> rgb;  // per frame
};

// Reads the whole GIF from memory. Problems in the data are reported as test failures here, while
// a failed open only returns the defaults.
Decoded decode(const std::vector<std::uint8_t>& bytes) {
    struct Reader {
        const std::vector<std::uint8_t>* bytes;
        std::size_t at = 0;
    } reader{&bytes};
    int error = 0;
    // giflib takes a plain function pointer, so the lambda captures nothing and finds its reader
    // through UserData. Near the end it copies only what is left and returns that smaller count.
    GifFileType* gif = DGifOpen(&reader, [](GifFileType* g, GifByteType* out, int n) -> int {
        auto* r = static_cast<Reader*>(g->UserData);
        int take = int(std::min<std::size_t>(std::size_t(n), r->bytes->size() - r->at));
        std::memcpy(out, r->bytes->data() + r->at, std::size_t(take));
        r->at += std::size_t(take);
        return take;
    }, &error);
    Decoded d;
    if (!gif) return d;
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    d.width = gif->SWidth;
    d.height = gif->SHeight;
    d.has_global = gif->SColorMap != nullptr;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& img = gif->SavedImages[i];
        // DGifSlurp attaches extension blocks to the image that follows them, so the looping block
        // is searched for among the blocks of each image.
        for (int e = 0; e < img.ExtensionBlockCount; ++e)
            if (img.ExtensionBlocks[e].Function == APPLICATION_EXT_FUNC_CODE && img.ExtensionBlocks[e].ByteCount == 11 &&
                std::memcmp(img.ExtensionBlocks[e].Bytes, "NETSCAPE2.0", 11) == 0)
                d.loops = true;
        GraphicsControlBlock gcb{};
        DGifSavedExtensionToGCB(gif, i, &gcb);
        // Read from the graphics control extension of this image, in hundredths of a second.
        d.delays.push_back(gcb.DelayTime);
        // Only the image's own colour table is used. A frame without one fails the test and adds
        // no pixels, so rgb can be shorter than delays.
        const ColorMapObject* map = img.ImageDesc.ColorMap;
        EXPECT_NE(map, nullptr);
        if (!map) continue;
        int count = map->ColorCount;
        // GIF colour tables hold a power of two of entries, and n & (n - 1) is zero for such a
        // number: 4 & 3 = 0, but 6 & 5 = 4.
        EXPECT_EQ(count & (count - 1), 0) << "table padded to a power of two";
        std::vector<std::uint8_t> rgb;
        for (int p = 0; p < img.ImageDesc.Width * img.ImageDesc.Height; ++p) {
            int idx = img.RasterBits[p];
            EXPECT_LT(idx, count);
            const GifColorType& c = map->Colors[idx];
            // Alpha is always written as 255, so only opaque input can compare equal to a decoded
            // frame.
            rgb.insert(rgb.end(), {c.Red, c.Green, c.Blue, 255});
        }
        d.rgb.push_back(std::move(rgb));
    }
    DGifCloseFile(gif, &error);
    return d;
}

std::vector<std::uint8_t> encode(const std::vector<std::vector<std::uint8_t>>& frames, std::uint16_t w, std::uint16_t h,
                                 std::uint16_t delay, QuantizeOptions options = {}) {
    std::vector<std::uint8_t> out;
    // The encoder pushes its bytes to this callback as they are made; returning true reports that
    // they were accepted.
    auto enc = GifEncoder::start([&](std::span<const std::uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); return true; }, w, h);
    EXPECT_TRUE(enc);
    for (const auto& f : frames) EXPECT_TRUE(enc->add_frame(f, delay, options));
    // Must follow the last frame, as it completes the stream.
    EXPECT_TRUE(enc->finish());
    return out;
}

// Hue runs through the full circle from left to right, and brightness falls from 1 at the top to
// just above 0.2 at the bottom. That gives far more than 256 colours, so the quantiser has to
// approximate.
std::vector<std::uint8_t> gradient(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
            double hue = 6.0 * x / w, v = 1.0 - 0.8 * y / h;
            // The sector picks a row of the table and f is the position inside it. With w = 200
            // and x = 50 the hue is 1.5, so sector 1 with f = 0.5 gives (0.5, 1, 0), or (128, 255,
            // 0) in the top row.
            int sector = int(hue) % 6;
            double f = hue - std::floor(hue);
            double rgb[6][3] = {{1, f, 0}, {1 - f, 1, 0}, {0, 1, f}, {0, 1 - f, 1}, {f, 0, 1}, {1, 0, 1 - f}};
            for (int k = 0; k < 3; ++k) p[k] = std::uint8_t(std::lround(255 * v * rgb[sector][k]));
            p[3] = 255;
        }
    return px;
}

TEST(GifFormat, LoopsForeverWithLocalTablesAndTheDelayOfEveryFrame) {
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < 3; ++i) {
        std::vector<std::uint8_t> f(16 * 8 * 4, 255);
        // Only the red of the first pixel changes, to 0, 80 and 160. Each frame then has two
        // colours, white and its own, and must come back without loss.
        f[0] = std::uint8_t(i * 80);
        frames.push_back(f);
    }
    Decoded d = decode(encode(frames, 16, 8, 8));
    EXPECT_EQ(d.width, 16);
    EXPECT_EQ(d.height, 8);
    EXPECT_FALSE(d.has_global);
    EXPECT_TRUE(d.loops);
    EXPECT_EQ(d.delays, (std::vector<int>{8, 8, 8}));
    ASSERT_EQ(d.rgb.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d.rgb[i], frames[i]) << "two colours are kept exactly";
}

// The colour depends on i % 256, so 512 pixels hold exactly 256 colours, each of them twice. They
// fill the table completely with nothing left over.
TEST(GifQuantizer, AtMost256ColoursAreExactAndTransparentPixelsShareOneEntry) {
    std::vector<std::uint8_t> px(32 * 16 * 4);
    for (std::size_t i = 0; i < 32 * 16; ++i) {
        px[i * 4] = std::uint8_t(i % 256);
        px[i * 4 + 1] = std::uint8_t(i % 256 / 2);
        px[i * 4 + 2] = 7;
        px[i * 4 + 3] = 255;
    }
    IndexedFrame exact = quantize_frame(px, 32, 16);
    EXPECT_EQ(exact.palette.size(), 256u);
    // -1 means that no palette entry is set aside for transparency.
    EXPECT_EQ(exact.transparent, -1);
    EXPECT_EQ(decode(encode({px}, 32, 16, 4)).rgb.at(0), px);

    px[3] = 0;  // one transparent pixel leaves 255 entries for 256 colours
    // An alpha of 127 counts as transparent just like 0. Both cleared colours appear again at
    // pixels 256 and 257, so all 256 are still needed while one entry is now taken.
    px[7] = 127;
    IndexedFrame cut = quantize_frame(px, 32, 16);
    // The shared transparent entry is the last one in the palette.
    EXPECT_EQ(cut.transparent, int(cut.palette.size()) - 1);
    EXPECT_LE(cut.palette.size(), 256u);
    EXPECT_EQ(cut.indexes[0], cut.transparent);
    EXPECT_EQ(cut.indexes[1], cut.transparent);
    // No opaque pixel may be mapped to the transparent entry, or it would vanish from the image.
    for (std::size_t i = 2; i < cut.indexes.size(); ++i) EXPECT_NE(cut.indexes[i], cut.transparent);
}

TEST(GifQuantizer, ExampleFramesAndAGradientComeBackAbove30Decibels) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> images;
    ExportSize size{};
    for (const examples::Example& e : examples::example_table()) {
        Document d = e.build();
        FrameSettings s;
        s.run_scripts = false;
        size = export_size(d, 1);
        std::vector<std::uint8_t> frame;
        ASSERT_TRUE(run_frame_loop(d, s, [&](std::span<const std::uint8_t> rgba, ExportSize, std::uint32_t) -> Result<void> {
            // Copied out of the loop because the frame is needed again after encoding, as the
            // reference for the comparison.
            frame.assign(rgba.begin(), rgba.end());
            return {};
        }));
        std::vector<std::uint8_t> gif = encode({frame}, std::uint16_t(size.width), std::uint16_t(size.height), 4);
        Decoded back = decode(gif);
        ASSERT_EQ(back.rgb.size(), 1u) << e.id;
        // 30 decibels allow a mean squared error of about 65 per channel, since 255 × 255 / 1000 =
        // 65.
        EXPECT_GE(test::psnr_rgb(back.rgb[0], frame), 30) << e.id;
    }
    auto g = gradient(200, 120);
    for (bool dither : {false, true}) {
        Decoded back = decode(encode({g}, 200, 120, 4, {dither}));
        // The dithered limit of 28 decibels allows a mean squared error of about 103 instead of
        // 65.
        ASSERT_EQ(back.rgb.size(), 1u);
        // Diffusion trades a little of the plain error for the absence of bands.
        EXPECT_GE(test::psnr_rgb(back.rgb[0], g), dither ? 28 : 30) << dither;
    }
}

// Covers both ways a GifFile can end. Dropped without a commit, it must leave the old content and
// no extra file; committed, it must replace the target. The directory is counted after each, since
// a leftover temporary file would make two entries.
TEST(GifFileTest, FailureLeavesAnOldFileAndSuccessReplacesIt) {
    qz::test::TempDir dir;
    auto target = dir.write("a.gif", "old");
    std::vector<std::uint8_t> f(4 * 4 * 4, 200);
    {
        auto file = GifFile::create(target);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->add_frame(f, 4, 4, 4));
        // dropped without a commit
    }
    std::stringstream old;
    old << std::ifstream(target).rdbuf();
    EXPECT_EQ(old.str(), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1) << "no temporary file stays";

    auto file = GifFile::create(target);
    ASSERT_TRUE(file);
    // The refused frame must leave the file usable: the next frame and the commit succeed, and the
    // decoded GIF holds one frame, not two.
    EXPECT_FALSE(file->add_frame(f, 5, 4, 4)) << "a frame of another size";
    ASSERT_TRUE(file->add_frame(f, 4, 4, 4));
    ASSERT_TRUE(file->commit());
    std::ifstream in(target, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(decode(bytes).rgb.size(), 1u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);

    // A missing folder is reported on creation, before any frame has been encoded.
    EXPECT_FALSE(GifFile::create(dir.path / "missing" / "b.gif"));
}

// Renaming a finished file over the link would replace the link itself, so the commit has to write
// to the file that the link points to.
TEST(GifFileTest, ASymlinkedTargetStaysALink) {
    qz::test::TempDir dir;
    auto real = dir.write("real.gif", "old");
    std::filesystem::create_symlink(real, dir.path / "link.gif");
    auto file = GifFile::create(dir.path / "link.gif");
    ASSERT_TRUE(file);
    std::vector<std::uint8_t> f(2 * 2 * 4, 9);
    ASSERT_TRUE(file->add_frame(f, 2, 2, 4));
    ASSERT_TRUE(file->commit());
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "link.gif"));
    // The old content was 3 bytes long, so a larger file shows that the GIF arrived behind the
    // link.
    EXPECT_GT(std::filesystem::file_size(real), 3u);
}

}  // namespace
}  // namespace qz::exporter
