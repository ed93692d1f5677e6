#pragma once
// The line, rectangle, ellipse, polygon/star, pencil and brush tools on the canvas (canvas_shape_tools.cpp):
// their presses, drag frames, releases, the freehand preview and the shape preview's element.

#include "qz/editor_app/canvas_tools.h"

#include <optional>

namespace qz::editor_app::detail {

// Whether the tool draws shapes from a drag (Line, Rectangle, Ellipse, PolygonStar) or freehand strokes
// (Pencil, Brush).
bool is_shape_tool(editor::Tool tool);
bool is_stroke_tool(editor::Tool tool);

// A press of one of these tools: a shape drag from the snapped point, or a stroke from the raw point.
void drawing_press(CanvasFrame& f, editor::Tool tool, Point stage);
// One frame of a shape or stroke drag; false for a drag of another kind.
bool drawing_drag_update(CanvasFrame& f, CanvasDrag& drag, Point stage);
// The release of a shape or stroke drag, adding its element; false for a drag of another kind.
bool drawing_drag_release(CanvasFrame& f, CanvasDrag& drag, Point stage);
// The freehand stroke in progress (overlay row 9).
void stroke_overlay(CanvasFrame& f);
// The element the shape drag in progress would add, at alpha 0.85, with the frame's Shift and Alt; none
// without a shape drag or for one too small.
std::optional<Element> shape_preview(const CanvasFrame& f);

}  // namespace qz::editor_app::detail
