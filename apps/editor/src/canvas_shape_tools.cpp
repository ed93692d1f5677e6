// The drawing tools on the canvas: a line, rectangle, ellipse or polygon/star from a snapped drag, and the
// pencil's and brush's freehand strokes from raw points. Their shapes are built by qz/editor/shape_tools.h;
// this side decodes the pointer, draws the freehand preview and adds the finished element.

#include "canvas_shape_tools_p.h"

#include "stage_canvas_p.h"

#include "qz/editor_app/canvas_view.h"
#include "qz/editor_app/editor_app.h"

#include <qz/editor/shape_tools.h>
#include <qz/editor/stage_tools.h>
#include <qz/ui/colors.h>

#include <cmath>
#include <utility>
#include <vector>

namespace qz::editor_app::detail {

namespace {

using editor::EditorState;
using editor::Tool;

editor::ShapeModifiers shape_modifiers(const ui::Modifiers& m) { return {m.shift, m.alt}; }

// The pointer's point for a shape drag: snapped unless Ctrl is held.
Point shape_point(CanvasFrame& f, Point stage) {
    if (f.modifiers.ctrl) return stage;
    return editor::snap_point(f.app.canvas.snap_lines, f.app.state, stage.x, stage.y, {});
}

// Takes an id for the element and adds it; a refusal of `add_element` leaves its message.
void commit(EditorState& s, Element element) {
    const Result<std::uint64_t> id = s.document.take_ids();
    if (!id) return;
    element.id = *id;
    s.pending_change = true;
    s.add_element(std::move(element));
}

}  // namespace

bool is_shape_tool(Tool tool) {
    return tool == Tool::Line || tool == Tool::Rectangle || tool == Tool::Ellipse || tool == Tool::PolygonStar;
}
bool is_stroke_tool(Tool tool) { return tool == Tool::Pencil || tool == Tool::Brush; }

void drawing_press(CanvasFrame& f, Tool tool, Point stage) {
    if (is_shape_tool(tool)) {
        const Point start = editor::snap_point(f.app.canvas.snap_lines, f.app.state, stage.x, stage.y, {});
        f.app.canvas.drag = ShapeDrag{start, start};
    } else if (is_stroke_tool(tool) && std::isfinite(stage.x) && std::isfinite(stage.y)) {
        f.app.canvas.drag = StrokeDrag{{stage}};
    }
}

bool drawing_drag_update(CanvasFrame& f, CanvasDrag& drag, Point stage) {
    if (auto* shape = std::get_if<ShapeDrag>(&drag)) {
        shape->current = shape_point(f, stage);
        return true;
    }
    if (auto* stroke = std::get_if<StrokeDrag>(&drag)) {
        editor::add_stroke_point(stroke->points, stage, f.app.state.zoom);
        return true;
    }
    return false;
}

bool drawing_drag_release(CanvasFrame& f, CanvasDrag& drag, Point stage) {
    EditorState& s = f.app.state;
    if (auto* shape = std::get_if<ShapeDrag>(&drag)) {
        const Point end = shape_point(f, stage);
        if (std::optional<Element> e = editor::build_tool_shape(s, shape->start.x, shape->start.y, end.x, end.y,
                                                                shape_modifiers(f.modifiers), 0))
            commit(s, std::move(*e));
        return true;
    }
    if (auto* stroke = std::get_if<StrokeDrag>(&drag)) {
        // The release point always joins, so a click makes two equal points.
        if (std::isfinite(stage.x) && std::isfinite(stage.y)) stroke->points.push_back(stage);
        if (std::optional<Element> e = editor::stroke_shape(s, s.tool, stroke->points, 0)) commit(s, std::move(*e));
        return true;
    }
    return false;
}

void stroke_overlay(CanvasFrame& f) {
    const CanvasState& c = f.app.canvas;
    if (!drag_is(c.drag, CanvasDragKind::Stroke)) return;
    const std::optional<editor::StrokePreview> look = editor::stroke_preview(f.app.state, f.app.state.tool);
    if (!look) return;
    const Rgba k = look->color;
    overlay_polyline(f, editor::stage_points_to_screen(std::get<StrokeDrag>(*c.drag).points, f.view), false,
                     ui::from_premultiplied(k.r, k.g, k.b, k.a), look->width);
}

std::optional<Element> shape_preview(const CanvasFrame& f) {
    const CanvasState& c = f.app.canvas;
    if (!drag_is(c.drag, CanvasDragKind::Shape)) return std::nullopt;
    const ShapeDrag& shape = std::get<ShapeDrag>(*c.drag);
    std::optional<Element> e = editor::build_tool_shape(f.app.state, shape.start.x, shape.start.y, shape.current.x,
                                                        shape.current.y, shape_modifiers(f.modifiers), 0);
    if (e) e->alpha = 0.85f;
    return e;
}

}  // namespace qz::editor_app::detail
