#pragma once
// The editor's named actions: what the menus, the shortcuts and the panels' buttons run, so that each
// command lives in one place.

#include "qz/editor_app/export_options.h"

#include <filesystem>

namespace qz::ui {
struct FrameContext;
}
namespace qz::editor {
struct EditorState;
}

namespace qz::editor_app {

struct EditorApp;

// Files
// Whether closing the window may go ahead now; while the document has unsaved changes that the user has not
// agreed to lose, not, and the unsaved-changes window opens.
bool close_may_proceed(EditorApp& app);
// "Beenden": the window is asked to close as by its own close button.
void quit(EditorApp& app, ui::FrameContext& ctx);
void save(EditorApp& app, ui::FrameContext& ctx);
void save_as(EditorApp& app, ui::FrameContext& ctx);
// The open dialog ("Quorizel / SWF / FLA", "Alle Dateien"); a chosen file is queued for opening.
void open_file_dialog(EditorApp& app, ui::FrameContext& ctx);
// The image dialog ("Bilder", "Alle Dateien"); a chosen image is queued for the stage.
void import_image_dialog(EditorApp& app, ui::FrameContext& ctx);
// The sound dialog; a chosen sound is queued for the library.
void import_sound_dialog(EditorApp& app, ui::FrameContext& ctx);
// A file of the recent-files list, queued for opening.
void open_recent_file(EditorApp& app, const std::filesystem::path& path);

// Test movie
// Commits a pending edit, stops the stage playback and starts a test of a copy of the document.
void start_test_movie(EditorApp& app);
void end_test_movie(EditorApp& app);
// Starts one at the next frame's start (for places that run while the frame is drawn).
void request_test_movie(EditorApp& app);

// Windows
// The convert-to-symbol window for the selection: "Symbol " and the number of symbols plus one, a movie
// clip (a name left from an earlier opening is replaced). Nothing without a selection.
void request_convert_to_symbol(editor::EditorState& state);
// The new-document window, with the current document's size and frame rate.
void request_new_document(EditorApp& app);
// The export window with fresh options of the kind (replacing open ones).
void request_export(EditorApp& app, ExportKind kind);
void toggle_help(EditorApp& app);
// The getting-started tour from its first step.
void start_tour(EditorApp& app);
// An update check started by hand: its result is shown whatever it is, as are those of later checks.
void check_for_updates_now(EditorApp& app);

// Edit
void cut(editor::EditorState& state);        // copy, then delete the selection
void duplicate(editor::EditorState& state);  // copy, then paste moved by (10, 10)

// View
void zoom_in(editor::EditorState& state);     // × 1.25, at most 64
void zoom_out(editor::EditorState& state);    // ÷ 1.25, at least 0.02
void zoom_actual(editor::EditorState& state);  // 1
void zoom_fit(editor::EditorState& state);     // the stage fitted to the view at the next drawing

// Frames: each ends the in-place text edit and repairs the context.
void previous_frame(editor::EditorState& state);  // not below 0
void next_frame(editor::EditorState& state);      // no upper bound
void first_frame(editor::EditorState& state);
void last_frame(editor::EditorState& state);
void toggle_playback(editor::EditorState& state);

}  // namespace qz::editor_app
