#pragma once
// What the shell reads and calls of the test movie and the export before those exist: the test-movie
// session with its focused input field, and `export_movie`. These stand-ins keep the shell's steps in place
// and change nothing; the test movie and the export replace them with their own of the same names. (The
// stage canvas's state is canvas_state.h; its tools' stand-ins are in canvas_tools.h.)

#include "qz/editor_app/canvas_state.h"
#include "qz/editor_app/export_options.h"
#include "qz/editor_app/translation.h"

#include <qz/core/model.h>
#include <qz/core/result.h>
#include <qz/editor/editor_state.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qz::editor_app {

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

struct EditorApp;

// What an export ends with: a text for the export window (such as the saved path), none when the user
// cancelled the file or folder chooser, or an error.
using ExportOutcome = Result<std::optional<std::string>>;

// Runs the export the options describe, within the frame. Stand-in: every export fails.
inline ExportOutcome export_movie(EditorApp&, const ExportOptions&) {
    return fail(tr("Der Export ist in dieser Version noch nicht verfügbar"));
}

}  // namespace qz::editor_app
