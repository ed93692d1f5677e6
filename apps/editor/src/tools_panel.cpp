// The tools panel: layout, the swatches and the tool options; pick-up and apply between the settings and
// the selection.

#include "qz/editor_app/tools_panel.h"

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/property_widgets.h"
#include "qz/editor_app/translation.h"

#include <qz/core/bounds.h>
#include <qz/editor/paint_tools.h>
#include <qz/ui/colors.h>
#include <qz/ui/layout.h>
#include <qz/ui/widgets.h>

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>

namespace qz::editor_app {

namespace {

using editor::FillKind;

// The size is tied to swatch_menu, which subtracts a literal 24 to get from a grid cell to a
// document swatch. Adding or removing a colour here means changing that number too.
constexpr std::array<Rgba, 24> kBuiltin{{
    {0x00, 0x00, 0x00, 255}, {0x33, 0x33, 0x33, 255}, {0x66, 0x66, 0x66, 255}, {0x99, 0x99, 0x99, 255},
    {0xCC, 0xCC, 0xCC, 255}, {0xFF, 0xFF, 0xFF, 255}, {0xFF, 0x00, 0x00, 255}, {0xFF, 0x88, 0x00, 255},
    {0xFF, 0xDD, 0x00, 255}, {0x88, 0xDD, 0x00, 255}, {0x00, 0xBB, 0x44, 255}, {0x00, 0xCC, 0xAA, 255},
    {0x00, 0xAA, 0xFF, 255}, {0x00, 0x55, 0xFF, 255}, {0x55, 0x22, 0xFF, 255}, {0xAA, 0x00, 0xFF, 255},
    {0xFF, 0x00, 0xAA, 255}, {0xFF, 0x66, 0x88, 255}, {0x7A, 0x4A, 0x2A, 255}, {0xF0, 0xC8, 0xA0, 255},
    {0x2A, 0x3A, 0x5A, 255}, {0x33, 0x99, 0xFF, 255}, {0xFF, 0xD1, 0x66, 255}, {0x10, 0xB9, 0x81, 255},
}};

// ---- painted icons ---------------------------------------------------------------------------------------

struct IconPainter {
    ImDrawList* list;
    // The icon's box in screen pixels. Icons are drawn in fractions of it, from 0,0 at the top
    // left to 1,1 at the bottom right; at() converts, so in a 20 × 16 box the point 0.5, 0.5 lies
    // 10 right of and 8 below min.
    ImVec2 min, size;
    // Packed as ImGui packs colours by default, with the alpha in the top byte; tinted() and the
    // checks for an invisible icon rely on that.
    std::uint32_t color;

