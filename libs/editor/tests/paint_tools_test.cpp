// The paint tools without the canvas: the bucket, ink bottle and eyedropper presses, the eraser's region
// and release, the gradient handles and the handle drag maths.

#include "qz/editor/paint_tools.h"

#include "qz/core/geom.h"

#include "editor_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace qz::editor {
namespace {

using namespace test;

// NaN compares unequal even to itself, so it serves in these tests only as an input, never as a
// value to match.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr Rgba kRed{200, 0, 0, 255}, kGreen{0, 160, 0, 255}, kBlue{0, 0, 255, 255};

// Takes the element by value, so the caller's copy keeps its own fill. The element must hold a
// Shape, since the pointer is used unchecked; std::nullopt leaves the shape without a fill.
Element with_fill(Element e, std::optional<Paint> fill) {
    e.get<Shape>()->fill = std::move(fill);
    return e;
}

// Each assertion looks the element up afresh instead of holding the pointer across a press,
// because an edit may move elements within their vector.
const Element* element(const EditorState& s, std::uint64_t id) { return find_element(s.document, id); }
// For ids known to be shapes: a missing id or another kind of element would dereference null.
const Shape& shape_of(const EditorState& s, std::uint64_t id) { return *element(s, id)->get<Shape>(); }

// The area a path fills, its subpaths taken as one even-odd region of simple outlines.
double area_of(const Path& path) {
    // Each outline adds its absolute area whatever its winding, so a hole raises the sum instead
    // of lowering it. A 100 × 100 square with a disc cut out gives 10000 plus the disc's area, and
    // the eraser test below subtracts the 10000 for that reason.
    double area = 0;
    for (const Polyline& poly : flatten_path(path, 0.001)) {
        double twice = 0;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            // The modulo joins the last point to the first, so an outline is closed even when its
            // end does not repeat its start.
            const Point a = poly[i], b = poly[(i + 1) % poly.size()];
            twice += a.x * b.y - b.x * a.y;
        }
        // The cross products sum to twice the signed area, so the sign goes and the sum is halved,
        // outline by outline. Taking the absolute value after the loop over the outlines would let
        // opposite windings cancel.
        area += std::abs(twice) / 2;
    }
    return area;
}

// ---------------------------------------------------------------------------------------------------------
// Small rules

TEST(PaintTools, PreviewColours) {
    // The two stops differ in colour, so a preview taken from the last stop or from a blend would
    // fail. Without stops a gradient previews as opaque black, and a bitmap as mid grey whatever
    // its asset id.
    const std::vector<GradientStop> stops{{0.0f, kGreen}, {1.0f, kBlue}};
    const struct {
        const char* name;
        Paint paint;
        Rgba colour;
    } cases[] = {
        {"solid", Paint::solid(kRed), kRed},
        {"linear", Paint::Linear{{0, 0}, {1, 0}, stops}, kGreen},
        {"linear without stops", Paint::Linear{{0, 0}, {1, 0}, {}}, {0, 0, 0, 255}},
        {"radial", Paint::Radial{{0, 0}, 5, stops}, kGreen},
        {"radial without stops", Paint::Radial{{0, 0}, 5, {}}, {0, 0, 0, 255}},
        {"bitmap", Paint::Bitmap{7, {1, 0, 0, 1, 0, 0}, true}, {128, 128, 128, 255}},
    };
    for (const auto& c : cases) EXPECT_EQ(paint_preview_color(c.paint), c.colour) << c.name;
}

// The held range is 0.1 to 200, both ends included. NaN must land on 0.1: a plain std::clamp would
// hand it back unchanged, since each comparison with NaN is false.
TEST(PaintTools, HeldStrokeWidths) {
    const std::pair<double, double> cases[] = {{5, 5},       {0.1, 0.1},   {200, 200}, {0, 0.1},  {-3, 0.1},
                                               {1e300, 200}, {kInf, 200},  {-kInf, 0.1}, {kNaN, 0.1}};
    for (const auto& [in, out] : cases) EXPECT_EQ(held_stroke_width(in), out) << in;
}

