// The filters block of the element properties: its header with the add menu, one framed box per filter with
// its name, a remove button and its parameters, and the removal carried out after the loop.

#include "panels_p.h"

#include "qz/editor_app/panel_widgets.h"
#include "qz/editor_app/properties_panel.h"
#include "qz/editor_app/property_widgets.h"

#include <fmt/format.h>

namespace qz::editor_app {

using namespace panels;

namespace {

const char* filter_name(const Filter& f) {
    if (f.get<Filter::DropShadow>()) return "Schlagschatten";
    if (f.get<Filter::Glow>()) return "Glühen";
    // Whatever is neither a shadow nor a glow gets this name, so a new filter kind needs its own
    // test above.
    return "Weichzeichnen";
}

// The pointers from get refer into f itself, so the widgets edit the filter in place. A kind
// without a branch here would show an empty grid.
void filter_parameters(Filter& f) {
    const ui::NumberOptions softness = field(0, 100, 0.2, 80);
    const ui::NumberOptions strength = field(0, 3, 1, 120);
    if (auto* s = f.get<Filter::DropShadow>()) {
        row("Farbe", [&] { rgba_edit("##shadowcolor", s->color); });
        row("Abstand X/Y", [&] { filter_offset_fields(s->dx, s->dy); });
        row("Weichheit", [&] { ui::number_field("##shadowblur", s->blur, softness); });
        row("Stärke", [&] { float_slider("##shadowstrength", s->strength, strength); });
    } else if (auto* g = f.get<Filter::Glow>()) {
        row("Farbe", [&] { rgba_edit("##glowcolor", g->color); });
        row("Weichheit", [&] { ui::number_field("##glowblur", g->blur, softness); });
        row("Stärke", [&] { float_slider("##glowstrength", g->strength, strength); });
    } else if (auto* b = f.get<Filter::Blur>()) {
        row("Radius", [&] { ui::number_field("##blurradius", b->radius, softness); });
    }
}

void filter_row(Filter& f, std::size_t index, std::optional<std::size_t>& removal) {
    ui::label(tr(filter_name(f)));
    ImGui::SameLine();
    // Only notes the index, because filters_block is still looping over the vector and erasing now
    // would shift the filters behind it.
    if (ui::button("✖").clicked) removal = index;
    const std::string grid = fmt::format("##filter{}", index);
    if (ui::begin_grid(grid.c_str(), {8, 4}, 2)) {
        filter_parameters(f);
        ui::end_grid();
    }
}

}  // namespace

// Must run inside an open popup, since each entry closes the current one after adding its filter.
// The start values lie within the ranges filter_parameters offers, such as a strength of 1.5 in 0
// to 3.
void add_filter_menu(std::vector<Filter>& filters) {
    if (ui::button(tr("Schlagschatten")).clicked) {
        filters.push_back(Filter::DropShadow{{0, 0, 0, 160}, 4.0, 4.0, 6.0, 1.0f});
        ImGui::CloseCurrentPopup();
    }
    if (ui::button(tr("Glühen")).clicked) {
        filters.push_back(Filter::Glow{{255, 220, 80, 255}, 8.0, 1.5f});
        ImGui::CloseCurrentPopup();
    }
    if (ui::button(tr("Weichzeichnen")).clicked) {
        filters.push_back(Filter::Blur{4.0});
        ImGui::CloseCurrentPopup();
    }
}

void filters_block(std::vector<Filter>& filters) {
    ui::strong(tr("Filter"));
    ImGui::SameLine();
    if (ui::button("➕##addfilter").clicked) ImGui::OpenPopup("addfilter");
    // Stands before the loop, so a filter added here is already drawn in the same frame, and the
    // vector no longer grows while its elements are being referenced.
    if (ImGui::BeginPopup("addfilter")) {
        add_filter_menu(filters);
        ImGui::EndPopup();
    }
    std::optional<std::size_t> removal;
    for (std::size_t i = 0; i < filters.size(); ++i) {
        // Two filters of one kind use the same widget names, such as "##glowblur"; the index on
        // the id stack keeps their fields apart.
        ImGui::PushID(int(i));
        ui::begin_framed(6);
        filter_row(filters[i], i, removal);
        ui::end_framed();
        ImGui::PopID();
    }
    // Indices still match, as nothing has been added or removed since the loop. Erasing keeps the
    // order of the remaining filters.
    if (removal && *removal < filters.size()) filters.erase(filters.begin() + std::ptrdiff_t(*removal));
}

}  // namespace qz::editor_app
