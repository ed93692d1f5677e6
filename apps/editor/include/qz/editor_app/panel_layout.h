#pragma once
// Step 7 of the frame: the panels around the stage. Until the panel layout of the window is built, the
// whole window is the central area (the zoom control above the stage canvas) over a status line at the
// bottom, with the menu bar on top.

namespace qz::ui {
struct FrameContext;
}

namespace qz::editor_app {

struct EditorApp;

void lay_out_panels(EditorApp& app, ui::FrameContext& ctx);

}  // namespace qz::editor_app
