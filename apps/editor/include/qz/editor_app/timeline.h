#pragma once
// The timeline panel: its toolbar, the header band with the frame numbers and the playhead, one row per
// shown layer (the layer column on the left, the strip of frame cells on the right), the layer buttons,
// and the three menus it opens (frames, a layer, the scene). `timeline_body` draws and runs it once per UI
// frame inside the "##timeline" panel; it keeps nothing of its own but a few values in the toolkit's
// per-id memory ("tl_last_frame", "tl_griddrag", "tl_vscroll").
//
// Geometry in UI points. Frames are u32, but the arithmetic on them (cell edges, the scroll length) runs in
// 64 bits and double, so that a timeline reaching frame 2^32 − 1 still lays out.
//
// Sections: geometry · rows · spans as drawn · grid drags · sounds · the panel and its menus.

#include "qz/editor_app/menus.h"

#include <qz/core/model.h>
#include <qz/editor/editor_state.h>
#include <qz/editor/queries.h>
#include <qz/ui/frame_input.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qz::ui {
struct FrameContext;
}

namespace qz::editor_app {

struct EditorApp;

// ---- geometry ------------------------------------------------------------------------------------------

inline constexpr float kLayerColumn = 210;   // width of the layer column
inline constexpr float kCell = 11;           // width of one frame cell
inline constexpr float kRowHeight = 22;
inline constexpr float kHeaderHeight = 20;
inline constexpr float kMinFrameArea = 50;   // least width given to the frame cells
inline constexpr float kIndent = 12;         // per folder level
inline constexpr float kButtonsRoom = 24;    // kept free under the rows for the layer buttons
inline constexpr std::uint64_t kMinScrollLength = 120;
inline constexpr std::uint32_t kMaxDepth = 17;  // ancestors walked at most (a cycle ends there)

// The panel's layout in one frame, from its rectangle below the toolbar, the horizontal scroll, the
// timeline's frame count and the vertical offset of the rows.
struct TimelineGeometry {
    ui::Rect area;
    double scroll = 0;             // `EditorState::timeline_scroll`
    float vscroll = 0;             // offset of the rows, in points
    std::uint32_t visible = 0;     // visible columns
    std::uint64_t drawn = 0;       // V: columns drawn, one more than visible
    std::uint64_t length = 0;      // L: scroll length in frames
    std::uint32_t first = 0;       // first drawn column

    static TimelineGeometry make(ui::Rect area, float scroll, std::uint32_t frame_count, float vscroll = 0);

