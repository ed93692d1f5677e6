// The Insert and Modify menus with the combine-shapes, arrange and transform submenus.

#include "qz/editor_app/menus.h"

#include "menu_entries_p.h"

#include "qz/editor_app/actions.h"
#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/menu_actions.h"
#include "qz/editor_app/translation.h"

namespace qz::editor_app {

using editor::TimelineOp;

// Builds the Insert and Modify menus and passes a chosen entry on to the editor state. entry()
// answers true when its item is picked, and the call behind it runs at once, within the same
// frame. The edits themselves live in the state's methods; what is decided here is which entries
// are enabled. The Modify menu reads the selection once and hands the result to its arrange and
// transform submenus, while the combine submenu counts for itself.
void insert_menu(EditorApp& app) {
    editor::EditorState& s = app.state;
    if (entry(tr("Neues Symbol…"))) new_symbol(s);
    if (entry(tr("Szene"))) s.add_scene();
    ImGui::Separator();
    if (entry(tr("Ebene"))) s.timeline_layer_ops(TimelineOp::NewLayer);
    if (entry(tr("Ebenenordner"))) s.timeline_layer_ops(TimelineOp::NewFolder);
    if (entry(tr("Bewegungspfad"))) s.timeline_layer_ops(TimelineOp::AddMotionPath);
    ImGui::Separator();
    if (entry(tr("Klassisches Tween / Form-Tween"))) s.timeline_layer_ops(TimelineOp::CreateTween);
}

// The key names stand inside the labels as plain text and are part of the string given to tr().
// Changing a shortcut therefore means changing the label here too; these lines bind no key.
void modify_menu(EditorApp& app) {
    editor::EditorState& s = app.state;
    // Read before any entry runs. An entry chosen below may change the selection, but the rest of
    // the menu keeps this value until the next frame.
    const bool selection = !s.selection.empty();
    if (entry(tr("In Symbol konvertieren…   F8"), selection)) request_convert_to_symbol(s);
    if (entry(tr("Teilen   Strg+B"), tr("Symbol, Gruppe oder Bitmap in Einzelteile zerlegen"), selection)) s.break_apart();
    ImGui::Separator();
    if (entry(tr("Gruppieren   Strg+G"), selection)) s.group();
    if (entry(tr("Gruppierung aufheben   Strg+Umschalt+G"), selection)) s.ungroup();
    // The lambdas capture locals by reference, so they have to run before modify_menu returns.
    submenu(tr("Formen kombinieren"), [&] { combine_shapes_menu(s); });
    ImGui::Separator();
    submenu(tr("Anordnen"), [&] { arrange_menu(s, selection); });
    submenu(tr("Transformieren"), [&] { transform_menu(s, selection); });
}

void combine_shapes_menu(editor::EditorState& s) {
    struct Operation {
        const char* label;
        const char* hover;
    };
    // In the order of the boolean operation codes: union, intersection, punch, exclusion.
    static constexpr Operation kOperations[] = {
        {"Vereinigen", "Alle ausgewählten Formen zu einer verschmelzen"},
        {"Schnittmenge", "Nur der überlappende Bereich bleibt"},
        {"Ausstanzen", "Die oberste Form schneidet ein Loch in die anderen"},
        {"Ausschließen (XOR)", "Überlappungen werden entfernt"},
    };
    // Combining needs a pair, so one selected element leaves all four entries visible but
    // disabled. The size of the selection is what counts here, not what kind of elements it holds.
    const bool two = s.selection.size() >= 2;
    // The row index is cast straight to the operation, so the table order carries meaning: row 2,
    // "Ausstanzen", calls combine_shapes with CombineOp(2). Sorting the rows differently would
    // make labels start the wrong operation.
    for (std::uint8_t op = 0; op < std::size(kOperations); ++op)
        if (entry(tr(kOperations[op].label), tr(kOperations[op].hover), two)) s.combine_shapes(editor::CombineOp(op));
}

// The entries run from the top of the stack to the bottom. The caller decides on enabled, so the
// method does not look at the selection itself.
void arrange_menu(editor::EditorState& s, bool enabled) {
    if (entry(tr("Ganz nach vorne   Strg+Umschalt+↑"), enabled)) s.arrange(editor::ArrangeStep::ToFront);
    if (entry(tr("Nach vorne   Strg+↑"), enabled)) s.arrange(editor::ArrangeStep::Forward);
    if (entry(tr("Nach hinten   Strg+↓"), enabled)) s.arrange(editor::ArrangeStep::Backward);
    if (entry(tr("Ganz nach hinten   Strg+Umschalt+↓"), enabled)) s.arrange(editor::ArrangeStep::ToBack);
}

// Takes enabled from the caller in the same way as arrange_menu, and each entry maps to one method
// of the state.
void transform_menu(editor::EditorState& s, bool enabled) {
    if (entry(tr("Horizontal spiegeln"), enabled)) s.flip_horizontal();
    if (entry(tr("Vertikal spiegeln"), enabled)) s.flip_vertical();
    if (entry(tr("Um 90° drehen"), enabled)) s.rotate_90();
    if (entry(tr("Transformation zurücksetzen"), enabled)) s.reset_transform();
}

}  // namespace qz::editor_app
