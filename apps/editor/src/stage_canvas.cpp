// One frame of the stage canvas (the order is in stage_canvas.h): the view, the pointer's presses, drags
// and releases, the guides, library drops, the cursor, the in-place text editor's host and the status
// coordinates; and the zoom control of the edit path bar.

#include "qz/editor_app/stage_canvas.h"

#include "stage_canvas_p.h"

#include "qz/editor_app/canvas_view.h"
#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/library_drag.h"
#include "qz/editor_app/translation.h"

#include <qz/editor/stage_view.h>
#include <qz/ui/widgets.h>
#include <qz/ui/window.h>

#include <fmt/format.h>
#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace qz::editor_app {

using namespace detail;
using editor::Tool;

namespace {

editor::ScreenPoint screen(ui::Point p) { return {p.x, p.y}; }

// Whether a point lies over a ruler (the rulers shown): left of the stage area or above it.
bool over_ruler(const CanvasFrame& f, ui::Point p) {
    return f.app.state.show_rulers && (p.x < f.canvas.min.x + kRulerThickness || p.y < f.canvas.min.y + kRulerThickness);
}

// A whole number as the status line writes it: rounded, saturated, never "-0".
long long whole(double v) {
    // Only NaN differs from itself, and it is shown as 0.
    if (!(v == v)) return 0;
    const double r = std::round(v);
    // The bound lies just under the largest 64-bit value, about 9.22e18, so the cast below can't
    // overflow; infinities end here too. A value of -0.4 rounds to -0.0, and the cast to an
    // integer drops the sign.
    if (r >= 9.2e18) return std::numeric_limits<long long>::max();
    if (r <= -9.2e18) return std::numeric_limits<long long>::min();
    return (long long)r;
}

// Step 8's tool part: the Zoom tool zooms, Hand does nothing, the others go to their tools.
void press_tool(CanvasFrame& f, ui::Point at) {
    editor::EditorState& s = f.app.state;
    CanvasState& c = f.app.canvas;
    // An open text edit is finished before the tool sees the press, whichever tool is current.
    if (s.editing_text) finish_text_edit(s, c);
    switch (s.tool) {
    case Tool::Hand: return;
    case Tool::Zoom:
        zoom_about(s, c, at.x - f.area.min.x, at.y - f.area.min.y, f.modifiers.alt ? 0.5 : 2.0);
        return;
    default: tool_press(f, s.tool, f.view.to_stage(screen(at)));
    }
}

// A press that no pan and no double click took: a guide out of a ruler, a guide picked, or the tool's.
void press(CanvasFrame& f, ui::Point at) {
    editor::EditorState& s = f.app.state;
    CanvasState& c = f.app.canvas;
    const Point p = f.view.to_stage(screen(at));
    if (over_ruler(f, at)) {
        s.show_guides = true;
        // The corner where both rulers meet fails the first test and so yields a horizontal guide;
        // only the left strip below the top ruler yields a vertical one.
        const bool vertical = at.y >= f.canvas.min.y + kRulerThickness && at.x < f.canvas.min.x + kRulerThickness;
        const double pos = vertical ? p.x : p.y;
        // The empty index marks a guide that isn't in the document yet; release_drag adds it, and
        // a position that isn't finite starts at 0.
        c.drag = GuideDrag{vertical, std::isfinite(pos) ? pos : 0.0, std::nullopt};
        return;
    }
    if ((s.tool == Tool::Selection || s.tool == Tool::Subselection) && s.show_guides && !s.lock_guides) {
        const std::vector<GuideLine>& guides = s.document.guides;
        for (std::size_t i = 0; i < guides.size(); ++i) {
            // The position is passed as both x and y, so one conversion serves either direction of
            // guide.
            const editor::ScreenPoint g = f.view.to_screen(guides[i].pos, guides[i].pos);
            const float d = guides[i].vertical ? std::fabs(g.x - at.x) : std::fabs(g.y - at.y);
            // The distance is measured on screen, so the reach stays the same at every zoom. The
            // first guide within reach wins, not the nearest: with guides at 100 and 102 on
            // screen, a press at 103 takes the one at 100, as 3 is below 3.5.
            if (d < 3.5f) {
                c.drag = GuideDrag{guides[i].vertical, guides[i].pos, i};
                return;
            }
        }
    }
    press_tool(f, at);
}

void double_click(CanvasFrame& f) {
    editor::EditorState& s = f.app.state;
    CanvasState& c = f.app.canvas;
    if (s.tool == Tool::Pen) {
        c.finish_pen_path(s, false);
        return;
    }
    if (!f.pointer) return;
    const Point p = f.view.to_stage(screen(*f.pointer));
    std::optional<editor::StageItem> hit = editor::stage_hit_test(s, p.x, p.y);
    if (!hit) {
        // A double click on empty stage steps out of one symbol level, the counterpart of entering
        // an instance below.
        if (!s.edit_path.empty()) s.leave_symbols(1);
        return;
    }
    if (const Instance* instance = hit->element.get<Instance>()) {
        s.enter_symbol(instance->symbol);
    } else if (const TextBox* text = hit->element.get<TextBox>()) {
        s.selection = {hit->element.id};
        s.editing_text = hit->element.id;
        c.text_buffer = text->text;
        c.focus_text = true;
    }
}

void update_drag(CanvasFrame& f, CanvasDrag& drag, ui::Point pointer) {
    editor::EditorState& s = f.app.state;
    CanvasState& c = f.app.canvas;
    const Point p = f.view.to_stage(screen(pointer));
    if (auto* pan = std::get_if<PanDrag>(&drag)) {
        c.auto_fit = false;
        // The pan grows by the way since the last update, and the stored point then moves along.
        // From (100, 50) to (103, 48) adds 3 and -2; without storing the new point, the next frame
        // would add them again.
        s.pan.first += pointer.x - pan->x;
        s.pan.second += pointer.y - pan->y;
        repair_view(s);
        *pan = {pointer.x, pointer.y};
    } else if (auto* guide = std::get_if<GuideDrag>(&drag)) {
        // When no position comes back, the guide keeps its last one. The document is untouched
        // until the release.
        if (auto pos = guide_position(guide->vertical ? p.x : p.y, s.snap_to_grid, s.grid_size)) guide->pos = *pos;
    } else {
        tool_drag_update(f, drag, p);
    }
}

void release_drag(CanvasFrame& f, CanvasDrag& drag, ui::Point pointer) {
    editor::EditorState& s = f.app.state;
    if (std::holds_alternative<PanDrag>(drag)) return;
    if (auto* guide = std::get_if<GuideDrag>(&drag)) {
        std::vector<GuideLine>& guides = s.document.guides;
        const bool removed = over_ruler(f, pointer);
        // An index means the guide already exists: over a ruler it is erased, elsewhere it takes
        // the dragged position. A new guide let go over a ruler is simply never added, and no
        // change is recorded.
        if (guide->index) {
            if (*guide->index >= guides.size()) return;  // gone during the drag (undo)
            if (removed) guides.erase(guides.begin() + std::ptrdiff_t(*guide->index));
            else guides[*guide->index].pos = guide->pos;
            s.pending_change = true;
        } else if (!removed) {
            guides.push_back({guide->vertical, guide->pos});
            s.pending_change = true;
        }
        return;
    }
    tool_drag_release(f, drag, f.view.to_stage(screen(pointer)));
}

ui::Cursor cursor_for(const std::optional<CanvasDrag>& drag, Tool tool) {
    using ui::Cursor;
    if (drag) {
        switch (drag_kind(*drag)) {
        case CanvasDragKind::Pan: return Cursor::Grabbing;
        case CanvasDragKind::Guide:
            return std::get<GuideDrag>(*drag).vertical ? Cursor::ResizeHorizontal : Cursor::ResizeVertical;
        default: break;
        }
        // These checks come before the one for Move, so the three tools keep their own cursor
        // during a drag. Other drags fall through to the table below.
        if (tool == Tool::Text) return Cursor::Text;
        if (tool == Tool::Hand) return Cursor::Grab;
        if (tool == Tool::Zoom) return Cursor::ZoomIn;
        if (drag_kind(*drag) == CanvasDragKind::Move) return Cursor::Move;
    }
    switch (tool) {
    case Tool::Selection:
    case Tool::Subselection:
    case Tool::GradientTransform: return Cursor::Arrow;
    case Tool::Text: return Cursor::Text;
    case Tool::Hand: return Cursor::Grab;
    case Tool::Eraser: return Cursor::Hidden;
    case Tool::Zoom: return Cursor::ZoomIn;
    default: return Cursor::Crosshair;
    }
}

}  // namespace

