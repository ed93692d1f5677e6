// The message, error and unsaved-changes windows, and the order of all dialog windows in a frame.

#include "qz/editor_app/dialog_windows.h"

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/saving.h"
#include "qz/editor_app/translation.h"

#include <qz/ui/ui_text.h>
#include <qz/ui/widgets.h>

#include <imgui.h>

namespace qz::editor_app {

namespace {

// After a save, a "Nicht speichern" or a close request that needs no question: the held replacement runs,
// else the editor closes.
void go_ahead(EditorApp& app, ui::Platform& platform) {
    if (app.held_replacement) {
        // The callable is moved out and the slot emptied before it runs, so a replacement that
        // fills the slot again does not have its entry wiped afterwards.
        Replacement replacement = std::move(app.held_replacement->run);
        app.held_replacement.reset();
        replacement(app);
        return;
    }
    // Set before the request, so that the flag already stands when the platform handles the close.
    app.close_confirmed = true;
    platform.request_close();
}

}  // namespace

bool begin_dialog(std::string_view title, const char* id, DialogFrame frame, bool* open) {
    const ImGuiViewport* view = ImGui::GetMainViewport();
    // The pivot of 0.5 puts the window's middle on the viewport's middle, again in each frame, so
    // the dialog stays centred when its size or the viewport changes.
    ImGui::SetNextWindowPos({view->Pos.x + view->Size.x / 2, view->Pos.y + view->Size.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
    if (frame == DialogFrame::Fixed) flags |= ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize;
    // ImGui builds the window's identity from the part after "###" only, so a title in another
    // language still means the same window.
    std::string label = std::string(title) + "###" + id;
    // ImGui::End must follow whatever this returns; a false result only means that the content can
    // be skipped.
    return ImGui::Begin(ui::to_ui(label), open, flags);
}

bool dialog_message(const editor::MessageDialog& message) {
    for (const std::string& line : message.lines) ui::label("• " + line);
    return ui::button(tr("OK")).clicked;
}

bool dialog_error(const std::string& text) {
    ui::label(text);
    return ui::button(tr("OK")).clicked;
}

SaveChoice dialog_unsaved_changes(const std::string& file_name) {
    ui::label(trf("„{}“ wurde geändert. Speichern?", file_name));
    SaveChoice choice = SaveChoice::None;
    if (ui::button(tr("Speichern")).clicked) choice = SaveChoice::Save;
    ImGui::SameLine();
    if (ui::button(tr("Nicht speichern")).clicked) choice = SaveChoice::DontSave;
    ImGui::SameLine();
    if (ui::button(tr("Abbrechen")).clicked) choice = SaveChoice::Cancel;
    return choice;
}

void answer_unsaved_changes(EditorApp& app, ui::FrameContext& ctx, SaveChoice choice) {
    // None is the answer of each frame without a click, and the question then stays open.
    if (choice == SaveChoice::None) return;
    app.state.confirm_close = false;
    switch (choice) {
    case SaveChoice::Save: {
        // Marks the held replacement as waiting for the save; it is run or dropped once the result
        // is known.
        if (app.held_replacement) app.held_replacement->saving = true;
        ui::Platform* platform = &ctx.platform;
        // The callback is handed the app and keeps only a pointer to the platform, which must
        // therefore live until the save ends. A save that did not succeed drops the replacement
        // and leaves the editor open.
        save_document(app, ctx, false, [platform](EditorApp& a, bool saved) {
            if (saved) go_ahead(a, *platform);
            else a.held_replacement.reset();
        });
        break;
    }
    case SaveChoice::DontSave: go_ahead(app, ctx.platform); break;
    case SaveChoice::Cancel: app.held_replacement.reset(); break;
    case SaveChoice::None: break;
    }
}

void dialog_windows(EditorApp& app, ui::FrameContext& ctx) {
    editor::EditorState& s = app.state;
    app.slots.convert_dialog(app, ctx);
    app.slots.new_document_dialog(app, ctx);
    if (s.message) {
        bool ok = false;
        if (begin_dialog(s.message->title, "message", DialogFrame::Notice)) ok = dialog_message(*s.message);
        ImGui::End();
        // Reset only after the window has ended, because its title and lines are read from the
        // message until then.
        if (ok) s.message.reset();
    }
    if (s.error_text) {
        bool ok = false;
        if (begin_dialog(tr("Fehler"), "error", DialogFrame::Notice)) ok = dialog_error(*s.error_text);
        ImGui::End();
        if (ok) s.error_text.reset();
    }
    app.slots.updates_dialog(app, ctx);
    app.slots.about_dialog(app, ctx);
    if (s.confirm_close) {
        SaveChoice choice = SaveChoice::None;
        if (begin_dialog(tr("Ungespeicherte Änderungen"), "unsaved", DialogFrame::Fixed))
            choice = dialog_unsaved_changes(s.file_name);
        ImGui::End();
        // Answered after End, so that saving or closing does not start while the dialog's window
        // is still being built.
        answer_unsaved_changes(app, ctx, choice);
    }
}

}  // namespace qz::editor_app
