// The stage image: the onion-skin frames and the current frame of the timeline being edited, the stage
// rectangle and the shape tools' preview, rendered into the canvas's scene and shown over the stage area.
// A frame whose scene, pixel size and base colour match the last painted one is shown again unrendered.

#include "canvas_shape_tools_p.h"
#include "stage_canvas_p.h"

#include "qz/editor_app/canvas_view.h"
#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/translation.h"

#include <qz/core/display.h>
#include <qz/render/scene_renderer.h>
#include <qz/ui/scene_target.h>
#include <qz/ui/window.h>

#include <imgui.h>

#include <cmath>
#include <utility>

namespace qz::editor_app::detail {

namespace {

constexpr Rgba kPasteboard{42, 44, 49, 255};

// Onion skins: the neighbouring frames with movie clips standing, their drawn items faded.
void onion_items(const editor::EditorState& s, const Timeline& timeline, std::vector<RenderItem>& items) {
    if (!s.onion_skin || s.playing) return;
    StaticVisitor visitor;
    for (const OnionFrame& onion : onion_frames(s.current_frame, s.frame_count())) {
        const std::size_t first = items.size();
        build_timeline_items(s.document, timeline, onion.frame, DrawState{}, true, visitor, items, 0);
        for (std::size_t i = first; i < items.size(); ++i) {
            RenderItem& item = items[i];
            if (auto* shape = item.get<RenderItem::Shape>()) shape->alpha *= onion.alpha;
            else if (auto* text = item.get<RenderItem::Text>()) text->alpha *= onion.alpha;
            else if (auto* bitmap = item.get<RenderItem::Bitmap>()) bitmap->alpha *= onion.alpha;
        }
    }
}

void render_all(render::RenderScene& scene, const Document& document, const std::vector<RenderItem>& items,
                const Affine& view, render::RenderCache& cache) {
    std::size_t cursor = 0;
    while (cursor < items.size()) {
        const std::size_t before = cursor;
        render::SceneRenderer::render_items(scene, document, items, items.size(), cursor, view, cache, std::nullopt);
        if (cursor == before) ++cursor;  // never stall on an item the walk does not take
    }
}

}  // namespace

void stage_image(CanvasFrame& f) {
    editor::EditorState& s = f.app.state;
    CanvasState& c = f.app.canvas;
    if (!c.render_cache) c.render_cache = std::make_unique<render::RenderCache>();
    c.scene.reset();
    const Affine view = f.view.image_affine(f.pixels_per_point);

    // Built from the state as it stands before any tool writes in this frame.
    {
        const Timeline& timeline = s.current_timeline();
        std::vector<RenderItem> items;
        onion_items(s, timeline, items);
        std::vector<RenderItem> current = display_list(s.document, timeline, s.current_frame, s.playing);
        if (items.empty()) items = std::move(current);
        else items.insert(items.end(), std::make_move_iterator(current.begin()), std::make_move_iterator(current.end()));

        const double W = s.document.width, H = s.document.height;
        if (s.edit_path.empty() && W > 0 && H > 0) {
            // A stage beyond any screen is drawn to a size the rasteriser still handles.
            constexpr double kFar = 1e9;
            c.scene.fill(FillRule::NonZero, view, render::SolidBrush{render::Color::from_rgba(s.document.background)},
                         std::nullopt, render::rect_path(0, 0, std::fmin(W, kFar), std::fmin(H, kFar)));
        }
        render_all(c.scene, s.document, items, view, *c.render_cache);
    }

    // The shape drag's element, with the Shift and Alt the release would apply.
    {
        if (std::optional<Element> element = shape_preview(f)) {
            std::vector<RenderItem> preview;
            StaticVisitor visitor;
            build_element_items(s.document, *element, 0, DrawState{}, true, visitor, preview, 0);
            render_all(c.scene, s.document, preview, view, *c.render_cache);
        }
    }

    const ui::Rect rect = f.area;
    if (f.app.render_state && f.ctx.gpu) {
        if (!c.target) c.target = std::make_unique<ui::SceneTarget>();
        const auto size = ui::pixel_size(rect, f.pixels_per_point);
        if (c.painted && size == c.painted_size && c.scene == c.painted_scene) {
            c.target->show(rect);
        } else {
            c.target->paint(c.scene, rect, render::Color::from_rgba(kPasteboard));
            // The painted scene is kept for the next frame's comparison; the other buffer is refilled.
            std::swap(c.scene, c.painted_scene);
            c.painted_size = size;
            c.painted = true;
        }
        return;
    }
    ImFont* font = f.ctx.fonts.proportional(16);
    const char* notice = tr("Kein GPU-Renderer verfügbar (OpenGL)");
    if (!font) return;
    const ImVec2 size = font->CalcTextSizeA(16, 1e9f, 0, notice);
    const ui::Point centre = f.area.center();
    f.painter->AddText(font, 16, {centre.x - size.x / 2, centre.y - size.y / 2}, IM_COL32(255, 0, 0, 255), notice);
}

}  // namespace qz::editor_app::detail