// ---------------------------------------------------------------------------------------------------------
// Paint bucket, ink bottle and eyedropper

// A 100 × 40 shape at (300, 50) on layer 1, a text at (50, 50) on layer 2, a group on layer 3.
class PaintPress : public ::testing::Test {
protected:
    // The ids are spaced so that an assertion on 10, 20 or 30 names one top-level element; 31 is
    // the square inside the group.
    EditorState s = state_with({
        layer(1, {span(0, 10, {square(10, 300, 50, 1)})}),
        layer(2, {span(0, 10, {text_box(20, 50, 50, kRed)})}),
        layer(3, {span(0, 10, {group_of(30, {square(31, 0, 0, 20)})})}),
    });
    // Reaches into the finished state, so the indices below follow the order of the layer list
    // above: layers[0] is the layer with id 1.
    void SetUp() override {
        Shape& sh = *s.document.root.layers[0].keyframes[0].elements[0].get<Shape>();
        // The outline starts at the element's origin, so a stage press at (350, 70) is (50, 20) in
        // the shape, its exact middle.
        sh.path = {PathCmd::move_to(0, 0), PathCmd::line_to(100, 0), PathCmd::line_to(100, 40),
                   PathCmd::line_to(0, 40), PathCmd::close()};
        // Width 3, the dash {2, 1} and the butt cap are there to be recognised: the eyedropper
        // test reads the first two back, and the ink bottle test expects the cap to be replaced by
        // a round one.
        sh.stroke = StrokeStyle{Paint::solid(kBlue), 3, LineCap::Butt, LineJoin::Miter, {2, 1}, {1, 1}};
        // Starts on the group's layer, so a press that moves the current layer to the element it
        // hit shows up as 1 or 2.
        s.current_layer = 3;
        // Puts the child square at (400, 300) to (420, 320) on the stage, so (410, 310) hits the
        // group and nothing else.
        s.document.root.layers[2].keyframes[0].elements[0].transform = {400, 300};
    }
};

// The new gradient is laid out in the shape's own coordinates, not the stage's: from the left edge
// to the right edge of the 100 × 40 box at half its height, so (0, 20) to (100, 20) although the
// shape stands at (300, 50).
TEST_F(PaintPress, TheLinearBucketRunsAcrossTheShapesOwnBox) {
    s.fill_kind = FillKind::LinearGradient;
    s.fill_on = false;  // not asked
    s.fill_color = kGreen;
    paint_press(s, Tool::PaintBucket, 350, 70);
    const Paint::Linear* l = shape_of(s, 10).fill->get<Paint::Linear>();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->start, (Point{0, 20}));
    EXPECT_EQ(l->end, (Point{100, 20}));
    EXPECT_EQ(l->stops.front().color, kGreen);
    EXPECT_EQ(s.selection, (std::vector<std::uint64_t>{10}));
    // The press also makes the painted shape's layer current; it was 3 before.
    EXPECT_EQ(s.current_layer, 1u);
    EXPECT_TRUE(s.pending_change);
}

// The presses build on each other. The ink bottle goes first, while nothing is selected or
// pending, so the empty results prove that it leaves text alone. The bucket then recolours the
// text although the fill switch is off.
TEST_F(PaintPress, TheTextRules) {
    s.fill_color = kGreen;
    s.fill_on = false;
    paint_press(s, Tool::InkBottle, 55, 55);
    EXPECT_EQ(element(s, 20)->get<TextBox>()->color, kRed);
    EXPECT_TRUE(s.selection.empty());
    EXPECT_FALSE(s.pending_change);

    paint_press(s, Tool::PaintBucket, 55, 55);
    EXPECT_EQ(element(s, 20)->get<TextBox>()->color, kGreen);
    EXPECT_EQ(s.selection, (std::vector<std::uint64_t>{20}));
    EXPECT_EQ(s.current_layer, 2u);

    // The bucket has just made the text and the tool colour both green; a different text colour is
    // needed to see that the eyedropper reads it.
    s.document.root.layers[1].keyframes[0].elements[0].get<TextBox>()->color = kBlue;
    // Emptied so that the last check can tell whether the eyedropper selects what it reads.
    s.selection.clear();
    const Rgba stroke = s.stroke_color;
    paint_press(s, Tool::Eyedropper, 55, 55);
    EXPECT_EQ(s.fill_color, kBlue);
    EXPECT_FALSE(s.fill_on);  // only the colour
    EXPECT_EQ(s.stroke_color, stroke);
    EXPECT_TRUE(s.selection.empty());
}

