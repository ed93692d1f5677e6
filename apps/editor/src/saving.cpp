// The project save and the shared save-as step.

#include "qz/editor_app/saving.h"

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/translation.h"

#include <qz/core/atomic_file.h>
#include <qz/core/project_file.h>
#include <qz/core/text.h>
#include <qz/core/files.h>
#include <qz/ui/window.h>

namespace qz::editor_app {

// Writes `bytes` to a path the user picks and hands the outcome to `then` as Saved, SaveCancelled
// or SaveFailed. The dialog may answer after this call has returned, so `bytes` is shared and
// anything `then` refers to must live until that answer.
void save_bytes_as(ui::FrameContext& ctx, const std::string& default_name, const std::string& extension,
                   std::shared_ptr<const Bytes> bytes, std::function<void(SaveResult)> then) {
    // The dialog callback and the fallback at the end both need `then`, so the one moved copy is
    // shared between them.
    auto done = std::make_shared<std::function<void(SaveResult)>>(std::move(then));
    ui::FileDialogRequest request = ui::FileDialogRequest::save(default_name, {{extension, {extension}}});
    bool shown = ctx.ui.dialogs.show(ctx.platform, request, [bytes, done](std::optional<std::filesystem::path> path) {
        if (!path) return (*done)(SaveCancelled{});
        if (auto written = write_file_atomic(*path, *bytes); !written)
            return (*done)(SaveFailed{written.error().to_string()});
        (*done)(Saved{*path});
    });
    // A dialog that could not be shown counts as cancelled, so the caller still gets its answer.
    if (!shown) (*done)(SaveCancelled{});
}

namespace {

void report_failure(editor::EditorState& s, const std::string& message) {
    s.error_text = std::string(tr("Speichern fehlgeschlagen:")) + " " + message;
}

void mark_saved(editor::EditorState& s, const std::filesystem::path& path) {
    s.undo_checkpoint(false);
    s.dirty = false;
    s.status = std::string(tr("Gespeichert:")) + " " + utf8_lossy(path.native());
}

}  // namespace

// `then` may be empty; otherwise it gets true only after a successful write. On the save-as path
// it runs from the dialog's callback, which holds `app` by reference, so `app` must still exist
// then.
void save_document(EditorApp& app, ui::FrameContext& ctx, bool save_as, std::function<void(EditorApp&, bool)> then) {
    auto finish = [&app, then = std::move(then)](bool saved) {
        if (then) then(app, saved);
    };
    editor::EditorState& s = app.state;
    s.undo_checkpoint(false);
    auto bytes = save_project(s.document);
    if (!bytes) {
        report_failure(s, bytes.error().to_string());
        return finish(false);
    }
    if (s.saved_path && !save_as) {
        if (auto written = write_file_atomic(*s.saved_path, *bytes); !written) {
            report_failure(s, written.error().to_string());
            return finish(false);
        }
        mark_saved(s, *s.saved_path);
        return finish(true);
    }
    auto shared = std::make_shared<const Bytes>(std::move(*bytes));
    save_bytes_as(ctx, s.file_name, "qzd", std::move(shared), [&app, finish](SaveResult result) {
        editor::EditorState& s = app.state;
        if (std::holds_alternative<SaveCancelled>(result)) return finish(false);
        if (auto* failed = std::get_if<SaveFailed>(&result)) {
            report_failure(s, failed->message);
            return finish(false);
        }
        const std::filesystem::path& path = std::get<Saved>(result).path;
        // Name and path change only once the write has succeeded; a cancelled or failed save-as
        // leaves the document tied to its earlier file.
        s.file_name = qz::file_name_of(path).value_or("");
        s.saved_path = path;
        mark_saved(s, path);
        finish(true);
    });
}

}  // namespace qz::editor_app
