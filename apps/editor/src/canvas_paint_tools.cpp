// The paint tools on the stage canvas: presses of the paint bucket, ink bottle and eyedropper (one press,
// no drag), the eraser's drag with its trail and the circle following the pointer, and the gradient
// transform tool's handle drags and overlay. Their maths is qz/editor/paint_tools.h.

#include "canvas_paint_tools_p.h"

#include "qz/editor_app/canvas_view.h"
#include "qz/editor_app/editor_app.h"
#include "stage_canvas_p.h"

#include <qz/editor/paint_tools.h>
#include <qz/ui/colors.h>

#include <imgui.h>

#include <cmath>
#include <vector>

namespace qz::editor_app::detail {

namespace {

using editor::EditorState;
using editor::ScreenPoint;
using editor::Tool;

constexpr std::uint32_t kWhite = ui::from_premultiplied(255, 255, 255, 255);
// Premultiplied, so equal channels and alpha mean white at 110/255, about 43 % opaque.
constexpr std::uint32_t kEraserTrail = ui::from_premultiplied(110, 110, 110, 110);

// A width or radius in screen points, at least `least`, at most the drawable range (NaN gives `least`):
// the painter's circles index a table by their radius.
float screen_size(double v, double least) { return float(std::fmin(std::fmax(v, least), double(kMaxScreenCoord))); }

void gradient_press(CanvasFrame& f, Point p) {
    EditorState& s = f.app.state;
    // Handles are tried before the stage items, so a handle lying over another item is gripped
    // instead of selecting that item. The grip test works in screen points, hence the conversion
    // back from the stage point.
    if (std::optional<editor::FillGrip> grip = editor::grip_fill_handle(s, f.view, f.view.to_screen(p.x, p.y))) {
        // The drag keeps the fill, the inverse and the point as they were at the press;
        // `paint_drag_update` computes each new fill from these.
        f.app.canvas.drag = FillHandleDrag{grip->handle.kind, grip->handle.element, grip->inverse, p, std::move(grip->fill)};
        return;
    }
    if (std::optional<editor::StageItem> hit = editor::stage_hit_test(s, p.x, p.y)) {
        // A hit makes its layer current and replaces the selection with that one element. A miss
        // clears the selection but leaves the layer as it is.
        s.current_layer = hit->layer;
        s.selection = {hit->element.id};
    } else {
        s.selection.clear();
    }
}

void gradient_overlay(CanvasFrame& f) {
    const EditorState& s = f.app.state;
    if (s.tool != Tool::GradientTransform) return;
    const std::vector<editor::FillHandle> handles = editor::gradient_handles(s);
    if (handles.empty()) return;
    // The line from handle 0 to handle 1 of the first selected item, when it is a gradient.
    const std::vector<editor::StageItem> selected = s.selected_items();
    // `first` points into `selected`, so that vector has to stay alive while the pointer is used.
    const Shape* first = selected.empty() ? nullptr : selected.front().element.get<Shape>();
    if (first && first->fill && (first->fill->is<Paint::Linear>() || first->fill->is<Paint::Radial>())) {
        const std::uint64_t id = selected.front().element.id;
        std::optional<ScreenPoint> ends[2];
        // Handles of other selected elements are passed over, and the first of each kind wins. If
        // either end is missing, no line is drawn.
        for (const editor::FillHandle& h : handles)
            if (h.element == id && h.kind < 2 && !ends[h.kind]) ends[h.kind] = f.view.to_screen(h.point.x, h.point.y);
        if (ends[0] && ends[1]) overlay_line(f, ends[0]->x, ends[0]->y, ends[1]->x, ends[1]->y, kAccent);
    }
    // The circles come after the line and cover its ends. Handles of every selected gradient are
    // drawn, not just those of the first item.
    for (const editor::FillHandle& h : handles) {
        const ScreenPoint c = f.view.to_screen(h.point.x, h.point.y);
        if (!overlay_drawable(c)) continue;
        f.painter->AddCircleFilled({c.x, c.y}, 5, kWhite);
        f.painter->AddCircle({c.x, c.y}, 5, kAccent, 0, 1.5f);
    }
}

void eraser_trail(CanvasFrame& f) {
    const CanvasState& c = f.app.canvas;
    if (!drag_is(c.drag, CanvasDragKind::Eraser)) return;
    const std::vector<Point>& points = std::get<EraserDrag>(*c.drag).points;
    std::vector<ScreenPoint> screen;
    screen.reserve(points.size());
    for (const Point& p : points) screen.push_back(f.view.to_screen(p.x, p.y));
    // The trail is as wide as the eraser on screen: size 20 at zoom 2 gives 40 points, and a tiny
    // eraser still shows 1 point.
    overlay_polyline(f, screen, false, kEraserTrail, screen_size(f.app.state.eraser_size * double(f.view.zoom), 1));
}

void eraser_circle(CanvasFrame& f) {
    const EditorState& s = f.app.state;
    // The circle is hidden during any drag, where the eraser's trail takes over, and when the
    // pointer is missing or off the canvas.
    if (s.tool != Tool::Eraser || f.app.canvas.drag || !f.pointer || !f.canvas.contains(*f.pointer)) return;
    // Half the size, since this is a radius: size 20 at zoom 2 gives 20 points, which matches the
    // trail's width of 40. It never falls below 2.
    const float r = screen_size(s.eraser_size * double(f.view.zoom) * 0.5, 2);
    f.painter->AddCircle({f.pointer->x, f.pointer->y}, r, kWhite, 0, 1);
}

}  // namespace

bool paint_tool_press(CanvasFrame& f, Tool tool, Point p) {
    switch (tool) {
    case Tool::PaintBucket:
    case Tool::InkBottle:
    case Tool::Eyedropper: editor::paint_press(f.app.state, tool, p.x, p.y); return true;
    // The drag starts with the press point in its list; `paint_drag_update` relies on this when it
    // takes the last point.
    case Tool::Eraser: f.app.canvas.drag = EraserDrag{{p}}; return true;
    case Tool::GradientTransform: gradient_press(f, p); return true;
    default: return false;
    }
}

bool paint_drag_update(CanvasFrame& f, CanvasDrag& drag, Point p) {
    if (auto* eraser = std::get_if<EraserDrag>(&drag)) {
        const Point last = eraser->points.back();
        // The threshold is 0.75 screen points expressed in stage units, 0.375 at zoom 2, so that a
        // resting or slow pointer does not pile up points.
        if (std::hypot(p.x - last.x, p.y - last.y) > 0.75 / double(f.view.zoom)) eraser->points.push_back(p);
        return true;
    }
    if (auto* handle = std::get_if<FillHandleDrag>(&drag)) {
        // The fill is worked out from the state at the press and the current point, so rounding
        // does not add up over the frames. Without a result the element keeps its present fill.
        if (std::optional<Paint> fill = editor::dragged_fill(handle->fill, handle->kind, handle->inverse, handle->press, p))
            f.app.state.set_fill_geometry(handle->element, *fill);
        return true;
    }
    return false;
}

bool paint_drag_release(CanvasFrame& f, CanvasDrag& drag, Point p) {
    if (auto* eraser = std::get_if<EraserDrag>(&drag)) {
        // The release point joins without the distance test, so the stroke ends where the pointer
        // was let go and a plain click gives two equal points.
        if (std::isfinite(p.x) && std::isfinite(p.y)) eraser->points.push_back(p);
        // Erasing happens here, once for the whole stroke; until then the drag has only collected
        // points for the trail.
        editor::erase_stroke(f.app.state, eraser->points, f.modifiers.shift);
        return true;
    }
    // A handle drag has already written its geometry during the updates, so its release is only
    // claimed.
    return std::holds_alternative<FillHandleDrag>(drag);
}

void paint_overlay(CanvasFrame& f, OverlayRow row) {
    switch (row) {
    case OverlayRow::Gradient: gradient_overlay(f); break;
    case OverlayRow::Drag: eraser_trail(f); break;
    case OverlayRow::EraserCircle: eraser_circle(f); break;
    default: break;
    }
}

}  // namespace qz::editor_app::detail
