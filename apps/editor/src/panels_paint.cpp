// The fill and stroke rows of a shape and the rules of their starting values and gradients.

#include "panels_p.h"

#include "qz/editor_app/panel_widgets.h"
#include "qz/editor_app/properties_panel.h"
#include "qz/editor_app/property_widgets.h"

#include <qz/core/bounds.h>
#include <qz/core/color.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qz::editor_app {

using namespace panels;

namespace {

// Edits a shape's fill and stroke in place and decides what colours survive a change of paint
// kind. fill_editor notes what the combo picked and applies it after the combo is closed, taking
// the old paint's base_color into fill_of_kind. The gradient helpers work on an index order:
// sorted_stop_order produces it and gradient_color_at reads it, so the stops themselves are not
// moved. element_paint_editor ties the rows together and leaves out the line style rows when there
// is no stroke.
constexpr Rgba kOpaqueBlack{0, 0, 0, 255};
constexpr Rgba kImageGrey{128, 128, 128, 255};
// Indexed by kind_index, so the names must keep the order of the alternatives in Paint's value.
// The case numbers in fill_of_kind follow the same order.
constexpr const char* kKindNames[] = {"Farbe", "Linear", "Radial", "Bitmap"};

int kind_index(const Paint& p) { return int(p.value.index()); }

// Returns a pointer into the paint, or null for a solid or bitmap one. It is valid only until the
// paint is replaced.
const std::vector<GradientStop>* stops_of(const Paint& p) {
    if (auto* l = p.get<Paint::Linear>()) return &l->stops;
    if (auto* r = p.get<Paint::Radial>()) return &r->stops;
    return nullptr;
}

std::vector<GradientStop>* stops_of(Paint& p) {
    // as_const selects the overload above; without it this function would call itself. The const
    // may be cast away because p is not const here.
    return const_cast<std::vector<GradientStop>*>(stops_of(std::as_const(p)));
}

// The clamp comes before the cast, since converting a double outside the byte range is undefined.
// NaN becomes 0, because fmax returns its other argument.
std::uint8_t round_byte(double v) { return std::uint8_t(std::fmin(std::fmax(std::round(v), 0.0), 255.0)); }

void fill_editor(const Path& path, std::optional<Paint>& fill, const Document& document) {
    bool on = fill.has_value();
    if (ui::checkbox("##fillon", on).changed) {
        if (on) fill = Paint::solid({51, 153, 255, 255});
        else fill.reset();
    }
    if (!fill) return;
    const Box box = path_bounds(path);
    ImGui::SameLine();
    if (auto* s = fill->get<Paint::Solid>()) {
        rgba_edit("##fillcolor", s->color);
    } else if (auto* stops = stops_of(*fill)) {
        // At most the first three stops get a button here, in stored order; further stops are kept
        // but not shown in this row.
        for (std::size_t i = 0; i < std::min<std::size_t>(stops->size(), 3); ++i) {
            ImGui::PushID(int(i));
            rgba_edit("##fillstop", (*stops)[i].color);
            ImGui::PopID();
            ImGui::SameLine();
        }
    } else if (auto* b = fill->get<Paint::Bitmap>()) {
        ui::checkbox(tr("Kacheln"), b->repeat);
    }
    ImGui::SameLine();
    const int current = kind_index(*fill);
    // The picks are only noted while the list is drawn. Assigning fill inside the combo would pull
    // the paint away from under bitmap, which points into it.
    int chosen = current;
    std::optional<std::uint64_t> image;
    if (ui::begin_combo("##fill", tr(kKindNames[current]), 56).open) {
        // Only the three kinds that need no asset are offered by name; a bitmap is chosen by
        // picking one of the images below.
        for (int k = 0; k < 3; ++k)
            if (ui::selectable(tr(kKindNames[k]), chosen == k).clicked) chosen = k;
        const std::vector<editor::IdName> images = editor::image_asset_rows(document.assets);
        const auto* bitmap = fill->get<Paint::Bitmap>();
        for (std::size_t i = 0; i < images.size(); ++i) {
            ImGui::PushID(int(i));
            const std::string text = "🖼 " + images[i].name;
            if (ui::selectable(text.c_str(), bitmap && bitmap->asset == images[i].id).clicked) image = images[i].id;
            ImGui::PopID();
        }
        if (images.empty()) ui::menu_item(tr("Bitmap (erst ein Bild importieren)"), false);
        ui::end_combo();
    }
    // An image pick wins over a kind pick. Switching kinds carries the colour over, so a gradient
    // turned solid takes its first stop's colour and a bitmap turned gradient starts from grey.
    if (image) fill = Paint(Paint::Bitmap{*image, {1, 0, 0, 1, 0, 0}, true});
    else if (chosen != current && chosen <= 2) fill = fill_of_kind(chosen, base_color(*fill), box);
}

void stroke_editor(std::optional<StrokeStyle>& stroke) {
    bool on = stroke.has_value();
    if (ui::checkbox("##strokeon", on).changed) {
        if (on) stroke = StrokeStyle{Paint::solid(kOpaqueBlack), 2.0, LineCap::Round, LineJoin::Round, {}, {1, 1}};
        else stroke.reset();
    }
    if (!stroke) return;
    ImGui::SameLine();
    // This is a copy, and the paint is replaced only when it is edited. A stroke with a gradient
    // thus keeps it until the user picks a colour, which makes it solid.
    Rgba preview = base_color(stroke->paint);
    if (rgba_edit("##strokecolor", preview)) stroke->paint = Paint::solid(preview);
    ImGui::SameLine();
    ui::number_field("##strokewidth", stroke->width, field(0, 500, 0.1, 60));
}

}  // namespace

