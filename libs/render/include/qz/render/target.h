#pragma once
// Render scenes to pixels offscreen, as RGBA rows for export, and PNG encoding of such rows. (On screen,
// libs/ui's `SceneTarget` shows them.)

#include "qz/core/model.h"
#include "qz/core/result.h"
#include "qz/render/raster.h"
#include "qz/render/render_scene.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qz::render {

// Renders offscreen at the clamped size; width × height × 4 RGBA bytes, straight alpha, rows top to bottom.
Result<std::vector<std::uint8_t>> render_offscreen(const RenderScene& scene, std::uint32_t width,
                                                   std::uint32_t height, Color base);

// A PNG (RGBA, 8 bits, not interlaced) of the pixels; fails when their count does not match the size.
Result<Bytes> encode_png(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height);

// The error texts of the offscreen path.
std::string offscreen_render_error(const std::string& cause);  // "Render-Fehler: {}"
std::string offscreen_gpu_error(const std::string& cause);     // "GPU: {}"

}  // namespace qz::render