    float left() const { return area.min.x; }
    float top() const { return area.min.y; }
    // Width of the header band and of the frame area.
    float frames_width() const { return std::fmax(area.width() - kLayerColumn, kMinFrameArea); }
    float frames_left() const { return area.min.x + kLayerColumn; }
    // The rows' area: below the header, ending above the layer buttons' room.
    float rows_top() const { return area.min.y + kHeaderHeight; }
    float rows_bottom() const { return std::fmax(rows_top(), area.max.y - kButtonsRoom); }
    // Left edge of frame f's cell.
    double x(std::uint64_t f) const { return double(area.min.x) + kLayerColumn + double(kCell) * double(f) - scroll; }
    // Top edge of row i.
    float row_top(std::size_t i) const { return rows_top() + kRowHeight * float(i) - vscroll; }
    // The column under a pointer x: 0 left of the cells, the largest u32 far right.
    std::uint32_t column_at(float px) const;
    // The row under a pointer y (may be negative or past the rows).
    std::int64_t row_at(float py) const;
    // The largest vertical offset for `rows` rows.
    float max_vscroll(std::size_t rows) const;
};

// The scroll that keeps the playhead in view: changed only when the current frame differs from the one
// seen in the previous frame and lies left of the view or within its two rightmost drawn columns.
float follow_playhead(float scroll, std::optional<std::uint32_t> last_frame, std::uint32_t current,
                      std::uint64_t drawn);
// The scroll after a wheel delta (points): within [0, 11·L].
float wheel_scroll(float scroll, float delta, std::uint64_t length);
// The vertical offset that shows row `row` whole, from `vscroll`, for a rows area `height` high.
float reveal_row(float vscroll, std::size_t row, float height);

// ---- rows ----------------------------------------------------------------------------------------------

// What the cells show of one span: the span's own fields and its tween state against the next one.
struct SpanSummary {
    std::size_t index = 0;  // in the layer's keyframes
    std::uint32_t start = 0;
    std::uint32_t duration = 0;
    bool has_elements = false;
    bool has_tween = false;
    bool next_adjacent = false;  // a next keyframe starts at this span's end
    bool changes_shape = false;  // against the next keyframe
    bool script_mark = false;    // a script that is not only white space
    std::string label;
    std::optional<FrameSound> sound;
};

// One shown layer, rebuilt every frame. No element is copied: the spans in the drawn columns are
// summarised.
struct TimelineRow {
    std::uint64_t id = 0;
    std::string name;
    bool visible = true, locked = false, outline = false, collapsed = false;
    LayerKind kind = LayerKind::Normal;
    std::optional<std::uint64_t> parent, guide;
    std::uint32_t depth = 0;  // folder ancestors found
    std::vector<SpanSummary> spans;
};

// The shown rows of the layers, in list order: a layer inside a collapsed folder (at any depth) is left
// out; the parent walk stops at a missing parent or after 17 ancestors. Spans are not summarised.
std::vector<TimelineRow> build_timeline_rows(const std::vector<Layer>& layers);
// The summaries of the spans of `layer` that reach into columns first … first + drawn.
void summarise_spans(TimelineRow& row, const Layer& layer, std::uint32_t first, std::uint64_t drawn);
// Whether the tween from `k` to `next` changes a shape's outline (commands of another count or kind).
bool span_changes_shape(const Keyframe& k, const Keyframe& next);

// ---- spans as drawn -------------------------------------------------------------------------------------

struct SpanLook {
    std::uint32_t bar = 0;       // IM_COL32
    bool tweened = false;
    bool broken = false;         // a tween without a keyframe right after it: red line
    float arrow = 0;             // length of the tween arrow, 0: none
    bool end_mark = false;
    bool filled_dot = false;
};
SpanLook span_look(const SpanSummary& span);
// Width in points that a sound of `seconds` covers at `fps`, and the width drawn on a span of `frames`.
double waveform_width(double fps, double seconds);
double waveform_drawn_width(double fps, double seconds, std::uint32_t frames);

// ---- grid drags -----------------------------------------------------------------------------------------

struct RangeSelect {
    std::uint32_t anchor_frame = 0;
    std::size_t anchor_row = 0;
    std::uint64_t anchor_layer = 0;  // the anchor row's layer: when it goes, the drag ends
};
struct MoveKeyframe {
    std::uint32_t from = 0, to = 0;
    std::uint64_t layer = 0;
};
struct ResizeSpan {
    std::uint32_t start = 0, to = 0;
    std::uint64_t layer = 0;
};
using GridDrag = std::variant<RangeSelect, MoveKeyframe, ResizeSpan>;

// Ends a span-end drag: the span starting at `start` on `layer` ends at max(to, start) and later spans
// move with it, none past frame 2^32 − 1; then the playhead goes to max(to, start).
void drop_resize(editor::EditorState& state, const ResizeSpan& drag);
// Ends a keyframe drag.
void drop_move(editor::EditorState& state, const MoveKeyframe& drag);

// ---- sounds ---------------------------------------------------------------------------------------------

// What the timeline plays and decodes. Empty functions mean the editor's audio engine (made on first
// need); tests put their own here to see what the timeline asked for.
struct TimelineSounds {
    std::function<void(std::uint64_t asset, double start, double length, float volume)> play_excerpt;
    std::function<std::optional<editor::Waveform>(std::uint64_t asset, std::size_t buckets)> waveform;
};
inline constexpr std::size_t kWaveformPeaks = 2048;

// ---- the panel and its menus -----------------------------------------------------------------------------

// The whole panel, once per UI frame.
void timeline_body(EditorApp& app, ui::FrameContext& ctx);
// The toolbar row: scene part (while no symbol is entered), playback, counter and time, the two switches,
// the frame commands.
void timeline_toolbar(editor::EditorState& state);
// "Bild {} / {}" and the time of the current frame ("0.5 s").
std::string frame_counter_text(std::uint32_t frame, std::uint32_t frame_count);
std::string frame_time_text(std::uint32_t frame, double fps);

// The frame grid's menu: every entry leaves its action in `slot`.
void frame_context_menu(PendingAction& slot);
// A layer's menu; the row is the layer as shown, the lists are the timeline's guide and folder layers.
void layer_context_menu(editor::EditorState& state, const TimelineRow& row, PendingAction& slot,
                        const std::vector<editor::IdName>& guides, const std::vector<editor::IdName>& folders);
// The scene menu of "⋯", for the edited scene of that name.
void scene_menu(editor::EditorState& state, const std::string& scene_name);
// "Szene duplizieren": the edited timeline under fresh ids as a new last scene, opened at frame 0.
void duplicate_scene(editor::EditorState& state, const std::string& scene_name);
// The name of the scene being edited as the scene combo shows it (empty when none matches).
std::string edited_scene_name(const editor::EditorState& state);

}  // namespace qz::editor_app
