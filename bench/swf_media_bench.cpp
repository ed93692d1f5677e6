// SWF media: ADPCM decoding of ten minutes of 44.1 kHz stereo, the import of a 4096 × 4096 lossless
// bitmap with its peak memory, and the import of a 4096 × 4096 JPEG against a bare libjpeg-turbo decode of
// the same bytes, measured in turns in the same run.

#include "measure.h"
#include "swf_writer.h"

#include "swf_import.h"

#include <fmt/core.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <unistd.h>

namespace {

using namespace qz;
using namespace qz::import;
using qz::bench::time_of;

constexpr int kRuns = 7;
constexpr unsigned kSide = 4096;

// Random ADPCM data of 4-bit codes: packets of 4,096 stereo frames, 44 + 4,095 × 8 bits each.
std::vector<std::uint8_t> adpcm_stereo(std::uint64_t frames) {
    // Rounds up to whole packets: 26,460,000 frames need 6,460 packets, the last one not quite
    // used up.
    const std::uint64_t packets = (frames + 4095) / 4096;
    // The 44 bits are a 16-bit sample and a 6-bit step index for each of two channels, the 8 bits
    // one code per channel. The leading 2 bits hold the code size, and + 7 rounds up to whole
    // bytes.
    std::vector<std::uint8_t> data(std::size_t((2 + packets * (44 + 4095 * 8) + 7) / 8));
    std::mt19937 rng(1);
    for (auto& b : data)
        b = std::uint8_t(rng());
    // Only the top two bits are fixed: they store the code size less 2, so the value 2 selects
    // 4-bit codes. Left random, they could select another size, and the packet arithmetic above
    // would no longer fit the data.
    data[0] = std::uint8_t((data[0] & 0x3F) | 2 << 6);
    return data;
}

// A movie of one bitmap tag.
std::vector<std::uint8_t> movie_of(const swf::testing::TagBytes& tag) {
    swf::testing::MovieWriter m;
    m.tag(tag, true);
    return m.fws();
}

// Premultiplied ARGB with soft edges, so that un-premultiplying has work to do; compresses like a drawing.
std::vector<std::uint8_t> lossless_movie() {
    std::vector<std::uint8_t> argb(std::size_t(kSide) * kSide * 4);
    for (unsigned y = 0; y < kSide; ++y)
        for (unsigned x = 0; x < kSide; ++x) {
            std::uint8_t* p = argb.data() + (std::size_t(y) * kSide + x) * 4;
            // Each colour below is scaled by this alpha and so cannot exceed it, as premultiplied
            // data requires. At x = 3000, y = 0 alpha is 184, and the colours come out as 134, 0
            // and 132.
            unsigned a = (x ^ y) & 0xFF;
            p[0] = std::uint8_t(a);
            p[1] = std::uint8_t(x * a / 4096);
            p[2] = std::uint8_t(y * a / 4096);
            p[3] = std::uint8_t(((x + y) & 0xFF) * a / 255);
        }
    auto compressed = swf::testing::zlib_compress(argb);
    swf::DefineBitsLossless tag;
    tag.id = 1;
    tag.version = 2;
    tag.format = 5;
    tag.width = tag.height = std::uint16_t(kSide);
    tag.data = compressed;
    return movie_of(swf::testing::encode(tag));
}

// Encodes a computed picture at quality 90, wholly in memory. Two channels are smooth ramps, x /
// 16 and y / 16 running from 0 to 255, while the third keeps the low byte of (x * y) >> 12 and so
// wraps into finer patterns towards the far corner.
std::vector<std::uint8_t> jpeg_file() {
    std::vector<std::uint8_t> rgb(std::size_t(kSide) * kSide * 3);
    for (unsigned y = 0; y < kSide; ++y)
        for (unsigned x = 0; x < kSide; ++x) {
            std::uint8_t* p = rgb.data() + (std::size_t(y) * kSide + x) * 3;
            p[0] = std::uint8_t(x / 16);
            p[1] = std::uint8_t(y / 16);
            p[2] = std::uint8_t((x * y) >> 12);
        }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The standard handler prints the message and ends the process on a fatal error, which is why
    // no call below is checked. It has to be installed before jpeg_create_compress, which can
    // already report errors.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer the library allocates the output itself and enlarges it as needed; the
    // block then belongs to the caller.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = cinfo.image_height = kSide;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already, and resets the quantisation tables, so the quality
    // has to follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (unsigned y = 0; y < kSide; ++y) {
        JSAMPROW row = rgb.data() + std::size_t(y) * kSide * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The buffer pointer and size are final only after jpeg_finish_compress. Destroying the
    // compressor does not release the buffer, hence the separate free.
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// libjpeg-turbo alone, into RGBA as the importer wants it.
std::vector<std::uint8_t> bare_decode(const std::vector<std::uint8_t>& file) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    // Has to stand between reading the header, which picks a default output format, and starting
    // the decompression, which fixes it.
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    // The output dimensions are valid only once jpeg_start_decompress has run.
    std::vector<std::uint8_t> out(std::size_t(cinfo.output_width) * cinfo.output_height * 4);
    // jpeg_read_scanlines advances output_scanline, so the loop needs no counter, and the row
    // pointer is computed anew for each call.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.data() + std::size_t(cinfo.output_scanline) * cinfo.output_width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// Accepts nothing but exactly one asset without warnings, so an import that skipped the bitmap
// cannot pass as a fast one. The result is moved out, which keeps a copy of the pixels out of both
// the timing and the peak.
ImportResult import_or_exit(const std::vector<std::uint8_t>& file) {
    auto r = import_swf(file);
    if (!r || r->document.assets.size() != 1 || !r->warnings.empty()) {
        fmt::print("import failed\n");
        std::exit(1);
    }
    return std::move(*r);
}

} // namespace

int main(int argc, char** argv) {
    // This program also serves as its own child process for the memory figure. The check comes
    // first so that the child does one import and leaves, without the buffers of the other
    // benchmarks raising its peak.
    if (auto child = qz::bench::peak_child(argc, argv)) {
        auto file = qz::bench::read_file(child->arg);
        // The peak counts from here: the file is the input.
        import_or_exit(file);
        child->report();
        return 0;
    }

    const std::uint64_t frames = 44100 * 600;
    const auto adpcm = adpcm_stereo(frames);
    double best = 1e9;
    std::size_t samples = 0;
    for (int r = 0; r < kRuns; ++r)
        best =
            std::min(best, time_of([&] { samples = decode_adpcm(adpcm, 2, std::uint32_t(frames))->size(); }));
    fmt::print(
        "decode_adpcm, 10 minutes of 44.1 kHz stereo, 4-bit codes ({:.1f} MB, {} samples), best of {}:\n",
        double(adpcm.size()) / 1e6, samples, kRuns);
    fmt::print("  {:.3f} s (goal < 0.3 s)\n", best);

    const auto lossless = lossless_movie();
    best = 1e9;
    for (int r = 0; r < kRuns; ++r) {
        std::optional<ImportResult> kept; // freed after the clock stops
        best = std::min(best, time_of([&] { kept = import_or_exit(lossless); }));
    }
    // A writable array, because mkstemp replaces the X characters in place. The movie goes through
    // a file since the child is a separate process and receives only a path; the file can go once
    // the peak has been returned.
    char path[] = "/tmp/qz_swf_media_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 1;
    if (write(fd, lossless.data(), lossless.size()) != ssize_t(lossless.size())) return 1;
    close(fd);
    long peak = qz::bench::peak_of_child(path);
    std::remove(path);
    // The pixels take 4096 × 4096 × 4 bytes, about 67.1 MB, so the goal allows about 134.2 MB on
    // top of the input.
    const double pixel_mb = double(kSide) * kSide * 4 / 1e6, input_mb = double(lossless.size()) / 1e6;
    fmt::print("a {0} x {0} DefineBitsLossless2 (32-bit) import, best of {1}:\n", kSide, kRuns);
    fmt::print(
        "  {:.3f} s (goal < 0.5 s), peak {:.1f} MB (goal <= 2 x {:.1f} MB of pixels + {:.1f} MB of input = "
        "{:.1f} MB)\n",
        best, double(peak) / 1e6, pixel_mb, input_mb, 2 * pixel_mb + input_mb);

    // The same bytes feed both sides: directly for the bare decode, wrapped in a tag for the
    // import.
    const auto jpeg = jpeg_file();
    swf::DefineBitsJpeg tag;
    tag.id = 1;
    tag.version = 2;
    tag.image = jpeg;
    const auto jpeg_movie = movie_of(swf::testing::encode(tag));
    double bare = 1e9, imported = 1e9;
    for (int r = 0; r < kRuns; ++r) {
        bare = std::min(bare, time_of([&] { bare_decode(jpeg); }));
        std::optional<ImportResult> kept;
        imported = std::min(imported, time_of([&] { kept = import_or_exit(jpeg_movie); }));
    }
    fmt::print("a {0} x {0} DefineBitsJPEG2 import ({1:.1f} MB), best of {2}:\n", kSide,
               double(jpeg.size()) / 1e6, kRuns);
    fmt::print("  bare libjpeg-turbo {:.3f} s, import {:.3f} s = {:.2f} x (goal <= 1.2)\n", bare, imported,
               imported / bare);
    return 0;
}
