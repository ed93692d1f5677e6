// The timeline panel: its geometry and scrolling, the rows built from the layers, the layer column (folder
// toggles, kind icons, names and their renaming, the three flags), the playhead, the layer buttons and the
// frame's sequence of steps. The pointer rules of the header and the grid are in timeline_pointer.cpp,
// the frame cells in timeline_cells.cpp.

#include "timeline_p.h"

#include "qz/editor_app/panel_widgets.h"
#include "qz/editor_app/translation.h"

#include <qz/core/text.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <utility>

namespace qz::editor_app {

using editor::EditorState;
using editor::TimelineOp;

// ---- geometry ------------------------------------------------------------------------------------------

TimelineGeometry TimelineGeometry::make(ui::Rect area, float scroll, std::uint32_t frame_count, float vscroll) {
    TimelineGeometry g;
    g.area = area;
    // Non-finite scroll values become 0, so that no NaN reaches the column and row arithmetic.
    g.scroll = std::isfinite(scroll) ? scroll : 0;
    g.vscroll = std::isfinite(vscroll) && vscroll > 0 ? vscroll : 0;
    // A width of 10.5 cells gives 11 visible columns. One more is drawn, because a scroll that
    // stops inside a cell shows a part of a column at both edges.
    g.visible = saturate_u32(std::ceil(double(g.frames_width()) / kCell));
    g.drawn = std::uint64_t(g.visible) + 1;
    // The scroll range runs a view's width past the last frame, so that the empty cells behind it
    // can be reached, and a short timeline still gets the minimum length.
    g.length = std::max<std::uint64_t>(std::uint64_t(frame_count) + g.drawn, kMinScrollLength);
    g.first = saturate_u32(std::floor(g.scroll / kCell));
    return g;
}

std::uint32_t TimelineGeometry::column_at(float px) const {
    return saturate_u32(std::floor((double(px) - area.min.x - kLayerColumn + scroll) / kCell));
}

std::int64_t TimelineGeometry::row_at(float py) const {
    const double r = std::floor((double(py) - rows_top() + vscroll) / kRowHeight);
    // Written as a negated range test so that NaN fails it too; converting such a value to an
    // integer would be undefined. A pointer above the rows can give other negative numbers than
    // -1, so callers must test for below zero as well as for the row count.
    if (!(r > -1e15 && r < 1e15)) return -1;
    return std::int64_t(r);
}

float TimelineGeometry::max_vscroll(std::size_t rows) const {
    // Rows that fit the view give a negative difference, which becomes 0: nothing to scroll.
    return std::fmax(0.0f, float(double(rows) * kRowHeight) - (rows_bottom() - rows_top()));
}

float follow_playhead(float scroll, std::optional<std::uint32_t> last_frame, std::uint32_t current,
                      std::uint64_t drawn) {
    // An unmoved playhead leaves the scroll alone, so the user can look at other frames. On the
    // first call there is no remembered frame, which compares unequal and brings the playhead into
    // view.
    if (last_frame == current) return scroll;
    const std::uint64_t first = saturate_u32(std::floor(double(scroll) / kCell));
    // With `first` 20 and 12 columns drawn, frames 20 to 29 count as shown. Frame 30 meets 30 + 2
    // >= 32, and the view then starts at column 25, five before the playhead. The sum is taken in
    // 64 bits, since it could wrap near the largest frame number.
    if (current < first || std::uint64_t(current) + 2 >= first + drawn)
        return current < 5 ? 0.0f : float((double(current) - 5) * kCell);
    return scroll;
}

float wheel_scroll(float scroll, float delta, std::uint64_t length) {
    if (delta == 0 || !std::isfinite(delta)) return scroll;
    // A positive delta moves towards the first frame. The result stays between 0 and the pixel
    // width of `length` columns.
    return float(std::fmin(std::fmax(double(scroll) - delta, 0.0), double(kCell) * double(length)));
}

float reveal_row(float vscroll, std::size_t row, float height) {
    // Moves the view by the least that shows the whole row. In a view three rows high at scroll 0,
    // row 4 ends at five row heights, so the scroll becomes two row heights and the row stands at
    // the bottom.
    const float top = float(double(row) * kRowHeight);
    if (top < vscroll) return top;
    if (top + kRowHeight > vscroll + height) return std::fmax(0.0f, top + kRowHeight - height);
    return vscroll;
}

// ---- rows ----------------------------------------------------------------------------------------------

std::vector<TimelineRow> build_timeline_rows(const std::vector<Layer>& layers) {
    std::unordered_map<std::uint64_t, std::size_t> index;  // the first layer of each id
    index.reserve(layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) index.try_emplace(layers[i].id, i);
    std::vector<TimelineRow> rows;
    rows.reserve(layers.size());
    for (const Layer& l : layers) {
        std::uint32_t depth = 0;
        bool hidden = false;
        // Walks up the parents, counting the indent and looking for a collapsed ancestor. The
        // depth limit also ends a cycle of parents, and an id without a layer ends the walk as if
        // the top were reached.
        for (std::optional<std::uint64_t> p = l.parent; p && depth < kMaxDepth;) {
            auto it = index.find(*p);
            if (it == index.end()) break;
            const Layer& ancestor = layers[it->second];
            ++depth;
            hidden = hidden || ancestor.collapsed;
            p = ancestor.parent;
        }
        // Only ancestors were checked, so a collapsed folder keeps its own row and can be opened
        // again.
        if (hidden) continue;
        TimelineRow& r = rows.emplace_back();
        // The row takes over the layer's values and keeps no pointer to it, because the widgets
        // drawn from the rows change the layers while the rows are still being walked.
        r.id = l.id;
        r.name = l.name;
        r.visible = l.visible;
        r.locked = l.locked;
        r.outline = l.outline;
        r.collapsed = l.collapsed;
        r.kind = l.kind;
        r.parent = l.parent;
        r.guide = l.guide;
        r.depth = depth;
    }
    return rows;
}

// Compares shapes that share an id in both keyframes by their sequence of path verbs. A path whose
// points merely move gives false; a line turned into a curve, or one more command, gives true.
// Shapes found in one keyframe alone don't count.
bool span_changes_shape(const Keyframe& k, const Keyframe& next) {
    for (const Element& e : k.elements) {
        const Shape* a = e.get<Shape>();
        if (!a) continue;
        for (const Element& o : next.elements) {
            if (o.id != e.id) continue;
            const Shape* b = o.get<Shape>();
            if (!b) continue;
            if (a->path.size() != b->path.size()) return true;
            for (std::size_t i = 0; i < a->path.size(); ++i)
                if (a->path[i].verb != b->path[i].verb) return true;
        }
    }
    return false;
}

void summarise_spans(TimelineRow& row, const Layer& layer, std::uint32_t first, std::uint64_t drawn) {
    row.spans.clear();
    const std::vector<Keyframe>& ks = layer.keyframes;
    const std::uint64_t last_column = std::uint64_t(first) + drawn;
    for (std::size_t j = 0; j < ks.size(); ++j) {
        const Keyframe& k = ks[j];
        // Summed in 64 bits, as start and duration together can exceed 32.
        const std::uint64_t end = std::uint64_t(k.start) + k.duration;
        // Both borders are generous: with `first` 10 and 12 columns drawn, a span starting at 22
        // is kept, and so is one whose last frame is 9, since its end is 10.
        if (k.start > last_column || end < first) continue;
        const Keyframe* next = j + 1 < ks.size() ? &ks[j + 1] : nullptr;
        SpanSummary& s = row.spans.emplace_back();
        s.index = j;
        s.start = k.start;
        s.duration = k.duration;
        s.has_elements = !k.elements.empty();
        s.has_tween = k.tween.has_value();
        s.next_adjacent = next && next->start == end;
        // The order matters: `next_adjacent` is false when there is no next keyframe, which keeps
        // `next` from being dereferenced while null. The path comparison comes last because it is
        // the costly part.
        s.changes_shape = s.has_tween && s.next_adjacent && s.has_elements && !next->elements.empty() &&
                          span_changes_shape(k, *next);
        // A script of nothing but white space gets no mark.
        s.script_mark = !trim_unicode_space(k.script).empty();
        s.label = k.label;
        s.sound = k.sound;
    }
}

// ---- the layer column ------------------------------------------------------------------------------------

namespace {

struct KindIcon {
    const char* icon;
    std::uint32_t color;
    const char* tooltip;
};

KindIcon kind_icon(const TimelineRow& row) {
    // The kind goes before the `guide` flag, which shows just on normal layers. Tooltips are
    // returned untranslated; the caller passes them through `tr`.
    switch (row.kind) {
    case LayerKind::Guide: return {"H", rgb(120, 200, 255), "Hilfslinien-Ebene (wird nicht abgespielt)"};
    case LayerKind::Mask: return {"M", rgb(255, 170, 80), "Masken-Ebene"};
    case LayerKind::Masked: return {"↳", rgb(255, 170, 80), "Maskiert von der Ebene darüber"};
    case LayerKind::Folder: return {"📁", rgb(230, 200, 120), "Ebenenordner"};
    case LayerKind::Normal: break;
    }
    if (row.guide) return {"↝", rgb(46, 211, 200), "Folgt einem Bewegungspfad"};
    return {"•", rgb(120, 120, 120), "Normale Ebene"};
}

// Flips one flag of the layer with that id; false when there is no such layer.
bool flip_flag(EditorState& s, std::uint64_t id, bool Layer::*flag) {
    Layer* l = find_layer(s.timeline_mut(), id);
    if (!l) return false;
    l->*flag = !(l->*flag);
    return true;
}

void commit_layer_rename(EditorState& s) {
    // The id and text are moved out before the reset destroys them. A rename must be in progress,
    // as the optional is read unchecked; if its layer is gone by now, the text is discarded.
    auto [id, text] = std::move(*s.layer_rename);
    s.layer_rename.reset();
    if (Layer* l = find_layer(s.timeline_mut(), id)) l->name = std::move(text);
}

struct Lists {
    std::vector<editor::IdName> guides, folders;
};

void layer_column(TimelinePass& pass, const TimelineRow& row, std::size_t i, float y, const Lists& lists) {
    EditorState& s = pass.state();
    const float left = pass.g.left();
    const bool current = row.id == s.current_layer;
    ImDrawList* dl = pass.draw;
    dl->AddRectFilled(vec(left, y), vec(left + kLayerColumn, y + kRowHeight),
                      current ? rgb(47, 79, 127) : i % 2 ? rgb(40, 40, 40) : rgb(44, 44, 44));
    const float line = ImGui::GetTextLineHeight();

    // The toggles first, so that they take the pointer where a long name runs under them; their drawing
    // goes to the upper channel.
    dl->ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos(vec(left + 144, y + (kRowHeight - line) / 2));
    if (icon_toggle_button(row.visible, "👁", "Ein-/Ausblenden")) flip_flag(s, row.id, &Layer::visible);
    ImGui::SameLine(0, 2);
    // Locking can affect what is being edited, so the context is validated after a flip in either
    // direction, but not when the layer was not found.
    if (icon_toggle_button(row.locked, "🔒", "Sperren") && flip_flag(s, row.id, &Layer::locked)) s.validate_context();
    if (row.kind != LayerKind::Folder) {
        ImGui::SameLine(0, 2);
        if (icon_toggle_button(row.outline, "⬜", "Als Kontur anzeigen")) flip_flag(s, row.id, &Layer::outline);
    }
    dl->ChannelsSetCurrent(0);

    ImGui::SetCursorScreenPos(vec(left + 4 + kIndent * float(row.depth), y + 1 + (kRowHeight - 2 - line) / 2));
    ui::ButtonStyle frameless;
    frameless.frame = false;
    frameless.small = true;
    if (row.kind == LayerKind::Folder) {
        if (ui::button(row.collapsed ? "▸##fold" : "▾##fold", frameless).clicked)
            flip_flag(s, row.id, &Layer::collapsed);
        ImGui::SameLine(0, 4);
    }
    const KindIcon icon = kind_icon(row);
    ui::label(icon.icon, {.color = icon.color});
    ui::hover_text(tr(icon.tooltip));
    ImGui::SameLine(0, 4);

    if (s.layer_rename && s.layer_rename->first == row.id) {
        ui::TextFieldOptions o;
        o.take_focus = true;
        o.size = {110, 0};
        const ui::Resp r = ui::text_field("##rename", s.layer_rename->second, o);
        // Escape is tested first, because a field left by Escape may report lost focus as well,
        // and the discarded text would then be committed.
        if (r.escape_pressed) s.layer_rename.reset();
        else if (r.lost_focus || r.enter_pressed) commit_layer_rename(s);
        return;
    }
    ui::ButtonStyle name = frameless;
    name.text_color = current ? rgb(255, 255, 255) : rgb(210, 210, 210);
    const ui::Resp r = ui::button((row.name + "##name").c_str(), name);
    if (r.clicked) s.current_layer = row.id;
    if (r.double_clicked) s.layer_rename = {row.id, row.name};
    // The popup's id lies within the row's id scope, so the same name opens a separate menu for
    // each row.
    if (r.secondary_clicked) ImGui::OpenPopup("layer_menu");
    if (ImGui::BeginPopup("layer_menu")) {
        layer_context_menu(s, row, pass.slot, lists.guides, lists.folders);
        ImGui::EndPopup();
    }
}

struct LayerButton {
    const char* label;  // a symbol, shown as it is, but for the first
    const char* tooltip;
    TimelineOp op;
};

constexpr LayerButton kLayerButtons[] = {
    {nullptr, "Neue Ebene", TimelineOp::NewLayer},
    {"📁", "Neuer Ebenenordner", TimelineOp::NewFolder},
    {"↝", "Bewegungspfad hinzufügen", TimelineOp::AddMotionPath},
    {"🗑", "Ebene löschen", TimelineOp::DeleteLayer},
    {"⬆", "Ebene nach oben", TimelineOp::LayerUp},
    {"⬇", "Ebene nach unten", TimelineOp::LayerDown},
};

void frame_numbers(TimelinePass& pass) {
    const TimelineGeometry& g = pass.g;
    ImDrawList* dl = pass.draw;
    ImFont* font = pass.ctx.fonts.mono(10);
    const float top = g.top();
    dl->PushClipRect(vec(g.frames_left(), top), vec(g.frames_left() + g.frames_width(), top + kHeaderHeight), true);
    // The end may be 2^32, one past the last frame number. `k` therefore has 64 bits: a 32-bit
    // counter would wrap before reaching it and the loop would not end.
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t(g.first) + g.drawn,
                                                      std::uint64_t(std::numeric_limits<std::uint32_t>::max()) + 1);
    char text[16];
    for (std::uint64_t k = g.first; k < end; ++k) {
        // `k` counts from 0 and the labels from 1, so frames 1, 5, 10, 15 and so on are labelled.
        if (k != 0 && (k + 1) % 5 != 0) continue;
        const double x = g.x(k);
        const int n = std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(k + 1));
        dl->AddText(font, 10, vec(x + 1, top + 3), rgb(170, 170, 170), text, text + n);
        dl->AddLine(vec(x + 0.5, top + 16), vec(x + 0.5, top + kHeaderHeight), rgb(110, 110, 110), 1);
    }
    dl->PopClipRect();
}

}  // namespace

