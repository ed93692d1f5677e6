// The selection, lasso, pen and subselection tools on the canvas, driven through the harness: presses,
// drag frames, releases, keys, and undo waiting for the drag.

#include "qz/editor_app/canvas_state.h"
#include "qz/editor_app/stage_canvas.h"

#include "stage_fixture.h"

#include <qz/core/geom.h>
#include <qz/editor/stage_tools.h>

#include <cmath>

namespace qz::editor_app::test {
namespace {

using editor::Tool;
using namespace editor::test;

inline constexpr ui::Modifiers kAlt{.alt = true};

class StageTools : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        // Squares of 50 at (100, 100), (200, 100) and (300, 100) on layer 1; one at (100, 300) on layer 2.
        open({layer(1, {span(0, 24, {square(10, 100, 100, 50), square(11, 200, 100, 50), square(12, 300, 100, 50)})}),
              layer(2, {span(0, 24, {square(20, 100, 300, 50)})})});
    }
    Transform transform_of(std::uint64_t id) { return element(id)->transform; }
    std::vector<std::uint64_t> selection() { return state().selection; }
};

// ---------------------------------------------------------------------------------------------------------
// Selection tool

TEST_F(StageTools, APlainClickSnapsOntoAGuideUnlessCtrl) {
    state().document.guides = {{true, 97}};
    h.set_modifiers(kCtrl);
    h.click(screen_of(120, 120));
    EXPECT_EQ(selection(), (std::vector<std::uint64_t>{10}));
    EXPECT_EQ(transform_of(10).x, 100);
    h.set_modifiers({});
    h.click(screen_of(120, 120));
    EXPECT_EQ(transform_of(10).x, 97);
    EXPECT_TRUE(app->canvas.snap_lines.empty());  // cleared when the drag ended
}

TEST_F(StageTools, AClickInsideATweenInsertsAKeyframe) {
    open({layer(1, {tweened(0, 10, {square(10, 100, 100, 50)}), span(10, 1, {square(10, 200, 100, 50)})})});
    state().current_frame = 4;
    frame();
    const ui::Point at = screen_of(140 + 4 * 10 + 5, 120);  // on the in-between square of frame 4
    h.click(at);
    ASSERT_EQ(selection(), (std::vector<std::uint64_t>{10}));
    EXPECT_EQ(spans_of(state().document.root.layers[0]),
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 4}, {4, 6}, {10, 1}}));
}

TEST_F(StageTools, OneOfASelectionMovesItAll) {
    state().selection = {10, 11, 12};
    hold(screen_of(120, 120), {screen_of(130, 125), screen_of(150, 130)});
    EXPECT_TRUE(drag_is(app->canvas.drag, CanvasDragKind::Move));
    let_go();
    EXPECT_EQ(selection(), (std::vector<std::uint64_t>{10, 11, 12}));
    for (std::uint64_t id : {10u, 11u, 12u}) EXPECT_EQ(transform_of(id).y, 110) << id;
    EXPECT_EQ(transform_of(12).x, 330);
    // One undo step for the whole drag.
    frame();
    state().undo();
    EXPECT_EQ(transform_of(12).x, 300);
}

TEST_F(StageTools, ShiftClicks) {
    state().selection = {10, 11};
    h.set_modifiers(kShift);
    h.click(screen_of(220, 120));  // selected: removed, no drag
    EXPECT_EQ(selection(), (std::vector<std::uint64_t>{10}));
    EXPECT_FALSE(app->canvas.drag);
    hold(screen_of(320, 120), {screen_of(330, 120)});  // unselected: appended, and the whole selection moves
    EXPECT_EQ(selection(), (std::vector<std::uint64_t>{10, 12}));
    let_go();
    EXPECT_EQ(transform_of(10).x, 110);
    EXPECT_EQ(transform_of(12).x, 310);
    // A click on empty stage: Shift keeps the selection, a plain click empties it.
    h.click(screen_of(500, 380));
    EXPECT_EQ(selection(), (std::vector<std::uint64_t>{10, 12}));
    h.set_modifiers({});
    h.click(screen_of(500, 380));
    EXPECT_TRUE(selection().empty());
}