    ImVec2 at(double x, double y) const { return {min.x + float(x) * size.x, min.y + float(y) * size.y}; }
    // The icon colour with its alpha × k (straight alpha).
    std::uint32_t tinted(double k) const {
        const double a = double(color >> 24) * k;
        // For alpha 255 and k = 0.25 this rounds 63.75 to 64. The bounds are long literals because
        // lround returns long and std::clamp needs one common type.
        const auto alpha = std::uint32_t(std::clamp(std::lround(a), 0L, 255L));
        return (color & 0x00FFFFFF) | alpha << 24;
    }
    std::vector<ImVec2> points(std::initializer_list<std::pair<double, double>> pts) const {
        std::vector<ImVec2> out;
        for (auto [x, y] : pts) out.push_back(at(x, y));
        return out;
    }
    void outline(const std::vector<ImVec2>& p, bool closed) const {
        // The shift binds tighter than the comparison, so this tests the alpha byte: a fully
        // transparent icon gets no outline.
        if (color >> 24 == 0) return;
        list->AddPolyline(p.data(), int(p.size()), color, closed ? ImDrawFlags_Closed : ImDrawFlags_None, 1.6f);
    }
    // Takes its own colour, unlike outline and line, so that a shape can be filled with a tinted
    // colour and outlined with the full one.
    void fill(const std::vector<ImVec2>& p, std::uint32_t c) const {
        std::vector<ui::Point> pts;
        for (const ImVec2& v : p) pts.push_back({v.x, v.y});
        ui::fill_polygon(list, pts, c);
    }
    void line(double x0, double y0, double x1, double y1, float width) const {
        list->AddLine(at(x0, y0), at(x1, y1), color, width);
    }
};

// Has a case for each tool whose glyph in kTools is null. Tools with a glyph reach the default and
// paint nothing, and so would a new tool with a null glyph and no case here: its button would stay
// blank.
void paint_icon(editor::Tool tool, const IconPainter& p) {
    using editor::Tool;
    // Shared by the two selection tools, which differ in the fill: faint with an outline for one,
    // solid with a small square for the other. Being static, the list keeps its backing array
    // alive between calls.
    static const std::initializer_list<std::pair<double, double>> arrow = {
        {0.25, 0.05}, {0.25, 0.85}, {0.45, 0.65}, {0.6, 0.98}, {0.72, 0.92}, {0.58, 0.6}, {0.85, 0.6}};
    switch (tool) {
    case Tool::Selection: {
        const auto a = p.points(arrow);
        p.fill(a, p.tinted(0.25));
        p.outline(a, true);
        break;
    }
    case Tool::Subselection: {
        p.fill(p.points(arrow), p.color);
        const ImVec2 c = p.at(0.85, 0.12);
        // The square is 5 pixels wide whatever the icon's size; only its centre scales with the
        // box.
        p.list->AddRectFilled({c.x - 2.5f, c.y - 2.5f}, {c.x + 2.5f, c.y + 2.5f}, p.color);
        break;
    }
    case Tool::Lasso:
        p.outline(p.points({{0.5, 0.1}, {0.85, 0.2}, {0.95, 0.45}, {0.7, 0.65}, {0.35, 0.62}, {0.08, 0.4}, {0.2, 0.18}}), true);
        // The tail starts at 0.35, 0.62, a corner of the loop above, so moving that corner means
        // moving this point as well.
        p.outline(p.points({{0.35, 0.62}, {0.3, 0.8}, {0.42, 0.95}}), false);
        break;
    case Tool::Pen:
        p.outline(p.points({{0.5, 0.05}, {0.8, 0.55}, {0.62, 0.95}, {0.38, 0.95}, {0.2, 0.55}}), true);
        p.line(0.5, 0.05, 0.5, 0.6, 1.6f);
        p.list->AddCircleFilled(p.at(0.5, 0.62), 2, p.color);
        break;
    case Tool::Line: p.line(0.1, 0.9, 0.9, 0.1, 2); break;
    case Tool::Rectangle:
        p.list->AddRectFilled(p.at(0.08, 0.2), p.at(0.92, 0.8), p.tinted(0.35), 1);
        if (p.color >> 24) p.list->AddRect(p.at(0.08, 0.2), p.at(0.92, 0.8), p.color, 1, 0, 1.6f);
        break;
    case Tool::Ellipse:
        // The radius comes from the height alone, so the circle stays round in a box that is wider
        // than high.
        p.list->AddCircleFilled(p.at(0.5, 0.5), 0.42f * p.size.y, p.tinted(0.35));
        if (p.color >> 24) p.list->AddCircle(p.at(0.5, 0.5), 0.42f * p.size.y, p.color, 0, 1.6f);
        break;
    case Tool::PolygonStar: {
        std::vector<ImVec2> star;
        // Ten corners 36° apart, alternating between the outer radius 0.48 and the inner 0.22,
        // make five points. The −90° turns the first one upwards: k = 0 lands at 0.5, 0.04, and k
        // = 5 is the inner corner straight below the centre at 0.5, 0.74.
        for (int k = 0; k < 10; ++k) {
            const double angle = (k * 36.0 - 90.0) * M_PI / 180.0, r = k % 2 == 0 ? 0.48 : 0.22;
            star.push_back(p.at(0.5 + r * std::cos(angle), 0.52 + r * std::sin(angle)));
        }
        p.outline(star, true);
        break;
    }
    case Tool::Brush:
        p.line(0.55, 0.45, 0.95, 0.05, 2);
        p.fill(p.points({{0.1, 0.95}, {0.18, 0.62}, {0.4, 0.45}, {0.58, 0.55}, {0.55, 0.75}, {0.35, 0.9}}), p.color);
        break;
    case Tool::Text: {
        const float size = 1.25f * p.size.y;
        ImFont* font = ImGui::GetFont();
        // The huge width limit and the wrap width 0 measure the letter unwrapped; half of the
        // space left over on each axis then centres it.
        const ImVec2 text = font->CalcTextSizeA(size, 1e9f, 0, "T");
        p.list->AddText(font, size, {p.min.x + (p.size.x - text.x) / 2, p.min.y + (p.size.y - text.y) / 2}, p.color, "T");
        break;
    }
    case Tool::Eyedropper:
        p.line(0.12, 0.88, 0.62, 0.38, 2.4f);
        p.list->AddCircleFilled(p.at(0.75, 0.25), 0.2f * p.size.y, p.color);
        p.line(0.5, 0.25, 0.75, 0.5, 2);
        break;
    case Tool::Eraser: {
        const auto block = p.points({{0.15, 0.6}, {0.55, 0.15}, {0.9, 0.45}, {0.5, 0.9}});
        p.fill(block, p.tinted(0.3));
        p.outline(block, true);
        p.line(0.33, 0.4, 0.7, 0.72, 1.6f);
        break;
    }
    case Tool::GradientTransform:
        // Six strips, each 0.15 wide, run from 0.05 to 0.95 with alpha factors 0, 1/6 and so on up
        // to 5/6. The first strip is thus invisible, and the frame drawn afterwards closes the
        // shape on that side.
        for (int j = 0; j < 6; ++j)
            p.list->AddRectFilled(p.at(0.05 + 0.15 * j, 0.25), p.at(0.05 + 0.15 * (j + 1), 0.75), p.tinted(j / 6.0));
        if (p.color >> 24) p.list->AddRect(p.at(0.05, 0.25), p.at(0.95, 0.75), p.color, 0, 0, 1.6f);
        break;
    default: break;
    }
}

struct ToolInfo {
    editor::Tool tool;
    // Serves as the translation key of the tooltip and, after "##", as part of the button's ImGui
    // label.
    const char* name;
    const char* glyph;  // null: a painted icon
};
// The buttons appear in this order, and the index is pushed as their ImGui ID.
constexpr std::array<ToolInfo, 18> kTools{{
    {editor::Tool::Selection, "Auswahl (V)", nullptr},
    {editor::Tool::Subselection, "Unterauswahl (A)", nullptr},
    {editor::Tool::Lasso, "Lasso (L)", nullptr},
    {editor::Tool::Pen, "Zeichenstift (P)", nullptr},
    {editor::Tool::Line, "Linie (N)", nullptr},
    {editor::Tool::Rectangle, "Rechteck (R)", nullptr},
    {editor::Tool::Ellipse, "Ellipse (O)", nullptr},
    {editor::Tool::PolygonStar, "Polygon/Stern (U)", nullptr},
    {editor::Tool::Pencil, "Stift (Y)", "✏"},
    {editor::Tool::Brush, "Pinsel (B)", nullptr},
    {editor::Tool::Text, "Text (T)", nullptr},
    {editor::Tool::PaintBucket, "Farbeimer (K)", "💧"},
    {editor::Tool::InkBottle, "Tintenfass (S)", "🖊"},
    {editor::Tool::Eyedropper, "Pipette (I)", nullptr},
    {editor::Tool::Eraser, "Radiergummi (E)", nullptr},
    {editor::Tool::GradientTransform, "Farbverlauf transformieren (F)", nullptr},
    {editor::Tool::Hand, "Hand (H)", "✋"},
    {editor::Tool::Zoom, "Zoom (Z)", "🔍"},
}};

// Shows the settings of the current tool only and writes them straight into the state. Tools
// without a case here have no options.
void tool_options(editor::EditorState& s) {
    using editor::Tool;
    auto hint = [](const char* text) { ui::label(tr(text), {.weak = true, .wrap = true}); };
    switch (s.tool) {
    case Tool::Subselection: hint("Punkte ziehen. Alt+Ziehen an einer Ecke erzeugt Kurvengriffe, Entf löscht den Punkt."); break;
    case Tool::Pen: hint("Klicken = Ecke, Ziehen = Kurve. Auf den ersten Punkt klicken schließt die Form, Doppelklick oder Enter beendet."); break;
    case Tool::Rectangle:
        ui::label(tr("Eckenradius"));
        ui::number_field("##corner", s.corner_radius, ui::NumberOptions::range(0, 500));
        break;
    case Tool::PolygonStar: {
        ui::checkbox(tr("Stern"), s.star);
        ui::label(tr(s.star ? "Zacken" : "Ecken"));
        // The field edits a double while the state holds an integer, so a copy goes through it. It
        // is written back only on a change, clamped before rounding: 5.6 becomes 6, and 70 becomes
        // 64.
        double corners = s.corners;
        if (ui::number_field("##corners", corners, ui::NumberOptions::range(3, 64)).changed)
            s.corners = std::uint32_t(std::lround(std::clamp(corners, 3.0, 64.0)));
        if (s.star) {
            ui::label(tr("Innenradius"));
            ui::slider("##inner", s.inner_radius, ui::NumberOptions::range(0.05, 1.0, 0.01));
        }
        break;
    }
    case Tool::Brush: hint("Pinselgröße = 3× Kontur"); break;
    case Tool::Text:
        ui::label(tr("Schriftgröße"));
        ui::number_field("##fontsize", s.font_size, ui::NumberOptions::range(4, 500));
        font_combo(s.tool_font, "##toolfont", 76);
        text_style_toggles(s.bold, s.italic);
        break;
    case Tool::Eraser:
        ui::label(tr("Größe"));
        ui::number_field("##erasersize", s.eraser_size, ui::NumberOptions::range(1, 400, 1, 0, " px"));
        hint("Umschalt: nur aktuelle Ebene");
        break;
    case Tool::GradientTransform: hint("Griffe ziehen, um Verlauf oder Bitmap-Füllung zu verschieben, drehen und skalieren."); break;
    default: break;
    }
}

// Returns the untranslated key; the caller passes it through tr. Solid leaves the switch and gets
// the text at the end, as would a value outside the enum.
const char* fill_kind_text(FillKind k) {
    switch (k) {
    case FillKind::LinearGradient: return "Linear";
    case FillKind::RadialGradient: return "Radial";
    case FillKind::Solid: break;
    }
    return "Farbe";
}

// Null for a paint that is neither a linear nor a radial gradient. The pointer leads into p, so it
// holds only as long as that paint lives and keeps its kind.
const std::vector<GradientStop>* stops_of(const Paint& p) {
    if (const auto* l = p.get<Paint::Linear>()) return &l->stops;
    if (const auto* r = p.get<Paint::Radial>()) return &r->stops;
    return nullptr;
}

}  // namespace

// A view of the constant table, which lives as long as the program, so callers may keep the span.
std::span<const Rgba> builtin_swatches() { return kBuiltin; }

// ---- widgets ---------------------------------------------------------------------------------------------

void tool_palette(editor::EditorState& s) {
    for (std::size_t i = 0; i < kTools.size(); ++i) {
        const ToolInfo& info = kTools[i];
        const bool current = s.tool == info.tool;
        ui::next_cell();
        ImGui::PushID(int(i));
        ui::ButtonStyle style;
        style.selected = current;
        style.min_size = {34, 30};
        if (info.glyph) style.font = ui::ui_context().fonts.large;
        // ImGui hides what follows "##" but counts it in the ID. A painted icon gets a blank as
        // its visible text and is drawn over the button afterwards.
        const std::string label = std::string(info.glyph ? info.glyph : " ") + "##" + info.name;
        const ui::Resp r = ui::button(label.c_str(), style);
        if (!info.glyph) {
            // A 7-pixel margin on each side: a button of the minimum size, 34 × 30, leaves 20 × 16
            // for the icon.
            const ImVec2 lo{r.rect.min.x + 7, r.rect.min.y + 7}, hi{r.rect.max.x - 7, r.rect.max.y - 7};
            const std::uint32_t color = current ? IM_COL32(61, 155, 255, 255) : ImGui::GetColorU32(ImGuiCol_Text);
            paint_icon(info.tool, {ImGui::GetWindowDrawList(), lo, {hi.x - lo.x, hi.y - lo.y}, color});
        }
        ui::hover_text(tr(info.name));
        if (r.clicked) {
            s.tool = info.tool;
            s.editing_text.reset();
            // Picking another tool drops the points of an unfinished pen path; clicking the pen
            // again keeps them.
            if (info.tool != editor::Tool::Pen) s.pen_points.clear();
        }
        ImGui::PopID();
    }
}

void fill_color_row(Rgba& fill_color, bool& fill_on, FillKind fill_kind, Rgba& gradient_color) {
    ui::checkbox("##fillon", fill_on);
    ImGui::SameLine();
    if (fill_kind != FillKind::Solid) {
        // Two colour fields share the row for a gradient, so both the spacing and the item width
        // shrink. Each push needs its pop below, or the narrow layout would carry over to later
        // widgets. The vertical spacing keeps its value.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {3, ImGui::GetStyle().ItemSpacing.y});
        ImGui::PushItemWidth(28);
        rgba_edit("##fill", fill_color);
        ImGui::SameLine();
        // The first field holds the colour of the gradient's first stop and this one that of its
        // last, as pick_up_paint and refill_selected_shapes use them.
        rgba_edit("##gradient", gradient_color);
        ImGui::PopItemWidth();
        ImGui::PopStyleVar();
    } else {
        rgba_edit("##fill", fill_color);
    }
}

void fill_kind_choices(FillKind& fill_kind) {
    constexpr std::pair<const char*, FillKind> kinds[] = {
        {"Farbe", FillKind::Solid}, {"Linearer Verlauf", FillKind::LinearGradient}, {"Radialer Verlauf", FillKind::RadialGradient}};
    for (auto [text, kind] : kinds)
        if (ui::selectable(tr(text), fill_kind == kind).clicked) fill_kind = kind;
}

void stroke_color_row(Rgba& stroke_color, bool& stroke_on) {
    ui::checkbox("##strokeon", stroke_on);
    ImGui::SameLine();
    rgba_edit("##stroke", stroke_color);
}

void text_style_toggles(bool& bold, bool& italic) {
    ui::ButtonStyle b;
    b.selected = bold;
    b.font = ui::ui_context().fonts.bold;
    // The style was filled in before the click, so the highlight follows in the next frame.
    if (ui::button(tr("B"), b).clicked) bold = !bold;
    ui::hover_text(tr("Fett"));
    ImGui::SameLine();
    ui::ButtonStyle i;
    i.selected = italic;
    i.font = ui::ui_context().fonts.italic;
    if (ui::button(tr("I"), i).clicked) italic = !italic;
    ui::hover_text(tr("Kursiv"));
}

void swatch_menu(std::size_t cell, std::optional<std::size_t>& remove) {
    if (ui::button(tr("Farbfeld entfernen")).clicked) {
        // The grid lists the 24 built-in colours first, so cell 26 is document swatch 2. The menu
        // opens only for removable cells, which start at 24, so this can't go below zero. The
        // index is only noted here; tools_panel erases the entry once the grid is done.
        remove = cell - 24;
        ImGui::CloseCurrentPopup();
    }
}

void swatch_editor(std::span<const SwatchEntry> swatches, Rgba& fill_color, Rgba& stroke_color, bool& fill_on,
                   bool& stroke_on, std::optional<std::size_t>& remove) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (std::size_t cell = 0; cell < swatches.size(); ++cell) {
        const SwatchEntry& e = swatches[cell];
        ui::next_cell();
        // The cells share the names "##swatch" and "swatchmenu"; the pushed index gives each its
        // own widget and popup.
        ImGui::PushID(int(cell));
        const ui::Resp r = ui::interact("##swatch", {12, 12});
        const Rgba c = e.color;
        // Only cells in view are painted: thousands of swatches would overflow one draw list. The painter
        // blends straight alpha, so the colour goes as it is.
        if (ImGui::IsItemVisible()) {
            list->AddRectFilled({r.rect.min.x, r.rect.min.y}, {r.rect.max.x, r.rect.max.y}, IM_COL32(c.r, c.g, c.b, c.a), 1);
            list->AddRect({r.rect.min.x, r.rect.min.y}, {r.rect.max.x, r.rect.max.y}, IM_COL32(80, 80, 80, 255), 1, 0, 1);
        }
        ui::hover_text(tr("Klick = Füllung, Rechtsklick = Kontur"));
        if (r.clicked) {
            // Only the colour and the switch change, not the fill kind: with a gradient chosen,
            // the click sets the colour of its first stop.
            fill_color = c;
            fill_on = true;
        }
        if (r.secondary_clicked) {
            stroke_color = c;
            stroke_on = true;
            // A right click on a document swatch thus does both: it sets the stroke colour and
            // opens the menu for removing it.
            if (e.removable) ImGui::OpenPopup("swatchmenu");
        }
        if (e.removable && ImGui::BeginPopup("swatchmenu")) {
            swatch_menu(cell, remove);
            ImGui::EndPopup();
        }
        ImGui::PopID();
    }
}

