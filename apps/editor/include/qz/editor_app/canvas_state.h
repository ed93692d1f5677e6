#pragma once
// The stage canvas's per-view state, kept by `EditorApp` for the whole run (never rebuilt when a document
// is opened): the drag in progress, the snap lines, the automatic-fit bookkeeping, the in-place text
// editor's buffer, the stage image's scene, render cache and GPU target, and the pointer's status text.
//
// `CanvasDrag` holds one payload per drag kind, in the kinds' stored order (`CanvasDragKind`); each update
// recomputes its result from what the press saved, so nothing accumulates from frame to frame.

#include <qz/core/affine.h>
#include <qz/core/model.h>
#include <qz/editor/editor_state.h>
#include <qz/render/render_scene.h>
#include <qz/render/scene_renderer.h>
#include <qz/ui/scene_target.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qz::editor_app {

// The drag kinds of the stage canvas, in their stored order.
enum class CanvasDragKind : std::uint8_t {
    Pan, Move, Box, Lasso, Scale, Rotate, Shape, Stroke, Eraser, Point, FillHandle, PenHandle, Guide
};

// (element id, transform) of the items a selection drag started with, in their order.
using TransformSnapshot = std::vector<std::pair<std::uint64_t, Transform>>;

// Which point of a path command a subselection drag moves.
enum class PathPointKind : std::uint8_t { Anchor, FirstControl, SecondControl };

// The drag payloads. Points are stage units unless said otherwise.
struct PanDrag {
    float x = 0, y = 0;  // the pointer (screen points) of the previous frame
};
struct MoveDrag {
    bool duplicated = false;
    Point start;
    Point min, max;  // the selection's stage bounds at the press, all 0 when there were none
    TransformSnapshot snapshot;
};
struct BoxDrag {
    bool additive = false;  // Shift held at the press
    Point start, end;
};
struct LassoDrag {
    bool additive = false;
    std::vector<Point> points;
};
struct ScaleDrag {
    std::int32_t sx = 0, sy = 0;  // the handle's signs
    Affine frame;                  // frame space → stage
    Point min, max;                // the frame's bounds in frame space
    TransformSnapshot snapshot;
};
struct RotateDrag {
    Point centre;
    double start_angle = 0;  // radians
    TransformSnapshot snapshot;
};
struct ShapeDrag {
    Point start, current;
};
struct StrokeDrag {
    std::vector<Point> points;  // never empty
};
struct EraserDrag {
    std::vector<Point> points;  // never empty
};
struct PointDrag {
    PathPointKind kind = PathPointKind::Anchor;
    std::uint64_t element = 0;
    std::size_t command = 0;
    Affine inverse;  // stage → the element's own space
    qz::Path path;   // the element's path at the press
};
struct FillHandleDrag {
    std::uint8_t kind = 0;  // by paint: Linear 0 start, 1 end, 2 middle; Radial 0 centre, 1 radius; Bitmap 0, 1
    std::uint64_t element = 0;
    Affine inverse;
    Point press;
    Paint fill;  // the shape's fill at the press
};
struct PenHandleDrag {};
struct GuideDrag {
    bool vertical = false;
    double pos = 0;
    std::optional<std::size_t> index;  // the guide's place in the document's guides; none for a new one
};

using CanvasDrag = std::variant<PanDrag, MoveDrag, BoxDrag, LassoDrag, ScaleDrag, RotateDrag, ShapeDrag, StrokeDrag,
                                EraserDrag, PointDrag, FillHandleDrag, PenHandleDrag, GuideDrag>;
static_assert(std::variant_size_v<CanvasDrag> == std::size_t(CanvasDragKind::Guide) + 1);

inline CanvasDragKind drag_kind(const CanvasDrag& drag) { return CanvasDragKind(drag.index()); }
inline bool drag_is(const std::optional<CanvasDrag>& drag, CanvasDragKind kind) {
    return drag && drag_kind(*drag) == kind;
}

// A line that snapping found: vertical at x = pos, or horizontal at y = pos (stage units).
struct SnapLine {
    bool vertical = false;
    double pos = 0;
    bool operator==(const SnapLine&) const = default;
};

struct CanvasState {
    std::optional<CanvasDrag> drag;  // the drag in progress, none between drags
    bool auto_fit = true;            // refit whenever the stage area changes size
    std::pair<float, float> last_area_size{0, 0};
    float last_fit_zoom = 0;
    std::vector<SnapLine> snap_lines;  // cleared whenever a drag ends
    std::string text_buffer;           // the in-place text editor's text
    bool focus_text = false;           // the text editor takes the keyboard focus once
    // The pointer's stage coordinates and zoom while the pointer is over the canvas, else empty. Kept
    // apart from `EditorState::status` so that a command's message stays readable under a moving pointer.
    std::string pointer_status;

    // The stage image: the scene refilled every frame, fonts and images kept across frames, and the GPU
    // target, started with the first paint.
    render::RenderScene scene;
    std::unique_ptr<render::RenderCache> render_cache;
    std::unique_ptr<ui::SceneTarget> target;
    std::uint64_t view_id = 0;  // distinguishes views in the UI toolkit's memory

    // What the target last painted, so an unchanged frame is shown again without rendering.
    render::RenderScene painted_scene;
    std::pair<std::uint32_t, std::uint32_t> painted_size{0, 0};
    bool painted = false;

    // The state at start: fitting on, an empty scene, a render cache with the built-in font, a fresh
    // view id.
    static CanvasState make();
    // Adds the pen path being drawn as a shape (open or closed) and empties it.
    void finish_pen_path(editor::EditorState& state, bool closed);
};

// Removes the subselection tool's chosen point from its path; true when one was removed.
bool delete_selected_point(editor::EditorState& state);

}  // namespace qz::editor_app
