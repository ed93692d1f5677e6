// The help window and the getting-started tour.

#include "qz/editor_app/help_tour.h"

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/help_sections.h"
#include "qz/editor_app/translation.h"

#include <qz/ui/ui_text.h>
#include <qz/ui/widgets.h>

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

namespace qz::editor_app {

namespace {

// Draws the help window and steps the user through the getting-started tour. The tour's position
// lives in app.tour_step: empty means no tour, a number picks the row to show. Each frame
// tutorial_window reads that number, draws the row with its buttons and writes the next position
// back, or empties it when the tour ends. The help window works the same way with the flag
// app.help_open and takes its content from help_sections().
const TourStep kTourSteps[] = {
    {"Willkommen bei Quorizel!",
     "In ein paar Schritten zeichnest du eine Form, animierst sie und schreibst ein erstes Script. Das Beispiel auf "
     "der Bühne kannst du sofort mit Strg+Enter ausprobieren.",
     "Welcome to Quorizel!",
     "In a few steps you will draw a shape, animate it and write a first script. You can try the example on stage "
     "right away with Ctrl+Enter."},
    {"1. Zeichnen",
     "Wähle links das Ellipsen-Werkzeug (O) und ziehe auf der Bühne einen Kreis auf. Farben stellst du unter dem "
     "Werkzeugkasten oder in den Farbfeldern ein.",
     "1. Draw",
     "Pick the ellipse tool (O) on the left and drag out a circle on the stage. Choose colors below the toolbox or "
     "in the swatches."},
    {"2. Symbol erstellen",
     "Wechsle zur Auswahl (V), klicke den Kreis an und drücke F8. Gib ihm einen Namen – jetzt liegt er in der "
     "Bibliothek und kann beliebig oft verwendet werden.",
     "2. Make a symbol",
     "Switch to the selection tool (V), click the circle and press F8. Give it a name – now it lives in the library "
     "and can be reused."},
    {"3. Animieren",
     "Klicke in der Zeitleiste auf Bild 30 und drücke F6. Verschiebe den Kreis. Rechtsklick auf Bild 1 › „Klassisches "
     "Tween erstellen“. Mit Enter spielst du die Animation ab.",
     "3. Animate",
     "Click frame 30 in the timeline and press F6. Move the circle. Right-click frame 1 › \"Create classic tween\". "
     "Press Enter to play the animation."},
    {"4. Programmieren",
     "Gib dem Kreis im Eigenschaften-Panel den Instanznamen „ball“. Klicke Bild 1 an, drücke F9 und schreibe:\n\n"
     "get(\"ball\").on_click(|| trace(\"Treffer!\"));\n\nStrg+Enter startet den Film – klicke den Ball an.",
     "4. Program",
     "Give the circle the instance name \"ball\" in the properties panel. Click frame 1, press F9 and write:\n\n"
     "get(\"ball\").on_click(|| trace(\"Hit!\"));\n\nCtrl+Enter runs the movie – click the ball."},
    {"5. Teilen",
     "Speichere mit Strg+S. Unter Datei › Veröffentlichen entsteht eine eigenständige App, unter Datei › Exportieren "
     "ein GIF, Video oder HTML5-Paket. Viel Spaß! (F1 öffnet jederzeit die Hilfe.)",
     "5. Share",
     "Save with Ctrl+S. File › Publish creates a standalone app, File › Export makes a GIF, video or HTML5 package. "
     "Have fun! (F1 opens the help at any time.)"},
};

// Index of the last row, counted from 0: the six rows above have the indices 0 to 5. It has to
// change together with the table. Too small a value would hide the last rows, too large a one
// would let the lookup below read past the array.
constexpr std::uint32_t kLastStep = 5;

}  // namespace

std::span<const TourStep> tour_steps() { return kTourSteps; }

// Does nothing while app.help_open is false; setting the flag elsewhere is what opens the window.
// The frame context is not used.
void help_window(ui::FrameContext&, EditorApp& app) {
    if (!app.help_open) return;
    // The size applies the first time ImGui sees this window; afterwards the size chosen by the
    // user stays.
    ImGui::SetNextWindowSize({560, 480}, ImGuiCond_FirstUseEver);
    bool open = true;
    // ImGui builds a window's identity from the part starting at "###". The visible title can thus
    // change with the language while position and size stay with the same window.
    const std::string title = std::string(tr("Hilfe")) + "###help";
    if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
        // ImGui wants EndChild() whatever BeginChild() returned, and likewise End() after Begin(),
        // so both closing calls stand outside the conditions they belong to.
        if (ImGui::BeginChild("##help_scroll")) help_sections();
        ImGui::EndChild();
    }
    ImGui::End();
    // Begin() clears the local flag when the close button is clicked, and storing it here ends the
    // window from the next frame on.
    app.help_open = open;
}

// Returns true just in the frame in which the tour is finished or skipped, so the caller can react
// once. While no tour runs it returns false without drawing.
bool tutorial_window(ui::FrameContext&, EditorApp& app) {
    if (!app.tour_step) return false;
    const std::uint32_t s = *app.tour_step;
    // A stored step beyond the table shows the last row: step 7 becomes row 5, while the counter
    // below reads 8 / 6.
    const TourStep& row = kTourSteps[std::min(s, kLastStep)];

    const ImGuiViewport* view = ImGui::GetMainViewport();
    // The pivot {1, 1} places the window's bottom right corner, not its top left. In a 1920 by
    // 1080 viewport at the origin that corner lies at (1600, 840), so a longer text makes the
    // window grow upwards.
    ImGui::SetNextWindowPos({view->Pos.x + view->Size.x - 320, view->Pos.y + view->Size.y - 240}, ImGuiCond_Always,
                            {1, 1});
    // Equal minimum and maximum fix the width at 380, which gives the wrapped text a stable width;
    // the height follows the content.
    ImGui::SetNextWindowSizeConstraints({380, 0}, {380, 1e6f});
    // Starts as the current step, so a frame without a click writes the same position back.
    std::optional<std::uint32_t> next = s;
    bool finished = false;
    const std::string title = std::string(tr("Einführung")) + "###tour";
    if (ImGui::Begin(title.c_str(), nullptr,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize)) {
        ui::heading(tr(row.title_de));
        ImGui::Dummy({0, 4});
        ui::TextStyle wrapped;
        wrapped.wrap = true;
        ui::label(tr(row.text_de), wrapped);
        ImGui::Dummy({0, 8});
        // The counter shows the stored step, also past the last row.
        ui::label(fmt::format("{} / {}", std::uint64_t(s) + 1, kLastStep + 1));
        ImGui::SameLine();
        // At step 0 the button cannot be clicked; there s - 1 would wrap round to the largest
        // 32-bit value.
        ImGui::BeginDisabled(s == 0);
        if (ui::button(tr("◀ Zurück")).clicked) next = s - 1;
        ImGui::EndDisabled();
        ImGui::SameLine();
        // Widened to 64 bits so that the addition cannot wrap. Step 4 gives 5 > 5, false, and
        // offers next and skip; step 5 gives 6 > 5 and offers the finish button alone.
        if (std::uint64_t(s) + 1 > kLastStep) {
            if (ui::button(tr("Fertig")).clicked) finished = true;
        } else {
            if (ui::button(tr("Weiter ▶")).clicked) next = s + 1;
            ImGui::SameLine();
            if (ui::button(tr("Überspringen")).clicked) finished = true;
        }
    }
    ImGui::End();
    // Finishing wins over any step change and empties the field, which makes the next call return
    // at the top.
    app.tour_step = finished ? std::nullopt : next;
    return finished;
}

}  // namespace qz::editor_app
