// The panels: their rectangles for a table of window sizes, the grips with their minimums, the sizes kept
// in the settings across a restart, and the edit path bar.

#include "editor_fixture.h"
#include "editor_test_util.h"

#include "qz/editor_app/panel_layout.h"

#include <qz/ui/settings.h>

#include <imgui.h>
#include <imgui_internal.h>

namespace qz::editor_app::test {
namespace {

using editor::test::layer;
using editor::test::span;
using editor::test::square;

struct RectCase {
    const char* name;
    ui::Point window;
    PanelSizes sizes;
    // What the frame gives: heights of the timeline, the side columns and the library, widths of the
    // properties column and the central area.
    float timeline, side, library, props, central_width;
};

TEST(PanelRects, ForATableOfWindowSizes) {
    const PanelSizes defaults;
    const RectCase cases[] = {
        {"the editor's first size", {1400, 880}, defaults, 210, 626, 320, 300, 988},
        {"the smallest window: the library gives way to the properties", {900, 600}, defaults, 210, 346, 226, 300, 488},
        {"a large screen", {2560, 1440}, defaults, 210, 1186, 320, 300, 2148},
        {"too low for both: the library shrinks towards its minimum first", {900, 400}, defaults, 210, 146, 26, 300,
         488},
        {"stored sizes larger than the window", {1400, 880}, {500, 2000, 400}, 500, 336, 216, 1288, 0},
        {"too small for the timeline: it shrinks to its room", {600, 180}, defaults, 136, 0, 20, 300, 188},
        {"smaller than the minimums: none goes below", {150, 100}, defaults, 120, 0, 20, 96, 0},
    };
    constexpr float menu = 22;
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PanelRects r = panel_rects(c.window, menu, c.sizes);
        const float w = c.window.x, h = c.window.y;
        EXPECT_EQ(r.menu, (ui::Rect{{0, 0}, {w, menu}}));
        EXPECT_EQ(r.status, (ui::Rect{{0, h - 22}, {w, h}}));
        EXPECT_EQ(r.timeline, (ui::Rect{{0, h - 22 - c.timeline}, {w, h - 22}}));
        const float side_bottom = menu + c.side;
        EXPECT_EQ(r.tools, (ui::Rect{{0, menu}, {112, side_bottom}}));
        EXPECT_EQ(r.props, (ui::Rect{{w - c.props, menu}, {w, side_bottom}}));
        EXPECT_EQ(r.library, (ui::Rect{{w - c.props, side_bottom - c.library}, {w, side_bottom}}));
        EXPECT_EQ(r.properties, (ui::Rect{{w - c.props, menu}, {w, std::fmax(menu, side_bottom - c.library)}}));
        EXPECT_EQ(r.central, (ui::Rect{{112, menu}, {112 + c.central_width, side_bottom}}));
    }
    // A menu bar lower than 20 points still takes 20.
    EXPECT_EQ(panel_rects({900, 600}, 12, defaults).menu.max.y, 20);
}

TEST(PanelSizes_, StoredSizesAreReadClampedToTheirMinimums) {
    struct Stored {
        const char* name;
        std::vector<std::pair<const char*, const char*>> values;
        PanelSizes read;
    };
    const Stored cases[] = {
        {"nothing stored", {}, {210, 300, 320}},
        {"sizes of a resized window", {{"timeline", "333.5"}, {"props", "250"}, {"library", "40"}}, {333.5f, 250, 40}},
        {"below the minimums", {{"timeline", "50"}, {"props", "-10"}, {"library", "0"}}, {120, 96, 20}},
        {"not numbers", {{"timeline", "viel"}, {"props", "nan"}, {"library", "inf"}}, {210, 300, 320}},
        {"a number with more after it", {{"timeline", "300px"}, {"props", " 200"}, {"library", ""}}, {210, 300, 320}},
        {"larger than any window", {{"timeline", "1e9"}}, {1e9f, 300, 320}},
    };
    for (const Stored& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Settings settings;
        for (const auto& [key, value] : c.values) settings.set(key, value);
        EXPECT_EQ(read_panel_sizes(&settings), c.read);
    }
    EXPECT_EQ(read_panel_sizes(nullptr), PanelSizes{});
}

class Panels : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        app->tour_step.reset();
        watch_windows();
        frame();
    }
    // Each frame notes where the panels' windows were placed; an empty panel has none.
    void watch_windows() {
        h.set_frame([this](ui::FrameContext& ctx) {
            app->update(ctx);
            placed.clear();
            for (const char* id : {"##timeline", "##props", "##central", "##status", "##tools"})
                if (ImGuiWindow* w = ImGui::FindWindowByName(id); w && w->Active)
                    placed[id] = {{w->Pos.x, w->Pos.y}, {w->Pos.x + w->Size.x, w->Pos.y + w->Size.y}};
        });
    }
    // The window of a panel where the layout puts it, or none for an empty rectangle.
    std::optional<ui::Rect> window_of(const char* id) const {
        auto it = placed.find(id);
        return it == placed.end() ? std::nullopt : std::optional<ui::Rect>(it->second);
    }
    static std::optional<ui::Rect> shown(const ui::Rect& r) {
        return r.width() >= 1 && r.height() >= 1 ? std::optional<ui::Rect>(r) : std::nullopt;
    }
    PanelRects expected() const { return panel_rects({1280, 800}, 22, app->panel_sizes); }
    std::map<std::string, ui::Rect> placed;
};