TEST_F(StageTools, BoxSelection) {
    // Over squares 10 and 11 and layer 2's square; a locked layer's elements stay out.
    state().document.root.layers[1].locked = true;
    hold(screen_of(90, 90), {screen_of(220, 400)});
    EXPECT_TRUE(drag_is(app->canvas.drag, CanvasDragKind::Box));
    let_go();
    EXPECT_EQ(selection(), (std::vector<std::uint64_t>{10, 11}));
    // Edge on the bounds' edge: not taken; additive keeps what there was.
    h.set_modifiers(kShift);
    hold(screen_of(350, 90), {screen_of(400, 200)});
    let_go();
    EXPECT_EQ(selection(), (std::vector<std::uint64_t>{10, 11}));
    // A box of 0.5 × 1.5 stage units selects nothing.
    h.set_modifiers({});
    state().zoom = 4;
    state().pan = {-600, -800};
    frame();
    const ui::Point from = screen_of(200, 250);
    hold(from, {{from.x + 2, from.y + 6}});
    let_go();
    EXPECT_TRUE(selection().empty());
}

TEST_F(StageTools, Lasso) {
    state().tool = Tool::Lasso;
    state().selection = {12};
    // A two-point lasso selects nothing, and without Shift the selection stays empty.
    h.click(screen_of(90, 90));
    EXPECT_TRUE(selection().empty());
    hold(screen_of(90, 90), {screen_of(160, 90), screen_of(160, 160), screen_of(90, 160)});
    EXPECT_EQ(std::get<LassoDrag>(*app->canvas.drag).points.size(), 4u);
    let_go();
    EXPECT_EQ(selection(), (std::vector<std::uint64_t>{10}));
    // At zoom 2 points closer than 1 stage unit to the last one are not kept.
    state().zoom = 2;
    frame();
    const ui::Point from = screen_of(10, 10);
    hold(from, {{from.x + 8, from.y}, {from.x + 9, from.y}, {from.x + 11, from.y}});
    EXPECT_EQ(std::get<LassoDrag>(*app->canvas.drag).points.size(), 3u);
    let_go();
}

TEST_F(StageTools, AltDragDuplicatesPastTwoUnits) {
    // At zoom 8 one stage unit is 8 points, past the toolkit's drag threshold.
    state().zoom = 8;
    state().pan = {-800, -800};
    frame();
    const ui::Point from = screen_of(120, 120);
    h.set_modifiers(kAlt);
    hold(from, {{from.x + 8, from.y}});
    EXPECT_EQ(selection(), (std::vector<std::uint64_t>{10}));
    EXPECT_EQ(transform_of(10).x, 101);
    h.move({from.x + 16, from.y});
    frame();
    EXPECT_EQ(selection(), (std::vector<std::uint64_t>{10}));
    EXPECT_EQ(transform_of(10).x, 102);
    h.move({from.x + 24, from.y});
    frame();
    ASSERT_EQ(selection().size(), 1u);
    const std::uint64_t copy = selection()[0];
    EXPECT_NE(copy, 10u);
    EXPECT_EQ(transform_of(copy).x, 103);
    EXPECT_EQ(transform_of(10).x, 102);
    EXPECT_EQ(ids(state().clipboard), (std::vector<std::uint64_t>{10}));
    EXPECT_FALSE(state().status.empty());
    h.move({from.x + 48, from.y});
    frame();
    EXPECT_EQ(transform_of(copy).x, 106);
    EXPECT_EQ(transform_of(10).x, 102);
    let_go();
}

