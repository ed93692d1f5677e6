// The view rules of the stage canvas. Fitting and zooming clamp with fmin / fmax so that a ratio that is
// not a number (a stage of size 0 over an area of 60) lands on a bound instead of spreading.

#include "qz/editor_app/canvas_view.h"

#include <array>
#include <cmath>

namespace qz::editor_app {

namespace {

// Clamped as a double before the cast, since a value beyond float's range must not be converted.
// NaN ends at -kMaxPan.
float held_pan(double v) { return float(std::fmin(std::fmax(v, -double(kMaxPan)), double(kMaxPan))); }

}  // namespace

void repair_view(editor::EditorState& s) {
    // The clamp alone would turn NaN into kMinZoom; zero, negative and non-finite zooms become 1
    // first.
    if (!(std::isfinite(s.zoom) && s.zoom > 0)) s.zoom = 1;
    s.zoom = std::fmin(std::fmax(s.zoom, kMinZoom), kMaxZoom);
    if (!std::isfinite(s.pan.first) || !std::isfinite(s.pan.second)) s.pan = {40, 40};
    s.pan = {held_pan(s.pan.first), held_pan(s.pan.second)};
}

void fit_view(editor::EditorState& s, CanvasState& c, float w, float h) {
    // A request turns automatic fitting on. Without one, a zoom that differs from the last fit was
    // changed elsewhere, and fitting stops.
    if (s.fit_requested) c.auto_fit = true;
    else if (c.auto_fit && c.last_fit_zoom != 0 && std::fabs(s.zoom - c.last_fit_zoom) > 0.0001f) c.auto_fit = false;

    const float dw = w - c.last_area_size.first, dh = h - c.last_area_size.second;
    const bool area_changed = std::sqrt(dw * dw + dh * dh) > 1;
    // In an area of 10 or less the request stays pending, as it is cleared only after a fit.
    if (w > 10 && h > 10 && (s.fit_requested || (c.auto_fit && area_changed))) {
        if (!s.edit_path.empty()) {
            s.zoom = std::fmax(s.zoom, 1.0f);
            s.pan = {w / 2, h / 2};
        } else {
            const float W = float(s.document.width), H = float(s.document.height);
            // 30 points stay free on each side: an 860 by 460 area and a 400 by 400 stage give
            // ratios 2 and 1, so zoom 1 and pan (230, 30).
            const float rx = (w - 60) / W, ry = (h - 60) / H;
            // The first ratio when the minimum is not a number, then held to 0.05 … 4 (NaN gives 0.05).
            const float z = std::fmin(std::fmax(ry < rx ? ry : rx, 0.05f), 4.0f);
            s.zoom = z;
            s.pan = {held_pan((double(w) - double(W) * z) / 2), held_pan((double(h) - double(H) * z) / 2)};
        }
        s.fit_requested = false;
        c.last_fit_zoom = s.zoom;
    }
    c.last_area_size = {w, h};
}

void zoom_about(editor::EditorState& s, CanvasState& c, float cx, float cy, double factor) {
    if (!std::isfinite(factor) || !(factor > 0) || !std::isfinite(cx) || !std::isfinite(cy)) return;
    c.auto_fit = false;
    const double zoom = s.zoom;
    const double z = std::fmin(std::fmax(zoom * factor, double(kMinZoom)), double(kMaxZoom));
    // The ratio after clamping, so the pan stands still at a zoom limit. The current zoom must not
    // be 0.
    const double k = z / zoom;
    // Keeps the stage point under (cx, cy): cx 100, pan 40 and zoom 1 to 2 give pan -20, and stage
    // x 60 stays at 100.
    s.pan = {held_pan(cx - (cx - double(s.pan.first)) * k), held_pan(cy - (cy - double(s.pan.second)) * k)};
    s.zoom = float(z);
}

std::optional<double> guide_position(double v, bool snap, double grid) {
    if (!std::isfinite(v)) return std::nullopt;
    // With grid 20, 47 snaps to 40. If the division overflows, the position is rounded to a whole
    // number instead.
    if (snap && std::isfinite(grid) && grid > 0) {
        const double snapped = std::round(v / grid) * grid;
        if (std::isfinite(snapped)) return snapped;
    }
    return std::round(v);
}

double ruler_step(float zoom) {
    static constexpr std::array<double, 12> kSteps{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000};
    // The smallest step at least 50 screen points wide: 50 at zoom 1, 200 at zoom 0.3.
    for (double s : kSteps)
        if (double(zoom) * s >= 50) return s;
    return 5000;
}

AxisLines axis_lines(double v0, double v1, double step) {
    AxisLines lines;
    lines.step = step;
    if (!std::isfinite(v0) || !std::isfinite(v1) || !std::isfinite(step) || !(step > 0)) return lines;
    // Starts at or before v0: -30 to 120 with step 50 gives 4 lines from -50.
    lines.first = std::floor(v0 / step) * step;
    const double n = std::floor((v1 - lines.first) / step) + 1;
    if (!std::isfinite(lines.first) || !(n > 0)) return lines;
    lines.count = n >= kMaxAxisLines ? kMaxAxisLines : int(n);
    return lines;
}

std::vector<OnionFrame> onion_frames(std::uint32_t frame, std::uint32_t count) {
    std::vector<OnionFrame> frames;
    const std::uint64_t f = frame;  // frame + 2 must not wrap
    // Farther frames come before nearer ones on each side; frame 5 of 7 gives 3, 4 and 6.
    if (f >= 2) frames.push_back({std::uint32_t(f - 2), 0.12f});
    if (f >= 1) frames.push_back({std::uint32_t(f - 1), 0.25f});
    if (f + 2 < count) frames.push_back({std::uint32_t(f + 2), 0.12f});
    if (f + 1 < count) frames.push_back({std::uint32_t(f + 1), 0.25f});
    return frames;
}

}  // namespace qz::editor_app
