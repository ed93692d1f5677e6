// The tools' side of the stage canvas: the selection, lasso, pen and subselection tools' presses, drag
// frames, releases and overlays (their maths is qz/editor/stage_tools.h); the text tool's press is in
// canvas_text.cpp, the drawing tools' in canvas_shape_tools.cpp.

#include "qz/editor_app/canvas_tools.h"

#include "qz/editor_app/canvas_view.h"
#include "qz/editor_app/editor_app.h"
#include "canvas_paint_tools_p.h"
#include "canvas_shape_tools_p.h"
#include "stage_canvas_p.h"

#include <qz/core/geom.h>
#include <qz/editor/stage_tools.h>
#include <qz/ui/colors.h>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace qz::editor_app {

namespace {

using editor::EditorState;
using editor::PenPoint;
using editor::Tool;
using editor::Handle;
using editor::ScreenPoint;

using detail::kAccent;
// Colour channels are given already multiplied by alpha: at alpha 153 (0.6) a full blue of 255 is
// written as 153, so no channel may exceed the fourth argument.
constexpr std::uint32_t kAccentFaint = ui::from_premultiplied(37, 93, 153, 153);
constexpr std::uint32_t kBoxFill = ui::from_premultiplied(7, 19, 31, 31);
constexpr std::uint32_t kWhite = ui::from_premultiplied(255, 255, 255, 255);
constexpr std::uint32_t kBlack = ui::from_premultiplied(0, 0, 0, 255);
constexpr std::uint32_t kPenHandle = ui::from_premultiplied(43, 109, 179, 179);
constexpr std::uint32_t kControlLine = ui::from_premultiplied(37, 93, 153, 153);
constexpr std::uint32_t kFirstPoint = ui::from_premultiplied(255, 200, 60, 255);

bool drawable(ScreenPoint p) { return detail::overlay_drawable(p); }
ImVec2 im(ScreenPoint p) { return {p.x, p.y}; }

double screen_distance(ScreenPoint a, ScreenPoint b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y); }

// A line with one end that is not drawable is left out whole; it is not clipped to the part that
// would show.
void line(CanvasFrame& f, ScreenPoint a, ScreenPoint b, std::uint32_t color, float width = 1) {
    if (drawable(a) && drawable(b)) f.painter->AddLine(im(a), im(b), color, width);
}
// `half` is half the side, so 3.5 gives a square 7 points wide. Only the centre is tested, and the
// border is the accent colour whatever the fill.
void square_at(CanvasFrame& f, ScreenPoint c, float half, std::uint32_t fill, float rounding = 0) {
    if (!drawable(c)) return;
    f.painter->AddRectFilled({c.x - half, c.y - half}, {c.x + half, c.y + half}, fill, rounding);
    f.painter->AddRect({c.x - half, c.y - half}, {c.x + half, c.y + half}, kAccent, rounding, 0, 1);
}
void disc(CanvasFrame& f, ScreenPoint c, float r, std::uint32_t fill) {
    if (drawable(c)) f.painter->AddCircleFilled(im(c), r, fill);
}
void polyline(CanvasFrame& f, const std::vector<ScreenPoint>& points, bool closed, std::uint32_t color, float width) {
    detail::overlay_polyline(f, points, closed, color, width);
}
// The path through `m`, flattened to `tolerance` screen points and drawn open, one polyline per subpath.
void draw_path(CanvasFrame& f, const Path& path, const Affine& m, double tolerance, std::uint32_t color, float width) {
    // The view matrix is the left factor, so `m` acts first and takes the path to the stage. With
    // zoom 2, area corner 100 and pan 40, stage x 10 then lands at 160.
    const Affine to_screen = Affine{f.view.zoom, 0, 0, f.view.zoom, double(f.view.area_min.x) + f.view.pan.x,
                                    double(f.view.area_min.y) + f.view.pan.y} *
                             m;
    // Flattening comes after the transform, so the tolerance counts in screen points and curves
    // stay smooth at high zoom.
    for (const Polyline& poly : flatten_path(transform_path(path, to_screen), tolerance)) {
        std::vector<ScreenPoint> points;
        points.reserve(poly.size());
        for (const Point& p : poly) points.push_back({float(p.x), float(p.y)});
        polyline(f, points, false, color, width);
    }
}

// Grab distances are measured on the screen, so a handle is as easy to hit at any zoom.
ScreenPoint press_screen(const CanvasFrame& f, Point stage) { return f.view.to_screen(stage.x, stage.y); }