// ---- pick-up and apply -----------------------------------------------------------------------------------

PaintSettings PaintSettings::of(const editor::EditorState& s) {
    // The values are matched by position, so this order has to follow that of the members. A
    // setting left out here would go unnoticed by apply_paint, which compares two such snapshots.
    return {s.fill_on, s.fill_color, s.gradient_color, s.fill_kind, s.stroke_on, s.stroke_color, s.stroke_width,
            s.dash, s.width_profile};
}

void pick_up_paint(editor::EditorState& s) {
    if (s.panel_selection == s.selection) return;
    // Noted before the early returns, so an empty selection or an element without paint also
    // counts as seen. The settings are loaded once per selection change; loading them in each
    // frame would overwrite what the user sets in the panel.
    s.panel_selection = s.selection;
    std::vector<editor::StageItem> items = s.stage_items();
    editor::retain_selected_items(items, s);
    if (items.empty()) return;
    // With several elements selected, the first one in stage order that remains supplies the
    // settings.
    const Element& e = items.front().element;
    if (const TextBox* t = e.get<TextBox>()) {
        s.fill_color = t->color;
        return;
    }
    const Shape* shape = e.get<Shape>();
    if (!shape) return;
    // A shape without a fill leaves the fill settings as they were, and a paint that is neither
    // solid nor a gradient does too. The switches fill_on and stroke_on aren't touched here.
    if (shape->fill) {
        if (const auto* solid = shape->fill->get<Paint::Solid>()) {
            s.fill_color = solid->color;
            s.fill_kind = FillKind::Solid;
        } else if (const std::vector<GradientStop>* stops = stops_of(*shape->fill)) {
            s.fill_kind = shape->fill->get<Paint::Linear>() ? FillKind::LinearGradient : FillKind::RadialGradient;
            // A gradient with a single stop gives both colours the same value; one without stops
            // changes only the fill kind.
            if (!stops->empty()) {
                s.fill_color = stops->front().color;
                s.gradient_color = stops->back().color;
            }
        }
    }
    if (const StrokeStyle* st = shape->stroke ? &*shape->stroke : nullptr) {
        // The panel holds one plain colour for the stroke, so any stroke paint is reduced to one
        // here.
        s.stroke_color = editor::paint_preview_color(st->paint);
        s.stroke_width = editor::held_stroke_width(st->width);
        s.dash = st->dash;
        s.width_profile = {st->taper[0], st->taper[1]};
    }
}