TEST_F(StageTools, RotationHandlePressRewritesTheTransform) {
    Element mirrored = square(10, 100, 100, 50);
    mirrored.transform.scale_x = -1;
    open({layer(1, {span(0, 24, {mirrored})})});
    state().selection = {10};
    frame();
    const auto f = state().selection_frame();
    ASSERT_TRUE(f);
    const editor::ScreenPoint knob = editor::rotation_handle(*f, editor::StageView::of(state(), {area_min().x, area_min().y}));
    h.click({std::round(knob.x), std::round(knob.y)});
    const Transform t = transform_of(10);
    EXPECT_NEAR(t.scale_x, 1, 1e-9);
    EXPECT_NEAR(t.scale_y, -1, 1e-9);
    EXPECT_NEAR(std::abs(t.rotation), 180, 1e-9);
}

TEST_F(StageTools, ScaleHandleAndTheSingularFrame) {
    state().selection = {10};
    frame();
    // The right-middle handle at (150, 125) dragged to (200, 125): twice as wide.
    hold(screen_of(150, 125), {screen_of(175, 125), screen_of(200, 125)});
    EXPECT_TRUE(drag_is(app->canvas.drag, CanvasDragKind::Scale));
    let_go();
    EXPECT_NEAR(transform_of(10).scale_x, 2, 1e-9);
    EXPECT_NEAR(transform_of(10).scale_y, 1, 1e-9);

    // Flat element: no scale drag; the press goes on to the hit test (a box here).
    Element flat = square(30, 100, 100, 50);
    flat.transform.scale_y = 0;
    open({layer(1, {span(0, 24, {flat})})});
    state().selection = {30};
    frame();
    hold(screen_of(150, 100), {screen_of(170, 100)});
    EXPECT_FALSE(drag_is(app->canvas.drag, CanvasDragKind::Scale));
    let_go();
    EXPECT_EQ(transform_of(30).scale_y, 0);
}

TEST_F(StageTools, UndoWaitsForEveryDrag) {
    state().selection = {10};
    state().nudge(5, 0);
    state().undo_checkpoint(false);
    struct Case {
        const char* name;
        Tool tool;
        ui::Point from, to;
        CanvasDragKind kind;
    };
    const Case cases[] = {
        {"move", Tool::Selection, screen_of(125, 125), screen_of(140, 125), CanvasDragKind::Move},
        {"box", Tool::Selection, screen_of(520, 350), screen_of(540, 370), CanvasDragKind::Box},
        {"lasso", Tool::Lasso, screen_of(520, 350), screen_of(540, 370), CanvasDragKind::Lasso},
        {"scale", Tool::Selection, screen_of(155, 125), screen_of(170, 125), CanvasDragKind::Scale},
        {"rotate", Tool::Selection, screen_of(130, 78), screen_of(145, 78), CanvasDragKind::Rotate},
        {"point", Tool::Subselection, screen_of(155, 100), screen_of(165, 100), CanvasDragKind::Point},
        {"pen", Tool::Pen, screen_of(500, 350), screen_of(520, 350), CanvasDragKind::PenHandle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state().tool = c.tool;
        state().selection = {10};
        frame();
        const std::size_t undo = state().undo_stack.size(), redo = state().redo_stack.size();
        hold(c.from, {c.to});
        ASSERT_TRUE(app->canvas.drag);
        EXPECT_EQ(drag_kind(*app->canvas.drag), c.kind);
        state().undo();
        EXPECT_EQ(state().undo_stack.size(), undo);
        EXPECT_EQ(state().redo_stack.size(), redo);
        let_go();
        frame();
        if (state().undo_stack.size() > undo) state().undo();
        state().pen_points.clear();
        frame();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Pen

TEST_F(StageTools, PenCornersClosedOnTheFirstPoint) {
    state().tool = Tool::Pen;
    // One point: a press on it adds a second instead of closing.
    h.click(screen_of(400, 300));
    h.click(screen_of(402, 300));
    EXPECT_EQ(state().pen_points.size(), 2u);
    state().pen_points.clear();
    for (auto [x, y] : {std::pair{400.0, 300.0}, {480.0, 300.0}, {480.0, 360.0}}) h.click(screen_of(x, y));
    EXPECT_EQ(state().pen_points.size(), 3u);
    h.click(screen_of(402, 301));
    EXPECT_TRUE(state().pen_points.empty());
    ASSERT_EQ(selection().size(), 1u);
    const Element* e = element(selection()[0]);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->transform.x, 440);
    EXPECT_EQ(e->transform.y, 330);
    const Shape* shape = e->get<Shape>();
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->path, (Path{PathCmd::move_to(-40, -30), PathCmd::line_to(40, -30), PathCmd::line_to(40, 30),
                                 PathCmd::line_to(-40, -30), PathCmd::close()}));
    EXPECT_TRUE(shape->fill);
}

TEST_F(StageTools, PenDragPullsAHandleAndEnterEndsOpen) {
    state().tool = Tool::Pen;
    h.click(screen_of(400, 300));
    hold(screen_of(480, 300), {screen_of(490, 310), screen_of(500, 320)});
    ASSERT_EQ(state().pen_points.size(), 2u);
    EXPECT_EQ(state().pen_points[1].handle, (Point{500, 320}));
    let_go();
    h.tap(SDLK_RETURN);
    frame();
    EXPECT_TRUE(state().pen_points.empty());
    ASSERT_EQ(selection().size(), 1u);
    const Shape* shape = element(selection()[0])->get<Shape>();
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->path.size(), 2u);
    EXPECT_EQ(shape->path[1].verb, PathCmd::Verb::C);
    EXPECT_FALSE(shape->fill);
    EXPECT_TRUE(shape->stroke);

    // Two points in one place, then Enter: nothing is added and the points are gone.
    const std::size_t count = state().document.root.layers[0].keyframes[0].elements.size();
    h.click(screen_of(300, 300));
    h.click(screen_of(300, 300));
    h.tap(SDLK_RETURN);
    frame();
    EXPECT_TRUE(state().pen_points.empty());
    EXPECT_EQ(state().document.root.layers[0].keyframes[0].elements.size(), count);
    // Escape drops the points.
    h.click(screen_of(300, 300));
    h.tap(SDLK_ESCAPE);
    frame();
    EXPECT_TRUE(state().pen_points.empty());
}

