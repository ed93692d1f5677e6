// The Control, Window and Help menus.

#include "qz/editor_app/menus.h"

#include "menu_entries_p.h"

#include "qz/editor_app/actions.h"
#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/translation.h"

namespace qz::editor_app {

void control_menu(EditorApp& app) {
    editor::EditorState& s = app.state;
    // One entry serves both directions: the label follows the state before the click, and the same
    // call toggles it.
    if (entry(s.playing ? tr("Stopp   Enter") : tr("Abspielen   Enter"))) toggle_playback(s);
    if (entry(tr("Film testen   Strg+Enter"))) request_test_movie(app);
    ImGui::Separator();
    if (entry(tr("Erstes Bild   Pos1"))) first_frame(s);
    if (entry(tr("Letztes Bild   Ende"))) last_frame(s);
}

void window_menu(EditorApp& app) {
    check_entry(tr("Aktionen   F9"), app.state.script_window_open);
    check_entry(tr("Hilfe   F1"), app.help_open);
}

void help_menu(EditorApp& app) {
    editor::EditorState& s = app.state;
    // Sets the same flag that the Window menu's entry is given, so choosing it with the help
    // already open changes nothing.
    if (entry(tr("Hilfe   F1"))) app.help_open = true;
    if (entry(tr("Einführung (Tutorial)"))) start_tour(app);
    if (entry(tr("Script-Spickzettel"))) {
        // Both flags are set, so the script window is open when the cheat sheet is asked for.
        s.script_window_open = true;
        s.show_cheat_sheet = true;
    }
    if (entry(tr("Nach Updates suchen"))) check_for_updates_now(app);
    if (entry(tr("Über Quorizel"))) s.show_about = true;
}

}  // namespace qz::editor_app