// Pairs each selected element's id with its new fill and changes nothing itself; apply_paint
// writes the result. Elements that aren't shapes stay in the list with an empty fill, so there is
// one entry per item, in the same order.
std::vector<std::pair<std::uint64_t, std::optional<Paint>>> refill_selected_shapes(
    const std::vector<editor::StageItem>& selected, FillKind fill_kind, Rgba fill_color, Rgba gradient_color,
    const editor::EditorState& state) {
    std::vector<std::pair<std::uint64_t, std::optional<Paint>>> out;
    out.reserve(selected.size());
    for (const editor::StageItem& item : selected) {
        const Shape* shape = item.element.get<Shape>();
        if (!shape) {
            out.emplace_back(item.element.id, std::nullopt);
            continue;
        }
        const Paint* fill = shape->fill ? &*shape->fill : nullptr;
        // A gradient that already has the chosen kind is recoloured, not rebuilt, so its placement
        // and inner stops survive. Stops red, white, blue with green and black chosen become
        // green, white, black.
        const bool same_kind = fill && ((fill_kind == FillKind::LinearGradient && fill->get<Paint::Linear>()) ||
                                        (fill_kind == FillKind::RadialGradient && fill->get<Paint::Radial>()));
        if (same_kind) {
            Paint recoloured = *fill;
            // same_kind guarantees that the copy holds one of the two gradient types, so the
            // second pointer isn't null when the first one is.
            std::vector<GradientStop>& stops = recoloured.get<Paint::Linear>() ? recoloured.get<Paint::Linear>()->stops
                                                                               : recoloured.get<Paint::Radial>()->stops;
            // A single stop takes the fill colour only; the gradient colour needs a second stop to
            // go to.
            if (!stops.empty()) stops.front().color = fill_color;
            if (stops.size() > 1) stops.back().color = gradient_color;
            out.emplace_back(item.element.id, std::move(recoloured));
        } else {
            // Solid fills, a switch of the kind and shapes that had no fill end up here: the
            // tool's own fill is built anew, given the bounds of the shape's path.
            out.emplace_back(item.element.id, state.tool_fill(fill_color, path_bounds(shape->path)));
        }
    }
    return out;
}