Rgba base_color(const Paint& paint) {
    if (auto* s = paint.get<Paint::Solid>()) return s->color;
    if (auto* stops = stops_of(paint)) return stops->empty() ? kOpaqueBlack : stops->front().color;
    return kImageGrey;
}

// Takes 40 % of each colour channel and moves alpha 60 % of the way to opaque: red 100 becomes 40,
// alpha 100 becomes 193, and alpha 255 stays.
Rgba darkened(Rgba c) {
    return {round_byte(c.r * 0.4), round_byte(c.g * 0.4), round_byte(c.b * 0.4), round_byte(c.a + 0.6 * (255 - c.a))};
}

// Spans the new gradient over the shape's bounds. A box from (0, 0) to (100, 50) gives a line from
// (0, 25) to (100, 25), or a circle around (50, 25) with radius 50. Kinds other than 1 and 2 give
// a solid paint.
Paint fill_of_kind(int kind, Rgba base, const Box& box) {
    const std::vector<GradientStop> stops{{0, base}, {1, darkened(base)}};
    const double cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
    switch (kind) {
    case 1: return Paint(Paint::Linear{{box.x0, cy}, {box.x1, cy}, stops});
    case 2: {
        // fmax: a box that is not finite gives the radius 1 rather than NaN.
        const double radius = std::fmax(std::fmax(box.x1 - box.x0, box.y1 - box.y0) / 2, 1.0);
        return Paint(Paint::Radial{{cx, cy}, radius, stops});
    }
    default: return Paint::solid(base);
    }
}

// Returns indices, so an index held elsewhere still names the same stop. Offsets 0.5, NaN, 0 give
// the order 2, 0, 1, and equal offsets keep their stored order.
std::vector<std::size_t> sorted_stop_order(std::span<const GradientStop> stops) {
    std::vector<std::size_t> order(stops.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const float x = stops[a].offset, y = stops[b].offset;
        // NaN compares false with everything, which would break the ordering std::stable_sort
        // requires, so it is ranked after all numbers.
        if (std::isnan(x) || std::isnan(y)) return !std::isnan(x) && std::isnan(y);
        return x < y;
    });
    return order;
}

// Expects the order from sorted_stop_order for the same stops. Positions before the first stop
// take its colour, and those matching no pair take the last one's.
Rgba gradient_color_at(std::span<const GradientStop> stops, std::span<const std::size_t> order, double t) {
    if (order.empty()) return kOpaqueBlack;
    const GradientStop& first = stops[order.front()];
    if (t <= first.offset) return first.color;
    for (std::size_t k = 0; k + 1 < order.size(); ++k) {
        const GradientStop &a = stops[order[k]], &b = stops[order[k + 1]];
        // With stops at 0, 0.5, 0.5 and 1, t = 0.5 already matches the first pair with f = 1, so
        // the earlier of the two middle colours is returned. The test on f keeps equal offsets
        // from dividing by zero.
        if (a.offset <= t && t <= b.offset) {
            const double f = a.offset < b.offset ? (t - a.offset) / (double(b.offset) - a.offset) : 0;
            return lerp_rgba(a.color, b.color, float(f));
        }
    }
    return stops[order.back()].color;
}

void gradient_stop_colors(std::vector<GradientStop>& stops) {
    for (std::size_t i = 0; i < stops.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        ImGui::PushID(int(i));
        rgba_edit("##stopcolor", stops[i].color);
        ImGui::PopID();
    }
}

void element_paint_editor(const Path& path, std::optional<Paint>& fill, std::optional<StrokeStyle>& stroke,
                          const Document& document) {
    row("Füllung", [&] { fill_editor(path, fill, document); });
    row("Kontur", [&] { stroke_editor(stroke); });
    // stroke_editor has already run, so unticking the stroke hides the rows below in the same
    // frame, before they would dereference it.
    if (!stroke) return;
    row("Stil", [&] {
        stroke_style_combo(stroke->dash, "##eldash");
        ImGui::SameLine();
        width_profile_combo(stroke->taper[0], stroke->taper[1], "##eltaper");
    });
    row("Enden / Ecken", [&] {
        static constexpr const char* kCaps[] = {"Rund", "Flach", "Quadrat"};
        static constexpr const char* kJoins[] = {"Rund", "Spitz", "Schräg"};
        // The enum value is the index into the names; one past the table shows the last name
        // instead of reading beyond it.
        const auto cap = std::min<std::size_t>(std::size_t(stroke->cap), 2);
        const auto join = std::min<std::size_t>(std::size_t(stroke->join), 2);
        if (ui::begin_combo("##cap", tr(kCaps[cap]), 76).open) {
            line_cap_items(stroke->cap);
            ui::end_combo();
        }
        ImGui::SameLine();
        if (ui::begin_combo("##join", tr(kJoins[join]), 76).open) {
            line_join_items(stroke->join);
            ui::end_combo();
        }
    });
}

}  // namespace qz::editor_app
