// The drawing tools' shapes: the line, rectangle, ellipse and polygon/star builder (sizes, modifiers, the
// fill and stroke switches), and the pencil's and brush's points, previews and commits.

#include "qz/editor/shape_tools.h"

#include "qz/core/bounds.h"
#include "qz/core/geom.h"
#include "qz/core/shape.h"
#include "qz/core/stroke.h"
#include "qz/editor/edit_rules.h"

#include "editor_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace qz::editor {
namespace {

using namespace test;

// NaN compares unequal to everything, itself included, so the rows that use it expect a missing
// result or an unrecorded point, never a coordinate.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr ShapeModifiers kShift{.shift = true}, kAlt{.alt = true}, kShiftAlt{.shift = true, .alt = true};

// Sets only the tool and leaves the other settings at the state's defaults. A test that depends on
// a width, colour, zoom or switch has to set it after this call.
EditorState drawing_state(Tool tool) {
    EditorState s = state_with({layer(1, {span(0, 24)})});
    s.tool = tool;
    return s;
}

// Dereferences the optional and the shape pointer without a check, so the element must exist and
// be a Shape. The reference points into the argument: when that is a temporary from
// build_tool_shape, it is valid only to the end of the same full expression, which is why those
// calls compare or copy the path at once.
const Shape& shape_of(const std::optional<Element>& e) { return *e->get<Shape>(); }

// The element's path box on the stage.
Box stage_box(const Element& e) {
    // Only the translation is added. That is enough for tool shapes, because
    // EveryElementHasTheDefaults holds the rest of the transform at its default values.
    const Box b = path_bounds(e.get<Shape>()->path);
    return {b.x0 + e.transform.x, b.y0 + e.transform.y, b.x1 + e.transform.x, b.y1 + e.transform.y};
}

// Z is left out because it only closes the outline, so a closed triangle counts as 3 anchors and
// not 4. Curves contribute their end point, not their control points.
std::vector<Point> anchors(const Path& path) {
    std::vector<Point> out;
    for (const PathCmd& c : path)
        if (c.verb != PathCmd::Verb::Z) out.push_back(c.end());
    return out;
}

// The tolerance applies to each axis by itself, not to the distance between the points.
void expect_near(Point a, Point b, double tol = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

// ---------------------------------------------------------------------------------------------------------
// Shapes from a drag

TEST(ShapeTools, DragsBelowTheMinimumSizeMakeNothing) {
    // The limit is 1 on the stage and is inclusive. Rectangles and ellipses need it on both sides,
    // so 0.5 by 100 fails; a line needs it as length, a polygon as radius. The modifiers apply
    // before the check, so 0.5 by 0.5 with Alt becomes 1 by 1 and passes. In the last row the
    // difference of 2e308 overflows a double to infinity, and no shape may come of it.
    struct Case {
        Tool tool;
        Point a, b;
        ShapeModifiers m;
        bool made;
    } cases[] = {
        {Tool::Rectangle, {0, 0}, {0.5, 100}, {}, false},
        {Tool::Ellipse, {0, 0}, {100, 0.5}, {}, false},
        {Tool::Rectangle, {0, 0}, {1, 1}, {}, true},
        {Tool::Rectangle, {0, 0}, {0.5, 100}, kShift, true},  // Shift makes it 100 square
        {Tool::Rectangle, {0, 0}, {0.5, 0.5}, kAlt, true},    // Alt doubles it around the press
        {Tool::Line, {0, 0}, {0.9, 0}, {}, false},
        {Tool::Line, {0, 0}, {0.6, 0.8}, {}, true},  // length exactly 1
        {Tool::PolygonStar, {5, 5}, {5, 5.9}, {}, false},
        {Tool::PolygonStar, {5, 5}, {5, 6}, {}, true},
        {Tool::Selection, {0, 0}, {0.5, 100}, {}, false},  // another tool draws a rectangle
        {Tool::Rectangle, {kNaN, 0}, {10, 10}, {}, false},
        {Tool::Line, {0, 0}, {kNaN, 10}, kShift, false},
        {Tool::PolygonStar, {-1e308, 0}, {1e308, 0}, {}, false},  // a radius beyond the numbers
    };
    for (const Case& c : cases) {
        // build_tool_shape reads the tool from the state and not from an argument, so each row
        // needs its own state.
        EditorState s = drawing_state(c.tool);
        EXPECT_EQ(build_tool_shape(s, c.a.x, c.a.y, c.b.x, c.b.y, c.m, 7).has_value(), c.made)
            << int(c.tool) << " to " << c.b.x << ", " << c.b.y;
    }
}

// Expected boxes for a press at (10, 10) dragged to (40, 20), which is 30 by 10. Shift takes the
// longer side for both, giving 10 to 40 on each axis. Alt makes the press the centre, giving 10 ±
// 30 by 10 ± 10. Together they give 10 ± 30 on both axes. The direction of the drag is kept: the
// ellipse dragged by (-30, -10) grows to (-20, -20). A drag with no sideways movement has no
// direction in x and grows to the right.
TEST(ShapeTools, ShiftMakesSquaresAndAltCentresThem) {
    struct Case {
        Tool tool;
        Point a, b;
        ShapeModifiers m;
        Box box;
    } cases[] = {
        {Tool::Rectangle, {10, 10}, {40, 20}, {}, {10, 10, 40, 20}},
        {Tool::Rectangle, {10, 10}, {40, 20}, kShift, {10, 10, 40, 40}},
        {Tool::Rectangle, {10, 10}, {40, 20}, kShiftAlt, {-20, -20, 40, 40}},
        {Tool::Rectangle, {10, 10}, {40, 20}, kAlt, {-20, 0, 40, 20}},
        {Tool::Ellipse, {10, 10}, {-20, 0}, kShift, {-20, -20, 10, 10}},
        {Tool::Rectangle, {10, 10}, {10, 40}, kShift, {10, 10, 40, 40}},  // straight down: a square still
    };
    for (const Case& c : cases) {
        EditorState s = drawing_state(c.tool);
        const std::optional<Element> e = build_tool_shape(s, c.a.x, c.a.y, c.b.x, c.b.y, c.m, 7);
        ASSERT_TRUE(e);
        const Box b = stage_box(*e);
        // The box is rebuilt by adding the element's position back to the local path, so rounding
        // is allowed for here.
        EXPECT_NEAR(b.x0, c.box.x0, 1e-9);
        EXPECT_NEAR(b.y0, c.box.y0, 1e-9);
        EXPECT_NEAR(b.x1, c.box.x1, 1e-9);
        EXPECT_NEAR(b.y1, c.box.y1, 1e-9);
        // Centred on its box.
        EXPECT_EQ(e->transform.x, (c.box.x0 + c.box.x1) / 2);
        // The position can be compared exactly because each sum is a small whole number and
        // halving it loses nothing: (-20 + 40) / 2 = 10.
        EXPECT_EQ(e->transform.y, (c.box.y0 + c.box.y1) / 2);
    }
}

// Shift turns the line to the nearest multiple of 45° and keeps its length. The drag to (10, 4)
// lies at about 21.8°, just under the halfway mark of 22.5°, so it becomes horizontal; (10, 8)
// lies at about 38.7° and goes to 45°.
TEST(ShapeTools, TheLineSnapsTo45DegreesWithShift) {
    EditorState s = drawing_state(Tool::Line);
    const std::optional<Element> e = build_tool_shape(s, 0, 0, 10, 4, kShift, 7);
    ASSERT_TRUE(e);
    // The length of the drag, from 10² + 4² = 116. The snapped line runs from 0 to r, so its
    // middle, and with it the element's position, is r / 2.
    const double r = std::sqrt(116.0);  // 10.770…
    EXPECT_EQ(e->transform.x, r / 2);
    EXPECT_EQ(e->transform.y, 0);
    // A line is an open path of two commands, with no closing Z.
    ASSERT_EQ(shape_of(e).path.size(), 2u);
    EXPECT_EQ(shape_of(e).path[0], PathCmd::move_to(-r / 2, 0));
    EXPECT_EQ(shape_of(e).path[1], PathCmd::line_to(r / 2, 0));

    const std::optional<Element> diagonal = build_tool_shape(s, 0, 0, 10, 8, kShift, 7);
    const Point end = shape_of(diagonal).path[1].end();
    // The path is centred on the element, so at 45° the local end has equal x and y. The tolerance
    // covers the last bits in which the cosine and sine may differ.
    EXPECT_NEAR(end.x, end.y, 1e-12);
    // Without Shift the end stays.
    EXPECT_EQ(build_tool_shape(s, 0, 0, 10, 4, {}, 7)->transform.y, 2);
}

// The drag gives both radius and rotation: its length is the distance from the centre to a vertex,
// its direction the angle of the first vertex. Anchors are local, so a drag from (100, 100) to
// (150, 100) gives (50, 0).
TEST(ShapeTools, PolygonsPointTheirFirstVertexAtThePointer) {
    EditorState s = drawing_state(Tool::PolygonStar);
    s.corners = 5;
    const std::optional<Element> right = build_tool_shape(s, 100, 100, 150, 100, {}, 7);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->transform.x, 100);  // the press point is the centre
    expect_near(anchors(shape_of(right).path)[0], {50, 0});
    const std::optional<Element> down = build_tool_shape(s, 0, 0, 0, 30, {}, 7);
    expect_near(anchors(shape_of(down).path)[0], {0, 30});
    // Shift turns to 15°: 20° becomes 15°.
    const double a = 20 * std::numbers::pi / 180;
    // A pointer 40 from the centre at 20°. The neighbouring steps are 15° and 30°, and 15° is the
    // nearer one.
    const std::optional<Element> stepped = build_tool_shape(s, 0, 0, 40 * std::cos(a), 40 * std::sin(a), kShift, 7);
    const Point v = anchors(shape_of(stepped).path)[0];
    EXPECT_NEAR(std::atan2(v.y, v.x) * 180 / std::numbers::pi, 15, 1e-9);

    // Two corners give three; a star's inner radius of 0 is 0.05 of the radius.
    s.corners = 2;
    EXPECT_EQ(anchors(shape_of(build_tool_shape(s, 0, 0, 0, -10, {}, 7)).path).size(), 3u);
    s.star = true;
    s.corners = 5;
    s.inner_radius = 0;
    // A star alternates outer and inner vertices, so 5 corners give 10 anchors and index 1 is the
    // first inner one. With a radius of 100 the smallest inner radius is 100 × 0.05 = 5.
    const std::vector<Point> star = anchors(shape_of(build_tool_shape(s, 0, 0, 0, -100, {}, 7)).path);
    ASSERT_EQ(star.size(), 10u);
    EXPECT_NEAR(std::hypot(star[1].x, star[1].y), 5, 1e-9);
    // Its fill covers the rotated outline's box.
    EXPECT_EQ(shape_of(build_tool_shape(s, 0, 0, 0, -100, {}, 7)).fill,
              s.tool_fill(s.fill_color, path_bounds(shape_of(build_tool_shape(s, 0, 0, 0, -100, {}, 7)).path)));
}

// A closed shape never ends up with neither paint: with both switches off it still gets its fill.
// A line ignores both switches and has a stroke and no fill, even with the stroke switched off.
TEST(ShapeTools, TheFillAndStrokeSwitches) {
    struct Case {
        Tool tool;
        bool fill_on, stroke_on;
        bool fill, stroke;
    } cases[] = {
        {Tool::Rectangle, true, true, true, true},     {Tool::Rectangle, true, false, true, false},
        {Tool::Rectangle, false, true, false, true},   {Tool::Rectangle, false, false, true, false},
        {Tool::Ellipse, false, true, false, true},     {Tool::PolygonStar, false, false, true, false},
        {Tool::PolygonStar, true, false, true, false}, {Tool::Line, true, true, false, true},
        {Tool::Line, false, false, false, true},       {Tool::Line, true, false, false, true},
    };
    for (const Case& c : cases) {
        EditorState s = drawing_state(c.tool);
        s.fill_on = c.fill_on;
        s.stroke_on = c.stroke_on;
        // Puts a dash and a width profile into the state, so the comparison with tool_stroke()
        // below does not run on the default settings alone.
        s.dash = {4, 2};
        s.width_profile = {0.5, 1};
        const std::optional<Element> e = build_tool_shape(s, 10, 10, 50, 30, {}, 7);
        ASSERT_TRUE(e);
        // Names the table row in any failure reported further down in this pass of the loop.
        SCOPED_TRACE(testing::Message() << int(c.tool) << " fill " << c.fill_on << " stroke " << c.stroke_on);
        EXPECT_EQ(shape_of(e).fill.has_value(), c.fill);
        EXPECT_EQ(shape_of(e).stroke.has_value(), c.stroke);
        if (c.stroke) {
            EXPECT_EQ(shape_of(e).stroke, s.tool_stroke());
        }
    }
}

// Compares the whole element with a default one, so a builder that touches a name, alpha, filter
// or any other member fails here. Position and kind are copied from the result and so prove
// nothing in this comparison; the paths are checked after the loop.
TEST(ShapeTools, EveryElementHasTheDefaults) {
    for (Tool tool : {Tool::Line, Tool::Rectangle, Tool::Ellipse, Tool::PolygonStar}) {
        EditorState s = drawing_state(tool);
        s.corner_radius = 5;
        const std::optional<Element> e = build_tool_shape(s, 10, 10, 50, 30, {}, 42);
        ASSERT_TRUE(e);
        Element expected;
        expected.id = 42;
        expected.transform.x = e->transform.x;
        expected.transform.y = e->transform.y;
        expected.kind = e->kind;
        EXPECT_EQ(*e, expected) << int(tool);
        EXPECT_EQ(shape_of(e).fill_rule, FillRule::NonZero);
    }
    // Paths of the local box: a rounded rectangle with a radius, the ellipse, else the plain rectangle.
    EditorState s = drawing_state(Tool::Rectangle);
    // The drag from (10, 10) to (50, 30) is 40 by 20 around (30, 20), which is this box once the
    // centre is taken off. The fill is made for the local box too, not for the stage box.
    const Box local{-20, -10, 20, 10};
    EXPECT_EQ(shape_of(build_tool_shape(s, 10, 10, 50, 30, {}, 7)).path, rect_path(local));
    EXPECT_EQ(shape_of(build_tool_shape(s, 10, 10, 50, 30, {}, 7)).fill, s.tool_fill(s.fill_color, local));
    s.corner_radius = 4;
    EXPECT_EQ(shape_of(build_tool_shape(s, 10, 10, 50, 30, {}, 7)).path, rounded_rect_path(local, 4));
    // The corner radius of 4 is still set here, and the ellipse must ignore it.
    s.tool = Tool::Ellipse;
    EXPECT_EQ(shape_of(build_tool_shape(s, 10, 10, 50, 30, {}, 7)).path, ellipse_path(local));
}

// ---------------------------------------------------------------------------------------------------------
// Pencil and brush

TEST(StrokeTools, PointsAreRecordedPast075ScreenPoints) {
    // A point is added when its distance from the last one, times the zoom, is more than 0.75. At
    // zoom 64 a step of 0.012 counts as 0.768 and is kept; at 0.02 a step of 40 counts as 0.8 and
    // is kept, while (20, 10) is about 22.4 long, counts as 0.45 and is dropped. A step of exactly
    // 0.75 is dropped as well.
    struct Case {
        float zoom;
        Point next;
        bool added;
    } cases[] = {
        {1, {10.75, 10}, false}, {1, {10.76, 10}, true},   {64, {10.012, 10}, true},
        {0.02, {50, 10}, true},  {0.02, {30, 20}, false},  {1, {kNaN, 10}, false},
    };
    for (const Case& c : cases) {
        std::vector<Point> points{{10, 10}};
        add_stroke_point(points, c.next, c.zoom);
        EXPECT_EQ(points.size(), c.added ? 2u : 1u) << c.zoom << " " << c.next.x;
    }
    EXPECT_EQ(stroke_accuracy(1), 0.6);
    // The accuracy is 0.6 divided by the zoom. The float is widened to double on purpose: 0.02f
    // and the double 0.02 differ, and the comparison is exact.
    EXPECT_EQ(stroke_accuracy(0.02f), 0.6 / double(0.02f));
    // 0.6 / 64 would be about 0.009, so the lower limit of 0.05 applies.
    EXPECT_EQ(stroke_accuracy(64), 0.05);
}

TEST(StrokeTools, ThePreviewsColourAndWidth) {
    const Rgba red{200, 0, 0, 255}, blue{0, 0, 200, 255}, clear{0, 0, 0, 0};
    // Widths are in screen points. The pencil shows its stroke width times the zoom, 3 × 2 = 6,
    // and 2 × 0.25 = 0.5 is raised to 1. The brush is wider than the stroke setting: 1 gives 6,
    // and 4 gives 12, which at zoom 0.5 is 6 again. The pencil takes the stroke colour and the
    // brush the fill colour; if that colour is fully transparent, the zoom is 0 or the tool is
    // another one, there is no preview.
    struct Case {
        Tool tool;
        double width;
        float zoom;
        Rgba stroke, fill;
        std::optional<StrokePreview> preview;
    } cases[] = {
        {Tool::Pencil, 2, 1, red, blue, StrokePreview{red, 2}},
        {Tool::Pencil, 2, 0.25, red, blue, StrokePreview{red, 1}},  // at least one point
        {Tool::Pencil, 3, 2, red, blue, StrokePreview{red, 6}},
        {Tool::Brush, 1, 1, red, blue, StrokePreview{blue, 6}},
        {Tool::Brush, 4, 0.5, red, blue, StrokePreview{blue, 6}},
        {Tool::Pencil, 2, 1, clear, blue, std::nullopt},
        {Tool::Brush, 2, 1, red, clear, std::nullopt},
        {Tool::Brush, 2, 0, red, blue, std::nullopt},
        {Tool::Eraser, 2, 1, red, blue, std::nullopt},
    };
    for (const Case& c : cases) {
        EditorState s = drawing_state(c.tool);
        s.stroke_width = c.width;
        s.zoom = c.zoom;
        s.stroke_color = c.stroke;
        s.fill_color = c.fill;
        const std::optional<StrokePreview> p = stroke_preview(s, c.tool);
        ASSERT_EQ(p.has_value(), c.preview.has_value()) << int(c.tool) << " " << c.width << " " << c.zoom;
        // The assertion above has already matched presence, so an absent preview is correct here
        // and there is nothing to compare.
        if (!p) continue;
        EXPECT_EQ(p->color, c.preview->color);
        EXPECT_EQ(p->width, c.preview->width);
    }
}

// A recorded stroke: a wave to the right, then a sharp turn down at (200, 0).
std::vector<Point> recorded_stroke() {
    std::vector<Point> p;
    // A sine of height 15 and period 100, so two full waves that end at (200, 0) but for rounding.
    for (int i = 0; i <= 200; ++i) p.push_back({double(i), 15 * std::sin(i * std::numbers::pi / 50)});
    // Starts at 1 because the wave already ended at the corner; a 0 here would record that point
    // twice. In all 201 + 80 = 281 points.
    for (int i = 1; i <= 80; ++i) p.push_back({200, double(i)});
    return p;
}

TEST(StrokeTools, ThePencilKeepsTheFittedCentreline) {
    EditorState s = drawing_state(Tool::Pencil);
    // Zoom 2 makes the fit accuracy 0.6 / 2 = 0.3, the value the distance check below is built on.
    s.zoom = 2;
    s.fill_on = false;  // not looked at
    const std::vector<Point> points = recorded_stroke();
    const std::optional<Element> e = stroke_shape(s, Tool::Pencil, points, 9);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->id, 9);
    const Shape& shape = *e->get<Shape>();
    EXPECT_FALSE(shape.fill);
    EXPECT_EQ(shape.stroke, s.tool_stroke());
    // The 281 points must come out as a few fitted curves, not as one segment for each point.
    EXPECT_LT(shape.path.size(), 20u);
    // Undoes the centring, so the path can be measured against the points as they were recorded.
    const Path stage = transform_path(shape.path, Affine::translate(e->transform.x, e->transform.y));
    // Within a = 0.3 of every point, the corner kept.
    for (const Point& p : points) EXPECT_LE(distance_to_path(stage, p), 0.3 + 0.1 + 1e-9);
    // A fit that only stayed close could still round the turn off. Looking for an anchor at (200,
    // 0) proves that the corner itself survives; the small tolerance absorbs the rounding of the
    // sine there.
    bool corner = false;
    for (const Point& a : anchors(stage)) corner |= std::hypot(a.x - 200, a.y) < 1e-9;
    EXPECT_TRUE(corner);
    // Centred on its box.
    const Box b = path_bounds(shape.path);
    EXPECT_NEAR(b.x0 + b.x1, 0, 1e-9);
    EXPECT_NEAR(b.y0 + b.y1, 0, 1e-9);
}