// Finds out what the user changed by comparing the settings with the snapshot from before the
// widgets ran, so the swap button and the swatches count as well as the fields. Fill and stroke
// are tracked apart: a new stroke width leaves the fills alone.
void apply_paint(editor::EditorState& s, const PaintSettings& before) {
    const PaintSettings now = PaintSettings::of(s);
    const bool fill_changed = now.fill_on != before.fill_on || now.fill_color != before.fill_color ||
                              now.gradient_color != before.gradient_color || now.fill_kind != before.fill_kind;
    const bool stroke_changed = now.stroke_on != before.stroke_on || now.stroke_color != before.stroke_color ||
                                now.stroke_width != before.stroke_width || now.dash != before.dash ||
                                now.width_profile != before.width_profile;
    // While text is being edited or nothing is selected, the new settings stay in the state but
    // touch no element.
    if ((!fill_changed && !stroke_changed) || s.editing_text || s.selection.empty()) return;

    // One complete style for all selected shapes. Changing just the width therefore also writes
    // the panel's colour, dash and taper to each of them.
    StrokeStyle stroke;
    stroke.paint = Paint::solid(s.stroke_color);
    stroke.width = s.stroke_width;
    stroke.cap = LineCap::Round;
    stroke.join = LineJoin::Round;
    stroke.dash = s.dash;
    stroke.taper = {s.width_profile.first, s.width_profile.second};

    // The new fills are worked out from the stage items before the edit begins and are then looked
    // up by element id. If an id occurs twice, try_emplace keeps the first paint.
    std::unordered_map<std::uint64_t, std::optional<Paint>> fills;
    if (fill_changed) {
        std::vector<editor::StageItem> items = s.stage_items();
        editor::retain_selected_items(items, s);
        for (auto& [id, paint] : refill_selected_shapes(items, s.fill_kind, s.fill_color, s.gradient_color, s))
            fills.try_emplace(id, std::move(paint));
    }
    s.edit_selected_elements([&](Element& e) {
        if (TextBox* t = e.get<TextBox>()) {
            // Text follows the fill colour even with the fill switched off, and it ignores the
            // stroke settings.
            if (fill_changed) t->color = s.fill_color;
            return;
        }
        Shape* shape = e.get<Shape>();
        if (!shape) return;
        if (fill_changed) {
            if (s.fill_on) {
                auto it = fills.find(e.id);
                shape->fill = it == fills.end() ? std::nullopt : it->second;
            } else if (shape->stroke) {
                // The fill goes only if a stroke remains, and the stroke below only if a fill
                // remains, so switching off can't leave a shape with neither. The fill is handled
                // first: if both were switched off in one pass, a shape with both would lose its
                // fill and keep its stroke.
                shape->fill.reset();
            }
        }
        if (stroke_changed) {
            if (s.stroke_on) shape->stroke = stroke;
            else if (shape->fill) shape->stroke.reset();
        }
    });
}