// ---------------------------------------------------------------------------------------------------------
// Selection and lasso

void selection_press(CanvasFrame& f, Point p) {
    // The order decides what a press means where things overlap: the rotation handle, then the
    // scale handles, then the element under the pointer, then empty stage.
    EditorState& s = f.app.state;
    CanvasState& c = f.app.canvas;
    const ScreenPoint ps = press_screen(f, p);
    if (const std::optional<editor::SelectionFrame> frame = s.selection_frame()) {
        if (screen_distance(editor::rotation_handle(*frame, f.view), ps) < 8) {
            // The middle is taken in frame space and then mapped to the stage, so a turned frame
            // rotates about its own centre.
            const Point centre = frame->matrix.apply(
                {(frame->bounds.x0 + frame->bounds.x1) / 2, (frame->bounds.y0 + frame->bounds.y1) / 2});
            // The drag keeps the pointer's angle and the transforms as they were at the press;
            // tool_drag_update works each frame out from these.
            c.drag = RotateDrag{centre, std::atan2(p.y - centre.y, p.x - centre.x),
                                editor::transform_snapshot(s.selected_items())};
            return;
        }
        // A frame without an inverse gives the pointer no place in frame space: no scale drag then.
        if (editor::scale_affine(*frame, {1, 1}, p, false))
            for (const Handle h : editor::kHandles)
                if (screen_distance(editor::handle_screen(*frame, f.view, h), ps) < 7) {
                    // The frame's matrix and bounds are copied into the drag because the
                    // selection's own frame changes as the elements are scaled.
                    c.drag = ScaleDrag{h.sx, h.sy, frame->matrix, {frame->bounds.x0, frame->bounds.y0},
                                       {frame->bounds.x1, frame->bounds.y1},
                                       editor::transform_snapshot(s.selected_items())};
                    return;
                }
    }
    const bool shift = f.modifiers.shift;
    const std::optional<editor::StageItem> hit = editor::stage_hit_test(s, p.x, p.y);
    if (!hit) {
        // With shift the selection stays, and the same flag tells the release to add the boxed
        // elements to it.
        if (!shift) s.selection.clear();
        c.drag = BoxDrag{shift, p, p};
        return;
    }
    const std::uint64_t id = hit->element.id;
    const auto at = std::find(s.selection.begin(), s.selection.end(), id);
    // Shift toggles: a selected element is taken out and no drag starts, another one joins the
    // selection. Without shift, a press on an element already selected keeps the whole selection,
    // so that several can be dragged together.
    if (shift) {
        if (at != s.selection.end()) {
            s.selection.erase(at);
            return;
        }
        s.selection.push_back(id);
    } else if (at == s.selection.end()) {
        s.selection = {id};
    }
    s.current_layer = hit->layer;
    // Read again after the selection has changed, so the snapshot includes an element that this
    // very press has added.
    const std::vector<editor::StageItem> items = s.selected_items();
    const Box b = editor::items_bounds(s, items).value_or(Box{});
    c.drag = MoveDrag{false, p, {b.x0, b.y0}, {b.x1, b.y1}, editor::transform_snapshot(items)};
}

void lasso_press(CanvasFrame& f, Point p) {
    EditorState& s = f.app.state;
    if (!f.modifiers.shift) s.selection.clear();
    // The path starts with the pressed point, so the list is not empty when tool_drag_update reads
    // its last point.
    f.app.canvas.drag = LassoDrag{f.modifiers.shift, {p}};
}

std::vector<std::uint64_t> snapshot_ids(const TransformSnapshot& snapshot) {
    std::vector<std::uint64_t> ids;
    ids.reserve(snapshot.size());
    for (const auto& entry : snapshot) ids.push_back(entry.first);
    return ids;
}