// Using the bottle counts as asking for a stroke, so stroke_on is not consulted. The whole stroke
// is replaced, not only its colour: the shape's butt cap gives way to the round cap of
// tool_stroke().
TEST_F(PaintPress, TheInkBottleGivesTheToolStrokeWithTheSwitchOff) {
    s.stroke_on = false;
    s.stroke_color = kGreen;
    s.stroke_width = 7;
    s.dash = {4, 2};
    s.width_profile = {0.5, 1};
    paint_press(s, Tool::InkBottle, 350, 70);
    EXPECT_EQ(shape_of(s, 10).stroke, s.tool_stroke());
    EXPECT_EQ(shape_of(s, 10).stroke->cap, LineCap::Round);
    EXPECT_EQ(s.selection, (std::vector<std::uint64_t>{10}));
}

// The fill switch follows the shape: on when it has a fill, off when it has none, and then the
// tool's colour stays as it was. Paints that are not solid are reduced to one colour, with the
// same values as in PreviewColours. The stroke's colour, width and dash are taken over, but its
// switch is left alone.
TEST_F(PaintPress, TheEyedropperTakesPaintsAndKeepsTheStrokeSwitch) {
    const std::vector<GradientStop> none;
    const struct {
        const char* name;
        std::optional<Paint> fill;
        bool fill_on;
        Rgba fill_color;
    } cases[] = {
        {"no fill", std::nullopt, false, kRed},
        {"solid", Paint::solid(kGreen), true, kGreen},
        {"gradient without stops", Paint::Linear{{0, 0}, {100, 0}, none}, true, {0, 0, 0, 255}},
        {"bitmap", Paint::Bitmap{99, {1, 0, 0, 1, 0, 0}, false}, true, {128, 128, 128, 255}},
    };
    for (const auto& c : cases) {
        Shape& sh = *s.document.root.layers[0].keyframes[0].elements[0].get<Shape>();
        sh.fill = c.fill;
        // Reset for each case, because the press before has overwritten these tool settings.
        s.fill_on = false;
        s.fill_color = kRed;
        s.stroke_on = false;
        // Neither the pressed shape nor empty, so both selecting and clearing would be noticed.
        s.selection = {20};
        // This is (0, 10) in the shape, on its left edge.
        paint_press(s, Tool::Eyedropper, 300, 60);  // on the stroke, which every case has
        EXPECT_EQ(s.fill_on, c.fill_on) << c.name;
        EXPECT_EQ(s.fill_color, c.fill_color) << c.name;
        EXPECT_EQ(s.stroke_color, kBlue) << c.name;
        EXPECT_EQ(s.stroke_width, 3) << c.name;
        EXPECT_EQ(s.dash, (std::vector<double>{2, 1})) << c.name;
        EXPECT_FALSE(s.stroke_on) << c.name;
        EXPECT_EQ(s.selection, (std::vector<std::uint64_t>{20})) << c.name;
        EXPECT_EQ(s.current_layer, 3u) << c.name;
    }
    // Checked once after the loop: none of the four picks may have recorded a change to the
    // document.
    EXPECT_FALSE(s.pending_change);
}