TEST_F(Panels, EachPanelIsAWindowAtItsRectangle) {
    const PanelRects r = expected();
    EXPECT_EQ(placed["##status"], r.status);
    EXPECT_EQ(placed["##timeline"], r.timeline);
    EXPECT_EQ(placed["##tools"], r.tools);
    EXPECT_EQ(placed["##props"], r.props);
    EXPECT_EQ(placed["##central"], r.central);
    // The timeline's header, the tools panel's fill label, the properties panel's document part, the
    // library's header and the status line's summary.
    for (const char* name : {"tl_header", "Füllung", "Dokument", "Bibliothek", "800 × 480 · 30 fps"})
        EXPECT_TRUE(h.shows(name)) << name;
}

TEST_F(Panels, GripsResizeWithinTheMinimumsAndTheWindow) {
    struct Drag {
        const char* name;
        const char* grip;
        ui::Point by;  // pointer travel
        PanelSizes after;
    };
    // The default window is 1280 × 800: 756 points between menu bar and status line, 1168 beside the tools.
    const Drag drags[] = {
        {"the timeline up", "##timeline_grip", {0, -100}, {310, 300, 320}},
        {"the timeline down past its minimum", "##timeline_grip", {0, 300}, {120, 300, 320}},
        {"the timeline up past the menu bar", "##timeline_grip", {0, -900}, {756, 300, 320}},
        {"the properties wider", "##props_grip", {-150, 0}, {210, 450, 320}},
        {"the properties past their minimum", "##props_grip", {400, 0}, {210, 96, 320}},
        {"the properties over the tools", "##props_grip", {-1200, 0}, {210, 1168, 320}},
        {"the library higher", "##library_grip", {0, -100}, {210, 300, 420}},
        {"the library past its minimum", "##library_grip", {0, 400}, {210, 300, 20}},
        {"the library up into the properties' room", "##library_grip", {0, -500}, {210, 300, 426}},
    };
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.name);
        app->panel_sizes = {};
        h.frames(2);
        const ui::UiItem* grip = h.find(d.grip);
        ASSERT_TRUE(grip);
        const ui::Point from = grip->rect.center();
        h.drag(from, {from.x + d.by.x, from.y + d.by.y}, 8);
        frame();
        EXPECT_EQ(app->panel_sizes, d.after);
        EXPECT_EQ(window_of("##timeline"), shown(expected().timeline));
        EXPECT_EQ(window_of("##props"), shown(expected().props));
        EXPECT_EQ(window_of("##central"), shown(expected().central));
    }
    // The grip says what it does under the pointer.
    h.move(h.find("##props_grip")->rect.center());
    h.frames(2);
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeEW);
}

