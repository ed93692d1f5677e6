// The open screen: the program's name, the last load error, the drop hint and the open button, in one
// centred column.

#include "qz/player/player_app.h"
#include "qz/player/texts.h"

#include <imgui.h>

namespace qz::player {

namespace {

void centred_text(const std::string& text, std::optional<ImU32> color = std::nullopt) {
    float avail = ImGui::GetContentRegionAvail().x;
    float width = ImGui::CalcTextSize(text.c_str()).x;
    if (color) ImGui::PushStyleColor(ImGuiCol_Text, *color);
    if (width <= avail) {
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - width) * 0.5f);
        ImGui::TextUnformatted(text.c_str());
    } else {
        ImGui::PushTextWrapPos(0);  // a long error line wraps at the window's edge
        ImGui::TextUnformatted(text.c_str());
        ImGui::PopTextWrapPos();
    }
    if (color) ImGui::PopStyleColor();
}

}  // namespace

void PlayerApp::open_screen(ui::FrameContext& ctx) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 10});
    ImGui::Dummy({0, ImGui::GetContentRegionAvail().y / 3});
    ImGui::PushFont(ctx.fonts.heading);
    centred_text("Quorizel Player");
    ImGui::PopFont();
    if (error_text_) centred_text(*error_text_, IM_COL32(255, 120, 110, 255));
    centred_text(player_text(english_, "Eine .qzd-, .swf- oder .fla-Datei hierher ziehen"));

    const char* label = player_text(english_, "Datei öffnen…");
    ImGuiStyle& style = ImGui::GetStyle();
    float width = ImGui::CalcTextSize(label).x + style.FramePadding.x * 2;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::fmax(0.0f, (ImGui::GetContentRegionAvail().x - width) * 0.5f));
    // While the dialog is up the screen keeps drawing; the button does nothing then.
    if (ImGui::Button(label) && !platform_.file_dialog_running())
        platform_.start_file_dialog(ui::FileDialogRequest::open({{player_text(english_, "Filme"), {"qzd", "swf", "fla"}}}));
    ImGui::PopStyleVar();
}

}  // namespace qz::player
