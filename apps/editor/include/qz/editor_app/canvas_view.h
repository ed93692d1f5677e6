#pragma once
// The stage canvas's view rules, apart from drawing: the view's repair, fitting, zooming about a point,
// guide positions, the ruler step, the lines of an axis and the onion-skin frames.

#include "qz/editor_app/canvas_state.h"

#include <qz/editor/editor_state.h>

#include <cstdint>
#include <vector>

namespace qz::editor_app {

inline constexpr float kRulerThickness = 18;
inline constexpr float kMinZoom = 0.02f, kMaxZoom = 64;
inline constexpr float kMaxPan = 1e7f;          // points either way
inline constexpr int kMaxAxisLines = 10'000;    // grid lines or ruler ticks per axis and frame
inline constexpr float kMaxScreenCoord = 1e6f;  // overlays beyond it are not drawn

// A zoom that is not a positive number becomes 1, any other is held to 0.02 … 64; a pan that is not finite
// becomes (40, 40), any other is held to ±`kMaxPan`.
void repair_view(editor::EditorState& state);
// The frame's fitting for a stage area of w × h points (pending requests wait for an area above 10 × 10).
void fit_view(editor::EditorState& state, CanvasState& canvas, float w, float h);
// Zooms by `factor` about the point (cx, cy) given relative to the stage area's top-left corner; the zoom
// stays within 0.02 to 64. Ends automatic fitting.
void zoom_about(editor::EditorState& state, CanvasState& canvas, float cx, float cy, double factor);
// Where a guide dragged to stage coordinate v lands: the nearest multiple of the grid when snapping to a
// finite grid above 0, else the nearest whole number (halves away from zero); none for a v not finite.
std::optional<double> guide_position(double v, bool snap_to_grid, double grid_size);
// The ruler's major step for the zoom: the first of 1, 2, 5 … 5000 that is at least 50 points long.
double ruler_step(float zoom);

// The multiples k × step from floor(v0 / step) × step up to v1: `first` and a count held to
// `kMaxAxisLines` (0 when the numbers are not finite or step is not above 0).
struct AxisLines {
    double first = 0;
    double step = 1;
    int count = 0;
    double at(int i) const { return first + step * i; }
};
AxisLines axis_lines(double v0, double v1, double step);

// An onion-skin frame and the factor its items' alpha is multiplied by.
struct OnionFrame {
    std::uint32_t frame = 0;
    float alpha = 1;
    bool operator==(const OnionFrame&) const = default;
};
// The frames − 2, − 1, + 2, + 1 around `frame` that exist among `count` frames, in that order.
std::vector<OnionFrame> onion_frames(std::uint32_t frame, std::uint32_t count);

}  // namespace qz::editor_app
