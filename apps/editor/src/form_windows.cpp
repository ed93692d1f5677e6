// The convert-to-symbol, new-document and export windows and their forms.

#include "qz/editor_app/form_windows.h"

#include "qz/editor_app/actions.h"
#include "qz/editor_app/dialog_windows.h"
#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/translation.h"

#include <qz/ui/layout.h>
#include <qz/ui/widgets.h>

#include <fmt/format.h>
#include <imgui.h>

#include <cmath>

namespace qz::editor_app {

namespace {

// Draws the forms for converting to a symbol, making a document and exporting, and acts on what
// was entered. Each window function returns at once while its optional form is empty. Otherwise it
// lets a dialog function draw the contents and set flags, and acts on those flags only after the
// window has ended, so no form is destroyed while its fields are being drawn. The label table is
// indexed by the value of ExportKind and also cast back to it, so its order must match the enum.
constexpr const char* kKindLabels[] = {"PNG-Bild (aktuelles Bild)", "PNG-Sequenz", "Animiertes GIF", "MP4-Video (ffmpeg)",
                                       "Sprite-Sheet (PNG + JSON)", "SVG (Vektor, aktuelles Bild)", "HTML5-Paket (Web-Player)"};

ui::ButtonStyle small_button() {
    ui::ButtonStyle b;
    b.small = true;
    return b;
}

// One grid row: the label's cell, then the field's.
template <class F> void row(const char* label, F&& field) {
    // Needs an open grid of two columns, and the field must not move on to a further cell itself.
    ui::next_cell();
    ui::label(label);
    ui::next_cell();
    field();
}

// A row of buttons from the left; the index of the one clicked, or -1.
int button_row(std::initializer_list<const char*> labels) {
    int clicked = -1, i = 0;
    for (const char* label : labels) {
        // Called before each button except the first, so whatever follows the row starts on a new
        // line.
        if (i > 0) ImGui::SameLine();
        if (ui::button(label).clicked) clicked = i;
        ++i;
    }
    return clicked;
}

}  // namespace

void symbol_kind_combo(const char* id, SymbolKind& kind) {
    struct Kind {
        SymbolKind kind;
        const char* label;
    };
    static constexpr Kind kKinds[] = {
        {SymbolKind::MovieClip, "Movieclip"}, {SymbolKind::Graphic, "Grafik"}, {SymbolKind::Button, "Schaltfläche"}};
    // The first label stands in if no row matches the kind.
    const char* current = kKinds[0].label;
    for (const Kind& k : kKinds)
        if (k.kind == kind) current = k.label;
    // The list is drawn and ended only while it is open. On a closed combo end_combo must not be
    // called.
    if (!ui::begin_combo(id, tr(current), 160).open) return;
    for (const Kind& k : kKinds)
        if (ui::selectable(tr(k.label), k.kind == kind).clicked) kind = k.kind;
    ui::end_combo();
}

const char* export_kind_label(ExportKind kind) {
    const auto i = std::size_t(kind);
    // A value past the table falls back to the first label: with seven labels, 7 gives index 0.
    return i < std::size(kKindLabels) ? kKindLabels[i] : kKindLabels[0];
}

// Returns the German text untranslated, and the caller passes it through tr. Null means that the
// kind has no note.
const char* export_kind_note(ExportKind kind) {
    switch (kind) {
    case ExportKind::Mp4Video: return "Benötigt ffmpeg im Suchpfad (PATH). Ton wird nicht exportiert.";
    case ExportKind::SvgImage: return "Exportiert das aktuelle Bild der aktuellen Zeitleiste als Vektorgrafik.";
    case ExportKind::Html5Package:
        return "Erstellt eine ZIP mit index.html, Web-Player und dem Film. Auf einen Webserver hochladen (braucht "
               "WebGPU im Browser).";
    default: return nullptr;
    }
}

// Enter in the name field sets the same flag as the OK button. The flag is only ever set to true
// here, so the caller must start it at false.
void convert_to_symbol_form(std::string& name, bool& confirm, SymbolKind& kind) {
    row(tr("Name"), [&] {
        ui::TextFieldOptions field;
        field.take_focus = true;  // once, as the window opens: typing replaces nothing else
        field.size = {220, 0};
        if (ui::text_field("##conv_name", name, field).enter_pressed) confirm = true;
    });
    row(tr("Typ"), [&] { symbol_kind_combo("##convkind", kind); });
}

void new_document_form(double& width, double& height, double& fps) {
    // Width and height share one range, and its upper end equals the largest side that the
    // export's error text allows.
    const ui::NumberOptions side = ui::NumberOptions::range(1, 8192, 1, 120);
    row(tr("Breite"), [&] { ui::number_field("##newdoc_width", width, side); });
    row(tr("Höhe"), [&] { ui::number_field("##newdoc_height", height, side); });
    row(tr("Bildrate"), [&] { ui::number_field("##newdoc_fps", fps, ui::NumberOptions::range(1, 240, 1, 120)); });
}

void export_options_form(ExportOptions& o, const Document& document) {
    row(tr("Format"), [&] {
        // This leaves only the row's lambda, so the rows below are still drawn while the list is
        // closed.
        if (!ui::begin_combo("##exportkind", tr(export_kind_label(o.kind)), 240).open) return;
        for (std::size_t i = 0; i < std::size(kKindLabels); ++i)
            if (ui::selectable(tr(kKindLabels[i]), std::size_t(o.kind) == i).clicked) o.kind = ExportKind(i);
        ui::end_combo();
    });
    // The rows below follow the kind as the combo left it.
    const auto kind = std::size_t(o.kind);
    // Kinds 0 to 4 produce pixels and so have a scale; SVG (5) and the HTML5 package (6) do not.
    if (kind <= 4)
        row(tr("Größe"), [&] {
            // The field edits a double while the option is a float, so a copy is edited and
            // written back only on a change.
            double scale = o.scale;
            ui::NumberOptions factor = ui::NumberOptions::range(0.1, 8, 0.05, 90);
            factor.suffix = "×";
            if (ui::number_field("##export_scale", scale, factor).changed) o.scale = float(scale);
            ImGui::SameLine();
            // Shows the resulting size: 550 × 400 at a scale of 1.5 reads 825 × 600 px.
            ui::weak(fmt::format("{:.0f} × {:.0f} px", std::round(document.width * double(o.scale)),
                                 std::round(document.height * double(o.scale))));
        });
    // PNG image, PNG sequence and sprite sheet. For GIF and MP4 export_movie ignores the value,
    // which stays stored for a switch back.
    if (kind == 0 || kind == 1 || kind == 4)
        row(tr("Transparent"), [&] { ui::checkbox(tr("ohne Hintergrund"), o.transparent); });
    // The kinds that export a range of frames: PNG sequence, GIF, MP4 and sprite sheet.
    if (kind >= 1 && kind <= 4) {
        row(tr("Bilder"), [&] {
            ui::NumberOptions frame = ui::NumberOptions::range(1, 100000, 1, 80);
            frame.decimals = 0;
            // Frames are counted from 1. Here too copies are edited, since the field works on
            // doubles and the options are whole numbers.
            double first = o.first_frame, last = o.last_frame;
            if (ui::number_field("##export_first", first, frame).changed) o.first_frame = std::uint32_t(first);
            ImGui::SameLine();
            ui::label(tr("bis"));
            ImGui::SameLine();
            if (ui::number_field("##export_last", last, frame).changed) o.last_frame = std::uint32_t(last);
            ImGui::SameLine();
            if (ui::button(tr("alle"), small_button()).clicked) {
                o.first_frame = 1;
                // With counting from 1 the last frame equals the frame count, the same value
                // fresh_export_options starts with.
                o.last_frame = document.root.frame_count();
            }
        });
        row(tr("Scripts"), [&] { ui::checkbox(tr("ausführen (wie im Player)"), o.run_scripts); });
    }
}

void dialog_convert_to_symbol(editor::ConvertForm& form, bool& confirm, bool& cancel) {
    if (ui::begin_grid("conv")) {
        convert_to_symbol_form(form.name, confirm, form.kind);
        ui::end_grid();
    }
    // In a frame without a click the index is -1, which ends in the default and leaves both flags
    // as they were.
    switch (button_row({tr("OK"), tr("Abbrechen")})) {
    case 0: confirm = true; break;
    case 1: cancel = true; break;
    default: break;
    }
}

void dialog_new_document(editor::NewDocumentForm& form, bool dirty, bool& create, bool& cancel) {
    if (ui::begin_grid("newdoc")) {
        new_document_form(form.width, form.height, form.fps);
        ui::end_grid();
    }
    struct Preset {
        const char* label;
        double width, height;
    };
    // A preset only fills in width and height. The frame rate stays, and no document is made until
    // the create button is clicked.
    static constexpr Preset kPresets[] = {{"550×400", 550, 400}, {"800×600", 800, 600}, {"HD 1280×720", 1280, 720}, {"Full HD", 1920, 1080}};
    for (std::size_t i = 0; i < std::size(kPresets); ++i) {
        if (i > 0) ImGui::SameLine();
        if (ui::button(kPresets[i].label, small_button()).clicked) {
            form.width = kPresets[i].width;
            form.height = kPresets[i].height;
        }
    }
    // This is the only warning: once the create button is clicked, new_document_window replaces
    // the document without asking again.
    if (dirty) {
        ui::TextStyle warning;
        warning.color = IM_COL32(255, 190, 90, 255);
        ui::label(tr("⚠ Ungespeicherte Änderungen gehen verloren."), warning);
    }
    switch (button_row({tr("Erstellen"), tr("Abbrechen")})) {
    case 0: create = true; break;
    case 1: cancel = true; break;
    default: break;
    }
}

void dialog_export(ExportOptions& options, const Document& document, bool& export_now) {
    if (ui::begin_grid("export", {10, 6})) {
        export_options_form(options, document);
        ui::end_grid();
    }
    // The window fits its contents, so long lines wrap at a width of their own.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 440);
    if (const char* note = export_kind_note(options.kind)) ui::weak(tr(note));
    // The outcome of the latest attempt, either an error or the text about the saved file. It
    // stays in the window until another outcome replaces it.
    if (options.message) {
        ImGui::Separator();
        ui::label(*options.message);
    }
    // Has to match the push above; otherwise the wrap position would also apply to what is drawn
    // next in this window.
    ImGui::PopTextWrapPos();
    // Only sets the flag; export_window starts the export once the window has ended.
    if (ui::button(tr("Exportieren…")).clicked) export_now = true;
}

void convert_window(EditorApp& app, ui::FrameContext&) {
    editor::EditorState& s = app.state;
    if (!s.convert_form) return;
    bool confirm = false, cancel = false;
    if (begin_dialog(tr("In Symbol konvertieren"), "convert", DialogFrame::Fixed))
        dialog_convert_to_symbol(*s.convert_form, confirm, cancel);
    // ImGui wants End after each Begin, even when Begin reports that the contents need not be
    // drawn.
    ImGui::End();
    if (confirm) {
        // The form is moved out and its slot emptied first, so the window is already closed when
        // the conversion changes the state, and the name no longer depends on the slot.
        editor::ConvertForm form = std::move(*s.convert_form);
        s.convert_form.reset();
        s.convert_to_symbol(std::move(form.name), form.kind);
    } else if (cancel) {
        s.convert_form.reset();
    }
}

void new_document_window(EditorApp& app, ui::FrameContext&) {
    editor::EditorState& s = app.state;
    if (!s.new_document_form) return;
    bool create = false, cancel = false;
    if (begin_dialog(tr("Neues Dokument"), "new_document", DialogFrame::Fixed))
        dialog_new_document(*s.new_document_form, s.dirty, create, cancel);
    ImGui::End();
    if (create) {
        // Copied before the reset, which destroys the values that the new document is made from.
        const editor::NewDocumentForm form = *s.new_document_form;
        s.new_document_form.reset();
        // A running test movie ends before the document is replaced.
        end_test_movie(app);
        Document d = Document::make(form.width, form.height, form.fps);
        d.root_name = tr("Szene 1");
        // The names become part of the document, so they are translated once here and do not
        // follow a later change of language.
        for (Layer& layer : d.root.layers) layer.name = std::string(tr(layer.name));
        s.open_document(std::move(d), std::string(tr("Unbenannt")) + ".qzd");
    } else if (cancel) {
        s.new_document_form.reset();
    }
}

// Maps the three kinds of outcome: an error gets the word for error in front, a text is returned
// as it is, and a cancel without text gives an empty string.
std::string export_message(const ExportOutcome& outcome) {
    if (!outcome) return std::string(tr("Fehler")) + ": " + outcome.error().to_string();
    return outcome->value_or("");
}

void export_window(EditorApp& app, ui::FrameContext& ctx) {
    if (!app.export_options) return;
    // Out of the app while drawn; back in unless the window was closed.
    ExportOptions options = std::move(*app.export_options);
    // Moving the value out leaves the optional filled with a moved-from value; the reset makes it
    // really empty.
    app.export_options.reset();
    bool open = true, export_now = false;
    // The dialog gets the address of open and clears it when the user closes the window.
    if (begin_dialog(tr("Exportieren"), "export", DialogFrame::Fixed, &open))
        dialog_export(options, app.state.document, export_now);
    ImGui::End();
    if (export_now) {
        // The outcome arrives with the chosen path; a failure before the dialog shows at once.
        if (auto started = export_movie(app, ctx, options); !started) options.message = export_message(unexpected(started.error()));
    }
    // If the window was closed, the options are dropped here, and the outcome of an export still
    // waiting for its path goes to the status line.
    if (open) app.export_options = std::move(options);
}

}  // namespace qz::editor_app
