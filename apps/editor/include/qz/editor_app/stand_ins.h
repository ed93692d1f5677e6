#pragma once
// What the shell reads and calls of the stage canvas and the export before those exist: the canvas's current
// drag, the pen path's finish and the subselection point's removal, and `export_movie`. These stand-ins keep
// the shell's steps in place and change nothing; the stage canvas and the export replace them with their own
// of the same names.

#include "qz/editor_app/export_options.h"
#include "qz/editor_app/translation.h"

#include <qz/core/model.h>
#include <qz/core/result.h>
#include <qz/editor/editor_state.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qz::editor_app {

// The drag kinds of the stage canvas, in their stored order.
enum class CanvasDrag : std::uint8_t {
    Pan, Move, Box, Lasso, Scale, Rotate, Shape, Stroke, Eraser, Point, FillHandle, PenHandle, Guide
};

// The stage view's state, kept for the whole run.
struct CanvasState {
    std::optional<CanvasDrag> drag;  // the drag in progress, none between drags

    static CanvasState make() { return {}; }
    // Adds the pen path being drawn as a shape (open or closed). Stand-in: nothing happens.
    void finish_pen_path(editor::EditorState&, bool /*closed*/) {}
};

// Removes the subselection tool's chosen point from its path; true when one was removed. Stand-in: none is.
inline bool delete_selected_point(editor::EditorState&) { return false; }

struct EditorApp;

// What an export ends with: a text for the export window (such as the saved path), none when the user
// cancelled the file or folder chooser, or an error.
using ExportOutcome = Result<std::optional<std::string>>;

// Runs the export the options describe, within the frame. Stand-in: every export fails.
inline ExportOutcome export_movie(EditorApp&, const ExportOptions&) {
    return fail(tr("Der Export ist in dieser Version noch nicht verfügbar"));
}

}  // namespace qz::editor_app
