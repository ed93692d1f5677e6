// The tools panel in the headless harness: palette clicks, the fill row by kind, swatches, and the pick-up
// and apply between the tool settings and the selection.

#include "editor_test_util.h"

#include "qz/editor_app/tools_panel.h"
#include "qz/editor_app/translation.h"

#include <qz/ui/testing/harness.h>

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>

using namespace qz;
using namespace qz::editor_app;
using namespace qz::editor::test;
using qz::editor::EditorState;
using qz::editor::FillKind;
using qz::editor::Tool;
using qz::ui::testing::UiHarness;

namespace {

// Checks how the tool settings and the selected elements exchange paint, and that document edits
// become the right number of undo steps. Some tests click through the harness, which draws the
// panel and takes an undo checkpoint each frame; others call pick_up_paint and apply_paint
// directly on the state, without a frame. Both work on the fixture's one EditorState, which tests
// replace whole to start from a new document. Items are found by their visible German label or by
// a fixed name such as "swatch", so the language has to be set before a frame is drawn.
Element stroked_square(std::uint64_t id, std::optional<Paint> fill, std::optional<StrokeStyle> stroke) {
    Element e = square(id, 0, 0, 100);
    e.get<Shape>()->fill = std::move(fill);
    e.get<Shape>()->stroke = std::move(stroke);
    return e;
}
// The taper {1, 0} gives ApplyFollowsThePerKindRules a value to look at after a stroke change,
// when the taper has to equal the state's width_profile.
StrokeStyle solid_stroke(Rgba c, double width = 3) {
    StrokeStyle s;
    s.paint = Paint::solid(c);
    s.width = width;
    s.dash = {4, 2};
    s.taper = {1, 0};
    return s;
}
// The axis runs level through the middle of the 100-unit square that stroked_square makes; a
// colour change must leave its end at (100, 50).
Paint linear(std::vector<GradientStop> stops) { return Paint(Paint::Linear{{0, 50}, {100, 50}, std::move(stops)}); }
// Takes positions in the document, not the ids that a selection holds. The element must be a
// shape, as the pointer is dereferenced unchecked, and the reference lasts only until the state is
// replaced or its lists change.
const Shape& shape_of(const EditorState& s, std::size_t layer, std::size_t key, std::size_t index) {
    return *s.document.root.layers[layer].keyframes[key].elements[index].get<Shape>();
}

constexpr Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255};

// The harness callback reads `state` through `this` on each frame, so a test may assign a new
// state and the next frame draws that one. `state` is declared before `h` and therefore outlives
// it.
class Tools : public ::testing::Test {
protected:
    void SetUp() override { set_english(false); }
    // PaletteClicksChooseTheToolAndEndTextEditing ends in English; without this reset, the German
    // labels of a later test in the same process could go unfound.
    void TearDown() override { set_english(false); }

    EditorState state = EditorState::make(Document::make(550, 400, 24));
    UiHarness h{[this](ui::FrameContext& ctx) {
                    ImGui::SetNextWindowPos({0, 0});
                    // The window covers 220 × 990 of the 240 × 1000 display. The strip left free
                    // at the right and bottom is where the swatch test clicks, at (230, 995), to
                    // close a menu without touching the panel.
                    ImGui::SetNextWindowSize({220, 990});
                    ImGui::Begin("##toolstest", nullptr, ImGuiWindowFlags_NoDecoration);
                    tools_panel(state);
                    ImGui::End();
                    // Runs after the panel, so it sees the changes of this frame. The argument
                    // tells whether a mouse button is held, which the test of the width drag needs
                    // to get one step out of many frames.
                    state.undo_checkpoint(ctx.input.buttons_down != 0);
                },
                {240, 1000}};

    // The two frames let the panel take in the new document and selection before a test clicks or
    // counts undo steps.
    void use(std::vector<Layer> layers, std::vector<std::uint64_t> selection = {}) {
        state = EditorState::make(document_with(std::move(layers)));
        state.selection = std::move(selection);
        h.frames(2);
    }
    // The settings as the user changes them between two panel calls: pick-up, change, apply.
    template <class Change> void change_settings(Change&& change) {
        pick_up_paint(state);
        // Copied after the pick-up and before the change, so the difference between `before` and
        // the state is the user's change alone. Copied earlier, it would make the picked-up paint
        // look like a change too.
        const PaintSettings before = PaintSettings::of(state);
        change(state);
        apply_paint(state, before);
    }
};

