// The plug-in points' placeholders. Each part of the editor that fills a panel or a window puts its
// function into its entry here.

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/form_windows.h"
#include "qz/editor_app/info_windows.h"
#include "qz/editor_app/menus.h"
#include "qz/editor_app/test_movie.h"
#include "qz/editor_app/translation.h"

#include <qz/ui/widgets.h>

#include <imgui.h>

namespace qz::editor_app {

namespace {

void nothing(EditorApp&, ui::FrameContext&) {}

// A panel whose part is not there yet shows its name.
template <const char* german> void panel_placeholder(EditorApp&, ui::FrameContext&) { ui::weak(tr(german)); }
constexpr char kTimeline[] = "Zeitleiste", kTools[] = "Werkzeuge", kProperties[] = "Eigenschaften", kLibrary[] = "Bibliothek";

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

}  // namespace

Slots placeholder_slots() {
    Slots s;
    s.main_menu_bar = main_menu_bar;
    s.timeline_body = panel_placeholder<kTimeline>;
    s.tools_scroll = panel_placeholder<kTools>;
    s.properties_scroll = panel_placeholder<kProperties>;
    s.library_list = panel_placeholder<kLibrary>;
    s.stage_canvas = stage_placeholder;
    s.zoom_control = nothing;
    s.script_window = nothing;
    s.export_window = export_window;
    s.show_test_movie = show_test_movie;
    s.convert_dialog = convert_window;
    s.new_document_dialog = new_document_window;
    s.updates_dialog = updates_window;
    s.about_dialog = about_window;
    return s;
}

}  // namespace qz::editor_app
