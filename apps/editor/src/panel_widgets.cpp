// Small widgets of the timeline and the panels.

#include "qz/editor_app/panel_widgets.h"

#include "qz/editor_app/translation.h"

#include <qz/ui/layout.h>

#include <imgui.h>

#include <charconv>

namespace qz::editor_app {

namespace {

// The shortest decimal text that reads back as the same double.
std::string shortest(double v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

template <class T> void value_items(T& current, std::initializer_list<std::pair<const char*, T>> items) {
    for (const auto& [german, value] : items)
        if (ui::selectable(tr(german), current == value).clicked) current = value;
}

}  // namespace

bool icon_toggle_button(bool on, const char* icon, const char* tooltip) {
    ui::ButtonStyle style;
    style.frame = false;
    style.small = true;
    style.text_color = on ? IM_COL32(255, 255, 255, 255) : IM_COL32(90, 90, 90, 255);
    bool clicked = ui::button(icon, style).clicked;
    ui::hover_text(tr(tooltip));
    return clicked;
}

bool toolbar_button(const char* label, const char* tooltip) {
    bool clicked = ui::button(tr(label)).clicked;
    ui::hover_text(tr(tooltip));
    return clicked;
}

void line_cap_items(LineCap& cap) {
    value_items(cap, {{"Rund", LineCap::Round}, {"Flach", LineCap::Butt}, {"Quadrat", LineCap::Square}});
}

void line_join_items(LineJoin& join) {
    value_items(join, {{"Rund", LineJoin::Round}, {"Spitz", LineJoin::Miter}, {"Schräg", LineJoin::Bevel}});
}

ui::Resp filter_offset_fields(double& dx, double& dy) {
    ui::NumberOptions o;
    o.speed = 0.2;
    o.width = 60;
    // No limit a user meets, but a bound that keeps a typed 1e308 out of the document.
    o.min = -1e9;
    o.max = 1e9;
    ui::number_field("##shadow_dx", dx, o);
    ImGui::SameLine();
    return ui::number_field("##shadow_dy", dy, o);
}

ui::Resp sound_name_button(bool selected, std::string_view sound_name) {
    ui::ButtonStyle style;
    style.selected = selected;
    std::string text = "🔊 " + std::string(sound_name);
    return ui::button(text.c_str(), style);
}

std::string stage_summary(double width, double height, double fps) {
    return shortest(width) + " × " + shortest(height) + " · " + shortest(fps) + " fps";
}

void status_summary(double width, double height, double fps, std::size_t selected) {
    // From the right edge leftwards: the selection, then the stage.
    ui::Row row("##status_summary", ui::Row::Direction::RightToLeft);
    if (selected > 0) row.item([&] { ui::label(trf("{} ausgewählt", selected)); });
    row.item([&] { ui::weak(stage_summary(width, height, fps)); });
}

void status_bar(std::string_view status, std::string_view pointer_status, double width, double height, double fps,
                std::size_t selected) {
    ui::label(status);
    if (!pointer_status.empty()) {
        // Apart from the message, so that a command's message stays readable while the pointer moves.
        ImGui::SameLine(0, status.empty() ? -1.0f : 24.0f);
        ui::weak(pointer_status);
    }
    ImGui::SameLine();
    status_summary(width, height, fps, selected);
}

}  // namespace qz::editor_app
