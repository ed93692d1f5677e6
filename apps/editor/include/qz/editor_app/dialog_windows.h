#pragma once
// The editor's small windows, drawn while their request fields hold a value and closed by their own
// buttons. None blocks the editor. This holds the shell's own three: the message window (a title and
// lines, each after a bullet), the error window ("Fehler") and the unsaved-changes question, which answers
// both a close request and an open that would replace a changed document.

#include <qz/editor/editor_state.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qz::ui {
struct FrameContext;
}

namespace qz::editor_app {

struct EditorApp;

// A fixed dialog is centred, cannot be dragged or resized and fits its contents; a notice is centred and
// cannot be dragged but can be resized.
enum class DialogFrame : std::uint8_t { Notice, Fixed };

// Begins a dialog's window (call `ImGui::End` whatever it returns). `title` is shown as it is; `id` keeps the
// window's place when the language changes. `open`, when given, gets the title bar's close button.
bool begin_dialog(std::string_view title, const char* id, DialogFrame frame, bool* open = nullptr);

// The choice of the unsaved-changes window.
enum class SaveChoice : unsigned { None, Save, DontSave, Cancel };

// The window bodies: what they draw inside their frames; the message and error bodies answer their OK.
bool dialog_message(const editor::MessageDialog& message);
bool dialog_error(const std::string& text);
SaveChoice dialog_unsaved_changes(const std::string& file_name);

// Acts on the choice: a save first (a plain one), then the close or the held replacement; a failed or
// cancelled save, or "Abbrechen", keeps the editor open and drops the replacement.
void answer_unsaved_changes(EditorApp& app, ui::FrameContext& ctx, SaveChoice choice);

// Step 13 of the frame: convert to symbol, new document, message, error, updates, about, unsaved changes.
void dialog_windows(EditorApp& app, ui::FrameContext& ctx);

}  // namespace qz::editor_app
