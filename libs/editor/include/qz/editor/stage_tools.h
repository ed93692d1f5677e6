#pragma once
// The stage tools' geometry and edits, without any user interface: the selection frame's handles, the
// selection's box and transform snapshot, snapping, box and lasso selection, the move, scale and rotate
// drags' maths, the pen path and the subselection tool's path points and edits. The canvas calls these at
// a press, in every frame of a drag and at the release; every drag frame starts again from what the press
// saved, so nothing accumulates.

#include "qz/core/affine.h"
#include "qz/core/model.h"
#include "qz/editor/editor_state.h"
#include "qz/editor/stage_view.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qz::editor {

// ---------------------------------------------------------------------------------------------------------
// Selection frame and handles

// A scale handle: the signs on the frame's u and v axes (−1 min, 0 middle, +1 max), never both 0.
struct Handle {
    int sx = 0, sy = 0;
    bool operator==(const Handle&) const = default;
};
// The eight handles in the order a press tries them: sx −1, 0, +1 outside, sy −1, 0, +1 inside.
inline constexpr std::array<Handle, 8> kHandles{
    {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}}};

// The handle's point and its anchor (the opposite point) in frame space.
Point handle_point(const Box& bounds, Handle h);
Point handle_anchor(const Box& bounds, Handle h);
// The handle on the screen: frame matrix, then the view.
ScreenPoint handle_screen(const SelectionFrame& frame, const StageView& view, Handle h);
// The rotation handle, 22 points beyond the middle of the top edge, away from the centre (straight up
// when the direction is undefined).
ScreenPoint rotation_handle(const SelectionFrame& frame, const StageView& view);

// The union of the items' stage boxes; none for no items.
std::optional<Box> items_bounds(const EditorState& state, const std::vector<StageItem>& items);

// (element id, transform) of the items a selection drag started with, in their order.
using TransformSnapshot = std::vector<std::pair<std::uint64_t, Transform>>;
TransformSnapshot transform_snapshot(const std::vector<StageItem>& items);

// ---------------------------------------------------------------------------------------------------------
// Snapping

// A line snapping found: vertical at x = pos, or horizontal at y = pos (stage units).
struct SnapLine {
    bool vertical = false;
    double pos = 0;
    bool operator==(const SnapLine&) const = default;
};

struct SnapTargets {
    std::vector<double> x, y;
};
// Guides (with both guide switches), the min, centre and max of every other element on a visible layer
// of the edited timeline (locked ones count) and, at the top level, the stage's edges and centre (both
// with snapping to objects on).
SnapTargets snap_targets(const EditorState& state, std::span<const std::uint64_t> excluded);
// The point snapped within 6 / zoom to the nearest candidate per axis (the first of equals), else to the
// grid when it is on; `lines` becomes the lines snapped to.
Point snap_point(std::vector<SnapLine>& lines, const EditorState& state, double x, double y,
                 std::span<const std::uint64_t> excluded);

// ---------------------------------------------------------------------------------------------------------
// Box and lasso selection

// Ids of the items on the layers whose stage box overlaps the box with a positive area, in item order.
std::vector<std::uint64_t> box_select_ids(const std::vector<StageItem>& items, std::span<const std::uint64_t> layers,
                                          const EditorState& state, const Box& box);
// Ids of the items on the layers whose box centre lies inside the path (non-zero winding), or else at
// least three of its corners, in item order.
std::vector<std::uint64_t> lasso_select_ids(const std::vector<StageItem>& items,
                                            std::span<const std::uint64_t> layers, const EditorState& state,
                                            const Path& path);
// Adds the ids to the selection (first emptied unless `additive`), each once, in their order.
void select_ids(EditorState& state, const std::vector<std::uint64_t>& ids, bool additive);
// The visible, unlocked layers of the edited timeline.
std::vector<std::uint64_t> selectable_layers(const EditorState& state);

// ---------------------------------------------------------------------------------------------------------
// Move, scale and rotate

// The move drag's offset from `start` to `q` for the selection's stage box `bounds` at the press: Shift's
// axis lock first, then (with `snap`) the nearest edge snap per axis, else the grid on the left or top
// edge. `lines` becomes the lines snapped to (left alone without `snap`).
Point move_offset(std::vector<SnapLine>& lines, const EditorState& state, Point start, Point q, const Box& bounds,
                  bool axis_lock, bool snap, std::span<const std::uint64_t> excluded);