TEST_F(Tools, PaletteClicksChooseTheToolAndEndTextEditing) {
    struct Case {
        const char* name;
        Tool tool;
        bool pen_points_kept;
    } cases[] = {
        {"Zeichenstift (P)", Tool::Pen, true}, {"Rechteck (R)", Tool::Rectangle, false},
        {"Stift (Y)", Tool::Pencil, false},    {"Zoom (Z)", Tool::Zoom, false},
        {"Auswahl (V)", Tool::Selection, false},
    };
    h.frames(2);
    for (const Case& c : cases) {
        // Set again for each case, since the click before may have cleared them. Only the pen
        // keeps its points; the other four tools must drop them, and all five must end text
        // editing.
        state.pen_points = {editor::PenPoint{}};
        state.editing_text = 7;
        ASSERT_TRUE(h.click(c.name)) << c.name;
        h.frame();
        EXPECT_EQ(state.tool, c.tool) << c.name;
        EXPECT_FALSE(state.editing_text);
        EXPECT_EQ(state.pen_points.empty(), !c.pen_points_kept) << c.name;
        EXPECT_FALSE(state.pending_change);
    }
    // Two per row, each at least 34 × 30.
    const ui::UiItem* a = h.find("Auswahl (V)");
    const ui::UiItem* b = h.find("Unterauswahl (A)");
    const ui::UiItem* c = h.find("Lasso (L)");
    EXPECT_FLOAT_EQ(a->rect.min.y, b->rect.min.y);
    EXPECT_GT(c->rect.min.y, a->rect.min.y);
    EXPECT_GE(a->rect.max.x - a->rect.min.x, 34);
    EXPECT_GE(a->rect.max.y - a->rect.min.y, 30);
    set_english(true);
    h.frames(2);
    EXPECT_TRUE(h.shows("Fill"));
    EXPECT_TRUE(h.shows("+ Save fill color"));
}

TEST_F(Tools, TheFillRowShowsASecondColourForGradients) {
    // Solid expects one button and both gradients two. The sum over the two names leaves open
    // which name each button carries. Only the first entry spells out the pair type, and the
    // braced ones after it take it over.
    for (auto [kind, buttons] : {std::pair{FillKind::Solid, 1u}, {FillKind::LinearGradient, 2u}, {FillKind::RadialGradient, 2u}}) {
        state.fill_kind = kind;
        h.frames(2);
        EXPECT_EQ(h.find_all("fill").size() + h.find_all("gradient").size(), buttons);
    }
}

TEST_F(Tools, SwatchClicksSetFillOrStrokeAndSwitchThemOn) {
    state.document.swatches = {kRed, kGreen, kBlue, {1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}};
    h.frames(2);
    std::vector<const ui::UiItem*> cells = h.find_all("swatch");
    // The 24 built-in cells come first and the six of the document follow, so the document's
    // swatch n is cell 24 + n.
    ASSERT_EQ(cells.size(), 30u);
    // Five rows of six; the document's in the fifth.
    EXPECT_FLOAT_EQ(cells[24]->rect.min.y, cells[29]->rect.min.y);
    EXPECT_GT(cells[24]->rect.min.y, cells[23]->rect.min.y);

    // Switched off first, so the check below proves that the click turns the fill on and not
    // merely that it was on already.
    state.fill_on = false;
    h.click(cells[6]->rect.center());  // built-in red
    h.frame();
    EXPECT_EQ(state.fill_color, kRed);
    EXPECT_TRUE(state.fill_on);
    state.stroke_on = false;
    // Cell 25 is the document's swatch 1, green. One secondary click does two things here: it sets
    // the stroke colour and opens the menu for removing the swatch.
    h.click(cells[25]->rect.center(), 3);  // document green, secondary
    h.frame();
    EXPECT_EQ(state.stroke_color, kGreen);
    EXPECT_TRUE(state.stroke_on);
    EXPECT_TRUE(h.shows("Farbfeld entfernen"));
    h.click({230, 995});  // closes the menu
    h.frames(2);
    h.click(h.find_all("swatch")[5]->rect.center(), 3);  // built-in: no menu
    h.frames(2);
    EXPECT_EQ(state.stroke_color, (Rgba{255, 255, 255, 255}));
    EXPECT_FALSE(h.shows("Farbfeld entfernen"));
    // Nothing is selected, so the clicks so far changed settings only and leave no document change
    // waiting for an undo step.
    EXPECT_FALSE(state.pending_change);

    // Cell 26 is the document's swatch 2, blue, the one missing from the list expected below. The
    // removal is the first document edit of this test that the panel makes, hence a single undo
    // step.
    h.click(h.find_all("swatch")[26]->rect.center(), 3);
    h.frames(2);
    ASSERT_TRUE(h.click("Farbfeld entfernen"));
    h.frame();
    EXPECT_EQ(state.document.swatches, (std::vector<Rgba>{kRed, kGreen, {1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}}));
    EXPECT_EQ(state.undo_stack.size(), 1u);
}

