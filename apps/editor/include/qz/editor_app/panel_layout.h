#pragma once
// Step 7 of the frame: the panels around the stage, laid out anew every frame from the window's size. In
// the order they take their strips: the menu bar on top, the status line (22) at the bottom, the timeline
// above it across the whole width, the tools column (112) on the left and the properties column on the
// right between menu and timeline, the library at the bottom of the properties column, and the central
// area (the edit path bar over the stage) in what is left. The timeline, the properties column and the
// library are resized by dragging their inner edges; their sizes are kept in the settings under the panel
// ids "timeline", "props" and "library".
//
// A window too small for the stored sizes shrinks the resizable panels towards their minimums for that
// frame and the central area to zero, never below either; the stored sizes stay.

#include <qz/ui/frame_input.h>

namespace qz::ui {
struct FrameContext;
class Settings;
}  // namespace qz::ui

namespace qz::editor_app {

struct EditorApp;

inline constexpr float kMinMenuHeight = 20;
inline constexpr float kStatusHeight = 22;
inline constexpr float kToolsWidth = 112;
inline constexpr float kMinTimelineHeight = 120;
inline constexpr float kMinPropsWidth = 96;
inline constexpr float kMinLibraryHeight = 20;
// What the properties part keeps of its column before it shrinks: the library gives way first, towards its
// minimum, in a window too low for both.
inline constexpr float kMinPropertiesHeight = 120;
inline constexpr float kSplitterThickness = 6;  // the grip along a resizable panel's inner edge

// The sizes the user gave the resizable panels, in points.
struct PanelSizes {
    float timeline = 210;  // height
    float props = 300;     // width of the properties column
    float library = 320;   // height, at the bottom of the properties column
    bool operator==(const PanelSizes&) const = default;
};

// One frame's rectangles in window points. `props` is the whole right column; `properties` and `library`
// divide it.
struct PanelRects {
    ui::Rect menu, status, timeline, tools, props, properties, library, central;
    bool operator==(const PanelRects&) const = default;
};

PanelRects panel_rects(ui::Point window, float menu_height, const PanelSizes& sizes);

// The stored sizes, each clamped to its minimum; a missing or unreadable one keeps its default.
PanelSizes read_panel_sizes(const ui::Settings* settings);
void write_panel_sizes(const PanelSizes& sizes, ui::Settings& settings);

void lay_out_panels(EditorApp& app, ui::FrameContext& ctx);

// The row above the stage: the scene being edited and the symbols entered in place, each a button that
// leaves the symbols after it, then the zoom control.
void edit_path_bar(EditorApp& app, ui::FrameContext& ctx);

}  // namespace qz::editor_app
