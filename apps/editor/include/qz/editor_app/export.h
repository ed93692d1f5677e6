#pragma once
// `export_movie`: the export window's "Exportieren…". The click does everything that comes before the file
// dialog (the GPU, size and range checks, the PNG image and the SVG text, the ffmpeg and web-player
// searches, the project bytes) and returns its error; the rest runs in the frame the chosen path arrives
// and writes its outcome into the export window's message line (the status line once the window is closed).

#include "qz/editor_app/export_options.h"

#include <qz/core/result.h>

#include <optional>
#include <string>

namespace qz::ui {
struct FrameContext;
}

namespace qz::editor_app {

struct EditorApp;

// What an export ends with: a text for the export window (such as the saved path), none when the user
// cancelled the file or folder chooser, or an error.
using ExportOutcome = Result<std::optional<std::string>>;

Result<void> export_movie(EditorApp& app, ui::FrameContext& ctx, const ExportOptions& options);

// Where a finished export's outcome goes: the window's message line, or the status line without a window.
void deliver_export_outcome(EditorApp& app, const ExportOutcome& outcome);

}  // namespace qz::editor_app