TEST_F(Tools, TenThousandSwatchesDrawOnlyTheCellsInView) {
    // Painting every cell overflowed the panel's draw list (a failed check of the toolkit).
    for (int i = 0; i < 10000; ++i) state.document.swatches.push_back({std::uint8_t(i), std::uint8_t(i >> 8), 0, 255});
    h.frames(2);
    // 24 built-in and 10000 document swatches. Cells far out of view still count as items that the
    // harness finds; just their painting may be left out.
    EXPECT_EQ(h.find_all("swatch").size(), 10024u);
    EXPECT_FALSE(state.pending_change);
}

TEST_F(Tools, SavingTheFillColourAddsItOnce) {
    state.fill_color = {10, 20, 30, 255};
    h.frames(2);
    ASSERT_TRUE(h.click("+ Füllfarbe merken"));
    h.frame();
    // The second click finds the colour in the list already and must not add it again.
    ASSERT_TRUE(h.click("+ Füllfarbe merken"));
    h.frame();
    EXPECT_EQ(state.document.swatches.size(), 1u);
    state.fill_color.a = 128;  // only alpha differs: a new swatch
    h.frame();
    ASSERT_TRUE(h.click("+ Füllfarbe merken"));
    h.frame();
    EXPECT_EQ(state.document.swatches, (std::vector<Rgba>{{10, 20, 30, 255}, {10, 20, 30, 128}}));
}

// Each case starts from marker values, 1 for the fill, 2 for the gradient and 3 for the stroke, so
// an expected marker means that the pick-up left this setting alone. A bitmap fill has no colour
// to take, while a stroke gradient without stops gives opaque black. A single stop supplies both
// gradient colours. Widths end up between 0.1 and 200: 0 and NaN become 0.1, and 1e300 becomes
// 200.
TEST_F(Tools, PickUpTakesTheFirstSelectedElementsPaint) {
    struct Case {
        const char* what;
        Element element;
        FillKind kind;
        Rgba fill, gradient, stroke;
        double width;
    } cases[] = {
        {"bitmap fill, solid stroke", stroked_square(5, Paint(Paint::Bitmap{9}), solid_stroke(kGreen, 7)),
         FillKind::Solid, {1, 1, 1, 255}, {2, 2, 2, 255}, kGreen, 7},
        {"stopless gradient stroke", stroked_square(5, std::nullopt, StrokeStyle{Paint(Paint::Linear{}), 2}),
         FillKind::Solid, {1, 1, 1, 255}, {2, 2, 2, 255}, {0, 0, 0, 255}, 2},
        {"text", text_box(5, 0, 0, kBlue), FillKind::Solid, kBlue, {2, 2, 2, 255}, {3, 3, 3, 255}, 1},
        {"one-stop linear", stroked_square(5, linear({{0, kRed}}), std::nullopt), FillKind::LinearGradient, kRed,
         kRed, {3, 3, 3, 255}, 1},
        {"width 0", stroked_square(5, Paint::solid(kRed), solid_stroke(kGreen, 0)), FillKind::Solid, kRed,
         {2, 2, 2, 255}, kGreen, 0.1},
        {"width 1e300", stroked_square(5, Paint::solid(kRed), solid_stroke(kGreen, 1e300)), FillKind::Solid, kRed,
         {2, 2, 2, 255}, kGreen, 200},
        {"width NaN", stroked_square(5, Paint::solid(kRed), solid_stroke(kGreen, std::nan(""))), FillKind::Solid,
         kRed, {2, 2, 2, 255}, kGreen, 0.1},
    };
    for (const Case& c : cases) {
        // Every case selects id 5, and an unchanged selection is not picked up twice, so each one
        // needs a new state.
        state = EditorState::make(document_with({layer(1, {span(0, 1, {c.element})})}));
        state.fill_color = {1, 1, 1, 255};
        state.gradient_color = {2, 2, 2, 255};
        state.stroke_color = {3, 3, 3, 255};
        state.stroke_width = 1;
        // Both stay off to the end: the pick-up takes colours and widths but does not switch fill
        // or stroke on.
        state.fill_on = state.stroke_on = false;
        state.selection = {5};
        pick_up_paint(state);
        EXPECT_EQ(state.fill_kind, c.kind) << c.what;
        EXPECT_EQ(state.fill_color, c.fill) << c.what;
        EXPECT_EQ(state.gradient_color, c.gradient) << c.what;
        EXPECT_EQ(state.stroke_color, c.stroke) << c.what;
        EXPECT_DOUBLE_EQ(state.stroke_width, c.width) << c.what;
        EXPECT_FALSE(state.fill_on || state.stroke_on) << c.what;
        EXPECT_FALSE(state.pending_change) << c.what;
    }
    // Same ids: nothing again; another order: picked up again from the first in stage order.
    state = EditorState::make(document_with({layer(1, {span(0, 1, {stroked_square(5, Paint::solid(kRed), std::nullopt),
                                                                    stroked_square(6, Paint::solid(kBlue), std::nullopt)})})}));
    // Element 5 comes first on the stage although 6 comes first in the selection, so red is
    // expected and not blue.
    state.selection = {6, 5};
    pick_up_paint(state);
    EXPECT_EQ(state.fill_color, kRed);
    // Stands for a colour the user has just chosen. If the next pick-up overwrote it, the change
    // would be lost before it could be applied.
    state.fill_color = kGreen;
    pick_up_paint(state);
    EXPECT_EQ(state.fill_color, kGreen);
    state.selection = {5, 6};
    pick_up_paint(state);
    EXPECT_EQ(state.fill_color, kRed);
}

