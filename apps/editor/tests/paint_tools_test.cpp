// The paint tools on the canvas, driven through the harness: bucket, ink bottle and eyedropper clicks, the
// eraser's drag and release, the gradient transform tool's presses and handle drags, and undo.

#include "qz/editor_app/canvas_state.h"
#include "qz/editor_app/stage_canvas.h"

#include "stage_fixture.h"

#include <qz/core/bounds.h>
#include <qz/core/geom.h>
#include <qz/editor/edit_rules.h>
#include <qz/editor/paint_tools.h>

#include <cmath>
#include <limits>

namespace qz::editor_app::test {
namespace {

using editor::Tool;
using namespace editor::test;

constexpr Rgba kRed{200, 0, 0, 255}, kBlue{0, 0, 255, 255};

// Both gradients are given in the shape's own coordinates, not the stage's. On square 10, which
// sits at (100, 100), this one runs along the middle from stage (100, 125) to (150, 125).
Paint linear() { return Paint::Linear{{0, 25}, {50, 25}, {{0.0f, kRed}, {1.0f, kBlue}}}; }
Paint radial() { return Paint::Radial{{25, 25}, 20, {{0.0f, kRed}, {1.0f, kBlue}}}; }

// The tests set tool and selection directly in the state, then send pointer input at stage
// positions converted by screen_of. Hit tests on a shape take its own coordinates instead: stage
// (125, 125) is (25, 25) in squares 10 and 20.
class PaintToolsOnStage : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        // Squares of 50 at (100, 100) and (200, 100) on layer 1, one at (100, 100) on layer 2 under them.
        open({layer(1, {span(0, 24, {square(10, 100, 100, 50), square(11, 200, 100, 50)})}),
              layer(2, {span(0, 24, {square(20, 100, 100, 50)})})});
    }
    // Looks the element up anew on each call and dereferences without a check, so the id must
    // exist and be a Shape. Where a tool might have removed the element, assert element(id) first.
    Shape& shape(std::uint64_t id) { return *element(id)->get<Shape>(); }
    std::size_t undo_steps() { return state().undo_stack.size(); }
};

// ---------------------------------------------------------------------------------------------------------
// Paint bucket, ink bottle, eyedropper

TEST_F(PaintToolsOnStage, BucketInkBottleAndEyedropperClicks) {
    state().tool = Tool::PaintBucket;
    state().fill_color = kBlue;
    // Starts on the other layer, so that the check for layer 1 below shows the click itself
    // switched to the layer of the shape it hit.
    state().current_layer = 2;
    const std::size_t steps = undo_steps();
    h.click(screen_of(210, 120));
    frame();
    EXPECT_EQ(shape(11).fill, Paint::solid(kBlue));
    EXPECT_EQ(state().selection, (std::vector<std::uint64_t>{11}));
    EXPECT_EQ(state().current_layer, 1u);
    EXPECT_FALSE(app->canvas.drag);  // a press, no drag
    EXPECT_EQ(undo_steps(), steps + 1);

    state().tool = Tool::InkBottle;
    state().stroke_width = 5;
    // This point lies in both 10 and 20. The stroke and the selection go to 10, the shape on the
    // upper layer.
    h.click(screen_of(120, 120));
    frame();
    ASSERT_TRUE(shape(10).stroke);
    EXPECT_EQ(shape(10).stroke->width, 5);
    EXPECT_EQ(state().selection, (std::vector<std::uint64_t>{10}));

    state().tool = Tool::Eyedropper;
    state().fill_color = kRed;
    // Written straight into the shape, past the tools' own limits, so the eyedropper meets a width
    // no tool would hand it.
    shape(11).stroke = StrokeStyle{Paint::solid(kRed), 1e300, LineCap::Round, LineJoin::Round, {}, {1, 1}};
    h.click(screen_of(230, 130));
    EXPECT_EQ(state().fill_color, kBlue);
    EXPECT_EQ(state().stroke_width, 200);  // held to the tools' range
    // Picking up a style leaves the selection where the ink bottle put it, although the click was
    // on 11.
    EXPECT_EQ(state().selection, (std::vector<std::uint64_t>{10}));
    EXPECT_EQ(h.platform.cursor, ui::Cursor::Crosshair);
}

