// The timeline's pointer rules outside the layer column: the header band moves the playhead and, while it
// is dragged, plays short excerpts of the stream sounds under it; the frame grid makes a cell current,
// selects frames, and drags a range, a keyframe or a span's last frame. The drag in progress lives in the
// toolkit's memory under "tl_griddrag" until its drop.

#include "timeline_p.h"

#include <qz/core/timeline_edit.h>

#include <algorithm>

namespace qz::editor_app {

using editor::EditorState;
using editor::FrameSelection;

void play_excerpt(EditorApp& app, std::uint64_t asset, double start, double length, float volume) {
    if (app.timeline_sounds.play_excerpt) app.timeline_sounds.play_excerpt(asset, start, length, volume);
    else app.audio_engine().play_excerpt(app.state.document, asset, start, length, volume);
}

// Both sources are asked for kWaveformPeaks points. The engine's result is repacked into the
// editor's own type, and an empty one is passed on for waveform_of to cache.
std::optional<editor::Waveform> compute_waveform(EditorApp& app, std::uint64_t asset) {
    if (app.timeline_sounds.waveform) return app.timeline_sounds.waveform(asset, kWaveformPeaks);
    std::optional<audio::Waveform> w = app.audio_engine().waveform(app.state.document, asset, kWaveformPeaks);
    if (!w) return std::nullopt;
    return editor::Waveform{std::move(w->peaks), w->seconds};
}

namespace {

// The playhead moved by the timeline: in-place text editing ends and the context is repaired.
void move_playhead(EditorState& s, std::uint32_t f) {
    s.current_frame = f;
    s.editing_text.reset();
    // Comes last, so that the context is checked against the new frame and with text editing
    // already ended.
    s.validate_context();
}

// The index of the row of the layer `id`, or none.
std::optional<std::size_t> row_of(const std::vector<TimelineRow>& rows, std::uint64_t id) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id) return i;
    return std::nullopt;
}

// What began the press. Only DragStart can store a GridDrag; Secondary differs from Click in
// keeping a selection it lands in.
enum class Press : std::uint8_t { Click, DragStart, Secondary };

// Makes the pressed layer current, then picks one outcome in a fixed order: keep the selection,
// extend it, select the cell, or start a keyframe move or span resize. The playhead follows last.
// r must be a valid index into pass.rows.
void grid_press(TimelinePass& pass, Press press, std::uint32_t f, std::size_t r, bool shift) {
    EditorState& s = pass.state();
    ui::Memory& memory = pass.ctx.ui.memory;
    const TimelineRow& row = pass.rows[r];
    // 1.
    s.current_layer = row.id;
    s.playing = false;
    // 2. – 6.
    std::optional<FrameSelection>& sel = s.frame_selection;
    // Both ends count as inside, and anchor and end may be in either order.
    const bool inside = sel && std::find(sel->layers.begin(), sel->layers.end(), row.id) != sel->layers.end() &&
                        std::min(sel->anchor, sel->end) <= f && f <= std::max(sel->anchor, sel->end);
    // Replaces the selection by this one cell; at the start of a drag it also stores the range
    // drag that grid_input then extends.
    auto select_cell = [&] {
        sel = FrameSelection{{row.id}, f, f};
        if (press == Press::DragStart) memory.set<GridDrag>(pass.drag_id, RangeSelect{f, r, row.id});
    };
    // Keeps a range selected when its context menu is opened on it, instead of shrinking it to the
    // cell under the pointer.
    if (press == Press::Secondary && inside) {
        // kept as it is
    } else if (shift && sel) {
        // The anchor stays and only the end moves. The pressed layer is added by itself, without
        // the rows between it and those already selected.
        sel->end = f;
        if (std::find(sel->layers.begin(), sel->layers.end(), row.id) == sel->layers.end()) sel->layers.push_back(row.id);
    } else if (press != Press::DragStart || row.locked || row.kind == LayerKind::Folder) {
        select_cell();
    } else {
        const Layer* layer = find_layer(s.current_timeline(), row.id);
        const Keyframe* starting = nullptr;
        const Keyframe* ending = nullptr;
        if (layer)
            for (const Keyframe& k : layer->keyframes) {
                if (k.start == f && !starting) starting = &k;
                // A span from 4 with duration 3 is caught at frame 6. Spans of one frame are left
                // out here because their last frame is also their start.
                if (k.duration >= 2 && std::uint64_t(k.start) + k.duration - 1 == f && !ending) ending = &k;
            }
        // The keyframe at frame 0 is never moved; a drag from there falls through to the cases
        // below.
        if (starting && f != 0) {
            memory.set<GridDrag>(pass.drag_id, MoveKeyframe{f, f, row.id});
            sel.reset();
        } else if (ending) {
            memory.set<GridDrag>(pass.drag_id, ResizeSpan{ending->start, f, row.id});
            // Reached only at frame 0, since a start on a later frame was taken as a move above. A
            // one-frame span there is stretched instead.
            sel.reset();
        } else if (starting && starting->duration == 1) {
            memory.set<GridDrag>(pass.drag_id, ResizeSpan{f, f, row.id});
            sel.reset();
        } else {
            select_cell();
        }
    }
    // 7.
    if (f != s.current_frame) move_playhead(s, f);
}

}  // namespace