// ---- the panel -------------------------------------------------------------------------------------------

void tools_scroll(EditorApp& app, ui::FrameContext&) {
    const ImVec2 room = ImGui::GetContentRegionAvail();
    // The minimum of 64 keeps the size positive, since ImGui reads zero or negative child sizes as
    // relative to the room left.
    if (ImGui::BeginChild("toolscroll", {std::fmax(room.x, 64.0f), std::fmax(room.y, 64.0f)}))
        tools_panel(app.state);
    // ImGui wants EndChild after each BeginChild, even one that returned false, so it stands
    // outside the condition.
    ImGui::EndChild();
}

void tools_panel(editor::EditorState& s) {
    ImGui::Dummy({0, 4});
    if (ui::begin_grid("tools", {4, 4}, 2)) {
        tool_palette(s);
        ui::end_grid();
    }
    ImGui::Separator();

    pick_up_paint(s);
    // Taken after pick_up_paint and before the widgets. Taken any earlier, the settings just
    // loaded from a new selection would look like a change by the user, and apply_paint would
    // paint the first element's look onto all the others.
    const PaintSettings before = PaintSettings::of(s);

    ui::label(tr("Füllung"));
    fill_color_row(s.fill_color, s.fill_on, s.fill_kind, s.gradient_color);
    if (ui::begin_combo("##fillmode", tr(fill_kind_text(s.fill_kind)), 70).open) {
        fill_kind_choices(s.fill_kind);
        ui::end_combo();
    }
    ui::label(tr("Kontur"));
    stroke_color_row(s.stroke_color, s.stroke_on);
    ui::number_field("##strokewidth", s.stroke_width, ui::NumberOptions::range(0.1, 200, 0.1, 0, " px"));
    stroke_style_combo(s.dash, "##tooldash");
    width_profile_combo(s.width_profile.first, s.width_profile.second, "##tooltaper");
    // When the colours differ, both count as changed, so the swap reaches the fill and the stroke
    // of the selection. The gradient colour stays out of it.
    if (ui::button(tr("Tauschen")).clicked) std::swap(s.fill_color, s.stroke_color);
    ui::hover_text(tr("Füll- und Konturfarbe tauschen"));

    ui::label(tr("Farbfelder"));
    std::vector<SwatchEntry> swatches;
    swatches.reserve(kBuiltin.size() + s.document.swatches.size());
    // Built-in colours come first and can't be removed; swatch_menu depends on this order for its
    // index.
    for (const Rgba& c : kBuiltin) swatches.push_back({c, false});
    for (const Rgba& c : s.document.swatches) swatches.push_back({c, true});
    std::optional<std::size_t> remove;
    if (ui::begin_grid("swatches", {2, 2}, 6)) {
        swatch_editor(swatches, s.fill_color, s.stroke_color, s.fill_on, s.stroke_on, remove);
        ui::end_grid();
    }
    // The erase waits until the grid is drawn, and the index is checked against the list once
    // more.
    if (remove && *remove < s.document.swatches.size()) {
        s.document.swatches.erase(s.document.swatches.begin() + std::ptrdiff_t(*remove));
        s.pending_change = true;
    }
    // A colour the document already holds isn't added again. The built-in ones aren't compared, so
    // black can be stored as a document swatch too.
    if (ui::button(tr("+ Füllfarbe merken")).clicked &&
        std::find(s.document.swatches.begin(), s.document.swatches.end(), s.fill_color) == s.document.swatches.end()) {
        s.document.swatches.push_back(s.fill_color);
        s.pending_change = true;
    }

    // Has to come after the last widget that changes a paint setting; the next frame's snapshot
    // would already contain a later change and hide it.
    apply_paint(s, before);
    ImGui::Separator();
    tool_options(s);
}

}  // namespace qz::editor_app