// ---------------------------------------------------------------------------------------------------------
// Subselection

TEST_F(StageTools, SubselectionSelectsFirstThenDragsPoints) {
    state().tool = Tool::Subselection;
    h.click(screen_of(125, 125));  // inside square 10, on no point: selects it
    EXPECT_EQ(selection(), (std::vector<std::uint64_t>{10}));
    EXPECT_FALSE(state().chosen_point);
    // Its corner (150, 100) is command 1.
    hold(screen_of(150, 100), {screen_of(155, 95), screen_of(160, 90)});
    ASSERT_TRUE(drag_is(app->canvas.drag, CanvasDragKind::Point));
    let_go();
    EXPECT_EQ(state().chosen_point, (std::optional<std::pair<std::uint64_t, std::size_t>>{{10, 1}}));
    EXPECT_EQ(element(10)->get<Shape>()->path[1], PathCmd::line_to(60, -10));

    // Alt on the anchor of an L: a C whose controls lie on its start and end; the drag moves the second.
    h.set_modifiers(kAlt);
    hold(screen_of(150, 150), {screen_of(160, 160)});
    let_go();
    const PathCmd& c = element(10)->get<Shape>()->path[2];
    EXPECT_EQ(c, PathCmd::cubic_to(60, -10, 60, 60, 50, 50));

    // Delete removes the chosen point; a miss clears it.
    h.set_modifiers({});
    state().chosen_point = {{10, 3}};
    h.tap(SDLK_DELETE);
    frame();
    EXPECT_EQ(element(10)->get<Shape>()->path.size(), 4u);
    EXPECT_FALSE(state().chosen_point);
    h.click(screen_of(520, 380));
    EXPECT_TRUE(selection().empty());
}

}  // namespace
}  // namespace qz::editor_app::test
