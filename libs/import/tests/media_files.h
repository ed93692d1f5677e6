#pragma once
// Small image and sound files made in memory for the tests: PNG through libpng's simple API, JPEG through
// libjpeg-turbo in its several forms, MP3 frames through libsndfile.

#include "sound_files.h"

#include <jpeglib.h>
#include <png.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace qz::import::test {

using Pixels = std::vector<std::uint8_t>;

inline Pixels png(std::uint32_t w, std::uint32_t h, const Pixels& px, std::uint32_t format) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = format;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr));
    Pixels out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, px.data(), 0, nullptr));
    out.resize(size);
    return out;
}

struct JpegOptions {
    bool progressive = false;
    bool arithmetic = false;
    bool tables_apart = false; // a tables-only stream, then the image without its tables
    J_COLOR_SPACE space = JCS_RGB;
};

// Encodes w × h pixels of `components` bytes each.
inline Pixels jpeg(int w, int h, const Pixels& px, JpegOptions o = {}) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = o.space == JCS_GRAYSCALE ? 1 : o.space == JCS_CMYK ? 4 : 3;
    cinfo.in_color_space = o.space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (o.progressive) jpeg_simple_progression(&cinfo);
    cinfo.arith_code = o.arithmetic;
    Pixels out;
    if (o.tables_apart) {
        jpeg_write_tables(&cinfo);
        out.assign(buffer, buffer + size);
        std::free(buffer); // the next stream goes to a fresh buffer
        buffer = nullptr;
        size = 0;
        jpeg_mem_dest(&cinfo, &buffer, &size);
        jpeg_suppress_tables(&cinfo, TRUE);
    }
    jpeg_start_compress(&cinfo, o.tables_apart ? FALSE : TRUE);
    int stride = w * cinfo.input_components;
    for (int y = 0; y < h; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(px.data() + y * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    out.insert(out.end(), buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

inline Pixels solid(int w, int h, std::initializer_list<std::uint8_t> value) {
    Pixels px;
    for (int i = 0; i < w * h; ++i)
        px.insert(px.end(), value);
    return px;
}

// Layer III frames of a sine tone, as an SWF file carries them: without the ID3 tag an encoder may put in
// front.
inline Pixels mp3_frames(std::uint32_t rate, std::uint32_t channels, std::uint32_t frames) {
    auto file = audio::test::encode(
        SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, frames, channels, rate,
        [](std::uint32_t f, std::uint32_t c) { return 0.4f * std::sin(0.03f * float(f) + float(c)); });
    EXPECT_TRUE(file) << "MP3 cannot be encoded here";
    if (!file) return {};
    Pixels out = std::move(*file);
    if (out.size() >= 10 && out[0] == 'I' && out[1] == 'D' && out[2] == '3') {
        // The tag's size: four 7-bit bytes, after the 10-byte header.
        std::size_t size =
            10 + (std::size_t(out[6]) << 21 | std::size_t(out[7]) << 14 | std::size_t(out[8]) << 7 | out[9]);
        out.erase(out.begin(), out.begin() + std::ptrdiff_t(std::min(size, out.size())));
    }
    EXPECT_TRUE(out.size() >= 2 && out[0] == 0xFF && (out[1] & 0xE0) == 0xE0) << "no frame sync";
    return out;
}

} // namespace qz::import::test
