#pragma once
// Image decoding for every importer: PNG, GIF (its first frame) and BMP through stb_image, JPEG through
// libjpeg-turbo (arithmetic coding, tables-only streams before the image), WebP through libwebp. The size
// is read before anything is decoded, so that a few header bytes cannot make a decoder allocate gigabytes.

#include <qz/core/model.h>
#include <qz/core/project_file.h>
#include <qz/core/result.h>

#include <cstdint>
#include <optional>
#include <span>

namespace qz::import {

// The most bytes of RGBA an imported image may take.
inline constexpr std::uint64_t kMaxImageRgbaBytes = std::uint64_t(512) << 20;

enum class ImageFormat : std::uint8_t { Png, Jpeg, Gif, Bmp, Webp };

// The format told by the leading bytes, or none.
std::optional<ImageFormat> image_format(std::span<const std::uint8_t> data);

struct DecodedImage {
    std::uint32_t width = 0, height = 0;
    Bytes rgba; // width × height × 4, straight alpha, rows top to bottom
};

// Fails with "Bild zu groß: {} × {} Pixel" when a side exceeds `kMaxImageSide` (such a picture would load
// back empty from a saved project) or the RGBA bytes exceed `kMaxImageRgbaBytes`.
Result<void> check_image_size(std::uint64_t width, std::uint64_t height);

// Fails with "Unbekanntes Bildformat", the size check's error, or "{PNG…}-Bild konnte nicht dekodiert
// werden" with the decoder's own text as the cause.
Result<DecodedImage> decode_image(std::span<const std::uint8_t> data);

// One premultiplied RGBA pixel back to straight colour, in place: each colour v × 255 ÷ A rounded down and
// held at 255; an alpha of 0 or 255 keeps the bytes.
void unpremultiply(std::uint8_t* rgba);

} // namespace qz::import
