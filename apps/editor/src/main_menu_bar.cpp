// The main menu bar: the eight titles and the test-movie button at the right end.

#include "qz/editor_app/menus.h"

#include "qz/editor_app/actions.h"
#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/translation.h"

#include <qz/ui/ui_text.h>
#include <qz/ui/widgets.h>

#include <imgui.h>

namespace qz::editor_app {

void main_menu_bar(EditorApp& app, ui::FrameContext& ctx) {
    struct Title {
        const char* german;
        // A plain function pointer: file_menu fits as it is, while the bodies that need no frame
        // context are wrapped in lambdas without captures, which convert to it.
        void (*body)(EditorApp&, ui::FrameContext&);
    };
    static constexpr Title kTitles[] = {
        {"Datei", file_menu},
        {"Bearbeiten", [](EditorApp& a, ui::FrameContext&) { edit_menu(a); }},
        {"Ansicht", [](EditorApp& a, ui::FrameContext&) { view_menu(a); }},
        {"Einfügen", [](EditorApp& a, ui::FrameContext&) { insert_menu(a); }},
        {"Ändern", [](EditorApp& a, ui::FrameContext&) { modify_menu(a); }},
        {"Steuerung", [](EditorApp& a, ui::FrameContext&) { control_menu(a); }},
        {"Fenster", [](EditorApp& a, ui::FrameContext&) { window_menu(a); }},
        {"Hilfe", [](EditorApp& a, ui::FrameContext&) { help_menu(a); }},
    };
    for (const Title& title : kTitles) {
        // end_menu() belongs only to a begin_menu() that reported open, so a closed title skips
        // both the body and the end.
        if (!ui::begin_menu(tr(title.german)).open) continue;
        title.body(app, ctx);
        ui::end_menu();
    }
    test_movie_button(app, ctx);
}

void test_movie_button(EditorApp& app, ui::FrameContext&) {
    const char* label = tr("▶ Film testen");
    // From the right end of the bar leftwards.
    const float width = ImGui::CalcTextSize(ui::to_ui(label)).x + 2 * ImGui::GetStyle().FramePadding.x;
    // With a text 80 wide and a padding of 4 the width is 88; in a bar whose content ends at 1000
    // the button starts at 912.
    const float x = ImGui::GetWindowContentRegionMax().x - width;
    // In a narrow window the titles already reach past x; the button then follows them instead of
    // being drawn over them.
    if (x > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(x);
    if (ui::button(label).clicked) request_test_movie(app);
    ui::hover_text(tr("Strg+Enter"));
}

}  // namespace qz::editor_app
