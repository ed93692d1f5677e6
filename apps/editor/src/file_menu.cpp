// The File menu with its recent-files, export and examples submenus.

#include "qz/editor_app/menus.h"

#include "menu_entries_p.h"

#include "qz/editor_app/actions.h"
#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/menu_actions.h"
#include "qz/editor_app/translation.h"

#include <qz/examples/examples.h>

namespace qz::editor_app {

namespace {

// The export formats' labels in `ExportKind` order.
constexpr const char* kExportLabels[] = {"PNG-Bild (aktuelles Bild)", "PNG-Sequenz", "Animiertes GIF", "MP4-Video (ffmpeg)",
                                         "Sprite-Sheet (PNG + JSON)", "SVG (Vektor, aktuelles Bild)", "HTML5-Paket (Web-Player)"};

}  // namespace

// Draws the top level and starts an action in the call that reports the click. The frame context
// is handed on to the actions that take it, such as those that open a file dialog.
void file_menu(EditorApp& app, ui::FrameContext& ctx) {
    if (entry(tr("Neu…   Strg+N"))) request_new_document(app);
    if (entry(tr("Öffnen…   Strg+O"), tr(".qzd, .swf, .fla (Zip), .xfl"))) open_file_dialog(app, ctx);
    // With no recent files the submenu is left out altogether.
    if (!app.recent_files.empty()) submenu(tr("Zuletzt geöffnet"), [&] { recent_files_menu(app); });
    if (entry(tr("Speichern   Strg+S"))) save(app, ctx);
    if (entry(tr("Speichern unter…   Strg+Umschalt+S"))) save_as(app, ctx);
    ImGui::Separator();
    // Importing takes the same way as opening: both entries call the same function.
    if (entry(tr("SWF/FLA-Datei importieren…"))) open_file_dialog(app, ctx);
    if (entry(tr("Bild in Bühne importieren…   Strg+R"))) import_image_dialog(app, ctx);
    if (entry(tr("Sound in Bibliothek importieren…"), tr("MP3, OGG, WAV, FLAC"))) import_sound_dialog(app, ctx);
    ImGui::Separator();
    submenu(tr("Exportieren"), [&] { export_menu(app, ctx); });
    if (entry(tr("Als eigenständige App veröffentlichen…"), tr("Erstellt eine .exe, die den Film ohne Installation abspielt")))
        publish_standalone(app, ctx);
    submenu(tr("Beispiel öffnen"), [&] { examples_menu(app); });
    ImGui::Separator();
    if (entry(tr("Beenden"))) quit(app, ctx);
}

void recent_files_menu(EditorApp& app) {
    const std::vector<std::string> recent = app.recent_files;  // opening may reorder the list
    for (std::size_t i = 0; i < recent.size(); ++i) {
        // The path is the label; the id tells equal paths apart.
        const std::string label = recent[i] + "##recent" + std::to_string(i);
        // The action gets the plain path, because the label also carries the id after "##".
        if (entry(label.c_str())) open_recent_file(app, recent[i]);
    }
}

// The position in the label table is cast to the kind, so index 1, the PNG sequence, must be value
// 1 of the enum. A label put in the wrong place would start a different export. The export window
// has a table of its own in the same order, and a new kind needs a row in both.
void export_menu(EditorApp& app, ui::FrameContext& ctx) {
    for (std::size_t kind = 0; kind < std::size(kExportLabels); ++kind)
        if (entry(tr(kExportLabels[kind]))) request_export(app, ExportKind(kind));
    ImGui::Separator();
    if (entry(tr("Einbett-Code für Webseiten kopieren"), tr("HTML-Schnipsel, mit dem der Film auf jeder Webseite läuft")))
        copy_embed_code(app, ctx);
}

void examples_menu(EditorApp& app) {
    for (const examples::Example& example : examples::example_table()) {
        // ImGui does not show what follows "##" but uses it for the id, so examples whose titles
        // read the same stay separate entries.
        const std::string label = std::string(tr(example.title)) + "##example_" + std::string(example.id);
        if (entry(label.c_str())) open_example(app, example);
    }
}

}  // namespace qz::editor_app
