// The panels' rectangles, their windows and grips (libs/ui's splitters), and the stored sizes.

#include "qz/editor_app/panel_layout.h"

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/panel_widgets.h"

#include <qz/ui/settings.h>
#include <qz/ui/widgets.h>

#include <fmt/format.h>
#include <imgui.h>

#include <charconv>
#include <cmath>

namespace qz::editor_app {

namespace {

// Position and size come from begin_panel() in each frame, so ImGui must neither let the user move
// a panel nor store its place itself.
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings;

// The stored panel sizes: the settings key, the field, its minimum.
struct StoredSize {
    const char* key;
    // A pointer to member lets reading and writing share one table, so a further stored size needs
    // just one more row.
    float PanelSizes::*size;
    float min;
};
// The keys are the names in the settings store: after renaming one, a size stored under the old
// name is no longer found and the default applies.
constexpr StoredSize kStoredSizes[] = {
    {"timeline", &PanelSizes::timeline, kMinTimelineHeight},
    {"props", &PanelSizes::props, kMinPropsWidth},
    {"library", &PanelSizes::library, kMinLibraryHeight},
};

// `value` within [min, max]; a max below min gives min.
float clamp_size(float value, float min, float max) { return std::fmax(min, std::fmin(value, max)); }

ui::Rect rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }

// The window of a panel at its rectangle (screen points); false, with nothing begun, for an empty one.
bool begin_panel(const char* id, const ui::Rect& r, ImGuiWindowFlags extra = 0) {
    // Callers call ImGui::End() only after true.
    if (r.width() < 1 || r.height() < 1) return false;
    ImGui::SetNextWindowPos({r.min.x, r.min.y});
    ImGui::SetNextWindowSize({r.width(), r.height()});
    // The toolkit would make every window at least 32 × 32; the status line is 22 high.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
    const bool open = ImGui::Begin(id, nullptr, kPanelFlags | extra);
    ImGui::PopStyleVar();
    // Begin() needs its End() even when it returns false, so that case is closed here.
    if (!open) {
        ImGui::End();
        return false;
    }
    return true;
}

ui::Rect offset(const ui::Rect& r, ImVec2 by) { return rect(r.min.x + by.x, r.min.y + by.y, r.max.x + by.x, r.max.y + by.y); }

}  // namespace

// Divides the window from the outside in: menu and status line, then the timeline, then the side
// columns, and the central area gets the rest. With a 1000 × 700 window, a menu of 20, a status
// line of 22, and sizes of 178 (timeline), 250 (props) and 200 (library) that meet no limit, top
// is 20, bottom 678, side_bottom 500, props_left 750 and library_top 300.
PanelRects panel_rects(ui::Point window, float menu_height, const PanelSizes& sizes) {
    const float w = window.x, h = window.y;
    const float top = std::fmax(menu_height, kMinMenuHeight);
    const float bottom = h - kStatusHeight;  // top of the status line
    const float timeline = clamp_size(sizes.timeline, kMinTimelineHeight, bottom - top);
    // In a very low window the timeline keeps its minimum even without room for it; the lower
    // bound `top` then stops the side columns from getting a negative height.
    const float side_bottom = std::fmax(top, bottom - timeline);  // the side columns end on the timeline
    const float props = clamp_size(sizes.props, kMinPropsWidth, w - kToolsWidth);
    // Leaves kMinPropertiesHeight for the properties above. Where both do not fit, the library's
    // minimum wins, and the properties rectangle shrinks, down to height 0.
    const float library = clamp_size(sizes.library, kMinLibraryHeight, side_bottom - top - kMinPropertiesHeight);
    const float props_left = w - props, library_top = side_bottom - library;

    PanelRects r;
    r.menu = rect(0, 0, w, top);
    r.status = rect(0, bottom, w, h);
    r.timeline = rect(0, bottom - timeline, w, bottom);
    r.tools = rect(0, top, kToolsWidth, side_bottom);
    r.props = rect(props_left, top, w, side_bottom);
    r.library = rect(props_left, library_top, w, side_bottom);
    r.properties = rect(props_left, top, w, std::fmax(top, library_top));
    // When the properties column reaches the tools the width becomes 0, not negative, and
    // begin_panel() skips the panel.
    r.central = rect(kToolsWidth, top, std::fmax(kToolsWidth, props_left), side_bottom);
    return r;
}

PanelSizes read_panel_sizes(const ui::Settings* settings) {
    PanelSizes sizes;
    if (!settings) return sizes;
    for (const StoredSize& s : kStoredSizes) {
        std::optional<std::string> text = settings->get(s.key);
        if (!text) continue;
        double value = 0;
        auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
        // The whole text must be a number: "120px" stops at the p and is refused. from_chars also
        // accepts "inf" and "nan", hence the finite test. A refused entry keeps its default.
        if (ec != std::errc() || end != text->data() + text->size() || !std::isfinite(value)) continue;
        // Only the minimum is applied here; the upper limit depends on the window and is applied
        // by panel_rects() in each frame.
        sizes.*s.size = float(std::fmax(value, double(s.min)));
    }
    return sizes;
}