// ---------------------------------------------------------------------------------------------------------
// Eraser

TEST_F(PaintToolsOnStage, AnEraserClickPunchesARoundHoleAsOneStep) {
    state().tool = Tool::Eraser;
    h.move(screen_of(300, 300));
    frame();
    EXPECT_EQ(h.platform.cursor, ui::Cursor::Hidden);  // the overlay's circle stands for it
    const std::size_t steps = undo_steps();
    h.click(screen_of(125, 125));
    frame();
    EXPECT_FALSE(app->canvas.drag);
    // Both layers lose the disc; the shapes keep their ids.
    for (std::uint64_t id : {10u, 20u}) {
        ASSERT_TRUE(element(id)) << id;
        // An untouched square's path has 5 entries; more than that means the outline was cut.
        EXPECT_GT(shape(id).path.size(), 5u) << id;
        EXPECT_FALSE(shape_hit_test(shape(id), 25, 25, 0)) << id;
        EXPECT_TRUE(shape_hit_test(shape(id), 25, 35, 0)) << id;  // 10 from the centre, outside r = 8
    }
    // The disc reaches only to x = 133, and square 11 begins at x = 200.
    EXPECT_EQ(shape(11).path.size(), 5u);
    EXPECT_EQ(undo_steps(), steps + 1);
    state().undo();
    EXPECT_EQ(shape(10).path.size(), 5u);
}

TEST_F(PaintToolsOnStage, ShiftAtTheReleaseLimitsTheEraserToTheCurrentLayer) {
    state().tool = Tool::Eraser;
    state().current_layer = 2;
    hold(screen_of(105, 125), {screen_of(125, 125)});
    // Shift goes down only after the drag has moved, so the layer limit must be read at the
    // release, not at the press.
    h.set_modifiers(kShift);
    let_go();
    EXPECT_EQ(shape(10).path.size(), 5u);
    EXPECT_GT(shape(20).path.size(), 5u);
    // (15, 25) is stage (115, 125), 10 from both ends of the drag and so outside a disc of radius
    // 8 at either. It is gone only if the whole stretch between the points is erased.
    EXPECT_FALSE(shape_hit_test(shape(20), 15, 25, 0));
}

TEST_F(PaintToolsOnStage, TheEraserKeepsRawPointsPastThreeQuartersOfAPixel) {
    state().tool = Tool::Eraser;
    state().zoom = 2;
    state().snap_to_grid = true;  // never snapped
    frame();
    const ui::Point at = screen_of(150, 100);
    // The drag starts past 6 points; then 0.25 stage units are not past 0.375, 0.5 are.
    hold(at, {{at.x + 1, at.y}, {at.x + 7, at.y}, {at.x + 7.5f, at.y}, {at.x + 8, at.y}});
    ASSERT_TRUE(drag_is(app->canvas.drag, CanvasDragKind::Eraser));
    // The points belong to the running drag, so they are read before let_go() ends it.
    const std::vector<Point>& points = std::get<EraserDrag>(*app->canvas.drag).points;
    // At zoom 2, 7 pixels are 3.5 units, giving 153.5. The distance is measured from the last kept
    // point: 153.75 is dropped, then 154 lies 0.5 from 153.5 and is kept.
    EXPECT_EQ(points, (std::vector<Point>{{150, 100}, {153.5, 100}, {154, 100}}));
    let_go();
}

TEST_F(PaintToolsOnStage, TheEraserOverlaysStayDrawableAtAnySize) {
    state().tool = Tool::Eraser;
    state().zoom = 64;
    // The document is not reopened between sizes, so each pass erases from what the one before
    // left.
    for (const double size : {1e300, std::numeric_limits<double>::infinity(), std::nan(""), 0.0}) {
        state().eraser_size = size;
        h.move(screen_of(2, 2));
        frame();  // the circle
        hold(screen_of(2, 2), {screen_of(2.5, 2), screen_of(3, 2)});
        EXPECT_TRUE(drag_is(app->canvas.drag, CanvasDragKind::Eraser)) << size;  // the trail
        let_go();
        bool finite = true;
        // Looks at the whole document after the release: an infinite or NaN size must not leave
        // such coordinates in any element.
        state().document.for_each_element([&](const Element& e) { finite = finite && editor::is_finite(e); });
        EXPECT_TRUE(finite) << size;
    }
}