// Serves clicks and drags alike, but sounds are heard only while dragging. Moving the playhead
// also stops playback and drops the frame selection.
void header_input(TimelinePass& pass, const ui::Resp& header) {
    const bool dragging = header.dragged && header.drag_button == 1;
    pass.header_dragged = dragging;
    if (!(header.clicked || dragging) || !header.interact_pos) return;
    EditorState& s = pass.state();
    // The limit is the length itself, so with a length of 20 the playhead can reach frame 20 but
    // not go beyond.
    const std::uint32_t f = std::uint32_t(std::min<std::uint64_t>(pass.g.column_at(header.interact_pos->x), pass.g.length));
    // Must be tested before move_playhead, which makes the two frames equal. Holding the pointer
    // within one column therefore doesn't repeat the excerpt.
    if (f != s.current_frame && s.scrub_audio && dragging) {
        // The floor of 1 keeps the division below defined. An excerpt lasts one and a half frames,
        // 0.0625 seconds at 24 fps.
        const double fps = std::fmax(s.document.fps, 1.0);
        for (const editor::StreamCue& cue : editor::stream_sounds_at_frame(s.current_timeline().layers, f, fps))
            play_excerpt(pass.app, cue.asset, cue.offset, 1.5 / fps, cue.volume);
    }
    move_playhead(s, f);
    s.playing = false;
    s.frame_selection.reset();
}

// Handles press, lost drag, drag step and drop in that order within one call. The stored drag is
// fetched after the press, so a drag that begins in this call also gets its first step here.
void grid_input(TimelinePass& pass, const ui::Resp& frames) {
    EditorState& s = pass.state();
    ui::Memory& memory = pass.ctx.ui.memory;
    const TimelineGeometry& g = pass.g;
    // Press.
    const bool drag_start = frames.drag_started && frames.drag_button == 1;
    // By the time a drag is recognised the pointer may have left the cell it was pressed in, so
    // the origin of the press decides what is grabbed.
    const std::optional<ui::Point> at = drag_start ? frames.press_origin : frames.interact_pos;
    if ((frames.clicked || drag_start || frames.secondary_clicked) && at) {
        const std::int64_t r = g.row_at(at->y);
        if (r >= 0 && std::uint64_t(r) < pass.rows.size())
            grid_press(pass, drag_start ? Press::DragStart : frames.clicked ? Press::Click : Press::Secondary,
                       g.column_at(at->x), std::size_t(r), pass.ctx.input.modifiers.shift);
    }
    // A drag whose region lost it without a stop (the panel was not drawn, the pointer went elsewhere)
    // ends here, so that it never holds the undo checkpoint off.
    GridDrag* drag = pass.drag();
    if (drag && !frames.dragged && !frames.drag_stopped) {
        memory.remove(pass.drag_id);
        return;
    }
    // Drag.
    if (drag && frames.dragged && frames.interact_pos) {
        const ui::Point p = *frames.interact_pos;
        const std::uint32_t to = g.column_at(p.x);
        if (auto* range = std::get_if<RangeSelect>(drag)) {
            // Looked up by id at each step, because a row index remembered from the press could
            // meanwhile belong to another layer.
            const std::optional<std::size_t> anchor = row_of(pass.rows, range->anchor_layer);
            if (!anchor) {
                // The anchor's layer went during the drag: the selection stays as the last step left it.
                memory.remove(pass.drag_id);
                return;
            }
            const std::int64_t hit = g.row_at(p.y);
            // A pointer above the rows counts as the first row and one below them as the last, so
            // dragging past an edge still selects up to it.
            std::size_t r2 = 0;
            if (hit >= 0 && std::uint64_t(hit) < pass.rows.size()) r2 = std::size_t(hit);
            else if (p.y >= g.rows_top()) r2 = pass.rows.empty() ? 0 : pass.rows.size() - 1;
            FrameSelection sel{{}, range->anchor_frame, to};
            // Built anew from the anchor at each step, so the selection can shrink again: anchor
            // row 3 and pointer row 1 give the layers of rows 1 to 3.
            for (std::size_t i = std::min(r2, *anchor); i <= std::max(r2, *anchor) && i < pass.rows.size(); ++i)
                sel.layers.push_back(pass.rows[i].id);
            s.frame_selection = std::move(sel);
        } else if (auto* move = std::get_if<MoveKeyframe>(drag)) {
            // Only the target is noted here, for draw_cells to preview; the document changes at
            // the drop.
            move->to = to;
        } else if (auto* resize = std::get_if<ResizeSpan>(drag)) {
            resize->to = to;
        }
    }
    // Drop.
    if (frames.drag_stopped && drag) {
        // Copied first because drag points into the memory that the next line removes. A range
        // drag needs no drop step, as its selection is already in place.
        const GridDrag done = *drag;
        memory.remove(pass.drag_id);
        if (const auto* move = std::get_if<MoveKeyframe>(&done)) drop_move(s, *move);
        else if (const auto* resize = std::get_if<ResizeSpan>(&done)) drop_resize(s, *resize);
    }
}