// ---- the panel ---------------------------------------------------------------------------------------------

void timeline_body(EditorApp& app, ui::FrameContext& ctx) {
    EditorState& s = app.state;
    ui::Memory& memory = ctx.ui.memory;
    // 1.
    timeline_toolbar(s);
    ImGui::Separator();

    // 2.
    const ImVec2 at = ImGui::GetCursorScreenPos(), room = ImGui::GetContentRegionAvail();
    const ui::Rect area{{at.x, at.y}, {at.x + std::fmax(room.x, 0.0f), at.y + std::fmax(room.y, 0.0f)}};
    const ImGuiID last_frame_id = ImGui::GetID("tl_last_frame"), vscroll_id = ImGui::GetID("tl_vscroll"),
                  last_layer_id = ImGui::GetID("tl_last_layer");
    TimelinePass pass{app, ctx, {}, ImGui::GetWindowDrawList(), {}, {}, ImGui::GetID("tl_griddrag")};
    // A reference into the memory, so what is assigned to it below is what the next frame starts
    // from.
    float& vscroll = memory.get_or<float>(vscroll_id, 0.0f);
    const std::uint32_t frame_count = s.current_timeline().frame_count();
    pass.g = TimelineGeometry::make(area, s.timeline_scroll, frame_count, vscroll);

    // 3.
    const std::uint32_t* last = memory.get<std::uint32_t>(last_frame_id);
    s.timeline_scroll = follow_playhead(s.timeline_scroll, last ? std::optional(*last) : std::nullopt,
                                        s.current_frame, pass.g.drawn);
    memory.set(last_frame_id, s.current_frame);
    pass.g = TimelineGeometry::make(area, s.timeline_scroll, frame_count, vscroll);
    // `g` refers to `pass.g`, so geometry assigned to the pass further down is seen through `g` as
    // well.
    const TimelineGeometry& g = pass.g;
    ImDrawList* dl = pass.draw;

    // 4.
    ImGui::SetCursorScreenPos(vec(g.frames_left(), g.top()));
    const ui::Resp header = ui::interact("tl_header", {g.frames_width(), kHeaderHeight});
    dl->AddRectFilled(vec(g.frames_left(), g.top()), vec(g.frames_left() + g.frames_width(), g.top() + kHeaderHeight),
                      rgb(38, 38, 38));
    frame_numbers(pass);

    // 5.
    header_input(pass, header);

    // 6. the wheel: sideways over the frame area; with Shift there, or over the layer column, up and down
    const ui::Point wheel = ctx.input.scroll_delta();
    const bool shift = ctx.input.modifiers.shift;
    // The flag keeps the wheel working while an item is held, as during a drag.
    const bool over_panel = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    const std::optional<ui::Point> pointer = ctx.input.pointer;
    const bool below_header = over_panel && pointer && pointer->y >= g.rows_top() && pointer->y < area.max.y;
    const bool over_frames = below_header && pointer->x >= g.frames_left() && pointer->x < area.max.x;
    const bool over_layers = below_header && pointer->x >= g.left() && pointer->x < g.frames_left();
    if (over_frames && !shift) {
        // A sideways wheel goes first; without one, the ordinary wheel moves through the frames.
        s.timeline_scroll = wheel_scroll(s.timeline_scroll, wheel.x != 0 ? wheel.x : wheel.y, g.length);
        pass.g = TimelineGeometry::make(area, s.timeline_scroll, frame_count, vscroll);
    }

    // 7.
    {
        const Timeline& timeline = s.current_timeline();
        pass.rows = build_timeline_rows(timeline.layers);
    }
    Lists lists{editor::guide_layer_rows(s.current_timeline().layers),
                editor::folder_layer_rows(s.current_timeline().layers)};
    const float rows_height = g.rows_bottom() - g.rows_top();
    if ((over_layers || (over_frames && shift)) && (wheel.y != 0 || wheel.x != 0))
        vscroll -= wheel.y != 0 ? wheel.y : wheel.x;
    const std::uint64_t* last_layer = memory.get<std::uint64_t>(last_layer_id);
    // Reveals the current layer just when it has changed, so that the user can scroll away from
    // it. A layer inside a collapsed folder has no row: the scroll then stays, but the id is
    // remembered all the same.
    if (!last_layer || *last_layer != s.current_layer) {
        for (std::size_t i = 0; i < pass.rows.size(); ++i)
            if (pass.rows[i].id == s.current_layer) {
                vscroll = reveal_row(vscroll, i, rows_height);
                break;
            }
        memory.set(last_layer_id, s.current_layer);
    }
    // Clamped after both the wheel and the reveal, and against this frame's row count, because
    // collapsing a folder or deleting layers shortens the list under an old scroll value.
    vscroll = std::fmin(std::fmax(std::isfinite(vscroll) ? vscroll : 0.0f, 0.0f), g.max_vscroll(pass.rows.size()));
    pass.g.vscroll = vscroll;
    // A scroll of 2.5 row heights makes row 2 the first, half of it above the view. The end row is
    // the first one starting at or below the view's bottom.
    const std::size_t first_row = std::size_t(vscroll / kRowHeight);
    std::size_t end_row = first_row;
    while (end_row < pass.rows.size() && g.row_top(end_row) < g.rows_bottom()) ++end_row;
    {
        const Timeline& timeline = s.current_timeline();
        std::unordered_map<std::uint64_t, const Layer*> by_id;
        // The visible rows' ids are entered first and filled in one pass over the layers, instead
        // of a search for each row. Where an id occurs twice the first layer wins, as in
        // `build_timeline_rows`.
        for (std::size_t i = first_row; i < end_row; ++i) by_id.try_emplace(pass.rows[i].id, nullptr);
        for (const Layer& l : timeline.layers)
            if (auto it = by_id.find(l.id); it != by_id.end() && !it->second) it->second = &l;
        for (std::size_t i = first_row; i < end_row; ++i)
            if (const Layer* l = by_id[pass.rows[i].id]) summarise_spans(pass.rows[i], *l, g.first, g.drawn);
    }

    // 8.
    const float rows_shown = std::fmin(float(double(pass.rows.size()) * kRowHeight) - vscroll, rows_height);
    ImGui::SetCursorScreenPos(vec(g.frames_left(), g.rows_top()));
    const ui::Resp frames = ui::interact("tl_frames", {g.frames_width(), std::fmax(rows_shown, 0.0f)});
    grid_input(pass, frames);
    if (frames.secondary_clicked) ImGui::OpenPopup("frame_menu");
    if (ImGui::BeginPopup("frame_menu")) {
        // The menu gets just the slot; an action put there runs in step 13, when the rows are no
        // longer in use.
        frame_context_menu(pass.slot);
        ImGui::EndPopup();
    }

    // 9.
    ImGui::PushClipRect(vec(g.left(), g.rows_top()), vec(area.max.x, g.rows_bottom()), true);
    dl->ChannelsSplit(2);
    for (std::size_t i = first_row; i < end_row; ++i) {
        const float y = g.row_top(i);
        // Keeps the widgets of layers with equal names apart.
        ImGui::PushID(int(i));
        layer_column(pass, pass.rows[i], i, y, lists);
        ImGui::PopID();
        draw_cells(pass, pass.rows[i], y);
    }
    // Merged before the playhead is drawn, so that its line lies over both channels.
    dl->ChannelsMerge();
    ImGui::PopClipRect();
    const float last_bottom = g.rows_top() + float(double(pass.rows.size()) * kRowHeight) - vscroll;

    // 10.
    const double px = g.x(s.current_frame) + 5.5;
    // Skipped outside the frame area, where the line would run through the layer column.
    if (px >= g.frames_left() && px <= area.max.x) {
        // On a pixel's centre, so that the one-point line stays one pixel of its colour.
        const double line = std::floor(px) + 0.5;
        dl->AddLine(vec(line, g.top()), vec(line, std::fmin(area.max.y, std::fmin(last_bottom, g.rows_bottom()))),
                    rgb(255, 70, 70), 1);
        dl->AddRectFilled(vec(px - 5, g.top() + 2), vec(px + 5, g.top() + 18), premul(160, 44, 44, 160), 2);
    }

    // 11.
    const float b = std::fmin(last_bottom + 2, area.max.y - kRowHeight);
    // The buttons follow the last row, but start no lower than one row height above the panel's
    // bottom, so a long layer list can't push them out of view.
    ImGui::SetCursorScreenPos(vec(g.left() + 2, b + (kRowHeight - ImGui::GetTextLineHeight()) / 2));
    ui::ButtonStyle small;
    small.small = true;
    bool first_button = true;
    for (const LayerButton& button : kLayerButtons) {
        if (!std::exchange(first_button, false)) ImGui::SameLine(0, 3);
        const bool clicked = ui::button(button.label ? button.label : tr("➕ Ebene"), small).clicked;
        ui::hover_text(tr(button.tooltip));
        // Can act at once, unlike the menus, because the rows have all been drawn by now.
        if (clicked) s.timeline_layer_ops(button.op);
    }

    // 12.
    ImGui::SetCursorScreenPos(at);
    // The widgets above were placed by hand; this item claims the whole area, so that the window's
    // layout continues after it.
    ImGui::Dummy({area.width(), area.height()});

    // 13.
    if (pass.slot) std::exchange(pass.slot, {})(s);
    app.timeline_drag = pass.drag() != nullptr || pass.header_dragged;
}

}  // namespace qz::editor_app
