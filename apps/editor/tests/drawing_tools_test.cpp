// The line, rectangle, ellipse, polygon/star, pencil and brush tools on the canvas, driven through the
// harness: pointer scripts with their modifiers, the shape preview in the stage image's scene, the
// freehand points, and the elements the releases add.

#include "qz/editor_app/canvas_state.h"
#include "qz/editor_app/stage_canvas.h"

#include "stage_fixture.h"

#include <qz/core/bounds.h>
#include <qz/core/curve.h>
#include <qz/core/geom.h>
#include <qz/editor/shape_tools.h>

#include <cmath>

namespace qz::editor_app::test {
namespace {

using editor::Tool;
using namespace editor::test;

inline constexpr ui::Modifiers kShiftAlt{.shift = true, .alt = true};

class DrawingTools : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        open({layer(1, {span(0, 24)}), layer(2, {span(0, 24)})});
        state().current_layer = 1;
    }
    const std::vector<Element>& elements(std::size_t layer = 0) {
        return state().document.root.layers[layer].keyframes[0].elements;
    }
    // The stage box of an element's path.
    static Box stage_box(const Element& e) {
        const Box b = path_bounds(e.get<Shape>()->path);
        return {b.x0 + e.transform.x, b.y0 + e.transform.y, b.x1 + e.transform.x, b.y1 + e.transform.y};
    }
    // The scene's fills after the stage rectangle: what the frame drew over the (empty) stage.
    std::vector<render::FillOp> preview_fills() {
        std::vector<render::FillOp> out;
        bool stage = false;
        for (const render::SceneOp& op : app->canvas.scene.ops())
            if (const auto* fill = std::get_if<render::FillOp>(&op)) {
                if (stage) out.push_back(*fill);
                stage = true;
            }
        return out;
    }
};

TEST_F(DrawingTools, ARectangleDragAddsOneSelectedElement) {
    state().tool = Tool::Rectangle;
    const std::uint64_t next = state().document.next_id;
    hold(screen_of(100, 100), {screen_of(120, 110), screen_of(180, 140)});
    EXPECT_TRUE(drag_is(app->canvas.drag, CanvasDragKind::Shape));
    EXPECT_TRUE(elements().empty());  // the preview adds nothing
    let_go();
    ASSERT_EQ(elements().size(), 1u);
    const Element& e = elements()[0];
    EXPECT_EQ(e.id, next);
    EXPECT_EQ(state().document.next_id, next + 1);
    EXPECT_EQ(state().selection, (std::vector<std::uint64_t>{next}));
    EXPECT_EQ(stage_box(e), (Box{100, 100, 180, 140}));
    EXPECT_EQ(e.get<Shape>()->stroke, state().tool_stroke());
    EXPECT_FALSE(app->canvas.drag);
    // One undo step.
    frame();
    state().undo();
    EXPECT_TRUE(elements().empty());
}

TEST_F(DrawingTools, ThePreviewIsTheShapeAt085WithTheFramesModifiers) {
    state().tool = Tool::Rectangle;
    state().stroke_on = false;
    hold(screen_of(100, 100), {screen_of(130, 110)});
    frame();
    std::vector<render::FillOp> fills = preview_fills();
    ASSERT_EQ(fills.size(), 1u);
    const auto& brush = std::get<render::SolidBrush>(fills[0].brush);
    EXPECT_NEAR(brush.color.a, 0.85f, 1.0 / 255);  // through a colour byte
    Box b = map_box(fills[0].transform, path_bounds(fills[0].path));
    EXPECT_NEAR(b.width(), 30, 1e-6);  // in pixels at zoom 1 and one pixel per point
    EXPECT_NEAR(b.height(), 10, 1e-6);

    // Shift and Alt held: the square around the press point that the release would add.
    h.set_modifiers(kShiftAlt);
    frame();
    fills = preview_fills();
    ASSERT_EQ(fills.size(), 1u);
    b = map_box(fills[0].transform, path_bounds(fills[0].path));
    EXPECT_NEAR(b.width(), 60, 1e-6);
    EXPECT_NEAR(b.height(), 60, 1e-6);
    let_go();
    ASSERT_EQ(elements().size(), 1u);
    EXPECT_EQ(stage_box(elements()[0]), (Box{70, 70, 130, 130}));
    h.set_modifiers({});
    frame();
    EXPECT_TRUE(preview_fills().size() == 1u);  // the new element, no preview any more
}