TEST_F(PaintToolsOnStage, AnEraserMissingEveryShapeMakesNoStep) {
    open({layer(1, {tweened(0, 10, {square(10, 100, 100, 50)}), span(10, 1, {square(10, 100, 100, 50)})})});
    // Frame 4 lies inside the tween, between its two keys. Comparing whole documents would also
    // reveal a key inserted there by a click that erased nothing.
    state().current_frame = 4;
    state().tool = Tool::Eraser;
    frame();
    const std::size_t steps = undo_steps();
    const Document before = state().document;
    h.click(screen_of(300, 300));
    frame();
    EXPECT_EQ(state().document, before);
    EXPECT_EQ(undo_steps(), steps);
}

// ---------------------------------------------------------------------------------------------------------
// Gradient transform

TEST_F(PaintToolsOnStage, TheMiddleHandleMovesBothEnds) {
    shape(10).fill = linear();
    state().selection = {10};
    state().tool = Tool::GradientTransform;
    frame();
    ASSERT_EQ(editor::gradient_handles(state()).size(), 3u);
    const std::size_t steps = undo_steps();
    // Two moves of (5, 3) add up to (10, 6), so the start goes from (0, 25) to (10, 31) and the
    // end from (50, 25) to (60, 31).
    hold(screen_of(125, 125) , {screen_of(130, 128), screen_of(135, 131)});
    ASSERT_TRUE(drag_is(app->canvas.drag, CanvasDragKind::FillHandle));
    let_go();
    frame();  // the checkpoint after the button is up
    const Paint::Linear* l = shape(10).fill->get<Paint::Linear>();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->start, (Point{10, 31}));
    EXPECT_EQ(l->end, (Point{60, 31}));
    EXPECT_EQ(undo_steps(), steps + 1);  // the whole drag
}

TEST_F(PaintToolsOnStage, ARadiusDraggedOntoTheCentreStaysHalfAUnit) {
    shape(10).fill = radial();
    state().selection = {10};
    state().tool = Tool::GradientTransform;
    frame();
    // The radius handle sits 20 to the right of the centre, at stage (145, 125). The last move
    // puts it on the centre, where the distance is 0 and the radius is held at 0.5.
    hold(screen_of(145, 125), {screen_of(135, 125), screen_of(125, 125)});
    let_go();
    EXPECT_EQ(shape(10).fill->get<Paint::Radial>()->radius, 0.5);
    EXPECT_EQ(shape(10).fill->get<Paint::Radial>()->center, (Point{25, 25}));
}

TEST_F(PaintToolsOnStage, PressesAwayFromTheHandlesSelectOrClear) {
    shape(10).fill = linear();
    state().selection = {10};
    state().tool = Tool::GradientTransform;
    frame();
    h.click(screen_of(230, 120));  // on 11, away from 10's handles
    EXPECT_EQ(state().selection, (std::vector<std::uint64_t>{11}));
    EXPECT_EQ(state().current_layer, 1u);
    h.click(screen_of(400, 300));
    EXPECT_TRUE(state().selection.empty());
    EXPECT_EQ(shape(10).fill, linear());
}

TEST_F(PaintToolsOnStage, ASingularElementShowsNoHandles) {
    shape(10).fill = linear();
    // With a zero scale the transform has no inverse, so a pointer position cannot be carried back
    // into the shape's coordinates.
    element(10)->transform.scale_y = 0;  // flattened onto a line
    state().selection = {10};
    state().tool = Tool::GradientTransform;
    frame();
    EXPECT_TRUE(editor::gradient_handles(state()).empty());
    // The gradient's middle (25, 25) would fall here, since the flattened square lies on y = 100.
    // The press may start some other drag, but not one of a fill handle.
    hold(screen_of(125, 100), {screen_of(140, 100)});
    EXPECT_FALSE(drag_is(app->canvas.drag, CanvasDragKind::FillHandle));
    let_go();
    EXPECT_EQ(shape(10).fill, linear());
}

}  // namespace
}  // namespace qz::editor_app::test
