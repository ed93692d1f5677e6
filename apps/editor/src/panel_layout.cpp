// The window's areas: menu bar, central area and status line.

#include "qz/editor_app/panel_layout.h"

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/panel_widgets.h"

#include <imgui.h>

namespace qz::editor_app {

namespace {

constexpr float kStatusHeight = 22;
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;

}  // namespace

void lay_out_panels(EditorApp& app, ui::FrameContext& ctx) {
    app.slots.main_menu_bar(app, ctx);
    // After the menu bar: its height is taken from the work area.
    const ImGuiViewport* view = ImGui::GetMainViewport();
    const ImVec2 pos = view->WorkPos, size = view->WorkSize;
    const editor::EditorState& s = app.state;

    ImGui::SetNextWindowPos({pos.x, pos.y + size.y - kStatusHeight});
    ImGui::SetNextWindowSize({size.x, kStatusHeight});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {8, 3});
    if (ImGui::Begin("##status", nullptr, kPanelFlags))
        status_bar(s.status, s.document.width, s.document.height, s.document.fps, s.selection.size());
    ImGui::End();
    ImGui::PopStyleVar();

    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize({size.x, std::max(0.0f, size.y - kStatusHeight)});
    if (ImGui::Begin("##central", nullptr, kPanelFlags)) {
        app.slots.zoom_control(app, ctx);
        app.slots.stage_canvas(app, ctx);
    }
    ImGui::End();
}

}  // namespace qz::editor_app