TEST(StrokeTools, TheBrushOutlineHoldsTheCentreline) {
    EditorState s = drawing_state(Tool::Brush);
    s.stroke_width = 1;  // the brush is 6 wide
    s.fill_color = {0, 120, 0, 255};
    const std::vector<Point> points = recorded_stroke();
    const std::optional<Element> e = stroke_shape(s, Tool::Brush, points, 9);
    ASSERT_TRUE(e);
    const Shape& shape = *e->get<Shape>();
    EXPECT_EQ(shape.fill, Paint::solid(s.fill_color));
    EXPECT_FALSE(shape.stroke);
    // A copy with its path moved back to the stage, because the hit test is given stage
    // coordinates.
    Shape at_stage = shape;
    at_stage.path = transform_path(shape.path, Affine::translate(e->transform.x, e->transform.y));
    // Samples 5, 15 and so on up to 185: on the wave only, clear of the stroke's start and of the
    // corner at 200, where distances across the stroke would not tell its width. Both neighbours
    // of each sample exist.
    for (std::size_t i = 5; i < 195; i += 10) {
        const Point p = points[i];
        // The direction of the stroke, taken from the two neighbouring points. Turning it by 90°
        // and dividing by its length gives the unit normal; the length is at least 2, since x
        // advances by 1 from point to point.
        const double dx = points[i + 1].x - points[i - 1].x, dy = points[i + 1].y - points[i - 1].y;
        const double l = std::hypot(dx, dy), nx = -dy / l, ny = dx / l;
        EXPECT_TRUE(shape_hit_test(at_stage, p.x, p.y, 0)) << i;
        // Half the width is 3, the fit within 0.6 of the points, the outline within 0.3 of the stroke.
        for (double side : {-1.0, 1.0}) {
            // The two allowances add up to 0.9, so the outline's edge lies between 2.1 and 3.9
            // from the point. A probe at 2 must therefore hit and one at 4 must miss, on either
            // side.
            EXPECT_TRUE(shape_hit_test(at_stage, p.x + side * 2 * nx, p.y + side * 2 * ny, 0)) << i;
            EXPECT_FALSE(shape_hit_test(at_stage, p.x + side * 4 * nx, p.y + side * 4 * ny, 0)) << i;
        }
    }
}

