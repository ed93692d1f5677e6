// The tools' side of the stage canvas, kept as named stand-ins until each tool lands: presses, drag
// updates and releases of the tool drags do nothing, no tool draws an overlay, the pen path and the
// subselection point are left as they are, the text editor ends at once and the shape tools build nothing.

#include "qz/editor_app/canvas_tools.h"

namespace qz::editor_app {

void tool_press(CanvasFrame&, editor::Tool, Point) {}
void tool_drag_update(CanvasFrame&, CanvasDrag&, Point) {}
void tool_drag_release(CanvasFrame&, CanvasDrag&, Point) {}
void tool_overlay(CanvasFrame&, OverlayRow) {}

bool edit_text_overlay(editor::EditorState&, bool& focus, std::string&, float, const TextBox&) {
    focus = false;
    return false;
}

void finish_text_edit(editor::EditorState& state, CanvasState& canvas) {
    state.editing_text.reset();
    canvas.text_buffer.clear();
    canvas.focus_text = false;
}

std::optional<Element> build_tool_shape(const editor::EditorState&, Point, Point) { return std::nullopt; }

void CanvasState::finish_pen_path(editor::EditorState&, bool) {}

bool delete_selected_point(editor::EditorState&) { return false; }

}  // namespace qz::editor_app
