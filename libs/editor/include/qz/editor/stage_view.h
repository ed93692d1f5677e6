#pragma once
// The stage view's transform and the hit test the stage tools build on. A stage point p is shown at the
// screen point area top-left + pan + zoom × p, in the UI toolkit's points; the stage image is rendered in
// physical pixels with the same transform scaled by the pixels per point.

#include "qz/core/affine.h"
#include "qz/core/model.h"
#include "qz/editor/editor_state.h"

#include <optional>

namespace qz::editor {

// A screen point in the UI toolkit's points.
struct ScreenPoint {
    float x = 0, y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

struct StageView {
    ScreenPoint area_min;  // the stage area's top-left corner
    float zoom = 1;        // screen points per stage unit
    ScreenPoint pan;       // the stage origin's offset from `area_min`

    static StageView of(const EditorState& state, ScreenPoint area_min) {
        return {area_min, state.zoom, {state.pan.first, state.pan.second}};
    }
    // Computed in double precision, the result in single precision.
    ScreenPoint to_screen(double x, double y) const {
        return {float(double(area_min.x) + double(pan.x) + double(zoom) * x),
                float(double(area_min.y) + double(pan.y) + double(zoom) * y)};
    }
    Point to_stage(ScreenPoint s) const {
        return {(double(s.x) - area_min.x - pan.x) / zoom, (double(s.y) - area_min.y - pan.y) / zoom};
    }
    // The stage image's affine in physical pixels, relative to the stage area's top-left corner.
    Affine image_affine(float pixels_per_point) const {
        const double s = double(pixels_per_point) * zoom;
        return {s, 0, 0, s, double(pixels_per_point) * pan.x, double(pixels_per_point) * pan.y};
    }
};

// The topmost element under the stage point (x, y) on a visible, unlocked layer of the timeline being
// edited, with its layer; none when nothing is hit. Shapes are hit through their fill or within about 4
// screen points of their outline; other kinds through their own box widened by as much.
std::optional<StageItem> stage_hit_test(const EditorState& state, double x, double y);

}  // namespace qz::editor
