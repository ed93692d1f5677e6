// The Edit menu, its timeline submenu and the menu entry that leaves a timeline command for later.

#include "qz/editor_app/menus.h"

#include "menu_entries_p.h"

#include "qz/editor_app/actions.h"
#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/translation.h"

namespace qz::editor_app {

using editor::TimelineOp;

// Draws the Edit menu and its timeline submenu, and runs a command on the app's editor state in
// the same call that reports the click. Entries that depend on a selection, a clipboard or an undo
// or redo step are passed that condition, while the timeline entries are passed none. The last
// function shares the same entries but only records the chosen timeline command, for its caller to
// run later.
void edit_menu(EditorApp& app) {
    editor::EditorState& s = app.state;
    // Both are read once, before any entry acts, so a cut made here reaches the paste entries only
    // when the menu is next drawn.
    const bool selection = !s.selection.empty(), clipboard = !s.clipboard.empty();
    // A pending change counts as well, so a change that has not yet become a step on the stack can
    // already be undone.
    if (entry(tr("Rückgängig   Strg+Z"), !s.undo_stack.empty() || s.pending_change)) s.undo();
    if (entry(tr("Wiederholen   Strg+Y"), !s.redo_stack.empty())) s.redo();
    ImGui::Separator();
    if (entry(tr("Ausschneiden   Strg+X"), selection)) cut(s);
    if (entry(tr("Kopieren   Strg+C"), selection)) s.copy();
    if (entry(tr("Einfügen   Strg+V"), clipboard)) s.paste(false);
    if (entry(tr("An Position einfügen   Strg+Umschalt+V"), clipboard)) s.paste(true);
    if (entry(tr("Duplizieren   Strg+D"), selection)) duplicate(s);
    if (entry(tr("Löschen   Entf"), selection)) s.delete_selection();
    ImGui::Separator();
    if (entry(tr("Alles auswählen   Strg+A"))) s.select_all();
    ImGui::Separator();
    submenu(tr("Zeitleiste"), [&] { frames_menu(app); });
}

void frames_menu(EditorApp& app) {
    editor::EditorState& s = app.state;
    if (entry(tr("Bilder kopieren   Strg+Alt+C"))) s.timeline_layer_ops(TimelineOp::CopyFrames);
    if (entry(tr("Bilder ausschneiden   Strg+Alt+X"))) s.timeline_layer_ops(TimelineOp::CutFrames);
    if (entry(tr("Bilder einfügen   Strg+Alt+V"))) s.timeline_layer_ops(TimelineOp::PasteCopiedFrames);
    if (entry(tr("Bilder löschen"))) s.timeline_layer_ops(TimelineOp::DropFrames);
    if (entry(tr("Bilder umkehren"))) s.timeline_layer_ops(TimelineOp::ReverseRange);
}

bool menu_entry(PendingAction& slot, const char* label, TimelineOp op) {
    if (!entry(tr(label))) return false;
    // Only the operation is captured. The state comes in as the argument when the slot is run, and
    // a further click before then replaces the stored action.
    slot = [op](editor::EditorState& s) { s.timeline_layer_ops(op); };
    return true;
}

}  // namespace qz::editor_app