TEST_F(Tools, ApplyFollowsThePerKindRules) {
    // Fill off: the shape without stroke keeps its fill; stroke off: the one without fill keeps its stroke.
    state = EditorState::make(document_with({layer(1, {span(0, 1, {stroked_square(5, Paint::solid(kRed), std::nullopt),
                                                                    stroked_square(6, std::nullopt, solid_stroke(kRed)),
                                                                    stroked_square(7, Paint::solid(kRed), solid_stroke(kRed))})})}));
    state.selection = {5, 6, 7};
    // Both switches go off in one change, so shape 7 shows which goes first: it loses its fill,
    // and the stroke, now its last paint, stays.
    change_settings([](EditorState& s) { s.fill_on = false; s.stroke_on = false; });
    EXPECT_TRUE(shape_of(state, 0, 0, 0).fill);
    EXPECT_TRUE(shape_of(state, 0, 0, 1).stroke);
    EXPECT_FALSE(shape_of(state, 0, 0, 2).fill);
    EXPECT_TRUE(shape_of(state, 0, 0, 2).stroke);  // the stroke goes only with a fill left

    // Linear to radial: a new radial tool fill; a colour only: geometry and inner stops kept.
    state = EditorState::make(document_with({layer(1, {span(0, 1, {stroked_square(5, linear({{0, kRed}, {0.5, kGreen}, {1, kRed}}), std::nullopt),
                                                                    stroked_square(6, linear({{0, kRed}}), std::nullopt),
                                                                    stroked_square(7, linear({}), std::nullopt)})})}));
    state.selection = {5, 6, 7};
    // The first stop takes the fill colour and the last one the gradient colour. Both are blue
    // here, so the shape with a single stop has one clear result; the gradient without stops stays
    // empty.
    change_settings([](EditorState& s) { s.fill_color = kBlue; s.gradient_color = kBlue; });
    const auto* l = shape_of(state, 0, 0, 0).fill->get<Paint::Linear>();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->stops[0].color, kBlue);
    EXPECT_EQ(l->stops[1].color, kGreen);
    EXPECT_EQ(l->stops[2].color, kBlue);
    EXPECT_EQ(l->end, (Point{100, 50}));
    EXPECT_EQ(shape_of(state, 0, 0, 1).fill->get<Paint::Linear>()->stops, (std::vector<GradientStop>{{0, kBlue}}));
    EXPECT_TRUE(shape_of(state, 0, 0, 2).fill->get<Paint::Linear>()->stops.empty());
    // The selection is the same as before, so nothing is picked up again and the fill colour is
    // still the blue of the last change. The box passed to tool_fill below is the extent of the
    // 100-unit square.
    change_settings([](EditorState& s) { s.fill_kind = FillKind::RadialGradient; });
    EXPECT_EQ(*shape_of(state, 0, 0, 0).fill, state.tool_fill(state.fill_color, Box{0, 0, 100, 100}));
    EXPECT_TRUE(shape_of(state, 0, 0, 0).fill->get<Paint::Radial>());

    // Texts take the fill colour; the stroke change replaces the whole stroke.
    state = EditorState::make(document_with({layer(1, {span(0, 1, {text_box(5, 0, 0, kRed), stroked_square(6, Paint::solid(kRed), solid_stroke(kRed))})})}));
    state.selection = {5, 6};
    // The pick-up reads the text, which is first and has no stroke, so the stroke settings are the
    // tool's own apart from the width of 9. The taper check below shows that they reach the shape
    // along with that width.
    change_settings([](EditorState& s) { s.fill_color = kGreen; s.stroke_width = 9; });
    EXPECT_EQ(state.document.root.layers[0].keyframes[0].elements[0].get<TextBox>()->color, kGreen);
    EXPECT_DOUBLE_EQ(shape_of(state, 0, 0, 1).stroke->width, 9);
    EXPECT_EQ(shape_of(state, 0, 0, 1).stroke->taper, (std::array<double, 2>{state.width_profile.first, state.width_profile.second}));
}

