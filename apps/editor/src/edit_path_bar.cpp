// The edit path bar: where in the document the stage is, and the way back out of nested symbols.

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/panel_layout.h"

#include <qz/ui/widgets.h>

#include <imgui.h>

#include <optional>
#include <string>

namespace qz::editor_app {

void edit_path_bar(EditorApp& app, ui::FrameContext& ctx) {
    editor::EditorState& s = app.state;
    const Document& d = s.document;
    const float row_y = ImGui::GetCursorPosY();
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 6);

    // Entries of the path that a click keeps: 0 for the scene, i + 1 for the i-th symbol.
    std::optional<std::size_t> keep;
    std::string scene;
    for (const auto& [ref, name] : d.scene_list())
        if (ref == s.edit_target) scene = name;
    // A framed button leads somewhere; the place being edited has no frame.
    ui::ButtonStyle style;
    style.frame = !s.edit_path.empty();
    if (ui::button(("🎬 " + scene + "##path_scene").c_str(), style).clicked && !s.edit_path.empty()) keep = 0;
    for (std::size_t i = 0; i < s.edit_path.size(); ++i) {
        ImGui::SameLine();
        ui::label("›");
        ImGui::SameLine();
        const Symbol* symbol = d.find_symbol(s.edit_path[i]);
        const bool last = i + 1 == s.edit_path.size();
        std::string text = "🎞 " + (symbol ? symbol->name : std::string()) + "##path_" + std::to_string(i);
        style.frame = !last;
        if (ui::button(text.c_str(), style).clicked && !last) keep = i + 1;
    }
    ImGui::SameLine();
    app.slots.zoom_control(app, ctx);
    // A zoom control that drew nothing leaves the row open.
    if (ImGui::GetCursorPosY() <= row_y) ImGui::NewLine();

    if (keep) s.leave_symbols(s.edit_path.size() - *keep);
}

}  // namespace qz::editor_app
