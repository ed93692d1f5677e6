// Image decoding: the format by signature, the size checked before decoding, then stb_image (PNG, GIF, BMP),
// libjpeg-turbo (JPEG) or libwebp (WebP), always into RGBA.
//
// Sections: formats and sizes · JPEG · stb_image · WebP · decode_image.

#include <qz/import/image.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

// Debian's libstb holds the implementation; the header only declares it.
#include <stb_image.h>

#include <jpeglib.h>
#include <webp/decode.h>

namespace qz::import {
namespace {

// ---- formats and sizes ----

bool starts_with(std::span<const std::uint8_t> data, std::initializer_list<std::uint8_t> prefix) {
    // The length is compared first, so data shorter than the prefix gives false and is not read
    // past its end.
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

const char* format_name(ImageFormat f) {
    switch (f) {
    case ImageFormat::Png:
        return "PNG";
    case ImageFormat::Jpeg:
        return "JPEG";
    case ImageFormat::Gif:
        return "GIF";
    case ImageFormat::Bmp:
        return "BMP";
    case ImageFormat::Webp:
        return "WebP";
    }
    // Reached only by a value that has no case above; the error text then starts with an empty
    // format name.
    return "";
}

// The format goes into the sentence for the user, while the decoder's own reason is passed
// separately as `why`.
Unexpected<Error> undecodable(ImageFormat f, std::string why) {
    return fail(fmt::format("{}-Bild konnte nicht dekodiert werden", format_name(f)), std::move(why));
}

// ---- JPEG ----

// A crafted progressive file can repeat scans for minutes; real ones have a few dozen at most.
constexpr int kMaxJpegScans = 1000;
// In bytes, 512 MiB. It bounds what libjpeg's memory manager plans to use for its working storage,
// not the caller's pixel buffer.
constexpr long kMaxJpegMemory = 512L << 20;

// `mgr` must stay the first member: libjpeg only knows a pointer to it, and jpeg_error_exit casts
// that pointer back to the whole struct.
struct JpegErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Laid out like JpegErrors, with `mgr` first for the cast in jpeg_scan_limit. `errors` leads the
// monitor to the message buffer and the jump target.
struct JpegProgress {
    jpeg_progress_mgr mgr;
    JpegErrors* errors;
};

// libjpeg calls this on a fatal error and does not expect it to return. The message is formatted
// while `cinfo` is still intact, then control jumps to the setjmp in decode_jpeg_raw.
void jpeg_error_exit(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// Replaces the default output, which would print libjpeg's warnings to stderr.
void jpeg_quiet(j_common_ptr) {}

void jpeg_scan_limit(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    // Scans count from 1, so scan 1000 still passes and scan 1001 ends the decoding.
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number <= kMaxJpegScans) return;
    auto* progress = reinterpret_cast<JpegProgress*>(cinfo->progress);
    std::snprintf(progress->errors->message, sizeof progress->errors->message,
                  "Progressive JPEG image has more than %d scans", kMaxJpegScans);
    std::longjmp(progress->errors->jump, 1);
}

// TooLarge is kept apart from Failed so that decode_jpeg can report the size limit in place of a
// decoder message.
enum class JpegOutcome { Decoded, Failed, TooLarge };

// `message` has the same length as the one in JpegErrors, which lets the failure path copy the
// whole array.
struct JpegResult {
    std::uint32_t width = 0, height = 0;
    char message[JMSG_LENGTH_MAX] = {};
};

// Plain C flow: libjpeg leaves through `longjmp`, so nothing here may own a C++ object with a destructor.
// The pixels go into the caller's buffer, which outlives the jump.
JpegOutcome decode_jpeg_raw(const std::uint8_t* data, std::size_t size, Bytes* out, JpegResult* result) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    JpegProgress progress;
    // The error manager has to be in place before jpeg_create_decompress, which may already report
    // an error through it.
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jpeg_error_exit;
    errors.mgr.output_message = jpeg_quiet;
    errors.message[0] = '\0';
    // Every later libjpeg error returns here with a nonzero value. The message is copied out
    // because `errors` ends with this function.
    if (setjmp(errors.jump)) {
        std::memcpy(result->message, errors.message, sizeof result->message);
        jpeg_destroy_decompress(&cinfo);
        return JpegOutcome::Failed;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxJpegMemory;
    progress.mgr.progress_monitor = jpeg_scan_limit;
    progress.errors = &errors;
    // Set only after jpeg_create_decompress, which clears the struct apart from a few fields such
    // as `err`.
    cinfo.progress = &progress.mgr;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    // Tables-only streams may come first (SWF files keep their tables apart); the image header follows.
    while (jpeg_read_header(&cinfo, FALSE) != JPEG_HEADER_OK) {
    }
    // Stored before the limit is tested, since decode_jpeg needs the numbers for the TooLarge case
    // as well.
    result->width = cinfo.image_width;
    result->height = cinfo.image_height;
    std::uint64_t w = cinfo.image_width, h = cinfo.image_height;
    // The same test as check_image_size, whose Result is left to the caller. JPEG sides are
    // 16-bit, so the 64-bit product cannot overflow: 65,535 × 65,535 × 4 is about 17 billion.
    if (w > kMaxImageSide || h > kMaxImageSide || w * h * 4 > kMaxImageRgbaBytes) {
        jpeg_destroy_decompress(&cinfo);
        return JpegOutcome::TooLarge;
    }
    // libjpeg turns YCCK into CMYK but neither into RGB, so these files are read as CMYK and
    // converted below. Both output forms take four bytes per pixel and fit the same buffer.
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    out->assign(std::size_t(w * h * 4), 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Each row is written straight to its final place; jpeg_read_scanlines advances
        // `output_scanline`, which ends the loop.
        JSAMPROW row = out->data() + std::size_t(cinfo.output_scanline) * std::size_t(w) * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    if (cmyk) {
        // Files with the APP14 colour marker store CMYK inverted, which is the common case.
        bool inverted = cinfo.saw_Adobe_marker;
        // Converted in place: K sits where alpha goes, so it is read before the 255 overwrites it.
        // Adding 127 rounds the division. Inverted ink 200 with K 128 gives (25600 + 127) / 255 =
        // 100; the plain form of the same colour, 55 and 127, gives 100 too.
        for (std::size_t i = 0; i < out->size(); i += 4) {
            unsigned k = (*out)[i + 3];
            for (int c = 0; c < 3; ++c) {
                unsigned v = (*out)[i + c];
                (*out)[i + c] =
                    std::uint8_t(inverted ? (v * k + 127) / 255 : ((255 - v) * (255 - k) + 127) / 255);
            }
            (*out)[i + 3] = 255;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return JpegOutcome::Decoded;
}

Result<DecodedImage> decode_jpeg(std::span<const std::uint8_t> data) {
    DecodedImage image;
    JpegResult result;
    JpegOutcome outcome = decode_jpeg_raw(data.data(), data.size(), &image.rgba, &result);
    // check_image_size repeats the test on the same numbers and so supplies the shared error text.
    if (outcome == JpegOutcome::TooLarge) {
        if (auto checked = check_image_size(result.width, result.height); !checked)
            return unexpected(checked.error());
    }
    if (outcome != JpegOutcome::Decoded) return undecodable(ImageFormat::Jpeg, result.message);
    image.width = result.width;
    image.height = result.height;
    return image;
}

// ---- stb_image ----

// Some of stb_image's failures leave an empty reason.
std::string stb_reason() {
    const char* why = stbi_failure_reason();
    return why && *why ? why : "corrupt data";
}

Result<DecodedImage> decode_stb(ImageFormat format, std::span<const std::uint8_t> data) {
    // stb_image takes lengths as int, so a longer input is turned away before the cast.
    if (data.size() > std::size_t(std::numeric_limits<int>::max()))
        return undecodable(format, "file too large");
    int len = int(data.size());
    // stb_image refuses large PNGs itself and then reports the last format it tried ("unknown image
    // type"): the header's size is checked first, so that the limit says what it is.
    if (format == ImageFormat::Png && data.size() >= 24 && std::memcmp(data.data() + 12, "IHDR", 4) == 0) {
        // PNG numbers are big-endian: bytes 00 00 02 26 give 550. Width is at 16 and height at 20,
        // which the 24-byte minimum covers.
        auto be32 = [&](std::size_t at) {
            return std::uint64_t(data[at]) << 24 | std::uint64_t(data[at + 1]) << 16 | std::uint64_t(data[at + 2]) << 8 |
                   data[at + 3];
        };
        if (auto checked = check_image_size(be32(16), be32(20)); !checked) return unexpected(checked.error());
    }
    int w = 0, h = 0, comp = 0;
    // Reads the header only, so the limit is applied before memory for the pixels is allocated.
    if (!stbi_info_from_memory(data.data(), len, &w, &h, &comp)) return undecodable(format, stb_reason());
    // A BMP stored top row first has a negative height, which stb_image passes on.
    auto side = [](int v) { return std::uint64_t(v < 0 ? -std::int64_t(v) : v); };
    if (auto checked = check_image_size(side(w), side(h)); !checked) return unexpected(checked.error());
    // The 4 asks for RGBA whatever the file holds; `comp` receives the file's own channel count
    // and is not used.
    stbi_uc* pixels = stbi_load_from_memory(data.data(), len, &w, &h, &comp, 4);
    if (!pixels) return undecodable(format, stb_reason());
    DecodedImage image;
    // `side` is applied again because the load call has rewritten `w` and `h`, and the fields are
    // unsigned.
    image.width = std::uint32_t(side(w));
    image.height = std::uint32_t(side(h));
    image.rgba.assign(pixels, pixels + std::size_t(image.width) * image.height * 4);
    stbi_image_free(pixels);
    return image;
}

// ---- WebP ----

const char* webp_status_text(VP8StatusCode status) {
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
        return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
        return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
        return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return "unsupported feature";
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return "not enough data";
    default:
        return "decoding failed";
    }
}

Result<DecodedImage> decode_webp(std::span<const std::uint8_t> data) {
    int w = 0, h = 0;
    // Reads just the dimensions, so the size is checked before the buffer is allocated.
    if (!WebPGetInfo(data.data(), data.size(), &w, &h))
        return undecodable(ImageFormat::Webp, "invalid header");
    if (auto checked = check_image_size(std::uint64_t(w), std::uint64_t(h)); !checked)
        return unexpected(checked.error());
    DecodedImage image;
    image.width = std::uint32_t(w);
    image.height = std::uint32_t(h);
    image.rgba.assign(std::size_t(w) * std::size_t(h) * 4, 0);
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return undecodable(ImageFormat::Webp, "library version mismatch");
    config.output.colorspace = MODE_RGBA;
    // libwebp writes directly into `image.rgba`, which must therefore keep its size and place
    // until WebPDecode returns. The stride is in bytes, four per pixel.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.rgba.data();
    config.output.u.RGBA.stride = w * 4;
    config.output.u.RGBA.size = image.rgba.size();
    VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
    // Runs before the status is looked at, so success and failure both pass through it. External
    // memory is not freed by it.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return undecodable(ImageFormat::Webp, webp_status_text(status));
    return image;
}

} // namespace

// ---- decode_image ----

std::optional<ImageFormat> image_format(std::span<const std::uint8_t> data) {
    // The signatures differ in their first byte, so the order of these tests does not matter.
    if (starts_with(data, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return ImageFormat::Png;
    if (starts_with(data, {0xFF, 0xD8})) return ImageFormat::Jpeg;
    if (starts_with(data, {'G', 'I', 'F', '8'})) return ImageFormat::Gif;
    if (starts_with(data, {'B', 'M'})) return ImageFormat::Bmp;
    // RIFF is a container for other data too, such as WAV, so the form type at bytes 8 to 11
    // decides.
    if (starts_with(data, {'R', 'I', 'F', 'F'}) && data.size() >= 12 &&
        std::memcmp(data.data() + 8, "WEBP", 4) == 0)
        return ImageFormat::Webp;
    return std::nullopt;
}

Result<void> check_image_size(std::uint64_t width, std::uint64_t height) {
    // The sides are tested first, so the product is only formed for sides within the limit. A zero
    // side passes.
    if (width > kMaxImageSide || height > kMaxImageSide || width * height * 4 > kMaxImageRgbaBytes)
        return fail(fmt::format("Bild zu groß: {} × {} Pixel", width, height));
    return {};
}

Result<DecodedImage> decode_image(std::span<const std::uint8_t> data) {
    std::optional<ImageFormat> format = image_format(data);
    if (!format) return fail("Unbekanntes Bildformat");
    switch (*format) {
    case ImageFormat::Jpeg:
        return decode_jpeg(data);
    case ImageFormat::Webp:
        return decode_webp(data);
    // PNG, GIF and BMP, the remaining results of image_format.
    default:
        return decode_stb(*format, data);
    }
}

// By a table of every alpha and value.
void unpremultiply(std::uint8_t* rgba) {
    // Built once, on the first call. With alpha 128, value 64 becomes 64 × 255 / 128 = 127, and
    // 200 would become 398 and is capped at 255. Alpha 0 keeps the value, which also avoids
    // dividing by zero.
    static const std::array<std::uint8_t, 256 * 256> table = [] {
        std::array<std::uint8_t, 256 * 256> t{};
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned v = 0; v < 256; ++v)
                t[a << 8 | v] = std::uint8_t(a == 0 || a == 255 ? v : std::min(v * 255 / a, 255u));
        return t;
    }();
    // Alpha selects a row of 256 entries and the colour value indexes it; alpha itself stays
    // unchanged.
    const std::uint8_t* row = table.data() + (unsigned(rgba[3]) << 8);
    rgba[0] = row[rgba[0]];
    rgba[1] = row[rgba[1]];
    rgba[2] = row[rgba[2]];
}

} // namespace qz::import
