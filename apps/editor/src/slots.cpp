// The plug-in points' placeholders. Each part of the editor that fills a panel or a window puts its
// function into its entry here.

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/form_windows.h"
#include "qz/editor_app/info_windows.h"
#include "qz/editor_app/menus.h"
#include "qz/editor_app/properties_panel.h"
#include "qz/editor_app/script_editor.h"
#include "qz/editor_app/stage_canvas.h"
#include "qz/editor_app/timeline.h"
#include "qz/editor_app/translation.h"

#include <qz/ui/widgets.h>

#include <imgui.h>

namespace qz::editor_app {

namespace {

// A panel whose part is not there yet shows its name.
template <const char* german> void panel_placeholder(EditorApp&, ui::FrameContext&) { ui::weak(tr(german)); }
constexpr char kTools[] = "Werkzeuge", kLibrary[] = "Bibliothek";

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
    s.main_menu_bar = main_menu_bar;
    s.timeline_body = timeline_body;
    s.tools_scroll = panel_placeholder<kTools>;
    s.properties_scroll = properties_scroll;
    s.library_list = panel_placeholder<kLibrary>;
    s.stage_canvas = stage_canvas;
    s.zoom_control = zoom_control;
    s.script_window = script_window;
    s.export_window = export_window;
    s.show_test_movie = test_movie_placeholder;
    s.convert_dialog = convert_window;
    s.new_document_dialog = new_document_window;
    s.updates_dialog = updates_window;
    s.about_dialog = about_window;
    return s;
}

}  // namespace qz::editor_app