TEST_F(DrawingTools, TooSmallDragsAddNothingAndShowNothing) {
    struct Case {
        Tool tool;
        Point to;
    } cases[] = {{Tool::Rectangle, {100.5, 200}}, {Tool::Ellipse, {200, 100.5}}, {Tool::PolygonStar, {100, 100}}};
    for (const Case& c : cases) {
        state().tool = c.tool;
        state().zoom = 4;  // screen steps of a quarter unit
        frame();
        hold(screen_of(100, 100), {screen_of(c.to.x, c.to.y)});
        frame();
        EXPECT_TRUE(preview_fills().empty()) << int(c.tool);
        let_go();
        EXPECT_TRUE(elements().empty()) << int(c.tool);
    }
}

TEST_F(DrawingTools, ThePressSnapsFramesSnapUnlessCtrl) {
    state().tool = Tool::Ellipse;
    state().document.guides = {{true, 97}, {true, 153}};
    hold(screen_of(100, 100), {screen_of(150, 130)});
    h.set_modifiers(kCtrl);
    let_go();
    ASSERT_EQ(elements().size(), 1u);
    EXPECT_EQ(stage_box(elements()[0]).x0, 97);   // the press snapped
    EXPECT_NEAR(stage_box(elements()[0]).x1, 150, 1e-9);  // the release with Ctrl did not
    h.set_modifiers({});
    hold(screen_of(100, 200), {screen_of(150, 230)});
    let_go();
    ASSERT_EQ(elements().size(), 2u);
    EXPECT_NEAR(stage_box(elements()[1]).x1, 153, 1e-9);
}

TEST_F(DrawingTools, TheLineToolStrokesEvenWithTheStrokeSwitchOff) {
    state().tool = Tool::Line;
    state().stroke_on = false;
    state().fill_on = true;
    h.set_modifiers(kShift);
    hold(screen_of(0, 0), {screen_of(10, 4)});
    let_go();
    ASSERT_EQ(elements().size(), 1u);
    const Shape& line = *elements()[0].get<Shape>();
    EXPECT_FALSE(line.fill);
    EXPECT_EQ(line.stroke, state().tool_stroke());
    EXPECT_NEAR(stage_box(elements()[0]).x1, std::sqrt(116.0), 1e-9);
    EXPECT_EQ(stage_box(elements()[0]).y1, 0);
}

TEST_F(DrawingTools, ALockedLayerRefusesAndKeepsItsMessage) {
    state().tool = Tool::Rectangle;
    state().document.root.layers[0].locked = true;
    hold(screen_of(100, 100), {screen_of(150, 150)});
    let_go();
    EXPECT_TRUE(elements().empty());
    EXPECT_FALSE(state().status.empty());
}

TEST_F(DrawingTools, PencilAndBrushClicksAddElementsWithoutSegments) {
    for (Tool tool : {Tool::Pencil, Tool::Brush}) {
        state().tool = tool;
        const std::size_t before = elements().size();
        h.click(screen_of(60, 70));
        ASSERT_EQ(elements().size(), before + 1) << int(tool);
        EXPECT_TRUE(curve::segments(path_to_curve_path(elements().back().get<Shape>()->path)).empty());
    }
}

TEST_F(DrawingTools, AFreehandStrokeKeepsRawPointsAndCommitsTheFit) {
    state().tool = Tool::Brush;
    state().stroke_width = 1;
    state().document.guides = {{true, 101}};  // never snapped to
    std::vector<ui::Point> path;
    for (int i = 1; i <= 40; ++i) path.push_back(screen_of(100 + 3 * i, 100 + 20 * std::sin(i / 6.0)));
    hold(screen_of(100, 100), path);
    ASSERT_TRUE(drag_is(app->canvas.drag, CanvasDragKind::Stroke));
    const std::vector<Point>& points = std::get<StrokeDrag>(*app->canvas.drag).points;
    EXPECT_EQ(points.front(), (Point{100, 100}));
    // Every move recorded but the first, which stays inside the toolkit's drag threshold.
    EXPECT_EQ(points.size(), path.size());
    let_go();
    ASSERT_EQ(elements().size(), 1u);
    const Element& e = elements()[0];
    EXPECT_EQ(e.get<Shape>()->fill, Paint::solid(state().fill_color));
    EXPECT_FALSE(e.get<Shape>()->stroke);
    const Box b = stage_box(e);
    // Six wide: three beyond the start on the left.
    EXPECT_NEAR(b.x0, 97, 0.35);
    EXPECT_NEAR(b.x1, 223, 0.35);
}

}  // namespace
}  // namespace qz::editor_app::test
