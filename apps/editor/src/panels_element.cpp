// The section of one selected element: a working copy edited by the common rows, the filters block and the
// section of its kind, then written back into the document when it differs from the element it was made
// of. The gradient bar of a shape's fill lives here too.

#include "panels_p.h"

#include "qz/editor_app/properties_panel.h"
#include "qz/editor_app/property_widgets.h"

#include <qz/core/color.h>
#include <qz/editor/edit_rules.h>
#include <qz/editor/queries.h>
#include <qz/editor/snapshot.h>

#include <cmath>

namespace qz::editor_app {

using namespace panels;

namespace {

const char* kind_heading(const Element& e) {
    switch (e.kind.index()) {
    case 0: return "Form";
    case 1: return "Symbol-Instanz";
    case 2: return "Text";
    case 3: return "Bitmap";
    default: return "Gruppe";
    }
}

double clamp01(double v) { return std::isnan(v) ? 0 : std::fmin(std::fmax(v, 0.0), 1.0); }

std::uint32_t im_color(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// The bar of a gradient's stops. The stops are shown in offset order but stay in the document's order:
// drags, additions and removals act on a stop's own index, so merely showing the bar changes nothing.
void gradient_bar(std::vector<GradientStop>& stops) {
    ImGui::Separator();
    ui::strong(tr("Farbverlauf"));
    const std::vector<std::size_t> order = sorted_stop_order(stops);
    const float w = std::fmax(std::fmin(ImGui::GetContentRegionAvail().x, 260.0f), 10.0f), h = 22;
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const float bottom = p0.y + h;
    const ui::Resp bar = ui::interact("##gbar", {w, h});
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect({p0.x - 8, p0.y - 8}, {p0.x + w + 8, bottom + 8}, true);
    for (int i = 0; i < 48; ++i) {
        const Rgba c = gradient_color_at(stops, order, (i + 0.5) / 48);
        dl->AddRectFilled({p0.x + i * w / 48, p0.y}, {p0.x + (i + 1) * w / 48 + 0.5f, bottom}, im_color(c));
    }
    dl->AddRect(p0, {p0.x + w, bottom}, IM_COL32(90, 90, 90, 255), 0, 0, 1);

    ui::Memory& memory = ui::ui_context().memory;
    const ImGuiID drag_key = ImGui::GetID("gstop");
    std::optional<std::size_t> dragged;
    if (const auto* kept = memory.get<std::size_t>(drag_key)) dragged = *kept;
    std::optional<std::size_t> removal;
    for (std::size_t index : order) {
        GradientStop& stop = stops[index];
        const float x = p0.x + float(clamp01(stop.offset)) * w;  // placed before this frame's drag
        ImGui::PushID(int(index));
        ImGui::SetCursorScreenPos({x - 5, bottom});
        const ui::Resp handle = ui::interact("##stop", {10, 10});
        if (handle.drag_started) dragged = index;
        if (handle.dragged && dragged == index && handle.interact_pos)
            stop.offset = float(clamp01((handle.interact_pos->x - p0.x) / w));
        if (handle.drag_stopped) dragged.reset();
        const ImVec2 tri[3] = {{x, bottom}, {x + 5, bottom + 8}, {x - 5, bottom + 8}};
        dl->AddConvexPolyFilled(tri, 3, im_color(stop.color));
        dl->AddPolyline(tri, 3, IM_COL32(255, 255, 255, 255), ImDrawFlags_Closed, 1);
        if (handle.secondary_clicked) ImGui::OpenPopup("stopmenu");
        if (ImGui::BeginPopup("stopmenu")) {
            gradient_stop_menu(removal, index);
            ImGui::EndPopup();
        }
        ImGui::PopID();
    }
    dl->PopClipRect();
    if (dragged) memory.set(drag_key, *dragged);
    else memory.remove(drag_key);

    if (removal && stops.size() > 2 && *removal < stops.size()) stops.erase(stops.begin() + std::ptrdiff_t(*removal));
    if (bar.clicked && bar.interact_pos) {
        const double t = clamp01((bar.interact_pos->x - p0.x) / w);
        const std::vector<std::size_t> now = sorted_stop_order(stops);
        stops.push_back({float(t), gradient_color_at(stops, now, t)});
    }

    ImGui::SetCursorScreenPos({p0.x, bottom + 10});
    ImGui::Dummy({w, 10});
    gradient_stop_colors(stops);
    ui::TextStyle hint;
    hint.weak = true;
    hint.wrap = true;
    ui::label(tr("Klick auf den Balken fügt einen Farbstopp hinzu, Rechtsklick auf einen Stopp entfernt ihn."), hint);
}

// The edited symbol while a symbol is edited: the last of the edit path, else the edit target's symbol.
std::optional<std::uint64_t> edited_symbol(const editor::EditorState& state) {
    if (!state.edit_path.empty()) return state.edit_path.back();
    if (state.edit_target.kind == TimelineRef::Kind::Symbol) return state.edit_target.id;
    return std::nullopt;
}

void write_back(editor::EditorState& state, const Element& given, const Element& copy) {
    if (editor::elements_equal(copy, given)) return;
    // What is not finite would never compare equal again: every checkpoint would become an undo step.
    if (!editor::is_finite(copy)) return;
    if (const auto* instance = copy.get<Instance>()) {
        const auto edited = edited_symbol(state);
        if (edited && state.document.symbol_contains(instance->symbol, *edited)) {
            state.status = tr("Ein Symbol kann sich nicht selbst enthalten");
            return;
        }
    }
    state.edit_selected_elements([&](Element& e) {
        Element replacement = copy;
        replacement.id = e.id;
        e = std::move(replacement);
    });
}

}  // namespace

void gradient_stop_menu(std::optional<std::size_t>& removal, std::size_t index) {
    if (ui::button(tr("Farbstopp entfernen")).clicked) {
        removal = index;
        ImGui::CloseCurrentPopup();
    }
}

namespace panels {

void shape_section(Shape& shape, const Document& document) {
    if (ui::begin_grid("##shapeprops", {8, 4}, 2)) {
        element_paint_editor(shape.path, shape.fill, shape.stroke, document);
        ui::end_grid();
    }
    if (!shape.fill) return;
    if (auto* l = shape.fill->get<Paint::Linear>()) gradient_bar(l->stops);
    else if (auto* r = shape.fill->get<Paint::Radial>()) gradient_bar(r->stops);
}

}  // namespace panels

void element_properties(editor::EditorState& state, Element given) {
    Element copy = given;
    ui::heading(kind_heading(copy));
    if (ui::begin_grid("##elprops", {8, 4}, 2)) {
        instance_properties(copy, state, given);
        ui::end_grid();
    }
    filters_block(copy.filters);
    ImGui::Separator();

    if (auto* instance = copy.get<Instance>()) {
        const Symbol* symbol = state.document.find_symbol(instance->symbol);
        const std::string name = symbol ? symbol->name : "?";
        if (ui::begin_grid("##instprops", {8, 4}, 2)) {
            symbol_instance_properties(name, editor::symbol_rows(state.document.symbols), *instance);
            ui::end_grid();
        }
        if (ui::button(tr("✏ Symbol bearbeiten")).clicked) {
            state.enter_symbol(instance->symbol);
            return;  // the frame's other edits are dropped
        }
    } else if (auto* text = copy.get<TextBox>()) {
        text_section(state, copy.id, *text);
    } else if (auto* bitmap = copy.get<Bitmap>()) {
        const Asset* asset = state.document.find_asset(bitmap->asset);
        if (const AssetImage* image = asset ? asset->image() : nullptr)
            ui::label(asset->name + "  (" + std::to_string(image->width) + "×" + std::to_string(image->height) + ")");
    } else if (auto* group = copy.get<Group>()) {
        ui::label(trf("Gruppe mit {} Elementen", group->elements.size()));
        if (ui::button(tr("Gruppierung aufheben (Strg+Umschalt+G)")).clicked) {
            state.ungroup();
            return;
        }
    } else if (auto* shape = copy.get<Shape>()) {
        shape_section(*shape, state.document);
    }
    write_back(state, given, copy);
}

}  // namespace qz::editor_app
