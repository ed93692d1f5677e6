// The on-screen render target: Cairo pixels uploaded into a GL texture that the UI shows.

#include "qz/ui/scene_target.h"

#include <GL/gl.h>
#include <fmt/format.h>
#include <imgui.h>

#include <cmath>

namespace qz::ui {

using render::Color;
using render::RenderScene;

// Draws a scene into a Cairo pixmap, uploads it as one reusable GL texture and places that in the
// current ImGui window. A paint turns the rectangle into framebuffer pixels, renders at that size
// and then shows the result. The steps share the texture with its last size and the last error: a
// failed render leaves its message there, and showing then draws the message instead of the
// picture. Rendering needs a current GL context, and showing needs an open ImGui window.
std::pair<std::uint32_t, std::uint32_t> pixel_size(Rect rect, float ppp) {
    auto side = [](double v) -> std::uint32_t {
        v = std::round(v);
        // Written as a negated test so that NaN gives 0 too, along with zero and negative sides.
        if (!(v > 0)) return 0;
        // Converting a double beyond the 32-bit range is undefined, so large sides stop at the
        // maximum.
        return v >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(v);
    };
    return {side(double(rect.max.x - rect.min.x) * ppp), side(double(rect.max.y - rect.min.y) * ppp)};
}

SceneTarget::~SceneTarget() {
    if (texture_) {
        GLuint t = texture_;
        glDeleteTextures(1, &t);
    }
}

Result<std::uint32_t> SceneTarget::render(const RenderScene& scene, std::uint32_t width, std::uint32_t height,
                                          Color base) {
    // Checked until it succeeds once: without a current context glGetString returns null, and a
    // later call may try again.
    if (!started_) {
        if (!glGetString(GL_VERSION)) {
            std::string message = "Der Renderer konnte nicht gestartet werden: kein OpenGL-Kontext";
            last_error_ = message;
            return fail(message);
        }
        started_ = true;
    }
    width = render::clamp_render_size(width);
    height = render::clamp_render_size(height);
    if (auto r = render::rasterize(scene, width, height, base, pixmap_); !r) {
        last_error_ = fmt::format("Render-Fehler: {}", r.error().message);
        return fail(*last_error_);
    }
    // The UI blends with straight alpha; Cairo's pixels are premultiplied.
    std::vector<std::uint8_t> rgba = render::to_rgba(pixmap_);
    // Unpack state is global to the context and other code may have changed it. Four-byte RGBA
    // pixels in tightly packed rows need exactly these values.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (!texture_) {
        GLuint t = 0;
        glGenTextures(1, &t);
        texture_ = t;
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    // A new size needs new storage; at an unchanged size only the pixels are replaced. The sizes
    // compared are the clamped ones.
    if (width != width_ || height != height_) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba.data());
        width_ = width;
        height_ = height;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE,
                        rgba.data());
    }
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        last_error_ = fmt::format("Render-Fehler: OpenGL-Fehler 0x{:x}", e);
        return fail(*last_error_);
    }
    last_error_.reset();
    return texture_;
}

// The render result can be dropped because a failure is also kept in last_error_, which show
// reads.
void SceneTarget::paint(const RenderScene& scene, Rect rect, Color base) {
    float ppp = ImGui::GetIO().DisplayFramebufferScale.x;
    auto [w, h] = pixel_size(rect, ppp > 0 ? ppp : 1);
    (void)render(scene, w, h, base);
    show(rect);
}

void SceneTarget::show(Rect rect) const {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (!last_error_ && texture_) {
        // Texture coordinates run from (0, 0) to (1, 1) without a flip, since the first row
        // uploaded is the top row.
        draw->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture_)), {rect.min.x, rect.min.y},
                       {rect.max.x, rect.max.y}, {0, 0}, {1, 1}, IM_COL32_WHITE);
        return;
    }
    if (!last_error_) return;
    ImFont* font = ImGui::GetFont();
    ImVec2 size = font->CalcTextSizeA(14, 1e9f, 0, last_error_->c_str());
    Point c = rect.center();
    // Centres the message: 200 × 14 points around (400, 300) start at (300, 293).
    ImVec2 at{c.x - size.x * 0.5f, c.y - size.y * 0.5f};
    draw->AddText(font, 14, at, IM_COL32(255, 0, 0, 255), last_error_->c_str());
}

}  // namespace qz::ui
