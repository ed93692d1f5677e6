#pragma once
// The paint tools without any user interface: what a press of the paint bucket, the ink bottle or the
// eyedropper does, the eraser's region and release, and the gradient transform tool's handles and drag
// maths. The canvas calls these at a press, in every frame of a drag and at the release; a gradient drag
// frame starts again from the paint the press saved, so nothing accumulates.

#include "qz/core/affine.h"
#include "qz/core/model.h"
#include "qz/editor/editor_state.h"
#include "qz/editor/stage_view.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qz::editor {

// The stroke widths the tools accept (the tools panel's range): held to 0.1–200, NaN gives 0.1.
double held_stroke_width(double width);

// The colour a paint shows as one swatch: a solid's colour, a gradient's first stop (opaque black without
// stops), grey (128, 128, 128, 255) for a bitmap.
Rgba paint_preview_color(const Paint& paint);

// ---------------------------------------------------------------------------------------------------------
// Paint bucket, ink bottle and eyedropper

// A press of one of the three tools at the stage point (x, y); other tools and misses do nothing.
void paint_press(EditorState& state, Tool tool, double x, double y);

// ---------------------------------------------------------------------------------------------------------
// Eraser

// The area an eraser stroke through `points` (stage units) covers: a round stroke of width `size`; two
// points closer than 0.01 get a short segment, so a click erases a round spot. Empty for no points.
Path eraser_region(std::span<const Point> points, double size);
// The release: the region of the points at the state's eraser size erased from the shapes of every unlocked
// layer, or of the current layer alone with `current_layer_only`.
void erase_stroke(EditorState& state, std::span<const Point> points, bool current_layer_only);

// ---------------------------------------------------------------------------------------------------------
// Gradient transform

// A handle of a selected shape's fill, in stage units. Kinds by paint: Linear 0 start, 1 end, 2 middle;
// Radial 0 centre, 1 radius point; Bitmap 0 image origin, 1 far image corner.
struct FillHandle {
    Point point;
    std::uint8_t kind = 0;
    std::uint64_t element = 0;
    bool operator==(const FillHandle&) const = default;
};

// The handles of the selected shapes with a gradient or bitmap fill, in stage-item order. An element
// whose matrix has no usable inverse (|det| < 1e-12, or not finite) gets none: its drag could not follow
// the pointer.
std::vector<FillHandle> gradient_handles(const EditorState& state);

// What a gradient drag keeps from its press: the handle, stage → the element's space, and the fill then.
struct FillGrip {
    FillHandle handle;
    Affine inverse;
    Paint fill;
};
// The first handle closer than 8 screen points to the press (screen points); none when no handle takes it.
std::optional<FillGrip> grip_fill_handle(const EditorState& state, const StageView& view, ScreenPoint press);

// The fill of one drag frame, from the saved paint: `press` and `pointer` in stage units. None when the
// result would not be finite (nothing is written then).
std::optional<Paint> dragged_fill(const Paint& saved, std::uint8_t kind, const Affine& inverse, Point press,
                                  Point pointer);

}  // namespace qz::editor
