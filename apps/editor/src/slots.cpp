// The plug-in points' placeholders. Each part of the editor that fills a panel or a window puts its
// function into its entry here.

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/translation.h"

#include <qz/ui/widgets.h>

#include <imgui.h>

namespace qz::editor_app {

namespace {

void nothing(EditorApp&, ui::FrameContext&) {}

// The stage: the document's stage, fitted into the area, in its background colour.
void stage_placeholder(EditorApp& app, ui::FrameContext&) {
    const Document& d = app.state.document;
    const ImVec2 at = ImGui::GetCursorScreenPos(), room = ImGui::GetContentRegionAvail();
    if (!(d.width > 0) || !(d.height > 0) || room.x < 40 || room.y < 40) return;
    const float scale = float(std::fmin((room.x - 40) / d.width, (room.y - 40) / d.height));
    const float w = float(d.width) * scale, h = float(d.height) * scale;
    const ImVec2 min{at.x + (room.x - w) / 2, at.y + (room.y - h) / 2};
    ImGui::GetWindowDrawList()->AddRectFilled(min, {min.x + w, min.y + h},
                                              IM_COL32(d.background.r, d.background.g, d.background.b, 255));
}

// The export window until the export part draws its form: its frame with the close button.
void export_placeholder(EditorApp& app, ui::FrameContext&) {
    bool open = true;
    if (ImGui::Begin((std::string(tr("Exportieren")) + "###export").c_str(), &open, ImGuiWindowFlags_NoCollapse))
        ui::weak(tr("Exportieren…"));
    ImGui::End();
    if (!open) app.export_options.reset();
}

// The test movie's window until the test movie runs a movie in it.
bool test_movie_placeholder(EditorApp& app, ui::FrameContext&) {
    bool open = true;
    if (ImGui::Begin((std::string(tr("▶ Film testen")) + "###test_movie").c_str(), &open, ImGuiWindowFlags_NoCollapse))
        ui::weak(app.test_movie->file_name());
    ImGui::End();
    return open;
}

}  // namespace

Slots placeholder_slots() {
    Slots s;
    s.main_menu_bar = nothing;
    s.timeline_body = nothing;
    s.tools_scroll = nothing;
    s.properties_scroll = nothing;
    s.library_list = nothing;
    s.stage_canvas = stage_placeholder;
    s.zoom_control = nothing;
    s.script_window = nothing;
    s.export_window = export_placeholder;
    s.show_test_movie = test_movie_placeholder;
    s.convert_dialog = nothing;
    s.new_document_dialog = nothing;
    s.updates_dialog = nothing;
    s.about_dialog = nothing;
    return s;
}

}  // namespace qz::editor_app
