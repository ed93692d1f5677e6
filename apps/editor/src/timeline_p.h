#pragma once
// What the timeline's files share within one frame of the panel: the frame's geometry, rows and painter,
// the deferred-action slot and the grid drag, and the colour and number helpers of its drawing.

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/timeline.h"

#include <qz/ui/colors.h>
#include <qz/ui/ui_text.h>
#include <qz/ui/widgets.h>
#include <qz/ui/window.h>

#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace qz::editor_app {

// One frame of the panel.
struct TimelinePass {
    EditorApp& app;
    ui::FrameContext& ctx;
    TimelineGeometry g;
    ImDrawList* draw = nullptr;
    std::vector<TimelineRow> rows;
    PendingAction slot;
    ImGuiID drag_id = 0;  // "tl_griddrag"
    bool header_dragged = false;

    editor::EditorState& state() { return app.state; }
    // The stored grid drag, or null.
    GridDrag* drag() { return ctx.ui.memory.get<GridDrag>(drag_id); }
};

// Opaque colours and the premultiplied ones the panel is specified in, as the painter takes them.
constexpr std::uint32_t rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return IM_COL32(r, g, b, 255); }
constexpr std::uint32_t premul(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return ui::from_premultiplied(r, g, b, a);
}

// A double as u32: NaN and negatives give 0, values past the range the largest.
inline std::uint32_t saturate_u32(double v) {
    if (!(v > 0)) return 0;
    if (v >= double(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(v);
}

inline ImVec2 vec(double x, double y) { return {float(x), float(y)}; }

// The layer with that id in the timeline (the first of that id), or null.
template <class T> auto* find_layer(T& timeline, std::uint64_t id) {
    for (auto& l : timeline.layers)
        if (l.id == id) return &l;
    return static_cast<decltype(&timeline.layers.front())>(nullptr);
}

// Steps 5 and 8 of the panel: presses and drags of the header band and the frame grid.
void header_input(TimelinePass& pass, const ui::Resp& header);
void grid_input(TimelinePass& pass, const ui::Resp& frames);
// The frame cells of one row whose top edge is y, with the overlays.
void draw_cells(TimelinePass& pass, const TimelineRow& row, float y);

// The sound seam: the test's functions, else the audio engine.
void play_excerpt(EditorApp& app, std::uint64_t asset, double start, double length, float volume);
std::optional<editor::Waveform> compute_waveform(EditorApp& app, std::uint64_t asset);

}  // namespace qz::editor_app
