// The help window, the getting-started tour and the status line, drawn by the editor's frames.

#include "editor_fixture.h"

#include "qz/editor_app/help_sections.h"
#include "qz/editor_app/help_tour.h"

namespace qz::editor_app::test {
namespace {

using HelpAndTour = EditorFixture;

TEST_F(HelpAndTour, TheTourWalksItsStepsAndEndsSeen) {
    h.frames(2);
    EXPECT_TRUE(h.shows("Willkommen bei Quorizel!"));
    EXPECT_TRUE(h.shows("1 / 6"));
    // Back is disabled on the first step.
    ASSERT_TRUE(h.click("◀ Zurück"));
    EXPECT_EQ(app->tour_step, 0u);
    ASSERT_TRUE(h.click("Weiter ▶"));
    ASSERT_TRUE(h.click("Weiter ▶"));
    EXPECT_EQ(app->tour_step, 2u);
    h.frame();
    EXPECT_TRUE(h.shows("2. Symbol erstellen"));
    ASSERT_TRUE(h.click("◀ Zurück"));
    EXPECT_EQ(app->tour_step, 1u);

    // The language shows in the next frame, title included.
    set_english(true);
    h.frame();
    EXPECT_TRUE(h.shows("1. Draw"));
    EXPECT_TRUE(h.shows("Skip"));
    set_english(false);

    // Skipping ends the tour as finishing does.
    h.frame();
    ASSERT_TRUE(h.click("Überspringen"));
    EXPECT_FALSE(app->tour_step);
    EXPECT_TRUE(app->tutorial_seen);
    h.frame();
    EXPECT_FALSE(h.shows("Überspringen"));
}

TEST_F(HelpAndTour, TheLastStepAndStepsPastItOfferDone) {
    for (std::uint32_t step : {5u, 7u}) {
        app->tour_step = step;
        app->tutorial_seen = false;
        h.frames(2);
        EXPECT_TRUE(h.shows("5. Teilen"));
        EXPECT_TRUE(h.shows(std::to_string(step + 1) + " / 6"));
        EXPECT_FALSE(h.shows("Überspringen"));
        EXPECT_FALSE(h.shows("Weiter ▶"));
        ASSERT_TRUE(h.click("Fertig"));
        EXPECT_FALSE(app->tour_step);
        EXPECT_TRUE(app->tutorial_seen);
    }
}

TEST_F(HelpAndTour, TheTourTableHasSixStepsInBothLanguages) {
    ASSERT_EQ(tour_steps().size(), 6u);
    EXPECT_STREQ(tour_steps()[4].title_en, "4. Program");
    EXPECT_NE(std::string_view(tour_steps()[4].text_de).find("get(\"ball\").on_click(|| trace(\"Treffer!\"));"),
              std::string_view::npos);
}

TEST_F(HelpAndTour, F1ShowsTheHelpInTheInterfaceLanguage) {
    app->tour_step.reset();
    h.frame();
    const std::string first_de = help_table()[0].title_de, first_en = help_table()[0].title_en;
    EXPECT_FALSE(h.shows(first_de));
    tap(SDLK_F1);
    EXPECT_TRUE(app->help_open);
    h.frame();
    EXPECT_TRUE(h.shows(first_de));
    set_english(true);
    h.frame();
    EXPECT_TRUE(h.shows(first_en));
    set_english(false);
    tap(SDLK_F1);
    h.frame();
    EXPECT_FALSE(h.shows(first_de));
}

TEST_F(HelpAndTour, TheStatusLineShowsTheMessageTheStageAndTheSelection) {
    app->tour_step.reset();
    state().status = "Gespeichert: /tmp/a.qzd";
    h.frames(2);
    EXPECT_TRUE(h.shows("Gespeichert: /tmp/a.qzd"));
    EXPECT_TRUE(h.shows("800 × 480 · 30 fps"));
    EXPECT_FALSE(h.shows("0 ausgewählt"));

    // Three selected: their count stands at the right edge, the stage left of it.
    auto items = state().stage_items();
    ASSERT_GE(items.size(), 3u);
    std::vector<std::uint64_t> three;
    for (std::size_t i = 0; i < 3; ++i) three.push_back(items[i].element.id);
    app->slots.stage_canvas = [&](EditorApp& a, ui::FrameContext&) { a.state.selection = three; };
    h.frames(3);  // the row places its items by the widths of the frame before
    const ui::UiItem* selected = h.find("3 ausgewählt");
    const ui::UiItem* stage = h.find("800 × 480 · 30 fps");
    ASSERT_TRUE(selected && stage);
    EXPECT_GT(selected->rect.min.x, stage->rect.max.x);
    EXPECT_NEAR(selected->rect.max.x, 1280 - 8, 2);
    set_english(true);
    h.frame();
    EXPECT_TRUE(h.shows("3 selected"));
    set_english(false);
}

}  // namespace
}  // namespace qz::editor_app::test
