#pragma once
// The CPU back end: replays a `RenderScene` into a Cairo image surface.

#include "qz/core/result.h"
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
Result<void> rasterize(const RenderScene& scene, std::uint32_t width, std::uint32_t height, Color base,
                       Pixmap& out);

// RGBA bytes, straight alpha, width × height × 4 (what PNG encoders and video pipes take).
std::vector<std::uint8_t> to_rgba(const Pixmap& pixmap);

}  // namespace qz::render
