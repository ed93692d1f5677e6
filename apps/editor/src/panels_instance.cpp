// The rows every element has (placement, alpha, colour effect, blend mode), the extra rows of a symbol
// instance, and the rules behind them: the colour-effect kinds and the size of an element on the stage.

#include "panels_p.h"

#include "qz/editor_app/properties_panel.h"
#include "qz/editor_app/property_widgets.h"

#include <qz/core/affine.h>
#include <qz/core/geom.h>

#include <cmath>

namespace qz::editor_app {

using namespace panels;

namespace {

// The position is the ColorEffect value: the combo indexes this table with the kind and casts the
// chosen index back. Reordering the names alone would assign the wrong effect. The blend and loop
// tables below are tied to their enums in the same way.
constexpr const char* kEffectNames[] = {"Keiner", "Helligkeit", "Färbung", "Erweitert"};

constexpr const char* kBlendNames[] = {"Normal",       "Multiplizieren",  "Negativ multiplizieren", "Ineinanderkopieren",
                                       "Abdunkeln",    "Aufhellen",       "Addieren",               "Differenz",
                                       "Hartes Licht", "Weiches Licht",   "Farbig abwedeln",        "Farbig nachbelichten"};

constexpr const char* kLoopNames[] = {"Schleife", "Einmal", "Einzelbild"};

template <std::size_t N> const char* name_of(const char* const (&names)[N], std::size_t index) {
    // An index beyond the table falls back to the first entry: a blend value of 12, with names for
    // 0 to 11, shows as "Normal" instead of reading past the end.
    return index < N ? names[index] : names[0];
}

// The combo "coloreffect" and the widgets of the kind it shows, on the copy's tint and colour transform.
// The start value of "Erweitert", the identity, also reads as brightness 0: the element chosen as advanced
// is remembered under the combo's id while its transform stays the identity, so the rows stay as chosen.
void color_effect_editor(std::uint64_t element, std::optional<Tint>& tint, std::optional<ColorTransform>& color) {
    ui::Memory& memory = ui::ui_context().memory;
    // The key depends on the id stack, not on the element, so the element's id is stored as the
    // value. After another element is selected the stored id no longer matches, and an identity
    // transform reads as brightness again.
    const ImGuiID advanced_key = ImGui::GetID("coloreffect");
    const std::uint64_t* advanced = memory.get<std::uint64_t>(advanced_key);
    ColorEffect derived = color_effect_kind(tint, color);
    if (derived == ColorEffect::Brightness && advanced && *advanced == element && color == ColorTransform{})
        derived = ColorEffect::Advanced;
    ColorEffect kind = derived;
    if (ui::begin_combo("##coloreffect", tr(kEffectNames[std::size_t(kind)]), 110).open) {
        for (std::size_t i = 0; i < std::size(kEffectNames); ++i)
            if (ui::selectable(tr(kEffectNames[i]), std::size_t(kind) == i).clicked) kind = ColorEffect(i);
        ui::end_combo();
    }
    // Choosing the kind already shown changes nothing, so the current values survive. A real
    // change clears both tint and transform first, which leaves at most one of them set.
    if (kind != derived) {
        tint.reset();
        color.reset();
        switch (kind) {
        // These numbers are brightness 0.3 in the form brightness_transform produces: factor 1 -
        // 0.3 = 0.7 and offset 255 * 0.3 = 76.5. color_effect_kind therefore recognises them as
        // brightness in the next frame.
        case ColorEffect::Brightness: color = ColorTransform{{0.7f, 0.7f, 0.7f}, {76.5f, 76.5f, 76.5f}}; break;
        case ColorEffect::Tint: tint = Tint{{255, 0, 0, 255}, 0.5f}; break;
        case ColorEffect::Advanced: color = ColorTransform{}; break;
        case ColorEffect::None: break;
        }
        if (kind == ColorEffect::Advanced) memory.set(advanced_key, element);
        else memory.remove(advanced_key);
    }
    switch (kind) {
    case ColorEffect::Brightness: {
        double b = brightness_of(color);
        // Written only on a change, so merely showing the slider never replaces a stored transform
        // with a recomputed one.
        if (ui::slider("##brightness", b, field(-1, 1, 1, 110)).changed) color = brightness_transform(b);
        break;
    }
    case ColorEffect::Tint:
        if (tint) {
            rgba_edit("##tintcolor", tint->color);
            ImGui::SameLine();
            float_slider("##tintamount", tint->amount, field(0, 1, 1, 80));
        }
        break;
    case ColorEffect::Advanced:
        if (color) {
            static constexpr const char* kChannels[] = {"R", "G", "B"};
            for (int c = 0; c < 3; ++c) {
                ImGui::PushID(c);
                ui::label(kChannels[c]);
                ImGui::SameLine();
                // Shown as a percentage and converted back only when edited; a round trip through
                // 100 in each frame could alter the stored float and look like an edit to
                // write_back.
                double factor = double(color->mul[c]) * 100;
                if (ui::number_field("##factor", factor, field(-100, 500, 1, 60, "%")).changed)
                    color->mul[c] = float(factor / 100);
                ImGui::SameLine();
                ui::label("+");
                ImGui::SameLine();
                float_field("##offset", color->add[c], field(-255, 255, 1, 60));
                ImGui::PopID();
            }
        }
        break;
    case ColorEffect::None: break;
    }
}

}  // namespace

// Derives the kind from the data alone, as no kind is stored. A transform takes precedence over a
// tint if both are present.
ColorEffect color_effect_kind(const std::optional<Tint>& tint, const std::optional<ColorTransform>& color) {
    if (color) {
        const auto& m = color->mul;
        const auto& a = color->add;
        // Brightness needs equal factors and equal offsets on all three channels, with the offset
        // either 0 (darker) or matching 255 * (1 - factor) to within 0.5 (lighter). Factor 0.7
        // with offset 77 still passes, since 76.5 is expected; with offset 90 it is advanced.
        if (m[0] == m[1] && m[1] == m[2] && a[0] == a[1] && a[1] == a[2] &&
            (a[0] == 0 || std::abs(double(a[0]) - 255.0 * (1.0 - double(m[0]))) <= 0.5))
            return ColorEffect::Brightness;
        return ColorEffect::Advanced;
    }
    return tint ? ColorEffect::Tint : ColorEffect::None;
}

double brightness_of(const std::optional<ColorTransform>& color) {
    if (!color) return 0;
    // Reverses brightness_transform, with the offset telling the two directions apart: factor 0.7
    // with offset 76.5 gives 0.3, factor 0.4 with offset 0 gives -0.6.
    return color->add[0] > 0 ? 1.0 - double(color->mul[0]) : double(color->mul[0]) - 1.0;
}

ColorTransform brightness_transform(double b) {
    b = std::isnan(b) ? 0 : std::fmin(std::fmax(b, -1.0), 1.0);
    // Positive values blend towards white, negative ones only scale down: 0.3 gives factor 0.7 and
    // offset 76.5, -0.6 gives 0.4 and 0. At 0 both branches meet in factor 1 and offset 0.
    const float factor = float(b >= 0 ? 1 - b : 1 + b), offset = float(b >= 0 ? 255 * b : 0);
    return ColorTransform{{factor, factor, factor}, {offset, offset, offset}};
}

Transform resized_transform(const Transform& t, const Box& stage, std::optional<double> width,
                            std::optional<double> height) {
    // A factor stays 1 when its side is not requested or the current box has no usable extent,
    // which also avoids dividing by zero. A box 50 wide resized to 100 gives kx = 2.
    double kx = 1, ky = 1;
    if (width && stage.width() > 0 && std::isfinite(stage.width())) kx = *width / stage.width();
    if (height && stage.height() > 0 && std::isfinite(stage.height())) ky = *height / stage.height();
    // Returning t untouched when nothing scales spares it the trip through the matrix, which could
    // change rotation or scale by rounding.
    if (!std::isfinite(kx) || !std::isfinite(ky) || (kx == 1 && ky == 1)) return t;
    Transform r = t;
    // Without rotation and skew the element's axes lie along the stage's, so the factors apply to
    // the scales directly and their signs, and so any mirroring, are kept.
    if (t.rotation == 0 && t.skew_x == 0) {
        r.scale_x *= kx;
        r.scale_y *= ky;
        return r;
    }
    // Scaled on the stage's axes: the rows of the linear part, the position kept.
    Affine m = to_affine(t);
    // Both a and c feed the stage's x, so both take kx. For an element turned by 90 degrees a is
    // about 0 and the width on the stage comes from c, meaning the element's own height is what
    // gets stretched.
    m.a *= kx;
    m.c *= kx;
    m.b *= ky;
    m.d *= ky;
    r = from_affine(m);
    r.x = t.x;
    r.y = t.y;
    return r;
}

void instance_properties(Element& copy, const editor::EditorState& state, const Element& given) {
    Transform& t = copy.transform;
    row("Instanzname", [&] {
        ui::TextFieldOptions o;
        o.size = {140, 0};
        o.hint = tr("für Scripts");
        ui::text_field("##elname", copy.name, o);
    });
    row("X / Y", [&] {
        ui::number_field("##elx", t.x, unbounded(1, 70));
        ImGui::SameLine();
        ui::number_field("##ely", t.y, unbounded(1, 70));
    });
    row("B / H", [&] {
        // Measured on the element as it was at the start of the frame, not on the copy the rows
        // above may have changed. Each call below passes only its own side, so the other keeps
        // factor 1, and builds on the t already reached.
        const Box box = state.element_bounds(given);  // on the stage: mapped through its matrix
        double w = box.width(), h = box.height();
        if (ui::number_field("##elw", w, field(0.1, 100000, 1, 70)).changed) t = resized_transform(t, box, w, {});
        ImGui::SameLine();
        if (ui::number_field("##elh", h, field(0.1, 100000, 1, 70)).changed) t = resized_transform(t, box, {}, h);
    });
    row("Skalierung %", [&] {
        double sx = t.scale_x * 100, sy = t.scale_y * 100;
        if (ui::number_field("##elsx", sx, unbounded(0.5, 70)).changed) t.scale_x = sx / 100;
        ImGui::SameLine();
        if (ui::number_field("##elsy", sy, unbounded(0.5, 70)).changed) t.scale_y = sy / 100;
    });
    row("Drehung °", [&] { ui::number_field("##elrot", t.rotation, unbounded(0.5, 70)); });
    row("Neigung °", [&] { ui::number_field("##elskew", t.skew_x, field(-89, 89, 0.5, 70)); });
    row("Alpha", [&] {
        double percent = double(copy.alpha) * 100;
        if (ui::slider("##elalpha", percent, field(0, 100, 1, 150, " %")).changed) copy.alpha = float(percent / 100);
    });
    row("Farbeffekt", [&] { color_effect_editor(copy.id, copy.tint, copy.color); });
    row("Mischmodus", [&] {
        const auto current = std::size_t(copy.blend);
        // The return leaves only this row's lambda. end_combo belongs to an open combo alone, so a
        // closed one must not reach it.
        if (!ui::begin_combo("##blend", tr(name_of(kBlendNames, current)), 150).open) return;
        for (std::size_t i = 0; i < std::size(kBlendNames); ++i)
            if (ui::selectable(tr(kBlendNames[i]), i == current).clicked) copy.blend = BlendMode(i);
        ui::end_combo();
    });
}

void symbol_instance_properties(std::string_view symbol_name, const std::vector<editor::IdName>& rows,
                                Instance& instance) {
    row("Symbol", [&] {
        // A string_view need not end in a null byte, while the combo takes a C string, hence the
        // copy.
        const std::string closed(symbol_name);
        if (!ui::begin_combo("##swap", closed.c_str(), 150).open) return;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ImGui::PushID(int(i));
            // Only the reference is swapped here. write_back later refuses the copy if the chosen
            // symbol contains the one being edited. The index pushed above keeps symbols of the
            // same name distinct.
            if (ui::selectable(rows[i].name.c_str(), rows[i].id == instance.symbol).clicked) instance.symbol = rows[i].id;
            ImGui::PopID();
        }
        ui::end_combo();
    });
    row("Wiederholung", [&] {
        const auto current = std::size_t(instance.loop_mode);
        if (!ui::begin_combo("##loop", tr(name_of(kLoopNames, current)), 150).open) return;
        for (std::size_t i = 0; i < std::size(kLoopNames); ++i)
            if (ui::selectable(tr(kLoopNames[i]), i == current).clicked) instance.loop_mode = LoopMode(i);
        ui::end_combo();
    });
    row("Erstes Bild", [&] {
        double shown = double(instance.first_frame) + 1;
        ui::NumberOptions o = field(1, 100000, 1, 80);
        o.decimals = 0;
        // Stored from 0, shown from 1: 5 is stored as 4. The lower bound is applied before
        // subtracting, so the value cast to unsigned is never negative, and fmax turns NaN into 1,
        // which is stored as 0.
        if (ui::number_field("##firstframe", shown, o).changed)
            instance.first_frame = std::uint32_t(std::fmax(std::round(shown), 1.0) - 1);
    });
}

}  // namespace qz::editor_app
