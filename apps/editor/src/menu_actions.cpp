// Publishing, the embed code, the examples, a new symbol and the theme.

#include "qz/editor_app/menu_actions.h"

#include "qz/editor_app/actions.h"
#include "qz/editor_app/build_settings.h"
#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/publish.h"
#include "qz/editor_app/translation.h"

#include <qz/examples/examples.h>

#include <imgui.h>

namespace qz::editor_app {

// Supplies the overload called at the end with its two ways to the user: `choose` opens the save
// dialog, `report` puts the outcome into the editor state.
void publish_standalone(EditorApp& app, ui::FrameContext& ctx) {
    // The published file is a program: any name will do, so the dialog offers no filter.
    auto choose = [&ctx](const std::string& default_name, ui::DialogContinuation then) {
        ctx.ui.dialogs.show(ctx.platform, ui::FileDialogRequest::save(default_name, {}), std::move(then));
    };
    auto report = [&app](PublishOutcome outcome) {
        editor::EditorState& s = app.state;
        // A failure sets the error text alone; the status line and the message dialog keep what
        // they had.
        if (outcome.error_text) {
            s.error_text = std::move(*outcome.error_text);
            return;
        }
        s.status = std::move(outcome.status_line);
        s.message = editor::MessageDialog{std::move(outcome.message_title), std::move(outcome.message_lines)};
    };
    publish_standalone(app.state.document, app.state.file_name, ctx.platform.own_folder(), choose, report);
}

void copy_embed_code(EditorApp& app, ui::FrameContext& ctx) {
    editor::EditorState& s = app.state;
    ctx.platform.set_clipboard_text(embed_snippet(s.file_name, s.document.width, s.document.height, kWebPlayerBase));
    s.status = tr("Einbett-Code kopiert – .qzd-Datei neben die Webseite hochladen");
}

void open_example(EditorApp& app, const examples::Example& example) {
    // The lambda below takes copies of the function pointer and the view, so it does not depend on
    // the Example object. The characters behind file_name must still exist when it runs.
    Document (*build)() = example.build;
    std::string_view file_name = example.file_name;
    replace_document_guarded(app, [build, file_name](EditorApp& a) {
        end_test_movie(a);
        a.state.open_document(build(), std::string(tr(file_name)));
    });
}

void new_symbol(editor::EditorState& s) {
    const std::size_t before = s.document.symbols.size();
    // Both ids come from one call and are consecutive: if it yields 7, the symbol is 7 and its
    // layer 8. It comes before any change, so on failure no symbol has been added.
    auto id = s.document.take_ids(2);  // the symbol's and its layer's
    if (!id) {
        s.status = std::string(tr(id.error().message));
        return;
    }
    Symbol symbol;
    symbol.id = *id;
    // Counted, not checked for uniqueness: with two symbols present the new one is "Symbol 3". The
    // id is what identifies it.
    symbol.name = "Symbol " + std::to_string(before + 1);
    symbol.kind = SymbolKind::MovieClip;
    Layer layer = Layer::make(*id + 1);
    layer.name = tr("Ebene 1");
    symbol.timeline.layers.push_back(std::move(layer));
    s.document.symbols.push_back(std::move(symbol));
    s.pending_change = true;
    // `symbol` has been moved from by now, so the id comes from `id`.
    s.enter_symbol(*id);
}

void set_dark_theme(bool dark) {
    // Replaces the colours of ImGui's current style; its paddings and sizes stay as they are.
    if (dark) ImGui::StyleColorsDark();
    else ImGui::StyleColorsLight();
}

}  // namespace qz::editor_app
