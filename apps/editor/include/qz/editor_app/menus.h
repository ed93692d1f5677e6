#pragma once
// The main menu bar and its menus. The bar holds the eight titles, looked up through `tr` every frame, and
// at its right end the test-movie button. Each menu body draws its entries while its menu is open and
// carries out the chosen one at once, through the editor model's commands and the editor's named actions
// (actions.h, menu_actions.h). A button entry runs its action and closes the whole open menu chain; a check
// box entry toggles its flag and leaves the menu open; a disabled entry is greyed. Labels carry their
// shortcut as text after three blanks; the keys themselves are read by the frame before any panel.

#include <qz/editor/editor_state.h>

#include <functional>

namespace qz::ui {
struct FrameContext;
}

namespace qz::editor_app {

struct EditorApp;

// The bar's contents, inside the toolkit's main menu bar: "Datei", "Bearbeiten", "Ansicht", "Einfügen",
// "Ändern", "Steuerung", "Fenster", "Hilfe", then `test_movie_button` at the right end.
void main_menu_bar(EditorApp& app, ui::FrameContext& ctx);
// "▶ Film testen" with the hover text "Strg+Enter": a click starts a test of the document.
void test_movie_button(EditorApp& app, ui::FrameContext& ctx);

void file_menu(EditorApp& app, ui::FrameContext& ctx);
// The recent files, newest first, each labelled with its path as stored; a copy of the list is walked.
void recent_files_menu(EditorApp& app);
// One entry per export format, then the embed code.
void export_menu(EditorApp& app, ui::FrameContext& ctx);
void examples_menu(EditorApp& app);

void edit_menu(EditorApp& app);
// The frame commands of the timeline.
void frames_menu(EditorApp& app);
// An action left for after a menu: the timeline's frame context menu runs it once its menu is drawn.
using PendingAction = std::function<void(editor::EditorState&)>;
// A button labelled `tr(label)`; a click stores, in `slot`, the timeline command `op` (replacing what the
// slot held) and closes the menu chain; true in the frame it is chosen.
bool menu_entry(PendingAction& slot, const char* label, editor::TimelineOp op);

void view_menu(EditorApp& app);
void grid_menu(editor::EditorState& state);
void guides_menu(editor::EditorState& state);
void language_menu();

void insert_menu(EditorApp& app);
void modify_menu(EditorApp& app);
void combine_shapes_menu(editor::EditorState& state);
// The entries are enabled while `enabled` (an element is selected).
void arrange_menu(editor::EditorState& state, bool enabled);
void transform_menu(editor::EditorState& state, bool enabled);

void control_menu(EditorApp& app);
void window_menu(EditorApp& app);
void help_menu(EditorApp& app);

}  // namespace qz::editor_app
