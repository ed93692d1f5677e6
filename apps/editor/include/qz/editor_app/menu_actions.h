#pragma once
// What menu entries do that no shortcut shares: publishing, the embed code, the examples, a new symbol and
// the theme.

#include <qz/editor/editor_state.h>

namespace qz::ui {
struct FrameContext;
}
namespace qz::examples {
struct Example;
}

namespace qz::editor_app {

struct EditorApp;

// The player beside the editor with the document appended, saved where the user chooses (the stem of the
// file name proposed, no filter): the status line and the "Veröffentlicht" message, or the error window.
// No dialog opens when the player is missing or the document cannot be written.
void publish_standalone(EditorApp& app, ui::FrameContext& ctx);

// The embed snippet of the document on the clipboard, and a status line that says so.
void copy_embed_code(EditorApp& app, ui::FrameContext& ctx);

// Opens the example under its translated file name, ending a running test movie; with unsaved changes only
// after the unsaved-changes window.
void open_example(EditorApp& app, const examples::Example& example);

// A new movie clip "Symbol {n}" (n: the symbols before it plus one) holding one layer `tr("Ebene 1")` with
// one empty frame, taking two ids, entered at once. One undo step removes it.
void new_symbol(editor::EditorState& state);

// The toolkit's dark or light colours (spacing stays).
void set_dark_theme(bool dark);

}  // namespace qz::editor_app