TEST(StrokeTools, ATaperedBrushUsesTheTaperedOutline) {
    EditorState s = drawing_state(Tool::Brush);
    s.stroke_width = 4;
    s.width_profile = {0.25, 1};
    const std::vector<Point> points = recorded_stroke();
    const std::optional<Element> e = stroke_shape(s, Tool::Brush, points, 9);
    ASSERT_TRUE(e);
    // Repeats the expected steps by hand. 0.6 is the stroke accuracy at zoom 1.
    const Path centreline = path_from_curve_path(curve::simplify_polyline(points, 0.6, 0.6));
    // A stroke width of 4 gives a brush of 12, so the profile runs from 12 × 0.25 = 3 at the start
    // to 12 at the end.
    const Path outline = tapered_stroke_outline(centreline, 12 * 0.25, 12);
    const Box b = path_bounds(outline);
    // Compared exactly, so the order counts: the outline is built first and then centred on its
    // own box. Centring the centreline first would give another position, as the taper makes the
    // outline lopsided.
    EXPECT_EQ(e->get<Shape>()->path,
              transform_path(outline, Affine::translate(-(b.x0 + b.x1) / 2, -(b.y0 + b.y1) / 2)));
}

// A press without movement arrives as the same point twice. Both tools still return an element,
// but its path has nothing to draw along, so whoever uses the result must cope with an empty
// segment list.
TEST(StrokeTools, AClickGivesAnElementWithoutSegments) {
    for (Tool tool : {Tool::Pencil, Tool::Brush}) {
        EditorState s = drawing_state(tool);
        const std::vector<Point> click{{30, 40}, {30, 40}};
        const std::optional<Element> e = stroke_shape(s, tool, click, 9);
        ASSERT_TRUE(e) << int(tool);
        EXPECT_TRUE(curve::segments(path_to_curve_path(e->get<Shape>()->path)).empty()) << int(tool);
    }
    EditorState s = drawing_state(Tool::Eraser);
    // A full stroke is passed, so the missing result can only come from the tool.
    EXPECT_FALSE(stroke_shape(s, Tool::Eraser, recorded_stroke(), 9));
}