TEST_F(Tools, ApplyRespectsLockedLayersTweensAndInPlaceEditing) {
    // A tweened span after its first frame gets a keyframe; a locked layer stays.
    state = EditorState::make(document_with({layer(1, {tweened(0, 4, {stroked_square(5, Paint::solid(kRed), std::nullopt)}), span(4, 1)}),
                                             layer(2, {span(0, 4, {stroked_square(6, Paint::solid(kRed), std::nullopt)})})}));
    state.document.root.layers[1].locked = true;
    // Frame 2 lies inside the tween over frames 0 to 3. The change adds a keyframe there, so the
    // starts become 0, 2 and 4; the new one turns blue and the one at 0 stays red.
    state.current_frame = 2;
    state.selection = {5, 6};
    change_settings([](EditorState& s) { s.fill_color = kBlue; });
    ASSERT_EQ(state.document.root.layers[0].keyframes.size(), 3u);
    EXPECT_EQ(state.document.root.layers[0].keyframes[1].start, 2u);
    EXPECT_EQ(*shape_of(state, 0, 1, 0).fill, Paint::solid(kBlue));
    EXPECT_EQ(*shape_of(state, 0, 0, 0).fill, Paint::solid(kRed));
    EXPECT_EQ(*shape_of(state, 1, 0, 0).fill, Paint::solid(kRed));

    // In-place editing or no selection: the settings change, no element does.
    for (bool editing : {true, false}) {
        state = EditorState::make(document_with({layer(1, {span(0, 1, {stroked_square(5, Paint::solid(kRed), std::nullopt)})})}));
        // With editing on, element 5 is selected and must still keep its red, so the edit in
        // progress alone holds the change back. In the other round the empty selection does.
        state.selection = editing ? std::vector<std::uint64_t>{5} : std::vector<std::uint64_t>{};
        if (editing) state.editing_text = 5;
        change_settings([](EditorState& s) { s.fill_color = kBlue; });
        EXPECT_EQ(*shape_of(state, 0, 0, 0).fill, Paint::solid(kRed));
        EXPECT_FALSE(state.pending_change);
    }
}

TEST_F(Tools, TheSwapAppliesAndAColourEditIsOneUndoStep) {
    use({layer(1, {span(0, 1, {stroked_square(5, Paint::solid(kRed), solid_stroke(kGreen))})})}, {5});
    // Picking up the paint of the selection is not a document change and must not fill the undo
    // stack.
    EXPECT_FALSE(state.pending_change);
    EXPECT_EQ(state.undo_stack.size(), 0u);
    // Fill red and stroke green trade places, and the panel applies both to the selected shape
    // within one undo step.
    ASSERT_TRUE(h.click("Tauschen"));
    h.frames(2);
    EXPECT_EQ(*shape_of(state, 0, 0, 0).fill, Paint::solid(kGreen));
    EXPECT_EQ(shape_of(state, 0, 0, 0).stroke->paint, Paint::solid(kRed));
    EXPECT_EQ(state.undo_stack.size(), 1u);
    // A drag of the width field over many frames is one step.
    const ui::UiItem* width = h.find("strokewidth");
    ASSERT_TRUE(width);
    // The button stays down through the ten moves, so the checkpoints on the way add no step. The
    // width starts at 3, the default of solid_stroke, and dragging to the right raises it.
    h.drag(width->rect.center(), {width->rect.center().x + 60, width->rect.center().y}, 10);
    h.frames(2);
    EXPECT_GT(shape_of(state, 0, 0, 0).stroke->width, 3);
    EXPECT_EQ(state.undo_stack.size(), 2u);
    // An idle panel changes nothing.
    h.frames(5);
    EXPECT_EQ(state.undo_stack.size(), 2u);
}

}  // namespace