// Alt-duplication: copies the selection, pastes it in place and hands the snapshot's entries the new ids
// in order.
void duplicate_in_place(EditorState& state, TransformSnapshot& snapshot);
// The snapshot moved by (dx, dy); none when a number would not be finite.
std::optional<TransformSnapshot> moved(const TransformSnapshot& snapshot, double dx, double dy);
// The stage matrix of a scale drag of `handle` of the frame to the stage point `q`; none when the frame
// has no inverse. `uniform` (Shift) keeps a corner's factors equal in size.
std::optional<Affine> scale_affine(const SelectionFrame& frame, Handle handle, Point q, bool uniform);
// The stage matrix of a rotate drag about `centre` from `start_angle` (radians) to the stage point `q`;
// `steps` (Shift) rounds the turn to 15°.
Affine rotate_affine(Point centre, double start_angle, Point q, bool steps);
// Each transform T of the snapshot as `from_affine`(a × matrix of T); none when a number would not be finite.
std::optional<TransformSnapshot> transformed(const TransformSnapshot& snapshot, const Affine& a);
// Writes the transforms when every one is finite; false (and nothing written) otherwise.
bool write_transforms(EditorState& state, const std::optional<TransformSnapshot>& transforms);

// ---------------------------------------------------------------------------------------------------------
// Pen

// M, then per pair of points L (neither has a handle) or C through the first's handle and the mirror of
// the second's; when closed the same back to the first point, and Z.
Path points_to_path(std::span<const PenPoint> points, bool closed);
// The shape the finished pen points make, centred on the curves' tight box, with the tool's paints (a fill
// only when closed and the fill switch is on; a stroke unless filled with the stroke switch off), and
// id 0; none for fewer than two points or two points in one place. Trailing points closer than 0.5 are
// dropped first (a double click adds them).
std::optional<Element> pen_shape(const EditorState& state, std::vector<PenPoint> points, bool closed);

// ---------------------------------------------------------------------------------------------------------
// Subselection

// Which point of a path command a subselection drag moves.
enum class PathPointKind : std::uint8_t { Anchor, FirstControl, SecondControl };

struct PathPoint {
    PathPointKind kind = PathPointKind::Anchor;
    Point point;
};
// The points of one command: M, L an anchor; Q the anchor and its control; C the anchor and two controls;
// Z none.
struct CmdPoints {
    std::array<PathPoint, 3> items{};
    std::size_t count = 0;
    const PathPoint* begin() const { return items.data(); }
    const PathPoint* end() const { return items.data() + count; }
};
CmdPoints path_cmd_points(const PathCmd& cmd);
// The anchor of the nearest command before `index` that has one (the start of that command); none when
// no earlier command has an anchor. `index` ≤ the path's length.
std::optional<Point> anchor_before(const Path& path, std::size_t index);

// A point of a selected shape picked on the screen.
struct PointHit {
    std::uint64_t element = 0;
    std::size_t command = 0;
    PathPointKind kind = PathPointKind::Anchor;
    Affine inverse;  // stage → the element's own space
    Path path;       // the element's path
};
// The point under the screen point: the first selected shape (item order, invertible matrix) with a point
// within 7 points decides; anchors score their distance + 0.5, controls their distance, the strictly
// lowest wins.
std::optional<PointHit> pick_path_point(const EditorState& state, const StageView& view, ScreenPoint at);

// The saved path with the point of `kind` of command `index` moved to `q` (element space): opposite
// handles turned to stay opposite unless `alt`, an anchor carrying its controls and the start of a closed
// subpath it coincides with. Unchanged when the command has no such point.
Path drag_path_point(const Path& saved, std::size_t index, PathPointKind kind, Point q, bool alt);

// The chosen point when it still names a command of a selected shape shown on the stage.
std::optional<std::pair<std::uint64_t, std::size_t>> live_chosen_point(const EditorState& state);
// Deletes the chosen point (which becomes none); false when there was none or the path kept it.
bool delete_selected_point(EditorState& state);

}  // namespace qz::editor