// Input that could overflow or divide by zero in the fit or the outline. The result may be
// missing, but an element that does come back must hold finite numbers only.
TEST(StrokeTools, HostileStrokesStayFinite) {
    // The brush's outline of a dense zigzag costs its stroke expansion much more than its fit, so the
    // brush gets the shorter one.
    auto zigzag = [](int n) {
        std::vector<Point> p;
        for (int i = 0; i < n; ++i) p.push_back({double(i % 2) * 50, double(i) * 0.01});
        return p;
    };
    std::vector<Point> reversals;
    // Runs back and forth on one line, so every turn is a full reversal and the stroke's box has
    // no height.
    for (int i = 0; i < 1000; ++i) reversals.push_back({i % 2 ? 100.0 : 0.0, 0});
    // Squaring 1e300 overflows to infinity, so plain distance sums break down on these points, and
    // the last one is not a number at all.
    const std::vector<Point> huge{{1e300, 0}, {-1e300, 5}, {0, 1e300}, {kNaN, 3}};
    struct Case {
        Tool tool;
        std::vector<Point> points;
    } cases[] = {{Tool::Pencil, zigzag(100'000)}, {Tool::Brush, zigzag(2000)}, {Tool::Pencil, reversals},
                 {Tool::Brush, reversals},         {Tool::Pencil, huge},          {Tool::Brush, huge}};
    for (const Case& c : cases)
        for (float zoom : {0.02f, 1.0f, 64.0f}) {
            if (c.points.size() > 10'000 && zoom != 1.0f) continue;  // the long one once
            EditorState s = drawing_state(c.tool);
            s.zoom = zoom;
            // Either a finite element or none.
            if (const std::optional<Element> e = stroke_shape(s, c.tool, c.points, 9)) {
                EXPECT_TRUE(is_finite(*e)) << int(c.tool) << " " << c.points.size() << " at " << zoom;
            }
        }
}

TEST(StrokeTools, StagePointsGoThroughTheView) {
    // The offsets are added on the screen after scaling: the stage origin lands at (100 + 10, 50 -
    // 5) = (110, 45), and (3.5, -1) is scaled by 2 to (7, -2) and lands at (117, 43).
    const StageView view{{100, 50}, 2, {10, -5}};
    const std::vector<Point> points{{0, 0}, {3.5, -1}};
    EXPECT_EQ(stage_points_to_screen(points, view), (std::vector<ScreenPoint>{{110, 45}, {117, 43}}));
}

}  // namespace
}  // namespace qz::editor