TEST_F(PaintPress, TheEyedropperHoldsAPickedWidthToTheToolsRange) {
    // The reference stays valid through the loop because the eyedropper only reads the document.
    Shape& sh = *s.document.root.layers[0].keyframes[0].elements[0].get<Shape>();
    sh.stroke->taper = {0.25, 2};
    // A document can store widths that the tool does not allow; the pick brings them into 0.1 to
    // 200, while 12.5 passes through exactly.
    for (const auto& [stored, held] : {std::pair{1e300, 200.0}, {0.001, 0.1}, {0.0, 0.1}, {12.5, 12.5}}) {
        sh.stroke->width = stored;
        paint_press(s, Tool::Eyedropper, 350, 70);
        EXPECT_EQ(s.stroke_width, held) << stored;
    }
    // The taper becomes the tool's width profile as it stands, including the factor above 1.
    EXPECT_EQ(s.width_profile, (std::pair{0.25, 2.0}));
}

// (5, 390) is empty stage, (410, 310) hits the group, which is neither a shape nor a text, and the
// NaN point can hit nothing. The state is shared by all nine presses, so a change made by one
// would also show in those after it.
TEST_F(PaintPress, MissesAndOtherKindsDoNothing) {
    const Document before = s.document;
    const Rgba fill = s.fill_color;
    const double width = s.stroke_width;
    for (const Tool tool : {Tool::PaintBucket, Tool::InkBottle, Tool::Eyedropper})
        for (const Point p : {Point{5, 390}, Point{410, 310}, Point{kNaN, 5}}) {
            paint_press(s, tool, p.x, p.y);
            EXPECT_EQ(s.document, before);
            EXPECT_EQ(s.fill_color, fill);
            EXPECT_EQ(s.stroke_width, width);
            EXPECT_TRUE(s.selection.empty());
            EXPECT_EQ(s.current_layer, 3u);
        }
    EXPECT_FALSE(s.pending_change);
}

// The press lies in the middle of the shape and would paint it if the layer were not locked.
TEST_F(PaintPress, ALockedLayerIsNotPainted) {
    s.document.root.layers[0].locked = true;
    const Document before = s.document;
    paint_press(s, Tool::PaintBucket, 350, 70);
    paint_press(s, Tool::InkBottle, 350, 70);
    EXPECT_EQ(s.document, before);
}

// ---------------------------------------------------------------------------------------------------------
// Eraser

TEST(Eraser, AClickErasesADiscOfTheEraserSize) {
    // The size is a diameter. At 16 the radius is 8, and the area must lie between π · 7.9² ≈
    // 196.1 and π · 64 + 0.16 ≈ 201.2. The slack points downward because a flattened circle lies
    // inside the true one.
    for (const double size : {16.0, 1.0, 400.0}) {
        const Point p{50, 50};
        const Point click[] = {p, p};
        const double r = size / 2;
        // The disc (flattened within 0.1), stretched by the 0.01 segment.
        const double area = area_of(eraser_region(click, size));
        EXPECT_GE(area, std::numbers::pi * (r - 0.1) * (r - 0.1)) << size;
        EXPECT_LE(area, std::numbers::pi * r * r + 0.01 * size) << size;
    }
    // No points, or a point that is not finite, give an empty path, so there is no region to cut
    // with.
    EXPECT_TRUE(eraser_region({}, 16).empty());
    const Point nan[] = {{kNaN, 0}, {1, 1}};
    EXPECT_TRUE(eraser_region(nan, 16).empty());
}

// Both squares lie under the click, so only the flag decides which are cut. A plain square has
// five path commands, one move, three lines and a close; more than five means that the outline of
// a hole was added.
TEST(Eraser, ShiftErasesTheCurrentLayerOnly) {
    EditorState s = state_with({layer(1, {span(0, 10, {square(10, 0, 0, 100)})}),
                                layer(2, {span(0, 10, {square(20, 0, 0, 100)})})});
    s.current_layer = 2;
    const Point click[] = {{50, 50}, {50, 50}};
    erase_stroke(s, click, true);
    EXPECT_EQ(shape_of(s, 10).path.size(), 5u);  // untouched
    EXPECT_GT(shape_of(s, 20).path.size(), 5u);  // a hole
    // The hole: the eraser's disc, near π r² (its outline flattened at 0.1, the 0.01 segment).
    EXPECT_NEAR(area_of(shape_of(s, 20).path) - 100 * 100, std::numbers::pi * 64, 0.03 * std::numbers::pi * 64);

    // The same click without the flag now reaches the other layer too.
    erase_stroke(s, click, false);
    EXPECT_GT(shape_of(s, 10).path.size(), 5u);
}

