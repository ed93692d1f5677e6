// Widgets through the frame's input in the headless harness: clicks of every kind, drags, double clicks,
// text fields that take the focus once, characters above U+FFFF, number fields, the item log and the
// splitter's drags.

#include <qz/ui/testing/harness.h>
#include <qz/ui/ui_text.h>
#include <qz/ui/widgets.h>

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

using namespace qz::ui;
using qz::ui::testing::UiHarness;

namespace {

UiHarness::FrameFn in_window(std::function<void()> body) {
    return [body = std::move(body)](FrameContext&) {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({800, 600});
        ImGui::Begin("##test", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
    };
}

// What a region reported over the frames of a test.
struct Seen {
    int clicked = 0, secondary = 0, middle = 0, doubled = 0, drag_started = 0, drag_stopped = 0, dragged_frames = 0;
    std::optional<Point> press_origin, last_interact;
    void add(const Resp& r) {
        clicked += r.clicked;
        secondary += r.secondary_clicked;
        middle += r.middle_clicked;
        doubled += r.double_clicked;
        drag_started += r.drag_started;
        drag_stopped += r.drag_stopped;
        dragged_frames += r.dragged;
        if (r.press_origin) press_origin = r.press_origin;
        if (r.interact_pos) last_interact = r.interact_pos;
    }
};

TEST(Widgets, ARegionTellsClicksOfEachButtonFromDragsAndDoubleClicks) {
    Seen seen;
    UiHarness h(in_window([&] { seen.add(interact("##canvas", {400, 300})); }));
    h.frame();
    const UiItem* canvas = h.find("canvas");
    ASSERT_TRUE(canvas);
    Point c = canvas->rect.center();

    h.click(c);
    EXPECT_EQ(seen.clicked, 1);
    EXPECT_EQ(seen.drag_started, 0);
    h.click(c, 3);
    EXPECT_EQ(seen.secondary, 1);
    h.click(c, 2);
    EXPECT_EQ(seen.middle, 1);
    EXPECT_EQ(seen.clicked, 1);

    seen = {};
    h.double_click(c);
    EXPECT_EQ(seen.clicked, 2);
    EXPECT_EQ(seen.doubled, 1);

    seen = {};
    h.drag(c, {c.x + 60, c.y + 20});
    EXPECT_EQ(seen.clicked, 0);  // a drag is no click
    EXPECT_EQ(seen.drag_started, 1);
    EXPECT_EQ(seen.drag_stopped, 1);
    EXPECT_GE(seen.dragged_frames, 2);
    EXPECT_EQ(seen.press_origin, c);
    EXPECT_EQ(seen.last_interact, (Point{c.x + 60, c.y + 20}));
}

TEST(Widgets, APressAndReleaseWithinOneFrameStillClick) {
    int clicks = 0;
    UiHarness h(in_window([&] { clicks += button("Speichern").clicked; }));
    h.frame();
    h.move(h.find("Speichern")->rect.center());
    h.frame();
    h.press();
    h.release();
    h.frame();  // both in one frame, as a fast tap under a busy frame delivers them
    h.frame();
    EXPECT_EQ(clicks, 1);
}

TEST(Widgets, APressInsideAndAReleaseOutsideIsNoClick) {
    int clicks = 0;
    UiHarness h(in_window([&] { clicks += button("Speichern").clicked; }));
    h.frame();
    Point c = h.find("Speichern")->rect.center();
    h.move(c);
    h.frame();
    h.press();
    h.frame();
    h.move({700, 500});
    h.frame();
    h.release();
    h.frame();
    EXPECT_EQ(clicks, 0);
}

TEST(Widgets, TheItemLogFindsWidgetsByLabelOrIdAndSeesSelectionAndColour) {
    bool on = true;
    UiHarness h(in_window([&] {
        label("Titel");
        checkbox("Raster##grid", on);
        ButtonStyle style;
        style.selected = true;
        style.text_color = IM_COL32(1, 2, 3, 255);
        button("Werkzeug##tool", style);
        label("\xFF kaputt");
    }));
    h.frame();
    ASSERT_TRUE(h.find("Raster"));
    EXPECT_EQ(h.find("grid"), h.find("Raster"));
    EXPECT_EQ(h.find("Raster##grid"), h.find("Raster"));
    EXPECT_TRUE(h.find("Raster")->selected);
    EXPECT_EQ(h.find("Werkzeug")->color, IM_COL32(1, 2, 3, 255));
    EXPECT_EQ(h.find("Werkzeug")->kind, ItemKind::Button);
    EXPECT_FALSE(h.find("Werk"));
    EXPECT_TRUE(h.shows("\xFF kaputt"));  // logged as given; drawn with U+FFFD
    ASSERT_TRUE(h.click("grid"));
    EXPECT_FALSE(on);
}

// ---- text fields ---------------------------------------------------------------------------------------

struct Field {
    std::string text;
    TextFieldOptions options;
    Resp last;
    int enters = 0, escapes = 0, lost = 0, changes = 0;
    void draw() {
        last = text_field("##name", text, options);
        enters += last.enter_pressed;
        escapes += last.escape_pressed;
        lost += last.lost_focus;
        changes += last.changed;
    }
};

TEST(TextFields, TakeTheFocusOnceAndReportEnter) {
    Field f{"Symbol 1", {}, {}};
    f.options.take_focus = true;
    bool shown = true;
    UiHarness h(in_window([&] {
        if (shown) f.draw();
    }));
    h.frame();
    h.frame();
    EXPECT_TRUE(f.last.has_focus);
    h.tap(SDLK_END);
    h.frame();
    h.type("X");
    h.frame();
    EXPECT_EQ(f.text, "Symbol 1X");
    h.tap(SDLK_RETURN);
    h.frame();
    EXPECT_EQ(f.enters, 1);
    EXPECT_EQ(f.lost, 1);
    EXPECT_FALSE(f.last.has_focus);
    h.frames(3);
    EXPECT_FALSE(f.last.has_focus);  // not taken back: asked once only
    EXPECT_FALSE(widget_has_keyboard_focus());

    shown = false;  // shown again later: it takes the focus again
    h.frame();
    shown = true;
    h.frames(2);
    EXPECT_TRUE(f.last.has_focus);
}

TEST(TextFields, EscapeRevertsOrKeepsTheEditAsAsked) {
    for (bool revert : {true, false}) {
        Field f{"alt", {}, {}};
        f.options.take_focus = true;
        f.options.revert_on_escape = revert;
        UiHarness h(in_window([&] { f.draw(); }));
        h.frames(2);
        h.tap(SDLK_END);
        h.frame();
        h.type("!");
        h.frame();
        EXPECT_EQ(f.text, "alt!");
        EXPECT_TRUE(widget_has_keyboard_focus() || f.last.has_focus);
        h.tap(SDLK_ESCAPE);
        h.frame();
        EXPECT_EQ(f.escapes, 1);
        EXPECT_EQ(f.enters, 0);
        EXPECT_EQ(f.text, revert ? "alt" : "alt!") << revert;
        h.frames(2);
        EXPECT_FALSE(f.last.has_focus);  // Escape left the field and nothing took the keys back
        EXPECT_FALSE(widget_has_keyboard_focus());
    }
}

TEST(TextFields, LoseTheFocusToAClickElsewhere) {
    Field f{"a", {}, {}};
    f.options.take_focus = true;
    UiHarness h(in_window([&] {
        f.draw();
        button("Anderes");
    }));
    h.frames(2);
    ASSERT_TRUE(f.last.has_focus);
    ASSERT_TRUE(h.click("Anderes"));
    EXPECT_EQ(f.lost, 1);
    EXPECT_EQ(f.enters + f.escapes, 0);
}

TEST(TextFields, CharactersAboveTheBmpSurviveEditingAndSelectionsCountCharacters) {
    Field f{"🎬 Film 𝄞", {}, {}};  // an interface symbol and another character above U+FFFF
    f.options.take_focus = true;
    UiHarness h(in_window([&] { f.draw(); }));
    h.frames(2);
    h.tap(SDLK_END);
    h.frame();
    h.type("😀");  // typed: also above U+FFFF
    h.frame();
    EXPECT_EQ(f.text, "🎬 Film 𝄞😀");
    h.tap(SDLK_HOME);
    h.frame();
    h.key_down(SDLK_RIGHT, {true, false, false, false});
    h.key_up(SDLK_RIGHT, {true, false, false, false});
    h.frame();
    h.tap(SDLK_RIGHT, {true, false, false, false});
    h.frame();
    ASSERT_TRUE(f.last.selection);
    EXPECT_EQ(*f.last.selection, (std::pair<std::size_t, std::size_t>{0, 2}));  // "🎬 " is two characters
    h.tap(SDLK_DELETE);
    h.frame();
    EXPECT_EQ(f.text, "Film 𝄞😀");
    EXPECT_EQ(from_ui(to_ui_string(f.text)), f.text);
    // Without a selection the range is the caret, wherever the last selection was.
    h.set_modifiers({});
    for (auto [key, caret] : {std::pair{SDLK_END, 7}, std::pair{SDLK_LEFT, 6}, std::pair{SDLK_HOME, 0}}) {
        h.tap(key);
        h.frame();
        ASSERT_TRUE(f.last.selection);
        EXPECT_EQ(*f.last.selection, (std::pair<std::size_t, std::size_t>(caret, caret))) << caret;
    }
    h.type("ab");
    h.frame();
    EXPECT_EQ(*f.last.selection, (std::pair<std::size_t, std::size_t>{2, 2}));
}

TEST(TextFields, CopyAndPasteCarryCharactersAboveTheBmp) {
    Field f{"🎬 𝄞", {}, {}};
    f.options.take_focus = true;
    UiHarness h(in_window([&] { f.draw(); }));
    h.frames(2);
    Modifiers ctrl{false, true, false, false};
    h.tap(SDLK_a, ctrl);  // pressed and released within one frame, Ctrl too
    h.frame();
    h.tap(SDLK_c, ctrl);
    h.frame();
    EXPECT_EQ(h.platform.clipboard, "🎬 𝄞");
    h.platform.clipboard = "😀 gut";
    h.tap(SDLK_END);
    h.frame();
    h.tap(SDLK_v, ctrl);
    h.frame();
    EXPECT_EQ(f.text, "🎬 𝄞😀 gut");
}

// ---- number fields -------------------------------------------------------------------------------------

TEST(NumberFields, ClampDraggedAndTypedValuesAndRefuseNonFiniteOnes) {
    double v = 10;
    NumberOptions o;
    o.min = 1;
    o.max = 12;
    o.suffix = " %";
    Resp r;
    UiHarness h(in_window([&] { r = number_field("##value", v, o); }));
    h.frame();
    Point c = h.find("value")->rect.center();
    h.drag(c, {c.x + 200, c.y}, 8);
    EXPECT_EQ(v, 12);
    // Ctrl+click turns the field into a text field; a typed value is clamped too.
    auto type_value = [&](const char* text) { h.type_number(c, text); };
    type_value("-5");
    EXPECT_EQ(v, 1);
    type_value("nan");
    EXPECT_EQ(v, 1);
    type_value("7.5");
    EXPECT_EQ(v, 7.5);
}

}  // namespace

namespace {

TEST(TextFields, ADragInsideAFieldKeepsItsEditState) {
    // The drag's state and the field's own state are kept apart: a drag used to replace the field's record
    // while the field still held it.
    std::string text = "Hallo Welt";
    Resp r;
    UiHarness h(in_window([&] { r = text_field("##drag_text", text); }));
    h.frame();
    const Rect field = h.find("drag_text")->rect;
    h.drag({field.min.x + 4, field.center().y}, {field.max.x - 4, field.center().y}, 5);
    h.type("x");
    h.frames(2);
    EXPECT_TRUE(r.has_focus);
    EXPECT_EQ(text, "x");  // the dragged selection, replaced
}

TEST(Splitters, ADragResizesFromTheSizeAtItsStartWithinTheLimits) {
    struct Case {
        const char* name;
        SplitAxis axis;
        float grows, travel, min, max, after;
    };
    const Case cases[] = {
        {"right enlarges", SplitAxis::X, 1, 50, 50, 400, 250},
        {"down shrinks a panel below its grip", SplitAxis::Y, -1, 50, 50, 400, 150},
        {"past the maximum", SplitAxis::X, 1, 500, 50, 400, 400},
        {"past the minimum", SplitAxis::Y, -1, 300, 50, 400, 50},
        {"a maximum below the minimum gives the minimum", SplitAxis::X, -1, -20, 120, 80, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float size = 200;
        const Rect grip = c.axis == SplitAxis::X ? Rect{{100, 100}, {106, 300}} : Rect{{100, 100}, {400, 106}};
        // The panel shows its current size, as a laid-out panel does each frame.
        UiHarness h(in_window([&] { splitter("##grip", grip, c.axis, c.grows, size, c.min, c.max, size); }));
        h.frame();
        const Point from = grip.center();
        const Point to = c.axis == SplitAxis::X ? Point{from.x + c.travel, from.y} : Point{from.x, from.y + c.travel};
        h.drag(from, to, 8);
        EXPECT_EQ(size, c.after);
        // Hovered, it shows which way it resizes.
        h.move(grip.center());
        h.frames(2);
        EXPECT_EQ(ImGui::GetMouseCursor(), c.axis == SplitAxis::X ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    }
}

}  // namespace