TEST_F(Panels, SizesAreKeptAcrossARestart) {
    const ui::Point grip = h.find("##timeline_grip")->rect.center();
    h.drag(grip, {grip.x, grip.y - 80}, 8);
    const ui::Point props = h.find("##props_grip")->rect.center();
    h.drag(props, {props.x - 45.5f, props.y}, 8);
    frame();
    const PanelSizes resized = app->panel_sizes;
    EXPECT_EQ(resized.timeline, 290);

    ui::Settings settings;
    app->save(settings);
    EXPECT_EQ(settings.get("timeline"), "290");
    ASSERT_TRUE(ui::Settings::parse(settings.to_json()));
    const ui::Settings stored = *ui::Settings::parse(settings.to_json());
    make_app({"quorizel"}, &stored);
    app->tour_step.reset();
    watch_windows();
    frame();
    EXPECT_EQ(app->panel_sizes, resized);
    EXPECT_EQ(placed["##timeline"], expected().timeline);
    EXPECT_EQ(placed["##props"], expected().props);
}

// ---- the edit path bar ------------------------------------------------------------------------------

class EditPathBar : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        without_stage();
        app->tour_step.reset();
        // Symbol A (100) holds layers 101 and 102; B (200) holds layer 201.
        Document d = editor::test::document_with({layer(1, {span(0, 24, {square(10, 0, 0)})})});
        d.symbols.push_back(editor::test::symbol(100, {layer(101, {span(0, 5)}), layer(102, {span(0, 5)})}, "A"));
        d.symbols.push_back(editor::test::symbol(200, {layer(201, {span(0, 5)})}, "B"));
        state().open_document(std::move(d), "Pfad.qzd");
        frame();
    }
    // The path bar's buttons of the last frame, left to right.
    std::vector<std::string> buttons() {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < h.ui().last_items().size(); ++i) {
            const ui::UiItem& it = h.ui().last_items()[i];
            if (it.key.find("##path") != std::string::npos) out.emplace_back(it.label());
        }
        return out;
    }
    // Clicks the path bar's button with that label (the library lists the same symbols under equal labels).
    bool click_path_button(std::string_view label) {
        for (std::size_t i = 0; i < h.ui().last_items().size(); ++i) {
            const ui::UiItem& it = h.ui().last_items()[i];
            if (it.key.find("##path") != std::string::npos && it.label() == label) {
                h.click(it.rect.center());
                return true;
            }
        }
        return false;
    }
};

TEST_F(EditPathBar, ShowsTheSceneAndTheEnteredSymbols) {
    EXPECT_EQ(buttons(), std::vector<std::string>{"🎬 Szene 1"});
    // At the scene level its button leads nowhere.
    state().current_frame = 5;
    ASSERT_TRUE(h.click("🎬 Szene 1"));
    EXPECT_EQ(state().current_frame, 5u);

    state().enter_symbol(100);
    state().enter_symbol(200);
    frame();
    EXPECT_EQ(buttons(), (std::vector<std::string>{"🎬 Szene 1", "🎞 A", "🎞 B"}));
    EXPECT_TRUE(h.shows("›"));

    // Another scene being edited shows its name.
    state().add_scene();
    frame();
    EXPECT_EQ(buttons(), std::vector<std::string>{"🎬 Szene 2"});
    // A symbol opened as the edit target is in no scene: an empty name.
    state().edit_target = editor::EditTarget::symbol(100);
    frame();
    EXPECT_EQ(buttons(), std::vector<std::string>{"🎬 "});
}

TEST_F(EditPathBar, AClickLeavesTheSymbolsAfterTheButton) {
    struct Click {
        const char* name;
        const char* button;
        std::vector<std::uint64_t> path_after;
        std::uint64_t layer_after;  // the current layer: the first of the timeline now edited
        bool reset;                 // frame, selection, playback, text edit and fit were reset
    };
    const Click clicks[] = {
        {"A, the outer symbol, leaves B", "🎞 A", {100}, 101, true},
        {"the scene leaves both", "🎬 Szene 1", {}, 1, true},
        {"B, the symbol being edited, changes nothing", "🎞 B", {100, 200}, 201, false},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.name);
        state().edit_path = {100, 200};
        state().current_layer = 201;
        frame();
        state().current_frame = 3;
        state().playing = true;
        state().fit_requested = false;
        state().editing_text = 10;
        ASSERT_TRUE(click_path_button(c.button));
        EXPECT_EQ(state().edit_path, c.path_after);
        EXPECT_EQ(state().current_layer, c.layer_after);
        EXPECT_EQ(state().current_frame == 0 && state().fit_requested && !state().editing_text, c.reset);
        if (c.reset) EXPECT_FALSE(state().playing);
        state().playing = false;
    }
}

}  // namespace
}  // namespace qz::editor_app::test