// The points have x + y of at least 170, while the triangle ends at x + y = 100, so the sweep
// passes about 50 units from the paint though inside the box. Frame 4 lies within the tween, where
// a real edit would need a keyframe of its own; a test against the box alone would split the span
// for nothing.
TEST(Eraser, AShapeTheRegionMissesKeepsItsKeyframesAndMakesNoStep) {
    // A triangle inside a tween: the eraser crosses its box at the empty corner.
    Element tri = square(10, 0, 0);
    tri.get<Shape>()->path = {PathCmd::move_to(0, 0), PathCmd::line_to(100, 0), PathCmd::line_to(0, 100), PathCmd::close()};
    EditorState s = state_with({layer(1, {tweened(0, 10, {tri}), span(10, 1, {tri})})});
    s.current_frame = 4;
    s.selection = {10};
    const Point stroke[] = {{85, 85}, {95, 92}};
    erase_stroke(s, stroke, false);
    EXPECT_EQ(spans_of(s.document.root.layers[0]), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 10}, {10, 1}}));
    EXPECT_FALSE(s.pending_change);
    EXPECT_EQ(s.selection, (std::vector<std::uint64_t>{10}));
}

// ---------------------------------------------------------------------------------------------------------
// Gradient transform

Paint linear() { return Paint::Linear{{-10, 0}, {10, 0}, {{0.0f, kRed}, {1.0f, kBlue}}}; }
// The radius of 10 puts the second handle at (10, 0) in the element, the same place as the end of
// linear(). The press test uses this overlap.
Paint radial() { return Paint::Radial{{0, 0}, 10, {{0.0f, kRed}}}; }
// The matrix scales by 2 and moves the image's origin to (5, 5), so an image point (x, y) lands at
// (2x + 5, 2y + 5) in the element.
Paint bitmap(std::uint64_t asset) { return Paint::Bitmap{asset, {2, 0, 0, 2, 5, 5}, false}; }

TEST(GradientHandles, ByPaint) {
    Document d = document_with({layer(1, {span(0, 1, {with_fill(square(10, 100, 0), linear()), with_fill(square(11, 200, 0), radial()),
                                                       with_fill(square(12, 300, 0), bitmap(50)), with_fill(square(13, 400, 0), bitmap(51)),
                                                       square(14, 500, 0), with_fill(square(15, 600, 0), std::nullopt),
                                                       with_fill(square(16, 700, 0), linear())})})});
    Asset image;
    image.id = 50;
    image.kind.value = AssetKind::Image{30, 20};
    d.assets.push_back(image);
    EditorState s = EditorState::make(std::move(d));
    // Listed in reverse, to show that the handles come in the document's order and not in that of
    // the selection.
    s.selection = {14, 15, 13, 12, 11, 10};  // not 16
    // Each entry is the stage position, the kind and the element id. The far corner of the 30 × 20
    // image is (2 · 30 + 5, 2 · 20 + 5) = (65, 45) in the element, hence (365, 45) on the stage.
    // Elements 14 and 15 add nothing, having no gradient or bitmap fill.
    const std::vector<FillHandle> expected = {
        {{90, 0}, 0, 10},  {{110, 0}, 1, 10}, {{100, 0}, 2, 10},  // linear: start, end, middle
        {{200, 0}, 0, 11}, {{210, 0}, 1, 11},                     // radial: centre, radius point
        {{305, 5}, 0, 12}, {{365, 45}, 1, 12},                    // bitmap of a 30 × 20 image, scaled 2
        {{405, 5}, 0, 13}, {{605, 205}, 1, 13},                   // a missing image counts as 100 × 100
    };
    EXPECT_EQ(gradient_handles(s), expected);
}

