#pragma once
// Where the stage canvas hands over to the tools: a press by the current tool, each frame of a drag and its
// release by the drag's kind, and the tools' overlays in their rows of the overlay order. The canvas
// itself handles panning, guides, the double click, the Hand and the Zoom tool; the other tools fill these
// hooks. Until they do, a press, update or release of theirs does nothing and they draw nothing.
//
// Also here: the in-place text editor's steps and the shape tools' element builder that the canvas calls.

#include "qz/editor_app/canvas_state.h"

#include <qz/editor/editor_state.h>
#include <qz/editor/stage_view.h>
#include <qz/ui/frame_input.h>

#include <optional>
#include <string>

struct ImDrawList;

namespace qz::ui {
struct FrameContext;
}

namespace qz::editor_app {

struct EditorApp;

// What one frame of the canvas knows, as the tools see it. Screen values are in points.
struct CanvasFrame {
    EditorApp& app;
    ui::FrameContext& ctx;
    editor::StageView view;
    ui::Rect canvas;  // the whole canvas, rulers included
    ui::Rect area;    // the stage area
    std::optional<ui::Point> pointer;
    ui::Modifiers modifiers;
    ImDrawList* painter = nullptr;  // the window's painter; its clip is the stage area while overlays draw
    float pixels_per_point = 1;
};

// The overlays the tools draw, in drawing order (rows 5 to 10; 1 to 4 and 11, 12 are the canvas's).
enum class OverlayRow : std::uint8_t {
    Selection = 5,  // outlines, the selection frame, its handles
    Subselection,   // tool Subselection
    Gradient,       // tool GradientTransform
    Pen,            // tool Pen with at least one point
    Drag,           // the drag in progress (box, lasso, stroke, eraser trail; the guide is the canvas's)
    EraserCircle,   // tool Eraser, no drag, pointer over the canvas
};

// A press at the stage point with `tool` (neither Hand nor Zoom); any text editing has been finished.
void tool_press(CanvasFrame& frame, editor::Tool tool, Point stage);
// One frame of a drag of kind Move to PenHandle, with the pointer's stage point.
void tool_drag_update(CanvasFrame& frame, CanvasDrag& drag, Point stage);
// The end of such a drag at the pointer's stage point.
void tool_drag_release(CanvasFrame& frame, CanvasDrag& drag, Point stage);
void tool_overlay(CanvasFrame& frame, OverlayRow row);

// The text tool's press (canvas_text.cpp): a new, empty text element at the stage point, edited at once
// with the selection tool current; a refused one keeps the text tool.
void text_tool_press(CanvasFrame& frame, Point stage);
// The in-place text editor inside its floating area: a multi-line field over `buffer` at `font_size`
// screen points, taking the keyboard focus once when `focus` is set (and clearing it). A change is written
// into the edited text element `element` only and the field's character range is published; true when
// Escape ended the edit (the typed text stays).
bool edit_text_overlay(editor::EditorState& state, bool& focus, std::string& buffer, float font_size,
                       const Element& element);
// Ends in-place text editing (an empty text is deleted) and empties the editor's buffer.
void finish_text_edit(editor::EditorState& state, CanvasState& canvas);
// The element a shape tool draws from `start` to `end` with the tool's paints; none for a degenerate one.
std::optional<Element> build_tool_shape(const editor::EditorState& state, Point start, Point end);

}  // namespace qz::editor_app
