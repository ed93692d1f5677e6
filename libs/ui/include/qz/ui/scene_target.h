#pragma once
// A render scene shown in the user interface: rasterised, uploaded into an OpenGL texture and drawn into
// the current UI window.

#include "qz/core/model.h"
#include "qz/core/result.h"
#include "qz/render/raster.h"
#include "qz/render/render_scene.h"
#include "qz/ui/frame_input.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace qz::ui {

// One view's render target: the scene rasterised and uploaded into a GL texture that is reused across
// frames and re-specified (under the same texture id) when the size changes. Needs a current GL context.
class SceneTarget {
public:
    SceneTarget() = default;
    SceneTarget(const SceneTarget&) = delete;
    SceneTarget& operator=(const SceneTarget&) = delete;
    ~SceneTarget();

    // Renders the scene and shows it in `rect` (points) of the current UI window, or the last error in red.
    void paint(const render::RenderScene& scene, Rect rect, render::Color base);
    // Shows the last rendered texture (or the last error) again, without rendering: for frames whose scene
    // did not change.
    void show(Rect rect) const;
    // Renders at the given pixel size (each side clamped to 1..8192) and returns the GL texture id.
    Result<std::uint32_t> render(const render::RenderScene& scene, std::uint32_t width, std::uint32_t height,
                                 render::Color base);

    const std::optional<std::string>& last_error() const { return last_error_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

private:
    bool started_ = false;
    std::uint32_t texture_ = 0;
    std::uint32_t width_ = 0, height_ = 0;
    render::Pixmap pixmap_;
    std::optional<std::string> last_error_;
};

// The pixel size of a rectangle in points: rounded, negative sides becoming 0.
std::pair<std::uint32_t, std::uint32_t> pixel_size(Rect rect, float pixels_per_point);

}  // namespace qz::ui
