// The View menu with its grid, guides and language submenus.

#include "qz/editor_app/menus.h"

#include "menu_entries_p.h"

#include "qz/editor_app/actions.h"
#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/menu_actions.h"
#include "qz/editor_app/translation.h"

namespace qz::editor_app {

// Builds the View menu and its submenus directly from the editor state. Plain entries call their
// action when chosen, while check entries are handed the state's own flags, so no second copy has
// to be kept in step. Theme and language are not part of that state and go through functions of
// their own.
void view_menu(EditorApp& app) {
    editor::EditorState& s = app.state;
    if (entry(tr("An Fenster anpassen   Strg+0"))) zoom_fit(s);
    if (entry(tr("100 %   Strg+1"))) zoom_actual(s);
    if (entry(tr("Vergrößern   Strg++"))) zoom_in(s);
    if (entry(tr("Verkleinern   Strg+-"))) zoom_out(s);
    ImGui::Separator();
    check_entry(tr("Lineale   Strg+Umschalt+R"), s.show_rulers);
    submenu(tr("Raster"), [&] { grid_menu(s); });
    submenu(tr("Hilfslinien"), [&] { guides_menu(s); });
    check_entry(tr("An Objekten ausrichten"), s.snap_to_objects);
    ImGui::Separator();
    check_entry(tr("Zwiebelschale"), s.onion_skin);
    ImGui::Separator();
    // The toolkit's colours are the theme; the frame copies them into the app for the settings.
    bool dark = style_is_dark();
    // `dark` is a local copy read afresh from the style, so a click takes effect only through
    // `set_dark_theme`.
    if (check_entry(tr("Dunkles Design"), dark)) set_dark_theme(dark);
    submenu(tr("Sprache / Language"), language_menu);
}

void grid_menu(editor::EditorState& s) {
    check_entry(tr("Raster anzeigen   Strg+'"), s.show_grid);
    check_entry(tr("Am Raster ausrichten   Strg+Umschalt+'"), s.snap_to_grid);
    ui::label(tr("Rastergröße"));
    ImGui::SameLine();
    ui::NumberOptions size;
    size.min = 2;
    size.max = 500;
    size.suffix = " px";
    size.width = 90;
    ui::number_field("##grid_size", s.grid_size, size);
}

void guides_menu(editor::EditorState& s) {
    check_entry(tr("Hilfslinien anzeigen   Strg+;"), s.show_guides);
    check_entry(tr("An Hilfslinien ausrichten"), s.snap_to_guides);
    check_entry(tr("Hilfslinien sperren"), s.lock_guides);
    // Enabled only while there are guides, so an empty list does not lead to a pending change.
    if (entry(tr("Alle Hilfslinien löschen"), !s.document.guides.empty())) {
        s.document.guides.clear();
        s.pending_change = true;
    }
    ui::weak(tr("Neue Hilfslinien aus den Linealen ziehen."));
}

void language_menu() {
    // The names stay untranslated, so readers find their own language whichever is in force.
    if (ui::menu_item("Deutsch", true, !english()).clicked) set_english(false);
    if (ui::menu_item("English", true, english()).clicked) set_english(true);
}

}  // namespace qz::editor_app