TEST(GradientHandles, SingularOrOverflowingMatricesGetNone) {
    // The scales give a determinant of 0, one of 1e-14 that is too small to invert usefully, and
    // one that overflows to infinity. Without an inverse a drag could not be mapped back into the
    // element, so no handle is offered.
    for (const Transform t : {Transform{0, 0, 0, 1}, Transform{0, 0, 1e-7, 1e-7}, Transform{0, 0, 1e300, 1e300}}) {
        Element e = with_fill(square(10, 0, 0), linear());
        e.transform = t;
        EditorState s = state_with({layer(1, {span(0, 1, {e})})});
        s.selection = {10};
        EXPECT_TRUE(gradient_handles(s).empty()) << t.scale_x << " " << t.skew_x;
        EXPECT_FALSE(grip_fill_handle(s, StageView{}, {0, 0})) << t.scale_x;
    }
}

// The reach is measured on the screen, so at zoom 2 the 8 points are only 4 stage units. Where
// handles of two elements coincide, the one that comes first in gradient_handles wins.
TEST(GradientHandles, APressTakesTheFirstHandleWithin8Points) {
    EditorState s = state_with({layer(1, {span(0, 1, {with_fill(square(10, 100, 100), linear()),
                                                       with_fill(square(11, 100, 100), radial())})})});
    s.selection = {10, 11};
    const StageView view{{0, 0}, 2, {10, 10}};  // stage (100, 100) is screen (210, 210)
    const struct {
        ScreenPoint press;
        std::optional<std::pair<std::uint64_t, std::uint8_t>> taken;
    } cases[] = {
        {{210, 210}, {{10, 2}}},    // the middle of 10 before the centre of 11 under it
        {{190, 210}, {{10, 0}}},    // start at (90, 100)
        {{197.9f, 210}, {{10, 0}}},  // 7.9 points off
        {{198.1f, 210}, std::nullopt},
        {{230, 210}, {{10, 1}}},  // end of 10 and the radius point of 11: the first
        {{210, 230}, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<FillGrip> grip = grip_fill_handle(s, view, c.press);
        // The optionals must agree before either is read; a case that expects no grip ends here.
        ASSERT_EQ(grip.has_value(), c.taken.has_value()) << c.press.x << "," << c.press.y;
        if (!grip) continue;
        EXPECT_EQ(std::pair(grip->handle.element, grip->handle.kind), *c.taken);
        // The grip carries the paint as it was at the press, together with the inverse of the
        // element's transform. These are the inputs that dragged_fill needs for the rest of the
        // drag.
        EXPECT_EQ(grip->fill, c.taken->first == 10 ? linear() : radial());
        EXPECT_EQ(grip->inverse.apply({100, 100}), (Point{0, 0}));
    }
}

TEST(GradientDrag, FromTheSavedPaint) {
    // The determinant is 4, so the inverse exists and can be dereferenced.
    const Affine inverse = *Affine{2, 0, 0, 2, 100, 100}.inverse();  // element scaled 2 at (100, 100)
    const Point press{100, 100}, to{120, 80};                        // (0, 0) → (10, −10) in the element
    auto linear_of = [](Point a, Point b) { return Paint(Paint::Linear{a, b, {{0.0f, kRed}, {1.0f, kBlue}}}); };
    auto bitmap_of = [](std::array<double, 6> xf) { return Paint(Paint::Bitmap{50, xf, false}); };
    // An end of a line jumps to the pointer, while the middle adds the pointer's movement to both
    // ends. The start at (−10, 0) therefore becomes (10, −10) when dragged itself, but (0, −10)
    // when the middle is dragged.
    const struct {
        const char* name;
        Paint saved;
        std::uint8_t kind;
        Paint result;
    } cases[] = {
        {"linear start", linear(), 0, linear_of({10, -10}, {10, 0})},
        {"linear end", linear(), 1, linear_of({-10, 0}, {10, -10})},
        {"linear middle moves both ends", linear(), 2, linear_of({0, -10}, {20, -10})},
        {"radial centre", radial(), 0, Paint::Radial{{10, -10}, 10, {{0.0f, kRed}}}},
        {"radial radius", radial(), 1, Paint::Radial{{0, 0}, std::hypot(10, 10), {{0.0f, kRed}}}},
        {"bitmap origin", bitmap_of({1, 0, 0, 1, 0, 0}), 0, bitmap_of({1, 0, 0, 1, 10, -10})},
        {"solid", Paint::solid(kRed), 1, Paint::solid(kRed)},
    };
    for (const auto& c : cases) EXPECT_EQ(dragged_fill(c.saved, c.kind, inverse, press, to), c.result) << c.name;

    // The radius onto the centre stays 0.5.
    EXPECT_EQ(dragged_fill(radial(), 1, inverse, {120, 100}, {100, 100})->get<Paint::Radial>()->radius, 0.5);
    // The far corner: a uniform scale about the origin (5, 5), by |q − o| / |s − o|.
    const Paint scaled = *dragged_fill(bitmap_of({2, 0, 0, 2, 5, 5}), 1, Affine{}, {15, 5}, {25, 5});
    // |q − o| is 20 and |s − o| is 10, so the scale 2 doubles to 4, while the origin (5, 5) stays
    // where it is.
    EXPECT_EQ(scaled, bitmap_of({4, 0, 0, 4, 5, 5}));
    // Pressed on the origin: the divisor is held at 1e-6 instead of 0.
    const Paint tiny = *dragged_fill(bitmap_of({1, 0, 0, 1, 0, 0}), 1, Affine{}, {0, 0}, {1e-6, 0});
    // The pointer moved 1e-6 from the origin, and 1e-6 / 1e-6 gives a factor of 1, where a divisor
    // of 0 would have given infinity.
    EXPECT_NEAR(tiny.get<Paint::Bitmap>()->xf[0], 1, 1e-9);
}

// An empty result tells the caller to leave the fill as it is. The cases overflow in the inverse,
// in the distance and in the scale factor times the matrix. The solid would not change anyway, yet
// it is refused too, because the pointer itself is not finite.
TEST(GradientDrag, ResultsThatAreNotFiniteWriteNothing) {
    const Affine huge{1e300, 0, 0, 1e300, 0, 0};
    EXPECT_FALSE(dragged_fill(linear(), 0, huge, {0, 0}, {1e300, 0}));
    EXPECT_FALSE(dragged_fill(radial(), 1, Affine{}, {0, 0}, {kNaN, 0}));
    EXPECT_FALSE(dragged_fill(Paint::Bitmap{1, {1e300, 0, 0, 1e300, 0, 0}, false}, 1, Affine{}, {1, 0}, {1e300, 0}));
    EXPECT_FALSE(dragged_fill(Paint::solid(kRed), 0, Affine{}, {0, 0}, {kInf, 0}));
}

// The id must be selected and its layer unlocked. Element 10 is selected as well but not named, 20
// is on the locked layer and 12 does not exist, so only 11 changes.
TEST(GradientDrag, SetFillGeometryChangesTheOneSelectedShape) {
    EditorState s = state_with({layer(1, {span(0, 10, {with_fill(square(10, 0, 0), linear()), with_fill(square(11, 0, 0), linear())})}),
                                layer(2, {span(0, 10, {with_fill(square(20, 0, 0), linear())})})});
    s.document.root.layers[1].locked = true;
    s.selection = {10, 11, 20};
    s.set_fill_geometry(11, radial());
    s.set_fill_geometry(20, radial());
    s.set_fill_geometry(12, radial());
    EXPECT_EQ(shape_of(s, 10).fill, linear());
    EXPECT_EQ(shape_of(s, 11).fill, radial());
    EXPECT_EQ(shape_of(s, 20).fill, linear());
    // Covers a drag that goes on after its shape has left the selection: the write is dropped and
    // 11 keeps its radial fill.
    s.selection = {10};
    s.set_fill_geometry(11, Paint::solid(kRed));  // no longer selected
    EXPECT_EQ(shape_of(s, 11).fill, radial());
}

}  // namespace
}  // namespace qz::editor
