// The named actions.

#include "qz/editor_app/actions.h"

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/saving.h"
#include "qz/editor_app/translation.h"

#include <cmath>

namespace qz::editor_app {

namespace {

// An open dialog whose chosen file is queued as `kind`.
void open_dialog(EditorApp& app, ui::FrameContext& ctx, ui::FileFilter filter, PendingKind kind) {
    // The callback holds the queue by shared pointer and does not capture the app or the frame
    // context, so the queue stays alive for as long as the dialog keeps the callback.
    std::shared_ptr<PendingQueue> queue = app.pending;
    ctx.ui.dialogs.show(ctx.platform, ui::FileDialogRequest::open({std::move(filter), {tr("Alle Dateien"), {"*"}}}),
                        [queue, kind](std::optional<std::filesystem::path> path) {
                            // Without a chosen path nothing is queued.
                            if (path) open_path(*queue, *path, kind);
                        });
}

// Every frame step below ends here, after `current_frame` has its new value: text editing is
// dropped first, then the context is validated against the new frame.
void after_frame_jump(editor::EditorState& s) {
    s.editing_text.reset();
    s.validate_context();
}

}  // namespace

// A clean document or an earlier confirmation lets the close go on. Otherwise this raises the
// confirmation request and returns false, and the caller must drop its close; `quit` does so by
// not calling `request_close`.
bool close_may_proceed(EditorApp& app) {
    if (!app.state.dirty || app.close_confirmed) return true;
    app.state.confirm_close = true;
    return false;
}

void quit(EditorApp& app, ui::FrameContext& ctx) {
    if (close_may_proceed(app)) ctx.platform.request_close();
}

void save(EditorApp& app, ui::FrameContext& ctx) { save_document(app, ctx, false); }
void save_as(EditorApp& app, ui::FrameContext& ctx) { save_document(app, ctx, true); }

void open_file_dialog(EditorApp& app, ui::FrameContext& ctx) {
    open_dialog(app, ctx, {"Quorizel / SWF / FLA", {"qzd", "swf", "fla", "xfl", "json"}}, PendingKind::Open);
}

void import_image_dialog(EditorApp& app, ui::FrameContext& ctx) {
    open_dialog(app, ctx, {"Bilder", {"png", "jpg", "jpeg", "gif", "webp", "bmp"}}, PendingKind::Image);
}

void import_sound_dialog(EditorApp& app, ui::FrameContext& ctx) {
    open_dialog(app, ctx, {"Sounds", {"mp3", "wav", "ogg", "flac"}}, PendingKind::Sound);
}

void open_recent_file(EditorApp& app, const std::filesystem::path& path) { open_path(*app.pending, path, PendingKind::Open); }

void start_test_movie(EditorApp& app) {
    app.state.undo_checkpoint(false);
    app.state.playing = false;
    app.test_movie.reset();  // the old run's sounds stop with its engine
    app.test_movie = TestMovieSession::make(app.state.document, app.state.file_name);
}

void end_test_movie(EditorApp& app) { app.test_movie.reset(); }

void request_test_movie(EditorApp& app) { app.test_movie_requested = true; }

void request_new_document(EditorApp& app) {
    const Document& d = app.state.document;
    // The form starts from the open document's size and frame rate; the document itself is not
    // changed here.
    app.state.new_document_form = editor::NewDocumentForm{d.width, d.height, d.fps};
}

void request_convert_to_symbol(editor::EditorState& s) {
    // With nothing selected, `convert_form` keeps whatever it held.
    if (s.selection.empty()) return;
    // The suggested name counts on from the number of symbols: with 3 in the document it is
    // "Symbol 4".
    s.convert_form = editor::ConvertForm{"Symbol " + std::to_string(s.document.symbols.size() + 1), SymbolKind::MovieClip};
}

void request_export(EditorApp& app, ExportKind kind) { app.export_options = fresh_export_options(kind, app.state.document); }

void toggle_help(EditorApp& app) { app.help_open = !app.help_open; }

void start_tour(EditorApp& app) { app.tour_step = 0; }

void check_for_updates_now(EditorApp& app) {
    // The new receiver replaces that of an earlier check, whose result is then no longer polled
    // through it; the earlier thread still belongs to `update_checks`. It is none when the thread
    // could not be started.
    app.update_receiver = spawn_update_check(app.update_checks);
    app.manual_update_check = true;
}

void cut(editor::EditorState& s) {
    // Copying has to come first, while the selected elements still exist.
    s.copy();
    s.delete_selection();
}

void duplicate(editor::EditorState& s) {
    s.copy();
    s.paste(false);
}

// One step is a factor of 1.25, capped at 64: 60 would become 75 and ends at 64, from where
// zooming out gives 51.2 and not 60.
void zoom_in(editor::EditorState& s) { s.zoom = std::fmin(s.zoom * 1.25f, 64.0f); }
void zoom_out(editor::EditorState& s) { s.zoom = std::fmax(s.zoom / 1.25f, 0.02f); }
void zoom_actual(editor::EditorState& s) { s.zoom = 1.0f; }
void zoom_fit(editor::EditorState& s) { s.fit_requested = true; }

void previous_frame(editor::EditorState& s) {
    // At frame 0 the number stays, but the jump's clean-up still runs, so text editing ends there
    // too.
    if (s.current_frame > 0) --s.current_frame;
    after_frame_jump(s);
}

void next_frame(editor::EditorState& s) {
    // The bound is the top of the 32-bit range, which prevents a wrap to 0; `frame_count()` is not
    // consulted here.
    if (s.current_frame < UINT32_MAX) ++s.current_frame;
    after_frame_jump(s);
}

void first_frame(editor::EditorState& s) {
    s.current_frame = 0;
    after_frame_jump(s);
}

void last_frame(editor::EditorState& s) {
    // Frames count from 0, so a document of 24 frames ends at 23.
    s.current_frame = s.frame_count() - 1;  // at least 1 frame
    after_frame_jump(s);
}

void toggle_playback(editor::EditorState& s) { s.playing = !s.playing; }

}  // namespace qz::editor_app
