#pragma once
// The dialog windows with forms: convert to symbol ("In Symbol konvertieren"), new document ("Neues
// Dokument") and export ("Exportieren"). Each form draws its rows into a two-column grid (a label, then its
// field) over the values its window lends it; the window adds its buttons and acts on them after it was
// drawn. The values live in the request records, so a closed and reopened window starts from its opener's
// values.

#include "qz/editor_app/export.h"
#include "qz/editor_app/export_options.h"
#include "qz/editor_app/stand_ins.h"

#include <qz/core/model.h>
#include <qz/editor/editor_state.h>

#include <cstdint>
#include <string>

namespace qz::ui {
struct FrameContext;
}

namespace qz::editor_app {

struct EditorApp;

// ---- forms ---------------------------------------------------------------------------------------------

// "Name": a text field that takes the keyboard focus when the window opens; Enter in it sets `confirm`.
// "Typ": the kinds "Movieclip", "Grafik", "Schaltfläche" in a combo with the id "convkind".
void convert_to_symbol_form(std::string& name, bool& confirm, SymbolKind& kind);
// "Breite" and "Höhe" (1 to 8192) and "Bildrate" (1 to 240).
void new_document_form(double& width, double& height, double& fps);
// "Format" (a combo with the id "exportkind"), then by kind: "Größe" (kinds 0–4), "Transparent" (0, 1, 4),
// "Bilder" and "Scripts" (1–4). "alle" sets the frames to 1 and the main timeline's frame count.
void export_options_form(ExportOptions& options, const Document& document);

// The symbol kinds "Movieclip", "Grafik", "Schaltfläche" in a combo with the id `id`, the current one
// closed; the convert dialog ("convkind") and the symbol properties ("symkind") share it.
void symbol_kind_combo(const char* id, SymbolKind& kind);

// The label of an export kind (German, the key for `tr`).
const char* export_kind_label(ExportKind kind);
// The note shown under the export form for a kind, or null.
const char* export_kind_note(ExportKind kind);

// ---- window bodies -------------------------------------------------------------------------------------

// The form and "OK", "Abbrechen". OK never clears a confirm set by Enter.
void dialog_convert_to_symbol(editor::ConvertForm& form, bool& confirm, bool& cancel);
// The form, the four size presets, the warning while `dirty`, and "Erstellen", "Abbrechen".
void dialog_new_document(editor::NewDocumentForm& form, bool dirty, bool& create, bool& cancel);
// The form in the grid "export" (cells 10 × 6 apart), the kind's note, the last export's message under a
// separator, and "Exportieren…".
void dialog_export(ExportOptions& options, const Document& document, bool& export_now);

// ---- the windows, drawn by the frame while their requests hold a value ----------------------------------

void convert_window(EditorApp& app, ui::FrameContext& ctx);
// "Erstellen" ends a running test movie and opens a new document, its scene and layer names and its file
// name ("Unbenannt.qzd") in the interface language, without asking about unsaved changes.
void new_document_window(EditorApp& app, ui::FrameContext& ctx);
// Takes the options out while it draws and puts them back unless its close button was pressed; a pressed
// "Exportieren…" runs `export_movie`; a failure before its dialog becomes the message line at once, the
// outcome after the dialog when the chosen path arrives.
void export_window(EditorApp& app, ui::FrameContext& ctx);

// The export window's message line for an outcome: the text, an empty line after a cancelled chooser, or
// "Fehler: " and the error with its cause.
std::string export_message(const ExportOutcome& outcome);

}  // namespace qz::editor_app
