#pragma once
// The CPU back end: replays a `RenderScene` into a Cairo image surface.

#include "qz/core/result.h"
#include "qz/core/worker_pool.h"
#include "qz/render/render_scene.h"

#include <cstdint>
#include <vector>

namespace qz::render {

// Render target and offscreen sizes are clamped to this many pixels per side (and 0 becomes 1).
inline constexpr std::uint32_t kMaxRenderSize = 8192;
std::uint32_t clamp_render_size(std::uint32_t side);

// Pixels as Cairo keeps them: premultiplied, 32 bits per pixel in native byte order (bytes B, G, R, A on
// little-endian machines), rows of exactly width × 4 bytes, top to bottom.
struct Pixmap {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> data;
};

// Clears the pixmap to `base` at the clamped size and draws the scene into it with area antialiasing.
// An item whose transform is singular or not finite is skipped rather than failing the frame.
// A large frame is drawn as horizontal bands, in parallel on the shared worker pool; how it is cut depends
// only on its size and content, so a frame comes out the same on any number of cores.
Result<void> rasterize(const RenderScene& scene, std::uint32_t width, std::uint32_t height, Color base,
                       Pixmap& out);
// The same in `bands` bands (0: as the form above cuts it; 1: the whole frame at once) on the threads of
// `pool`, which changes no pixel. Against one band, fills and clips come out the same in bands; strokes,
// gradients, images, glyphs and layers that blend or fade may differ by a rounding step or two, as Cairo
// places their arithmetic by what each band draws of them.
Result<void> rasterize(const RenderScene& scene, std::uint32_t width, std::uint32_t height, Color base,
                       Pixmap& out, std::uint32_t bands, WorkerPool& pool);

// How many bands a frame of this size is cut into: one below 256 × 256 pixels, bands of at least 16 rows,
// at most 64. A frame that is mostly glyph runs is drawn in one band (Cairo draws glyphs on one thread at a
// time).
std::uint32_t raster_bands(std::uint32_t width, std::uint32_t height);

// RGBA bytes, straight alpha, width × height × 4 (what PNG encoders and video pipes take).
std::vector<std::uint8_t> to_rgba(const Pixmap& pixmap);

}  // namespace qz::render