void stage_canvas(EditorApp& app, ui::FrameContext& ctx) {
    editor::EditorState& s = app.state;
    CanvasState& c = app.canvas;
    repair_view(s);
    const float ppp = std::isfinite(ctx.pixels_per_point) && ctx.pixels_per_point > 0 ? ctx.pixels_per_point : 1;

    // 1. The canvas, the stage area and the region sensing the pointer.
    const ImVec2 at = ImGui::GetCursorScreenPos(), room = ImGui::GetContentRegionAvail();
    // Written as a negation so that a NaN size is caught as well. The drag ends here because
    // nothing below would run to update or release it.
    if (!(room.x >= 1 && room.y >= 1)) {
        c.drag.reset();
        c.snap_lines.clear();
        c.pointer_status.clear();
        return;
    }
    const ui::Rect canvas{{at.x, at.y}, {at.x + room.x, at.y + room.y}};
    const ui::Resp r = ui::interact("##stage_canvas", {room.x, room.y});
    std::optional<editor::LibraryItem> dropped;
    // Dear ImGui ties a drop target to the last submitted item, so this must directly follow the
    // interact call.
    if (ImGui::BeginDragDropTarget()) {
        dropped = accept_library_item();
        ImGui::EndDragDropTarget();
    }
    ui::Rect area = canvas;
    // The minimum keeps the area from turning inside out when the canvas is narrower or lower than
    // a ruler; its size is then 0.
    if (s.show_rulers)
        area.min = {std::fmin(canvas.min.x + kRulerThickness, canvas.max.x),
                    std::fmin(canvas.min.y + kRulerThickness, canvas.max.y)};

    // 2. Fitting.
    fit_view(s, c, area.width(), area.height());

    ImDrawList* painter = ImGui::GetWindowDrawList();
    CanvasFrame f{app, ctx, editor::StageView::of(s, {area.min.x, area.min.y}), canvas, area, std::nullopt,
                  ctx.input.modifiers, painter, ppp};

    // 3, 4. The stage image and the overlays under the pointer's work.
    painter->PushClipRect({area.min.x, area.min.y}, {area.max.x, area.max.y}, true);
    stage_image(f);
    stage_underlays(f);
    painter->PopClipRect();

    // 5. Pointer, modifiers, Space.
    f.pointer = r.hovered ? r.hover_pos : r.interact_pos;
    const bool space_pan = ctx.input.key_held(SDLK_SPACE) && !ctx.ui.keyboard_focus();

    // 6. Wheel and pinch.
    if (r.hovered && f.pointer) {
        const float zoom = ctx.input.zoom_delta();
        const ui::Point scroll = ctx.input.scroll_delta();
        if (zoom != 1) {
            zoom_about(s, c, f.pointer->x - area.min.x, f.pointer->y - area.min.y, zoom);
        } else if (scroll.y != 0 && !f.modifiers.shift) {
            // The exponential makes opposite scrolls cancel out: 100 gives e^0.25, about 1.28, and
            // -100 gives about 0.78, whose product is 1. A pinch takes precedence over the wheel,
            // and Shift turns vertical scrolling into a sideways pan.
            const double factor = std::exp(0.0025 * scroll.y);
            if (factor != 1) zoom_about(s, c, f.pointer->x - area.min.x, f.pointer->y - area.min.y, factor);
        } else if (scroll.x != 0 || (scroll.y != 0 && f.modifiers.shift)) {
            s.pan.first += scroll.x + (f.modifiers.shift ? scroll.y : 0);
            repair_view(s);
        }
    }
    // The wheel may have changed zoom or pan, and the drop and press below must be converted with
    // the view as it is now. The view is renewed for the same reason after the press and after the
    // drag's update.
    f.view = editor::StageView::of(s, {area.min.x, area.min.y});

    // 7. A library item dropped on the canvas; one whose symbol or asset is gone does nothing. While the
    // library's row is dragged the toolkit counts the canvas as not hovered, so the drop point is the
    // pointer's place over the canvas.
    std::optional<ui::Point> drop_at = f.pointer;
    if (!drop_at && ctx.input.pointer && canvas.contains(*ctx.input.pointer)) drop_at = ctx.input.pointer;
    if (dropped && drop_at) {
        const Point p = f.view.to_stage(screen(*drop_at));
        const bool exists = dropped->kind == editor::LibraryItem::Kind::Symbol ? s.document.find_symbol(dropped->id) != nullptr
                                                                                : s.document.find_asset(dropped->id) != nullptr;
        if (exists) s.drop_library_item(*dropped, p.x, p.y);
    }

    // 8. Press decoding.
    const bool primary_drag = r.drag_started && r.drag_button == 1;
    // A click without movement counts as a press too, but not while a drag is still stored.
    const bool is_press = primary_drag || (r.clicked && !c.drag);
    if ((r.drag_started && r.drag_button == 2) || (is_press && (s.tool == Tool::Hand || space_pan))) {
        if (f.pointer) c.drag = PanDrag{f.pointer->x, f.pointer->y};
    } else if (r.clicked && r.double_clicked && (s.tool == Tool::Pen || s.tool == Tool::Selection)) {
        double_click(f);
    } else if (is_press && !c.drag) {
        // A drag is reported only once the pointer has moved, so the tool starts from where the
        // button went down, not from where the pointer is by now.
        std::optional<ui::Point> origin = r.press_origin ? r.press_origin : f.pointer;
        if (origin) press(f, *origin);
    }
    f.view = editor::StageView::of(s, {area.min.x, area.min.y});

    // 9. The drag's update, 10. its release.
    if (c.drag && f.pointer) {
        CanvasDrag drag = std::move(*c.drag);
        // The drag is taken out of the state while it is updated. A moved-from optional still
        // holds a value, so without this reset the check after the update would always believe
        // that another drag had begun.
        c.drag.reset();
        update_drag(f, drag, *f.pointer);
        if (!c.drag) c.drag = std::move(drag);  // unless the update started another
    }
    f.view = editor::StageView::of(s, {area.min.x, area.min.y});
    // The last condition ends a drag whose release never reached the canvas. The update above has
    // already run, so the release sees the drag at its latest position; with no pointer position
    // the drag is dropped without effect.
    if (c.drag && (r.drag_stopped || r.clicked || ctx.input.buttons_down == 0)) {
        CanvasDrag drag = std::move(*c.drag);
        c.drag.reset();
        if (f.pointer) release_drag(f, drag, *f.pointer);
        c.snap_lines.clear();
    }

    // 11, 12. The overlays over the pointer's work, the rulers.
    painter->PushClipRect({area.min.x, area.min.y}, {area.max.x, area.max.y}, true);
    for (OverlayRow row : {OverlayRow::Selection, OverlayRow::Subselection, OverlayRow::Gradient, OverlayRow::Pen,
                           OverlayRow::Drag, OverlayRow::EraserCircle}) {
        tool_overlay(f, row);
        if (row == OverlayRow::Drag) dragged_guide(f);
    }
    painter->PopClipRect();
    if (s.show_rulers) {
        // The rulers lie outside the stage area, so they need the clip of the whole canvas.
        painter->PushClipRect({canvas.min.x, canvas.min.y}, {canvas.max.x, canvas.max.y}, true);
        rulers(f);
        painter->PopClipRect();
    }

    // 13. The cursor.
    if (r.hovered) ctx.platform.set_cursor(space_pan ? ui::Cursor::Grab : cursor_for(c.drag, s.tool));

    // 14. The in-place text editor.
    text_host(f);

    // 15. The pointer's coordinates.
    c.pointer_status.clear();
    if (r.hovered && f.pointer) {
        const Point p = f.view.to_stage(screen(*f.pointer));
        c.pointer_status = fmt::format("x {}  y {}   Zoom {} %", whole(p.x), whole(p.y), whole(double(s.zoom) * 100));
    }
}

void zoom_control(EditorApp& app, ui::FrameContext&) {
    editor::EditorState& s = app.state;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 6);
    double percent = double(s.zoom) * 100;
    ui::NumberOptions options;
    options.speed = 1;
    options.min = 2;
    options.max = 6400;
    options.decimals = 0;
    options.suffix = " %";
    options.width = 90;
    // Written back only on a change: a zoom of 0.333 is shown as 33 % and must not become 0.33
    // just by being displayed. The limits of 2 and 6400 correspond to zooms of 0.02 and 64.
    if (ui::number_field("##zoom", percent, options).changed) s.zoom = float(percent / 100);
    ImGui::SameLine();
    if (ui::button("⛶").clicked) s.fit_requested = true;
    ui::hover_text(tr("An Fenster anpassen (Strg+0)"));
}

}  // namespace qz::editor_app
