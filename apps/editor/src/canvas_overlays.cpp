// The overlays of the stage canvas that belong to no tool: the grid, the guides, the snap lines, the
// origin cross, the guide being dragged and the rulers. Loops run by an integer index over at most
// `kMaxAxisLines` lines per axis, and nothing is drawn beyond ±`kMaxScreenCoord` points.

#include "stage_canvas_p.h"

#include "qz/editor_app/canvas_view.h"
#include "qz/editor_app/editor_app.h"

#include <qz/ui/window.h>

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace qz::editor_app::detail {

namespace {

// Applies to screen coordinates. NaN and infinities are refused as well as values beyond the limit
// on either side.
bool drawable(float v) { return std::isfinite(v) && std::fabs(v) <= kMaxScreenCoord; }

void vertical_at(CanvasFrame& f, double stage_x, std::uint32_t color) {
    // Only the x of the result is used, so the stage y passed in does not matter; the line then
    // spans the full height of the area.
    const float x = f.view.to_screen(stage_x, 0).x;
    overlay_line(f, x, f.area.min.y, x, f.area.max.y, color);
}
void horizontal_at(CanvasFrame& f, double stage_y, std::uint32_t color) {
    const float y = f.view.to_screen(0, stage_y).y;
    overlay_line(f, f.area.min.x, y, f.area.max.x, y, color);
}

}  // namespace

void overlay_line(CanvasFrame& f, float x0, float y0, float x1, float y1, std::uint32_t color) {
    // A line with one end out of range is dropped whole, not clipped to the range.
    if (!drawable(x0) || !drawable(y0) || !drawable(x1) || !drawable(y1)) return;
    f.painter->AddLine({x0, y0}, {x1, y1}, color, 1);
}

bool overlay_drawable(editor::ScreenPoint p) { return drawable(p.x) && drawable(p.y); }

void overlay_polyline(CanvasFrame& f, const std::vector<editor::ScreenPoint>& points, bool closed,
                      std::uint32_t color, float width) {
    // 1 << 20 is 1,048,576 points. The cap bounds both the reservation and the loop, and keeps the
    // count passed to the painter well within an int.
    constexpr std::size_t kMaxPoints = 1 << 20;
    std::vector<ImVec2> out;
    out.reserve(std::min(points.size(), kMaxPoints));
    for (const editor::ScreenPoint& p : points) {
        if (out.size() == kMaxPoints) break;
        // A point out of range is left out and its neighbours are joined directly. Skipped points
        // do not count towards the cap.
        if (overlay_drawable(p)) out.push_back({p.x, p.y});
    }
    if (out.size() >= 2)
        f.painter->AddPolyline(out.data(), int(out.size()), color, closed ? ImDrawFlags_Closed : ImDrawFlags_None, width);
}

// Draws in the order grid, guides, snap lines, origin cross, so that each lies over the ones
// before it.
void stage_underlays(CanvasFrame& f) {
    const editor::EditorState& s = f.app.state;
    const CanvasState& c = f.app.canvas;
    const Point top_left = f.view.to_stage({f.area.min.x, f.area.min.y});
    const Point bottom_right = f.view.to_stage({f.area.max.x, f.area.max.y});

    if (s.show_grid) {
        // The spacing is at least 1 stage unit; `fmax` also turns a NaN into 1, so `axis_lines`
        // does not get a zero or negative step.
        const double g = std::fmax(s.grid_size, 1.0);
        // Lines closer than 4 screen points are not drawn: a grid of 10 shows at zoom 0.5 (5
        // points) but not at 0.3 (3 points).
        if (g * s.zoom >= 4) {
            constexpr std::uint32_t kGrid = ui::from_premultiplied(20, 25, 40, 40);
            const AxisLines xs = axis_lines(top_left.x, bottom_right.x, g);
            for (int i = 0; i < xs.count; ++i) vertical_at(f, xs.at(i), kGrid);
            const AxisLines ys = axis_lines(top_left.y, bottom_right.y, g);
            for (int i = 0; i < ys.count; ++i) horizontal_at(f, ys.at(i), kGrid);
        }
    }
    if (s.show_guides)
        for (const GuideLine& guide : s.document.guides)
            guide.vertical ? vertical_at(f, guide.pos, kGuideColor) : horizontal_at(f, guide.pos, kGuideColor);
    constexpr std::uint32_t kSnap = ui::from_premultiplied(255, 80, 200, 255);
    // Snap lines depend neither on `show_grid` nor on `show_guides`; they show whenever the canvas
    // state holds some.
    for (const SnapLine& line : c.snap_lines)
        line.vertical ? vertical_at(f, line.pos, kSnap) : horizontal_at(f, line.pos, kSnap);
    // The cross marks stage point (0, 0) only while `edit_path` is not empty. Its arms are 8
    // screen points long at every zoom.
    if (!s.edit_path.empty()) {
        const editor::ScreenPoint o = f.view.to_screen(0, 0);
        constexpr std::uint32_t kWhite = ui::from_premultiplied(255, 255, 255, 255);
        overlay_line(f, o.x - 8, o.y, o.x + 8, o.y, kWhite);
        overlay_line(f, o.x, o.y - 8, o.x, o.y + 8, kWhite);
    }
}

void dragged_guide(CanvasFrame& f) {
    const CanvasState& c = f.app.canvas;
    // This test must come before the `std::get` below, which throws when the drag is of another
    // kind.
    if (!drag_is(c.drag, CanvasDragKind::Guide)) return;
    const auto& guide = std::get<GuideDrag>(*c.drag);
    // Drawn without asking `show_guides`, so a guide can be seen while it is dragged even when the
    // others are hidden.
    guide.vertical ? vertical_at(f, guide.pos, kGuideColor) : horizontal_at(f, guide.pos, kGuideColor);
}

void rulers(CanvasFrame& f) {
    const editor::EditorState& s = f.app.state;
    ImDrawList* dl = f.painter;
    const float left = f.canvas.min.x, top = f.canvas.min.y, right = f.canvas.max.x, bottom = f.canvas.max.y;
    const float t = kRulerThickness;
    // The two strips start beyond the corner square, which gets its own darker fill, so the three
    // rectangles do not overlap.
    dl->AddRectFilled({left + t, top}, {right, top + t}, IM_COL32(36, 36, 36, 255));
    dl->AddRectFilled({left, top + t}, {left + t, bottom}, IM_COL32(36, 36, 36, 255));
    dl->AddRectFilled({left, top}, {left + t, top + t}, IM_COL32(30, 30, 30, 255));

    constexpr std::uint32_t kMajor = IM_COL32(150, 150, 150, 255), kMinor = IM_COL32(90, 90, 90, 255);
    ImFont* font = f.ctx.fonts.mono9;
    const double step = ruler_step(s.zoom);
    const Point top_left = f.view.to_stage({f.area.min.x, f.area.min.y});
    const Point bottom_right = f.view.to_stage({f.area.max.x, f.area.max.y});
    // Without the font the labels are left out, while the ticks are still drawn.
    auto label = [&](float x, float y, double value) {
        if (!font || !drawable(x) || !drawable(y)) return;
        // Whole numbers, a rounded −0 written as 0.
        const double v = std::round(value);
        const std::string text = fmt::format("{:.0f}", v == 0 ? 0.0 : v);
        dl->AddText(font, 9, {x, y}, kMajor, text.c_str());
    };
    auto line = [&](float x0, float y0, float x1, float y1, std::uint32_t color) {
        if (drawable(x0) && drawable(y0) && drawable(x1) && drawable(y1)) dl->AddLine({x0, y0}, {x1, y1}, color, 1);
    };

    const AxisLines xs = axis_lines(top_left.x, bottom_right.x, step);
    for (int i = 0; i < xs.count; ++i) {
        const double x = xs.at(i);
        // Ticks are placed by converting stage positions, so they follow scrolling and zoom
        // exactly as the canvas does.
        const float X = f.view.to_screen(x, 0).x;
        line(X, top + 11, X, top + t, kMajor);
        label(X + 2, top + 1, x);
        // Four minor ticks cut the step into fifths: with a step of 100, the major tick at 200 is
        // followed by 220, 240, 260 and 280. A fifth one would fall on the next major tick.
        for (int k = 1; k <= 4; ++k) {
            const float m = f.view.to_screen(x + step * k / 5, 0).x;
            line(m, top + 15, m, top + t, kMinor);
        }
    }
    const AxisLines ys = axis_lines(top_left.y, bottom_right.y, step);
    for (int i = 0; i < ys.count; ++i) {
        const double y = ys.at(i);
        // The left ruler mirrors the top one: ticks end at its inner edge, and the label stands 2
        // points below its tick, written horizontally.
        const float Y = f.view.to_screen(0, y).y;
        line(left + 11, Y, left + t, Y, kMajor);
        label(left + 1, Y + 2, y);
        for (int k = 1; k <= 4; ++k) {
            const float m = f.view.to_screen(0, y + step * k / 5).y;
            line(left + 15, m, left + t, m, kMinor);
        }
    }
    // The pointer is already in screen points and needs no conversion. Its marks come last so that
    // they lie over ticks and labels.
    if (f.pointer) {
        line(f.pointer->x, top, f.pointer->x, top + t, kAccent);
        line(left, f.pointer->y, left + t, f.pointer->y, kAccent);
    }
}

}  // namespace qz::editor_app::detail
