#pragma once
// Render scenes to pixels: on screen through an OpenGL texture that the user interface shows, offscreen as
// RGBA rows for export, and PNG encoding of such rows.

#include "qz/core/model.h"
#include "qz/core/result.h"
#include "qz/render/raster.h"
#include "qz/render/render_scene.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qz::render {

// A rectangle in UI points.
struct PointRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// One view's render target: the scene rasterised and uploaded into a GL texture that is reused across
// frames and re-specified (under the same texture id) when the size changes. Needs a current GL context.
class SceneTarget {
public:
    SceneTarget() = default;
    SceneTarget(const SceneTarget&) = delete;
    SceneTarget& operator=(const SceneTarget&) = delete;
    ~SceneTarget();

    // Renders the scene and shows it in `rect` of the current UI window, or the last error in red.
    void paint(const RenderScene& scene, PointRect rect, Color base);
    // Shows the last rendered texture (or the last error) again, without rendering: for frames whose scene
    // did not change.
    void show(PointRect rect) const;
    // Renders at the given pixel size (each side clamped to 1..8192) and returns the GL texture id.
    Result<std::uint32_t> render(const RenderScene& scene, std::uint32_t width, std::uint32_t height, Color base);

    const std::optional<std::string>& last_error() const { return last_error_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

private:
    bool started_ = false;
    std::uint32_t texture_ = 0;
    std::uint32_t width_ = 0, height_ = 0;
    Pixmap pixmap_;
    std::optional<std::string> last_error_;
};

// The pixel size of a rectangle in points: rounded, negative sides becoming 0.
std::pair<std::uint32_t, std::uint32_t> pixel_size(PointRect rect, float pixels_per_point);

// Renders offscreen at the clamped size; width × height × 4 RGBA bytes, straight alpha, rows top to bottom.
Result<std::vector<std::uint8_t>> render_offscreen(const RenderScene& scene, std::uint32_t width,
                                                   std::uint32_t height, Color base);

// A PNG (RGBA, 8 bits, not interlaced) of the pixels; fails when their count does not match the size.
Result<Bytes> encode_png(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height);

// The error texts of the offscreen path.
std::string offscreen_render_error(const std::string& cause);  // "Render-Fehler: {}"
std::string offscreen_gpu_error(const std::string& cause);     // "GPU: {}"

}  // namespace qz::render
