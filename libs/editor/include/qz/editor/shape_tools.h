#pragma once
// The drawing tools' shapes, without any user interface: the element a line, rectangle, ellipse or
// polygon/star drag makes, and the freehand points, previews and commits of the pencil and the brush.
// The canvas calls these at a press, in every frame of a drag and at the release.

#include "qz/core/model.h"
#include "qz/editor/editor_state.h"
#include "qz/editor/stage_view.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qz::editor {

// The modifier keys a shape drag looks at (Ctrl only decides snapping, before these are called).
struct ShapeModifiers {
    bool shift = false;  // lines in 45° steps, squares and circles, polygons in 15° steps
    bool alt = false;    // rectangles and ellipses around the press point
};

// The element a shape drag from start to end makes with the current tool (Line, Rectangle, Ellipse,
// PolygonStar; any other tool draws a rectangle), with the tool settings' paints and `id`; none when the
// drag is too small (a line or polygon shorter than 1, a box narrower or lower than 1) or a number would
// not be finite.
std::optional<Element> build_tool_shape(const EditorState& state, double start_x, double start_y, double end_x,
                                        double end_y, ShapeModifiers modifiers, std::uint64_t id);

// ---------------------------------------------------------------------------------------------------------
// Pencil and brush

// Appends the raw point to a freehand stroke when it lies more than 0.75 screen points from the last one.
void add_stroke_point(std::vector<Point>& points, Point p, float zoom);

// How a freehand stroke in progress is drawn: a polyline of this colour and width in screen points.
struct StrokePreview {
    Rgba color;
    float width = 0;
};
// Pencil: the stroke colour at the stroke width (at least 1 point); brush: the fill colour at the brush
// width; none for any other tool, a colour with alpha 0 or a width that is not positive.
std::optional<StrokePreview> stroke_preview(const EditorState& state, Tool tool);

// The smoothing accuracy at a zoom: 0.6 screen points, never finer than 0.05 stage units.
double stroke_accuracy(float zoom);
// The brush's outline width: three times the stroke width, at least 6.
double brush_width(double stroke_width);

// The element a finished pencil or brush stroke makes from its points (the release point included),
// centred on its box, with `id`: the fitted centreline with the tool stroke (pencil), or its outline
// filled with the fill colour (brush). None for another tool or a number that would not be finite. A
// click gives an element without segments.
std::optional<Element> stroke_shape(const EditorState& state, Tool tool, std::span<const Point> points,
                                    std::uint64_t id);

// Each stage point at its place on the screen.
std::vector<ScreenPoint> stage_points_to_screen(std::span<const Point> points, const StageView& view);

}  // namespace qz::editor
