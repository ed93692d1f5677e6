// Offscreen rendering and PNG encoding.

#include "qz/render/target.h"

#include <fmt/format.h>
#include <png.h>

namespace qz::render {

// Draws a scene into straight-alpha RGBA bytes and packs such bytes into an in-memory PNG; the
// caller carries width and height between the two steps, and failures return as message text.
std::string offscreen_render_error(const std::string& cause) { return fmt::format("Render-Fehler: {}", cause); }
std::string offscreen_gpu_error(const std::string& cause) { return fmt::format("GPU: {}", cause); }

Result<std::vector<std::uint8_t>> render_offscreen(const RenderScene& scene, std::uint32_t width,
                                                   std::uint32_t height, Color base) {
    Pixmap pixmap;
    if (auto r = rasterize(scene, width, height, base, pixmap); !r) return fail(offscreen_render_error(r.error().message));
    // The sides here are the clamped ones: a requested width of 0 gives a buffer one pixel wide.
    return to_rgba(pixmap);
}

Result<Bytes> encode_png(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
    // The width limit, tested first, keeps the 64-bit product from overflowing; 2 × 3 pixels need
    // exactly 24 bytes.
    if (width == 0 || height == 0 || width > 0x7fffffff / 4 || rgba.size() != std::uint64_t(width) * height * 4)
        return fail(fmt::format("PNG: {} Bytes passen nicht zu {} × {} Pixeln", rgba.size(), width, height));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // A libpng macro that takes both addresses itself and encodes without a buffer, only to
    // measure.
    if (!png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr))
        return fail(fmt::format("PNG: {}", image.message));
    Bytes out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr))
        return fail(fmt::format("PNG: {}", image.message));
    out.resize(size);
    return out;
}

}  // namespace qz::render