void write_panel_sizes(const PanelSizes& sizes, ui::Settings& settings) {
    // "{}" writes the shortest text that reads back as the same float, without regard to the
    // locale, which suits from_chars in read_panel_sizes().
    for (const StoredSize& s : kStoredSizes) settings.set(s.key, fmt::format("{}", sizes.*s.size));
}

// The menu bar is drawn first because its measured height goes into panel_rects(). The rectangles
// are computed once, before the grips, so a size changed by a grip moves the panels in the next
// frame.
void lay_out_panels(EditorApp& app, ui::FrameContext& ctx) {
    // The menu bar is the toolkit's, as high as its font needs, at least 20 points.
    const float font = ImGui::GetFontSize();
    // With a font of 13 and a padding of 3 the bar would be 19 high; a padding of (20 - 13) / 2 =
    // 3.5 makes it 20.
    const bool taller = font + 2 * ImGui::GetStyle().FramePadding.y < kMinMenuHeight;
    if (taller) ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {ImGui::GetStyle().FramePadding.x, (kMinMenuHeight - font) / 2});
    float menu_height = kMinMenuHeight;
    if (ImGui::BeginMainMenuBar()) {
        menu_height = ImGui::GetWindowHeight();
        app.slots.main_menu_bar(app, ctx);
        ImGui::EndMainMenuBar();
    }
    if (taller) ImGui::PopStyleVar();

    const ImGuiViewport* view = ImGui::GetMainViewport();
    const PanelRects local = panel_rects({view->Size.x, view->Size.y}, menu_height, app.panel_sizes);
    // panel_rects() counts from the window's corner, whereas ImGui places windows in screen
    // coordinates.
    auto at = [&](const ui::Rect& r) { return offset(r, view->Pos); };
    const float side_room = local.timeline.min.y - local.menu.max.y;  // what the timeline may take at most
    PanelSizes& sizes = app.panel_sizes;
    const editor::EditorState& s = app.state;

    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {8, 3});
    if (begin_panel("##status", at(local.status))) {
        status_bar(s.status, app.canvas.pointer_status, s.document.width, s.document.height, s.document.fps, s.selection.size());
        ImGui::End();
    }
    ImGui::PopStyleVar();

    const ui::Rect timeline = at(local.timeline);
    if (begin_panel("##timeline", timeline)) {
        // The grip lies on the upper edge, so moving it up, against the y axis, enlarges the
        // panel: hence -1. It gets the height as drawn, since the stored size may exceed the room.
        // The maximum is the space between menu and status line, for example 480 + 178 = 658.
        ui::splitter("##timeline_grip", {timeline.min, {timeline.max.x, timeline.min.y + kSplitterThickness}},
                     ui::SplitAxis::Y, -1, local.timeline.height(), kMinTimelineHeight,
                     side_room + local.timeline.height(), sizes.timeline);
        app.slots.timeline_body(app, ctx);
        ImGui::End();
    }

    if (begin_panel("##tools", at(local.tools))) {
        app.slots.tools_scroll(app, ctx);
        ImGui::End();
    }

    // The properties column: a grip along its left edge, the library at its bottom with a grip along its
    // top, the properties above. Each part scrolls on its own.
    const ui::Rect props = at(local.props), library = at(local.library), properties = at(local.properties);
    // Without padding the grip and the two parts reach the panel's edges. It is popped right after
    // Begin(), so the parts inside get the normal padding again.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    const bool props_open = begin_panel("##props", props, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar();
    if (props_open) {
        ui::splitter("##props_grip", {props.min, {props.min.x + kSplitterThickness, props.max.y}}, ui::SplitAxis::X,
                     -1, local.props.width(), kMinPropsWidth, view->Size.x - kToolsWidth, sizes.props);
        const float inner_left = props.min.x + kSplitterThickness;
        // The maximum is the same limit that panel_rects() sets for the library, so the two must
        // change together.
        ui::splitter("##library_grip", {{inner_left, library.min.y}, {library.max.x, library.min.y + kSplitterThickness}},
                     ui::SplitAxis::Y, -1, local.library.height(), kMinLibraryHeight,
                     local.props.height() - kMinPropertiesHeight, sizes.library, true);
        auto part = [&](const char* id, ImVec2 min, ImVec2 max, Slots::Draw& body) {
            // BeginChild() reads a size of 0 as "all the room left", so an empty part has to be
            // skipped, not passed on.
            if (max.x - min.x < 1 || max.y - min.y < 1) return;
            ImGui::SetCursorScreenPos(min);
            if (ImGui::BeginChild(id, {max.x - min.x, max.y - min.y}, false, ImGuiWindowFlags_AlwaysUseWindowPadding))
                body(app, ctx);
            // Unlike the end of a menu, EndChild() is due whatever BeginChild() returned.
            ImGui::EndChild();
        };
        part("library", {inner_left, library.min.y + kSplitterThickness}, {library.max.x, library.max.y}, app.slots.library_list);
        part("properties", {inner_left, properties.min.y}, {properties.max.x, properties.max.y}, app.slots.properties_scroll);
        ImGui::End();
    }

    if (begin_panel("##central", at(local.central))) {
        edit_path_bar(app, ctx);
        app.slots.stage_canvas(app, ctx);
        ImGui::End();
    }
}

}  // namespace qz::editor_app