void drop_move(EditorState& s, const MoveKeyframe& drag) {
    // A keyframe dropped on its own frame leaves the timeline untouched.
    if (drag.from == drag.to) return;
    Layer* layer = find_layer(s.timeline_mut(), drag.layer);
    if (!layer) return;
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < layer->keyframes.size() && !index; ++i)
        if (layer->keyframes[i].start == drag.from) index = i;
    if (!index || !move_keyframe(*layer, drag.from, drag.to) || *index >= layer->keyframes.size()) return;
    // The playhead goes to the start now stored at the remembered index, not simply to the frame
    // of the drop.
    s.current_frame = layer->keyframes[*index].start;
    s.editing_text.reset();
    s.validate_context();
}

// Sets the span's last frame to the drop column and shifts the spans behind it by the same amount,
// so gaps and adjacency after it are kept.
void drop_resize(EditorState& s, const ResizeSpan& drag) {
    constexpr std::uint64_t kLastFrame = std::numeric_limits<std::uint32_t>::max();
    // A drop left of the start counts as the start itself, which leaves a span of one frame.
    const std::uint32_t to = std::max(drag.to, drag.start);
    if (Layer* layer = find_layer(s.timeline_mut(), drag.layer)) {
        std::vector<Keyframe>& ks = layer->keyframes;
        auto k = std::find_if(ks.begin(), ks.end(), [&](const Keyframe& x) { return x.start == drag.start; });
        if (k != ks.end()) {
            const std::int64_t old_end = std::int64_t(k->start) + k->duration;
            // For a span from 4 with duration 3, a drop on 9 gives 10 - 7 = 3: the duration
            // becomes 6 and later spans start 3 frames later. A drop on 5 gives -1.
            std::int64_t delta = std::int64_t(to) + 1 - old_end;
            // Later spans move with the end, none past the last frame.
            std::uint64_t layer_end = 0;
            for (const Keyframe& x : ks) layer_end = std::max(layer_end, std::uint64_t(x.start) + x.duration);
            // Growth is cut to the room left behind the layer's furthest end: with 10 frames left,
            // a stretch by 25 becomes 10. Shrinking needs no such limit.
            if (delta > 0) delta = std::min<std::int64_t>(delta, std::int64_t(kLastFrame) - std::int64_t(std::min(layer_end, kLastFrame)));
            if (delta != 0) {
                k->duration = std::uint32_t(std::max<std::int64_t>(std::int64_t(k->duration) + delta, 1));
                // Goes by position in the vector, so it relies on the keyframes being sorted by
                // start.
                for (auto later = k + 1; later != ks.end(); ++later)
                    later->start = std::uint32_t(std::max<std::int64_t>(std::int64_t(later->start) + delta, 0));
            }
        }
    }
    s.pending_change = true;
    s.current_frame = to;
    s.editing_text.reset();
    s.validate_context();
}

}  // namespace qz::editor_app
