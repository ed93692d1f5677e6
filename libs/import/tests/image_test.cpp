// Image decoding: every format into straight RGBA, the JPEG forms other decoders refuse, the size limits
// checked before anything is decoded, and single images as library assets.

#include "media_files.h"

#include <qz/import/image.h>
#include <qz/import/import.h>

#include <gtest/gtest.h>

#include <webp/encode.h>

namespace qz::import {
namespace {

using namespace test;

// Every pixel within `tolerance` of `rgba` (JPEG decoders differ slightly).
void expect_all(const DecodedImage& image, std::array<int, 4> rgba, int tolerance) {
    ASSERT_EQ(image.rgba.size(), std::size_t(image.width) * image.height * 4);
    for (std::size_t i = 0; i < image.rgba.size(); ++i)
        ASSERT_NEAR(image.rgba[i], rgba[i % 4], tolerance) << "byte " << i;
}

TEST(DecodeImage, ReadsEveryFormatIntoStraightRgba) {
    // GIF: 2 × 1 pixels, a table of red and blue, two frames of LZW codes: red, blue, then blue, red.
    Pixels gif = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF};
    for (std::uint8_t codes : {0x44, 0x0C})
        gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, codes, 0x0A, 0});
    gif.push_back(0x3B);
    // BMP: 2 × 2, 24 bits, rows bottom up and padded to 4 bytes; top row white, black; bottom row green,
    // blue.
    Pixels bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                  0,   0,   0,  2, 0, 0, 0, 2, 0, 0, 0,  1, 0, 24, 0};
    bmp.resize(54, 0);
    bmp.insert(bmp.end(), {0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0});
    std::uint8_t* webp_bytes = nullptr;
    const Pixels webp_px = {10, 20, 30, 40, 50, 60, 70, 255};
    std::size_t webp_size = WebPEncodeLosslessRGBA(webp_px.data(), 2, 1, 8, &webp_bytes);
    Pixels webp(webp_bytes, webp_bytes + webp_size);
    WebPFree(webp_bytes);

    struct Case {
        const char* name;
        Pixels file;
        std::uint32_t width, height;
        Pixels rgba;
    } cases[] = {
        {"PNG with alpha, not premultiplied",
         png(2, 1, {255, 0, 0, 128, 0, 0, 255, 0}, PNG_FORMAT_RGBA),
         2,
         1,
         {255, 0, 0, 128, 0, 0, 255, 0}},
        {"grey PNG gets alpha 255",
         png(2, 1, {0, 200}, PNG_FORMAT_GRAY),
         2,
         1,
         {0, 0, 0, 255, 200, 200, 200, 255}},
        {"GIF, first frame", gif, 2, 1, {255, 0, 0, 255, 0, 0, 255, 255}},
        {"BMP", bmp, 2, 2, {255, 255, 255, 255, 0, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}},
        {"WebP", webp, 2, 1, webp_px},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = decode_image(c.file);
        ASSERT_TRUE(image) << image.error().to_string();
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(image->rgba, c.rgba);
    }
}

TEST(DecodeImage, ReadsATopDownBmp) {
    // 2 × 2 pixels of 24 bits, height −2: the rows are stored top first (blue, green; red, white).
    Pixels bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                         // file header
                  40, 0, 0, 0, 2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 24, 0, 0, 0, 0, 0, // info header
                  16, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                  0xFF, 0, 0, 0, 0xFF, 0, 0, 0,        // BGR rows padded to four bytes
                  0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    auto image = decode_image(bmp);
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_EQ(image->width, 2u);
    EXPECT_EQ(image->height, 2u);
    EXPECT_EQ(image->rgba, (Pixels{0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255}));
}

