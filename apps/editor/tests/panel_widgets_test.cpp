// The small panel widgets and the help sections, drawn in the headless harness.

#include "qz/editor_app/help_sections.h"
#include "qz/editor_app/panel_widgets.h"
#include "qz/editor_app/translation.h"

#include <qz/core/json.h>
#include <qz/ui/testing/harness.h>

#include <gtest/gtest.h>
#include <imgui.h>

using namespace qz;
using namespace qz::editor_app;
using qz::ui::testing::UiHarness;

namespace {

// Runs `body` inside a plain window of the harness every frame.
UiHarness::FrameFn in_window(std::function<void()> body) {
    // The callable is moved into the closure, so the harness owns it. What the callable holds by
    // reference stays with the test, so those locals are declared before the harness and outlive
    // it.
    return [body = std::move(body)](ui::FrameContext&) {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({900, 700});
        ImGui::Begin("##test", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
    };
}

TEST(StatusSummary, TheSizeInItsShortestFormsAndTheSelectionWhenThereIsOne) {
    struct Case {
        double w, h, fps;
        const char* text;
    } cases[] = {
        {550, 400, 24, "550 × 400 · 24 fps"},
        {1280, 720, 30, "1280 × 720 · 30 fps"},
        {550.5, 400, 29.97, "550.5 × 400 · 29.97 fps"},
        {0.1, 1e21, 60, "0.1 × 1e+21 · 60 fps"},
    };
    // The numbers drop what they don't need: 24.0 gives "24" and 550.5 keeps its fraction, while
    // 1e21 goes over to the exponent form "1e+21".
    for (const Case& c : cases) EXPECT_EQ(stage_summary(c.w, c.h, c.fps), c.text);

    std::size_t selected = 0;
    // `selected` is read by reference in each frame, so setting it to 3 below reaches the next
    // frame without a new harness.
    UiHarness h(in_window([&] { status_summary(1280, 720, 30, selected); }));
    h.frame();
    EXPECT_TRUE(h.shows("1280 × 720 · 30 fps"));
    EXPECT_EQ(h.ui().last_items().size(), 1u);  // an empty selection shows only the size
    selected = 3;
    h.frame();
    EXPECT_TRUE(h.shows("3 ausgewählt"));
    // The language is a switch outside the harness and survives it, so the test puts it back to
    // German at its end for the tests that follow.
    set_english(true);
    h.frame();
    EXPECT_TRUE(h.shows("3 selected"));
    EXPECT_TRUE(h.shows("1280 × 720 · 30 fps"));  // not translated
    set_english(false);
}

TEST(PanelWidgets, IconTogglesShowTheirStateAndToolbarButtonsTheirLabels) {
    bool visible = true, locked = false;
    int stops = 0;
    UiHarness h(in_window([&] {
        // The button only reports the click; the caller flips the flag. The new state therefore
        // shows in the colour once a further frame is drawn from the flipped value.
        if (icon_toggle_button(visible, "👁", "Ein-/Ausblenden")) visible = !visible;
        ImGui::SameLine();
        if (icon_toggle_button(locked, "🔒", "Sperren")) locked = !locked;
        if (toolbar_button("✖ Schlüsselbild", "Schlüsselbild löschen (Umschalt+F6)")) ++stops;
    }));
    h.frame();
    // White stands for on and grey 90 for off, so the two toggles start in opposite colours.
    EXPECT_EQ(h.find("👁")->color, IM_COL32(255, 255, 255, 255));
    EXPECT_EQ(h.find("🔒")->color, IM_COL32(90, 90, 90, 255));
    ASSERT_TRUE(h.click("👁"));
    EXPECT_FALSE(visible);
    h.frame();
    EXPECT_EQ(h.find("👁")->color, IM_COL32(90, 90, 90, 255));
    set_english(true);
    h.frame();
    // The call site still passes the German label. With English on, the button is found under its
    // translation, so a search for the German text would fail here.
    ASSERT_TRUE(h.click("✖ Keyframe"));
    EXPECT_EQ(stops, 1);
    set_english(false);
}

TEST(PanelWidgets, CapAndJoinItemsWriteTheChosenValue) {
    LineCap cap = LineCap::Round;
    LineJoin join = LineJoin::Round;
    UiHarness h(in_window([&] {
        // Both lists hold an entry "Rund". Without an id scope of its own for each list, the two
        // entries would share one ImGui id in this window.
        ImGui::PushID("cap");
        line_cap_items(cap);
        ImGui::PopID();
        ImGui::PushID("join");
        line_join_items(join);
        ImGui::PopID();
    }));
    h.frame();
    // Items come in drawing order, so index 0 is the cap's "Rund" and index 1 the join's.
    ASSERT_EQ(h.find_all("Rund").size(), 2u);
    EXPECT_TRUE(h.find_all("Rund")[0]->selected);
    ASSERT_TRUE(h.click("Flach"));
    EXPECT_EQ(cap, LineCap::Butt);
    EXPECT_EQ(json::write_json(cap), "\"Butt\"");  // as a stored project writes it
    ASSERT_TRUE(h.click("Schräg"));
    EXPECT_EQ(join, LineJoin::Bevel);
    set_english(true);
    h.frame();
    EXPECT_TRUE(h.shows("Flat"));
    // `cap` still holds Butt from the click above: a change of language swaps the labels and
    // leaves the value and its mark alone.
    EXPECT_TRUE(h.find("Flat")->selected);
    EXPECT_TRUE(h.shows("Miter"));
    set_english(false);
}

TEST(PanelWidgets, OffsetFieldsDragInFifthsOfAPoint) {
    double dx = 4, dy = 4;
    ui::Resp second;
    UiHarness h(in_window([&] { second = filter_offset_fields(dx, dy); }));
    h.frame();
    const ui::UiItem* field = h.find("shadow_dy");
    ASSERT_TRUE(field);
    // The function draws two fields and hands back one response; the equal rectangles show that it
    // belongs to the dy field.
    EXPECT_EQ(second.rect, field->rect);
    ui::Point c = field->rect.center();
    // Ten pixels at 0.2 each are worth at most 2, so dy ends above 4 and no higher than 6. Just
    // the bounds are checked, with 1e-9 for rounding.
    h.drag(c, {c.x + 10, c.y}, 5);
    EXPECT_EQ(dx, 4);
    EXPECT_GT(dy, 4);
    EXPECT_LE(dy, 4 + 0.2 * 10 + 1e-9);
}

TEST(PanelWidgets, TheSoundButtonShowsTheNameAsItIsAndCanBeDragged) {
    bool drag_started = false;
    // The response describes a single frame while the drag runs over several, so `|=` keeps a
    // start reported in any of them.
    UiHarness h(in_window([&] { drag_started |= sound_name_button(true, "Datei").drag_started; }));
    set_english(true);
    h.frame();
    const ui::UiItem* item = h.find("🔊 Datei");  // the sound's name is not translated
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->selected);
    ui::Point c = item->rect.center();
    h.drag(c, {c.x + 40, c.y});
    EXPECT_TRUE(drag_started);
    set_english(false);
}

TEST(HelpSections, StartOpenAndKeepAClosedSectionClosed) {
    bool shown = true;
    UiHarness h([&](ui::FrameContext&) {
        // Leaving the window out of the frame stands for closing it, while the harness and its
        // ImGui state live on.
        if (!shown) return;
        ImGui::SetNextWindowSize({560, 480});
        ImGui::Begin(english() ? "Help" : "Hilfe");
        help_sections();
        ImGui::End();
    });
    h.frame();
    ASSERT_EQ(help_table().size(), 6u);
    for (const HelpSection& s : help_table()) {
        const ui::UiItem* header = h.find(s.title_de);
        ASSERT_TRUE(header) << s.title_de;
        // For a section header, `selected` means that it is open.
        EXPECT_TRUE(header->selected) << s.title_de;
    }
    EXPECT_TRUE(h.shows(help_table()[0].text_de));
    ASSERT_TRUE(h.click("Erste Schritte"));
    EXPECT_FALSE(h.find("Erste Schritte")->selected);
    EXPECT_FALSE(h.shows(help_table()[0].text_de));

    shown = false;  // the window is closed and opened again
    // Several frames without the window make sure that the closed state outlasts a real gap and
    // not just one skipped frame.
    h.frames(3);
    shown = true;
    h.frame();
    EXPECT_FALSE(h.find("Erste Schritte")->selected);
    EXPECT_TRUE(h.find("Zeichnen")->selected);

    // Other titles, other ids: the English sections start open.
    set_english(true);
    h.frame();
    EXPECT_TRUE(h.find("Getting started")->selected);
    EXPECT_TRUE(h.shows(help_table()[4].text_en));
    set_english(false);
}

}  // namespace
