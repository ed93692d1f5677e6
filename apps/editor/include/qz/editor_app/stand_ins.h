#pragma once
// What the shell reads and calls of the stage canvas and the test movie before those exist: the
// canvas's current drag, the pen path's finish and the subselection point's removal, the test-movie
// session with its focused input field. These stand-ins keep the shell's steps in place
// and change nothing; the stage canvas and the test movie replace them with their own of the
// same names.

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

// A running test of the movie on a copy of the document.
class TestMovieSession {
public:
    static TestMovieSession make(Document document, std::string file_name) {
        TestMovieSession s;
        s.document_ = std::move(document);
        s.file_name_ = std::move(file_name);
        return s;
    }
    const Document& document() const { return document_; }
    const std::string& file_name() const { return file_name_; }
    // Whether an input text field of the running movie holds the keyboard focus. Stand-in: never.
    bool has_focused_field() const { return false; }

private:
    Document document_;
    std::string file_name_;
};

}  // namespace qz::editor_app
