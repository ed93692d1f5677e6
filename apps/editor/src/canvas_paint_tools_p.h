#pragma once
// The paint tools' side of the stage canvas (canvas_paint_tools.cpp): the paint bucket, ink bottle,
// eyedropper, eraser and gradient transform tools' presses, drag frames, releases and overlays. The tool
// hooks (canvas_tools.cpp) hand over to these first; each says whether it took the event.

#include "qz/editor_app/canvas_tools.h"

namespace qz::editor_app::detail {

bool paint_tool_press(CanvasFrame& frame, editor::Tool tool, Point stage);
bool paint_drag_update(CanvasFrame& frame, CanvasDrag& drag, Point stage);
bool paint_drag_release(CanvasFrame& frame, CanvasDrag& drag, Point stage);
// Rows Gradient (the fill handles), Drag (the eraser trail) and EraserCircle; other rows draw nothing.
void paint_overlay(CanvasFrame& frame, OverlayRow row);

}  // namespace qz::editor_app::detail