TEST(DecodeImage, ReadsJpegFormsThatOtherDecodersRefuse) {
    const Pixels rgb = solid(16, 8, {200, 30, 60});
    struct Case {
        const char* name;
        Pixels file;
        std::array<int, 4> rgba;
    } cases[] = {
        {"baseline", jpeg(16, 8, rgb), {200, 30, 60, 255}},
        {"progressive", jpeg(16, 8, rgb, {.progressive = true}), {200, 30, 60, 255}},
        {"arithmetic coding", jpeg(16, 8, rgb, {.arithmetic = true}), {200, 30, 60, 255}},
        {"tables-only stream, then the image", jpeg(16, 8, rgb, {.tables_apart = true}), {200, 30, 60, 255}},
        {"greyscale", jpeg(16, 8, solid(16, 8, {90}), {.space = JCS_GRAYSCALE}), {90, 90, 90, 255}},
        // Stored inverted, as the files with the APP14 colour marker do: no ink at all is white.
        {"CMYK", jpeg(16, 8, solid(16, 8, {255, 255, 255, 255}), {.space = JCS_CMYK}), {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = decode_image(c.file);
        ASSERT_TRUE(image) << image.error().to_string();
        EXPECT_EQ(image->width, 16u);
        EXPECT_EQ(image->height, 8u);
        expect_all(*image, c.rgba, 3);
    }
}

TEST(DecodeImage, StopsAProgressiveJpegAfterAThousandScans) {
    Pixels file = jpeg(8, 8, solid(8, 8, {1, 2, 3}), {.progressive = true});
    // Repeat the last scan (its SOS segment up to the end marker) until there are far too many.
    std::size_t last_scan = 0;
    for (std::size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xDA) last_scan = i;
    ASSERT_GT(last_scan, 0u);
    Pixels scan(file.begin() + std::ptrdiff_t(last_scan), file.end() - 2);
    file.resize(file.size() - 2);
    for (int i = 0; i < 1100; ++i)
        file.insert(file.end(), scan.begin(), scan.end());
    file.insert(file.end(), {0xFF, 0xD9});
    auto image = decode_image(file);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().message, "JPEG-Bild konnte nicht dekodiert werden");
    EXPECT_NE(image.error().cause.find("1000 scans"), std::string::npos) << image.error().cause;
}

TEST(DecodeImage, RefusesHugeImagesBeforeDecoding) {
    // A PNG header of 20,000 × 1 pixels and nothing else.
    Pixels header = {0x89, 'P',  'N',  'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
                     0,    0x4E, 0x20, 0,   0,    0,    1,    8,    6, 0, 0, 0,  0,   0,   0,   0};
    auto wide = decode_image(header);
    ASSERT_FALSE(wide);
    EXPECT_EQ(wide.error().message, "Bild zu groß: 20000 × 1 Pixel");

    // A PNG header of 30,000 × 30,000 pixels: stb_image's own check would refuse it with another reason.
    header[16] = 0, header[17] = 0, header[18] = 0x75, header[19] = 0x30;
    header[20] = 0, header[21] = 0, header[22] = 0x75, header[23] = 0x30;
    auto square = decode_image(header);
    ASSERT_FALSE(square);
    EXPECT_EQ(square.error().message, "Bild zu groß: 30000 × 30000 Pixel");

    // A JPEG whose frame header claims 16,385 pixels across.
    Pixels file = jpeg(8, 8, solid(8, 8, {1, 2, 3}));
    for (std::size_t i = 0; i + 8 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            file[i + 7] = 0x40; // width 0x4001
            file[i + 8] = 0x01;
            break;
        }
    auto jpeg_wide = decode_image(file);
    ASSERT_FALSE(jpeg_wide);
    EXPECT_EQ(jpeg_wide.error().message, "Bild zu groß: 16385 × 8 Pixel");

    struct Size {
        std::uint64_t w, h;
        bool ok;
    } sizes[] = {{16384, 8192, true}, {8192, 16384, true},  {16385, 1, false},
                 {1, 16385, false},   {16384, 8193, false}, {0, 0, true}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.w << " × " << s.h);
        EXPECT_EQ(bool(check_image_size(s.w, s.h)), s.ok);
    }
}

TEST(DecodeImage, DamagedFilesFailWithTheDecodersReason) {
    Pixels cut = png(4, 4, solid(4, 4, {1, 2, 3, 4}), PNG_FORMAT_RGBA);
    cut.resize(cut.size() / 2);
    Pixels jpeg_cut = jpeg(8, 8, solid(8, 8, {1, 2, 3}));
    jpeg_cut.resize(20);
    Pixels webp_cut = {'R', 'I', 'F', 'F', 20,  0, 0, 0, 'W', 'E', 'B',
                       'P', 'V', 'P', '8', 'L', 1, 0, 0, 0,   0x2F};
    struct Case {
        Pixels file;
        const char* message;
    } cases[] = {
        {cut, "PNG-Bild konnte nicht dekodiert werden"},
        {jpeg_cut, "JPEG-Bild konnte nicht dekodiert werden"},
        {webp_cut, "WebP-Bild konnte nicht dekodiert werden"},
        {{'G', 'I', 'F', '8', '9', 'a'}, "GIF-Bild konnte nicht dekodiert werden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto image = decode_image(c.file);
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().message, c.message);
        EXPECT_FALSE(image.error().cause.empty());
    }
}

TEST(ImportImage, MakesAnImageAssetWhateverTheName) {
    auto asset = import_image(7, "foto.jpg", png(1, 1, {255, 0, 0, 255}, PNG_FORMAT_RGBA));
    ASSERT_TRUE(asset) << asset.error().to_string();
    EXPECT_EQ(asset->id, 7u);
    EXPECT_EQ(asset->name, "foto.jpg");
    ASSERT_TRUE(asset->image());
    EXPECT_EQ(asset->image()->width, 1u);
    EXPECT_EQ(asset->image()->height, 1u);
    EXPECT_EQ(*asset->data(), (Bytes{0xFF, 0x00, 0x00, 0xFF}));

    auto text = import_image(8, "bild.png", Pixels{'k', 'e', 'i', 'n', ' ', 'B', 'i', 'l', 'd'});
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "Unbekanntes Bildformat");
}

} // namespace
} // namespace qz::import
