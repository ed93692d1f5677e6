// The plug-in points of the editor's frame: each panel and window that the shell draws, by its function.

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/form_windows.h"
#include "qz/editor_app/info_windows.h"
#include "qz/editor_app/library.h"
#include "qz/editor_app/menus.h"
#include "qz/editor_app/properties_panel.h"
#include "qz/editor_app/script_editor.h"
#include "qz/editor_app/stage_canvas.h"
#include "qz/editor_app/test_movie.h"
#include "qz/editor_app/timeline.h"
#include "qz/editor_app/tools_panel.h"
#include "qz/editor_app/translation.h"

#include <qz/ui/widgets.h>

#include <imgui.h>

namespace qz::editor_app {

Slots placeholder_slots() {
    Slots s;
    s.main_menu_bar = main_menu_bar;
    s.timeline_body = timeline_body;
    s.tools_scroll = tools_scroll;
    s.properties_scroll = properties_scroll;
    s.library_list = library_slot;
    s.stage_canvas = stage_canvas;
    s.zoom_control = zoom_control;
    s.script_window = script_window;
    s.export_window = export_window;
    s.show_test_movie = show_test_movie;
    s.convert_dialog = convert_window;
    s.new_document_dialog = new_document_window;
    s.updates_dialog = updates_window;
    s.about_dialog = about_window;
    return s;
}

}  // namespace qz::editor_app