void move_update(CanvasFrame& f, MoveDrag& d, Point q) {
    EditorState& s = f.app.state;
    CanvasState& c = f.app.canvas;
    double dx = q.x - d.start.x, dy = q.y - d.start.y;
    // Shift zeroes the smaller part: (10, 3) becomes (10, 0), and on a tie the horizontal part
    // goes. These values serve only the distance test below; move_offset gets the pointer and the
    // shift state itself.
    if (f.modifiers.shift) (std::abs(dx) > std::abs(dy) ? dy : dx) = 0;
    // Alt may be pressed at any time during the drag. The flag limits it to one duplication per
    // drag, and the distance of more than 2 stage units keeps an Alt click from making a copy.
    if (f.modifiers.alt && !d.duplicated && std::hypot(dx, dy) > 2) {
        d.duplicated = true;
        editor::duplicate_in_place(s, d.snapshot);
    }
    const Box bounds{d.min.x, d.min.y, d.max.x, d.max.y};
    // The dragged elements are handed over as excluded, so that they are no snap targets for their
    // own move.
    const std::vector<std::uint64_t> excluded = snapshot_ids(d.snapshot);
    const Point offset =
        editor::move_offset(c.snap_lines, s, d.start, q, bounds, f.modifiers.shift, !f.modifiers.ctrl, excluded);
    // The offset runs from the press and is applied to the snapshot, so frames do not add up: a
    // pointer at 5 and then at 8 moves the elements by 8, not 13.
    editor::write_transforms(s, editor::moved(d.snapshot, offset.x, offset.y));
}

void selection_overlay(CanvasFrame& f) {
    const EditorState& s = f.app.state;
    const std::optional<editor::SelectionFrame> frame = s.selection_frame();
    if (!frame) return;
    // The separate boxes appear only from two elements on, where the common frame no longer shows
    // what belongs to the selection.
    if (s.selection.size() >= 2)
        for (const editor::StageItem& item : s.selected_items()) {
            const Box b = s.element_bounds(item.element);
            const ScreenPoint a = f.view.to_screen(b.x0, b.y0), z = f.view.to_screen(b.x1, b.y1);
            if (drawable(a) && drawable(z)) f.painter->AddRect(im(a), im(z), kAccentFaint, 0, 0, 1);
        }
    if (s.tool == Tool::Subselection || s.tool == Tool::GradientTransform) return;
    std::vector<ScreenPoint> outline;
    // The corners go round the frame; in another order the closed outline would cross itself.
    for (const Handle h : {Handle{-1, -1}, Handle{1, -1}, Handle{1, 1}, Handle{-1, 1}})
        outline.push_back(editor::handle_screen(*frame, f.view, h));
    polyline(f, outline, true, kAccent, 1);
    // Only the selection tool's press looks for handles, so the other tools show the bare outline.
    if (s.tool != Tool::Selection) return;
    for (const Handle h : editor::kHandles) square_at(f, editor::handle_screen(*frame, f.view, h), 3.5f, kWhite, 1);
    const ScreenPoint top = editor::handle_screen(*frame, f.view, {0, -1});
    const ScreenPoint knob = editor::rotation_handle(*frame, f.view);
    line(f, top, knob, kAccent);
    if (drawable(knob)) {
        f.painter->AddCircleFilled(im(knob), 4.5f, kWhite);
        f.painter->AddCircle(im(knob), 4.5f, kAccent, 0, 1);
    }
    for (const editor::StageItem& item : s.selected_items()) {
        const ScreenPoint o = f.view.to_screen(item.element.transform.x, item.element.transform.y);
        if (!drawable(o)) continue;
        // A white ring inside a black one keeps the element's origin visible on light and dark
        // content alike.
        f.painter->AddCircle(im(o), 3, kWhite, 0, 1);
        f.painter->AddCircle(im(o), 4, kBlack, 0, 1);
    }
}

