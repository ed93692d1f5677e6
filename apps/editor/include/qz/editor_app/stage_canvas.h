#pragma once
// The stage canvas and the zoom control, the bodies of `Slots::stage_canvas` and `Slots::zoom_control`.
//
// One frame of the canvas, in order: (1) the canvas rectangle, the stage area (inside the rulers when they
// are shown) and one interactive region over all of it; (2) fitting; (3) the stage image; (4) grid,
// guides, snap lines and, inside a symbol, the origin cross; (5) pointer, modifiers and Space-pan; (6)
// wheel and pinch; (7) a library drop; (8) press decoding; (9) the drag's update; (10) its release; (11)
// the tools' overlays and the dragged guide; (12) the rulers; (13) the cursor; (14) the in-place text
// editor; (15) the pointer's coordinates for the status line.

namespace qz::ui {
struct FrameContext;
}

namespace qz::editor_app {

struct EditorApp;

void stage_canvas(EditorApp& app, ui::FrameContext& ctx);
// The zoom as a percentage field (2 to 6400 %) and the fit-to-window button.
void zoom_control(EditorApp& app, ui::FrameContext& ctx);

}  // namespace qz::editor_app
