#pragma once
// The stage canvas's drawing steps, shared by its frame (stage_canvas.cpp), the stage image
// (stage_image.cpp) and the overlays (canvas_overlays.cpp).

#include "qz/editor_app/canvas_tools.h"

#include <qz/ui/colors.h>

#include <cstdint>
#include <vector>

namespace qz::editor_app::detail {

inline constexpr std::uint32_t kAccent = ui::from_premultiplied(61, 155, 255, 255);
inline constexpr std::uint32_t kGuideColor = ui::from_premultiplied(46, 211, 200, 255);

// Step 3: the scene refilled from the frame's items and shown (or the notice without a GPU).
void stage_image(CanvasFrame& f);
// Overlays 1 to 4: grid, guides, snap lines, origin cross.
void stage_underlays(CanvasFrame& f);
// The guide being dragged (row 9).
void dragged_guide(CanvasFrame& f);
// Overlay 11.
void rulers(CanvasFrame& f);
// Step 14: the in-place text editor over the edited text element (canvas_text.cpp); editing ends without
// the empty-text test once the element is gone from the stage, no text or no longer selected.
void text_host(CanvasFrame& f);

// A line between screen points, skipped when an end lies beyond the drawable range.
void overlay_line(CanvasFrame& f, float x0, float y0, float x1, float y1, std::uint32_t color);
// Whether a screen point lies within the drawable range (finite, within ±`kMaxScreenCoord`).
bool overlay_drawable(editor::ScreenPoint p);
// A polyline through the drawable points, cut after 2^20 of them; nothing for fewer than two.
void overlay_polyline(CanvasFrame& f, const std::vector<editor::ScreenPoint>& points, bool closed,
                      std::uint32_t color, float width);

}  // namespace qz::editor_app::detail