void drag_overlay(CanvasFrame& f) {
    const CanvasState& c = f.app.canvas;
    // The kind is checked first because std::get throws when the variant holds another
    // alternative.
    if (drag_is(c.drag, CanvasDragKind::Box)) {
        const auto& box = std::get<BoxDrag>(*c.drag);
        const ScreenPoint a = f.view.to_screen(box.start.x, box.start.y), b = f.view.to_screen(box.end.x, box.end.y);
        if (!drawable(a) || !drawable(b)) return;
        // A drag may run up or to the left, so the corners are sorted before the rectangle is
        // drawn.
        const ImVec2 lo{std::fmin(a.x, b.x), std::fmin(a.y, b.y)}, hi{std::fmax(a.x, b.x), std::fmax(a.y, b.y)};
        f.painter->AddRectFilled(lo, hi, kBoxFill);
        f.painter->AddRect(lo, hi, kAccent, 0, 0, 1);
    } else if (drag_is(c.drag, CanvasDragKind::Lasso)) {
        std::vector<ScreenPoint> points;
        for (const Point& p : std::get<LassoDrag>(*c.drag).points) points.push_back(f.view.to_screen(p.x, p.y));
        // Drawn closed, since the release also joins the last point to the first.
        polyline(f, points, true, kAccent, 1);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Pen

void pen_press(CanvasFrame& f, Point at) {
    EditorState& s = f.app.state;
    CanvasState& c = f.app.canvas;
    const Point p = editor::snap_point(c.snap_lines, s, at.x, at.y, {});
    // From two points on, a press within 8 screen points of the first anchor closes the path and
    // adds no point. The raw press is compared, not the snapped one, so snapping cannot pull the
    // pointer off the anchor.
    if (s.pen_points.size() >= 2) {
        const Point first = s.pen_points.front().anchor;
        if (screen_distance(f.view.to_screen(first.x, first.y), press_screen(f, at)) < 8) {
            c.finish_pen_path(s, true);
            return;
        }
    }
    // The handle starts on the anchor, which is a point without a curve; the drag begun here then
    // pulls the handle of this last point.
    s.pen_points.push_back({p, p});
    c.drag = PenHandleDrag{};
}

void pen_overlay(CanvasFrame& f) {
    const EditorState& s = f.app.state;
    if (s.tool != Tool::Pen || s.pen_points.empty()) return;
    // The preview point goes into a copy, so hovering leaves the real path as it is.
    std::vector<PenPoint> points = s.pen_points;
    if (!f.app.canvas.drag && f.pointer) {
        // A local list takes the preview's snap lines, so that the canvas's own list is not
        // touched by hovering.
        std::vector<SnapLine> lines;
        const Point stage = f.view.to_stage({f.pointer->x, f.pointer->y});
        const Point p = editor::snap_point(lines, s, stage.x, stage.y, {});
        points.push_back({p, p});
    }
    const double tolerance = 0.25;
    draw_path(f, editor::points_to_path(points, false), Affine::identity(), tolerance, kAccent, 1.5f);
    // The loop runs over the stored points, not the copy, so the preview point gets no square.
    for (std::size_t i = 0; i < s.pen_points.size(); ++i) {
        const PenPoint& p = s.pen_points[i];
        if (std::hypot(p.handle.x - p.anchor.x, p.handle.y - p.anchor.y) > 0.01) {
            const ScreenPoint h = f.view.to_screen(p.handle.x, p.handle.y);
            // The opposite handle is not stored but mirrored through the anchor: anchor 10 and
            // handle 14 give 6.
            const ScreenPoint m = f.view.to_screen(2 * p.anchor.x - p.handle.x, 2 * p.anchor.y - p.handle.y);
            line(f, m, h, kPenHandle);
            disc(f, m, 3, kAccent);
            disc(f, h, 3, kAccent);
        }
        // The first anchor has its own colour because pressing it closes the path.
        square_at(f, f.view.to_screen(p.anchor.x, p.anchor.y), 3.5f, i == 0 ? kFirstPoint : kWhite);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Subselection

void subselection_press(CanvasFrame& f, Point p) {
    EditorState& s = f.app.state;
    CanvasState& c = f.app.canvas;
    if (std::optional<editor::PointHit> hit = editor::pick_path_point(s, f.view, press_screen(f, p))) {
        s.chosen_point = {{hit->element, hit->command}};
        // A reference into the hit's path: writing to it changes the path that is stored below and
        // then moved into the drag.
        PathCmd& cmd = hit->path[hit->command];
        // Alt on the anchor of a straight segment makes it a curve. The controls sit on the two
        // ends, so (0,0) to (10,0) gets controls (0,0) and (10,0) and still looks straight until
        // the drag pulls the second control.
        if (f.modifiers.alt && hit->kind == editor::PathPointKind::Anchor && cmd.verb == PathCmd::Verb::L) {
            const Point end = cmd.end();
            const Point c1 = editor::anchor_before(hit->path, hit->command).value_or(end);
            cmd = PathCmd::cubic_to(c1.x, c1.y, end.x, end.y, end.x, end.y);
            s.edit_paths(hit->element, hit->path);
            hit->kind = editor::PathPointKind::SecondControl;
        }
        c.drag = PointDrag{hit->kind, hit->element, hit->command, hit->inverse, std::move(hit->path)};
        return;
    }
    // A press beside the points drops the chosen point and then selects the element hit, alone, or
    // nothing.
    s.chosen_point.reset();
    if (std::optional<editor::StageItem> item = editor::stage_hit_test(s, p.x, p.y)) {
        s.current_layer = item->layer;
        s.selection = {item->element.id};
    } else {
        s.selection.clear();
    }
}

void point_update(CanvasFrame& f, PointDrag& d, Point q) {
    EditorState& s = f.app.state;
    CanvasState& c = f.app.canvas;
    // The edited element is excluded, so the point does not snap to the shape it belongs to.
    const std::uint64_t excluded[] = {d.element};
    const Point p = f.modifiers.ctrl ? q : editor::snap_point(c.snap_lines, s, q.x, q.y, excluded);
    // The pointer is in stage coordinates but the path is in the element's own, so the inverse
    // kept since the press takes it back.
    const Point local = d.inverse.apply(p);
    // Worked out from the path as it was at the press and written whole, so an Alt pressed or let
    // go midway applies to the entire drag.
    s.edit_paths(d.element, editor::drag_path_point(d.path, d.command, d.kind, local, f.modifiers.alt));
}

void subselection_overlay(CanvasFrame& f) {
    const EditorState& s = f.app.state;
    if (s.tool != Tool::Subselection) return;
    const auto chosen = editor::live_chosen_point(s);
    for (const editor::StageItem& item : s.selected_items()) {
        const Shape* shape = item.element.get<Shape>();
        if (!shape) continue;
        const Affine m = to_affine(item.element.transform);
        // A transform with an infinite or NaN entry gives no usable positions, so the element gets
        // no points.
        if (!m.is_finite()) continue;
        draw_path(f, shape->path, m, 0.3, kAccent, 1);
        auto at = [&](Point p) {
            const Point q = m.apply(p);
            return f.view.to_screen(q.x, q.y);
        };
        for (std::size_t i = 0; i < shape->path.size(); ++i) {
            const PathCmd& cmd = shape->path[i];
            for (const editor::PathPoint& p : editor::path_cmd_points(cmd)) {
                if (p.kind == editor::PathPointKind::Anchor) {
                    const bool picked = chosen && chosen->first == item.element.id && chosen->second == i;
                    square_at(f, at(p.point), 3, picked ? kAccent : kWhite);
                    continue;
                }
                // A second control hangs on its command's end, another control on the anchor
                // before the command. Where there is no such anchor, the disc is drawn without a
                // line.
                const std::optional<Point> from = p.kind == editor::PathPointKind::SecondControl
                                                      ? std::optional<Point>(cmd.end())
                                                      : editor::anchor_before(shape->path, i);
                if (from) line(f, at(*from), at(p.point), kControlLine);
                disc(f, at(p.point), 3, kAccent);
            }
        }
    }
}

}  // namespace

void tool_press(CanvasFrame& frame, editor::Tool tool, Point stage) {
    // The paint tools are asked first; true means the press is dealt with. Tools without a case of
    // their own go to drawing_press.
    if (detail::paint_tool_press(frame, tool, stage)) return;
    switch (tool) {
    case Tool::Selection: selection_press(frame, stage); break;
    case Tool::Lasso: lasso_press(frame, stage); break;
    case Tool::Pen: pen_press(frame, stage); break;
    case Tool::Subselection: subselection_press(frame, stage); break;
    case Tool::Text: text_tool_press(frame, stage); break;
    default: detail::drawing_press(frame, tool, stage); break;
    }
}

void tool_drag_update(CanvasFrame& frame, CanvasDrag& drag, Point stage) {
    // Paint and drawing drags are offered the update first, and true ends it here. The remaining
    // kinds are told apart by the variant's alternative.
    if (detail::paint_drag_update(frame, drag, stage)) return;
    EditorState& s = frame.app.state;
    const ui::Modifiers& mods = frame.modifiers;
    if (detail::drawing_drag_update(frame, drag, stage)) return;
    if (auto* move = std::get_if<MoveDrag>(&drag)) {
        move_update(frame, *move, stage);
    } else if (auto* box = std::get_if<BoxDrag>(&drag)) {
        box->end = stage;
    } else if (auto* lasso = std::get_if<LassoDrag>(&drag)) {
        const Point last = lasso->points.back();
        // A new point needs more than 2 screen points of travel, which at zoom 4 is 0.5 stage
        // units; this keeps the list short without coarsening the line when zoomed in.
        if (std::hypot(stage.x - last.x, stage.y - last.y) > 2.0 / double(s.zoom)) lasso->points.push_back(stage);
    } else if (auto* scale = std::get_if<ScaleDrag>(&drag)) {
        // The frame is rebuilt from the press, matching the snapshot. If no scale can be computed,
        // the elements keep what was last written.
        const editor::SelectionFrame frame_then{{scale->min.x, scale->min.y, scale->max.x, scale->max.y}, scale->frame};
        if (auto a = editor::scale_affine(frame_then, {scale->sx, scale->sy}, stage, mods.shift))
            editor::write_transforms(s, editor::transformed(scale->snapshot, *a));
    } else if (auto* rotate = std::get_if<RotateDrag>(&drag)) {
        const Affine a = editor::rotate_affine(rotate->centre, rotate->start_angle, stage, mods.shift);
        editor::write_transforms(s, editor::transformed(rotate->snapshot, a));
    } else if (auto* point = std::get_if<PointDrag>(&drag)) {
        point_update(frame, *point, stage);
    } else if (std::holds_alternative<PenHandleDrag>(drag)) {
        // back() on an empty list is undefined, and a pointer position that is not finite must not
        // get into the path.
        if (!s.pen_points.empty() && std::isfinite(stage.x) && std::isfinite(stage.y)) s.pen_points.back().handle = stage;
    }
}

void tool_drag_release(CanvasFrame& frame, CanvasDrag& drag, Point stage) {
    // Beyond paint and drawing drags, only box and lasso have work left at the release; moves,
    // scales, rotations and point edits were written during the updates.
    if (detail::paint_drag_release(frame, drag, stage)) return;
    EditorState& s = frame.app.state;
    if (detail::drawing_drag_release(frame, drag, stage)) return;
    if (auto* box = std::get_if<BoxDrag>(&drag)) {
        const Box b{std::fmin(box->start.x, stage.x), std::fmin(box->start.y, stage.y), std::fmax(box->start.x, stage.x),
                    std::fmax(box->start.y, stage.y)};
        // A box under one square stage unit counts as a click and leaves the selection as the
        // press made it. The negated test also turns away a NaN size.
        if (!(b.width() * b.height() >= 1)) return;
        const std::vector<std::uint64_t> layers = editor::selectable_layers(s);
        editor::select_ids(s, editor::box_select_ids(s.stage_items(), layers, s, b), box->additive);
    } else if (auto* lasso = std::get_if<LassoDrag>(&drag)) {
        // The release point is added without the distance test, so a plain click has two points
        // and stops at the check below.
        lasso->points.push_back(stage);
        if (lasso->points.size() < 3) return;
        Path path;
        // One move, a line for each further point and the close: 3 points make 4 commands.
        path.reserve(lasso->points.size() + 1);
        path.push_back(PathCmd::move_to(lasso->points[0].x, lasso->points[0].y));
        for (std::size_t i = 1; i < lasso->points.size(); ++i)
            path.push_back(PathCmd::line_to(lasso->points[i].x, lasso->points[i].y));
        path.push_back(PathCmd::close());
        const std::vector<std::uint64_t> layers = editor::selectable_layers(s);
        editor::select_ids(s, editor::lasso_select_ids(s.stage_items(), layers, s, path), lasso->additive);
    }
}

void tool_overlay(CanvasFrame& frame, OverlayRow row) {
    // The paint overlay is called for each row before the row's own drawing, so it lies beneath
    // it.
    detail::paint_overlay(frame, row);
    switch (row) {
    case OverlayRow::Selection: selection_overlay(frame); break;
    case OverlayRow::Subselection: subselection_overlay(frame); break;
    case OverlayRow::Pen: pen_overlay(frame); break;
    case OverlayRow::Drag:
        drag_overlay(frame);
        detail::stroke_overlay(frame);
        break;
    default: break;
    }
}


void CanvasState::finish_pen_path(editor::EditorState& state, bool closed) {
    // The points are taken out of the state first, so the pen starts afresh even when no shape
    // comes of them or no id can be had.
    std::vector<editor::PenPoint> points = std::exchange(state.pen_points, {});
    drag.reset();
    std::optional<Element> shape = editor::pen_shape(state, std::move(points), closed);
    if (!shape) return;
    const Result<std::uint64_t> id = state.document.take_ids();
    if (!id) return;
    shape->id = *id;
    state.pending_change = true;
    state.add_element(std::move(*shape));
}

}  // namespace qz::editor_app
