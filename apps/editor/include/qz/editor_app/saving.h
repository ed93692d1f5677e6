#pragma once
// Saving: the project through `save_document`, and `save_bytes_as`, the save dialog followed by the write
// that publishing and the exports share. Every write replaces its file atomically (a new file beside it,
// renamed over it), so a failed save leaves the old file whole. The dialog is the toolkit's asynchronous
// one: the result reaches the continuation in a later frame, and the editor keeps drawing meanwhile.

#include <qz/core/model.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qz::ui {
struct FrameContext;
}

namespace qz::editor_app {

struct EditorApp;

struct SaveCancelled {};
struct SaveFailed {
    std::string message;
};
struct Saved {
    std::filesystem::path path;
};
using SaveResult = std::variant<SaveCancelled, SaveFailed, Saved>;

// Asks for a path (the file name field preset to `default_name`, one filter of `extension` alone), then
// writes the bytes there unchanged; `then` receives the outcome in the frame the dialog closes. A dialog
// that cannot be shown counts as cancelled.
void save_bytes_as(ui::FrameContext& ctx, const std::string& default_name, const std::string& extension,
                   std::shared_ptr<const Bytes> bytes, std::function<void(SaveResult)> then);

// Saves the document to its path, or through the dialog when it has none or `save_as` is set. Results go to
// the status line or the error window; `then` (optional) learns whether the document was saved, at once or
// once the dialog closed.
void save_document(EditorApp& app, ui::FrameContext& ctx, bool save_as, std::function<void(EditorApp&, bool)> then = {});

}  // namespace qz::editor_app
