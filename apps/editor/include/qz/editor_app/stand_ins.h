#pragma once
// What the shell reads and calls of the export before it exists: `export_movie`. This stand-in keeps the
// shell's steps in place and changes nothing; the export replaces it with its own of the same name. (The
// stage canvas's state is canvas_state.h; its tools' stand-ins are in canvas_tools.h; the test movie is
// test_movie.h.)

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

struct EditorApp;

// What an export ends with: a text for the export window (such as the saved path), none when the user
// cancelled the file or folder chooser, or an error.
using ExportOutcome = Result<std::optional<std::string>>;

// Runs the export the options describe, within the frame. Stand-in: every export fails.
inline ExportOutcome export_movie(EditorApp&, const ExportOptions&) {
    return fail(tr("Der Export ist in dieser Version noch nicht verfügbar"));
}

}  // namespace qz::editor_app
