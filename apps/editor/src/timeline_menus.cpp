// The timeline's three popup menus: the frame grid's (timeline commands left in the deferred slot), a
// layer's (renaming, kinds, motion paths, folders, order and deletion; entries that change one field act
// at once, the others set the current layer at the click and leave their command), and the scene menu of
// "⋯", whose entries act at once.

#include "timeline_p.h"

#include "menu_entries_p.h"

#include "qz/editor_app/translation.h"

#include <qz/editor/edit_rules.h>

namespace qz::editor_app {

using editor::EditorState;
using editor::TimelineOp;

void frame_context_menu(PendingAction& slot) {
    menu_entry(slot, "Bild einfügen (F5)", TimelineOp::InsertFrame);
    menu_entry(slot, "Bild entfernen (Umschalt+F5)", TimelineOp::DropFrame);
    ImGui::Separator();
    menu_entry(slot, "Schlüsselbild einfügen (F6)", TimelineOp::InsertKeyframe);
    menu_entry(slot, "Leeres Schlüsselbild (F7)", TimelineOp::InsertBlankKeyframe);
    menu_entry(slot, "Schlüsselbild löschen (Umschalt+F6)", TimelineOp::ClearKeyframe);
    ImGui::Separator();
    menu_entry(slot, "Klassisches Tween / Form-Tween erstellen", TimelineOp::CreateTween);
    menu_entry(slot, "Tween entfernen", TimelineOp::RemoveTween);
    ImGui::Separator();
    menu_entry(slot, "Bilder kopieren (Strg+Alt+C)", TimelineOp::CopyFrames);
    menu_entry(slot, "Bilder ausschneiden (Strg+Alt+X)", TimelineOp::CutFrames);
    menu_entry(slot, "Bilder einfügen (Strg+Alt+V)", TimelineOp::PasteCopiedFrames);
    menu_entry(slot, "Bilder löschen", TimelineOp::DropFrames);
    menu_entry(slot, "Bilder umkehren", TimelineOp::ReverseRange);
    ImGui::Separator();
    // It opens the script window; a second choice leaves it open.
    if (entry(tr("Aktionen bearbeiten (F9)"))) slot = [](EditorState& s) { s.script_window_open = true; };
}

namespace {

// An entry whose command acts on the layer of the menu: that layer becomes current at the click.
void layer_command(EditorState& s, PendingAction& slot, std::uint64_t layer, const char* label, TimelineOp op) {
    if (menu_entry(slot, label, op)) s.current_layer = layer;
}

// Changes one field of the layer `id` at once; nothing when it is gone.
template <class F> void edit_layer(EditorState& s, std::uint64_t id, F&& edit) {
    if (Layer* l = find_layer(s.timeline_mut(), id)) edit(*l);
}

void follow_guide_menu(EditorState& s, const TimelineRow& row, const std::vector<editor::IdName>& guides) {
    if (ui::selectable(tr("Keinem"), !row.guide).clicked) edit_layer(s, row.id, [](Layer& l) { l.guide.reset(); });
    for (std::size_t i = 0; i < guides.size(); ++i) {
        ImGui::PushID(int(i));
        const std::uint64_t guide = guides[i].id;
        if (ui::selectable(guides[i].name.c_str(), row.guide == guide).clicked)
            edit_layer(s, row.id, [guide](Layer& l) { l.guide = guide; });
        ImGui::PopID();
    }
}

void move_to_folder_menu(EditorState& s, const TimelineRow& row, PendingAction& slot,
                         const std::vector<editor::IdName>& folders) {
    if (ui::selectable(tr("(kein Ordner)"), !row.parent).clicked) edit_layer(s, row.id, [](Layer& l) { l.parent.reset(); });
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::uint64_t folder = folders[i].id, layer = row.id;
        if (folder == layer) continue;
        ImGui::PushID(int(i));
        if (ui::selectable(folders[i].name.c_str(), row.parent == folder).clicked)
            slot = [layer, folder](EditorState& st) { st.set_layer_parent(layer, folder); };
        ImGui::PopID();
    }
}

}  // namespace

void layer_context_menu(EditorState& s, const TimelineRow& row, PendingAction& slot,
                        const std::vector<editor::IdName>& guides, const std::vector<editor::IdName>& folders) {
    const std::uint64_t id = row.id;
    const bool folder = row.kind == LayerKind::Folder;
    if (entry(tr("Umbenennen"))) s.layer_rename = {id, row.name};
    ImGui::Separator();
    if (!folder) {
        constexpr std::pair<const char*, LayerKind> kinds[] = {
            {"Normal", LayerKind::Normal}, {"Maske", LayerKind::Mask}, {"Maskiert", LayerKind::Masked},
            {"Hilfslinie", LayerKind::Guide}};
        for (const auto& choice : kinds)
            if (ui::selectable(tr(choice.first), row.kind == choice.second).clicked)
                edit_layer(s, id, [kind = choice.second](Layer& l) { l.kind = kind; });
        ImGui::Separator();
        if (row.kind == LayerKind::Normal) {
            layer_command(s, slot, id, "Bewegungspfad hinzufügen", TimelineOp::AddMotionPath);
            if (!guides.empty()) submenu(tr("Bewegungspfad folgen"), [&] { follow_guide_menu(s, row, guides); });
            ImGui::Separator();
        }
    }
    if (!folders.empty()) submenu(tr("In Ordner verschieben"), [&] { move_to_folder_menu(s, row, slot, folders); });
    layer_command(s, slot, id, "Neuer Ordner", TimelineOp::NewFolder);
    ImGui::Separator();
    layer_command(s, slot, id, "Nach oben", TimelineOp::LayerUp);
    layer_command(s, slot, id, "Nach unten", TimelineOp::LayerDown);
    layer_command(s, slot, id, folder ? "Ordner löschen (Inhalt bleibt)" : "Ebene löschen", TimelineOp::DeleteLayer);
}

void duplicate_scene(EditorState& s, const std::string& scene_name) {
    // Fresh ids for every layer and element of the copy, so that no id is used twice in the document.
    Result<Timeline> copy = editor::renumbered_timeline(s.document, s.current_timeline());
    if (!copy) {
        s.status = tr(copy.error().message);
        return;
    }
    Result<std::uint64_t> id = s.document.take_ids(1);
    if (!id) {
        s.status = tr(id.error().message);
        return;
    }
    Scene scene;
    scene.id = *id;
    scene.name = scene_name + " " + tr("Kopie");
    scene.timeline = std::move(*copy);
    s.document.scenes.push_back(std::move(scene));
    s.pending_change = true;
    s.edit_timeline(TimelineRef::scene(*id));
}

void scene_menu(EditorState& s, const std::string& scene_name) {
    const bool several = s.document.scene_list().size() >= 2;
    if (entry(tr("Neue Szene"))) s.add_scene();
    if (entry(tr("Szene umbenennen"))) s.scene_rename = {s.edit_target, scene_name};
    if (entry(tr("Szene duplizieren"))) duplicate_scene(s, scene_name);
    if (entry(tr("Szene nach vorne"), several)) s.move_scene(s.edit_target, -1);
    if (entry(tr("Szene nach hinten"), several)) s.move_scene(s.edit_target, 1);
    if (entry(tr("Szene löschen"), several)) s.delete_scene(s.edit_target);
    ImGui::Separator();
    ui::weak(tr("Szenen werden nacheinander abgespielt. Script: goto_scene(\"Name\"), next_scene()"));
}

}  // namespace qz::editor_app
