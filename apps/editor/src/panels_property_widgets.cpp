// The shared property widgets: the colour button, the dash and width-profile combos and the font combo.

#include "qz/editor_app/property_widgets.h"

#include "qz/editor_app/translation.h"

#include <qz/render/text.h>
#include <qz/ui/ui_text.h>
#include <qz/ui/widgets.h>

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

namespace qz::editor_app {

namespace {

// Draws the small controls that several property sections share, each editing the caller's value
// in place. The dash and width-profile combos compare the value exactly with a table of presets
// and call anything else "Eigene", so a custom value stays until a preset is clicked. The font
// combo reads a list that is fetched on first use and kept in a static store, which
// set_font_families can fill or replace.
struct DashPreset {
    const char* label;
    std::vector<double> dash;
};

const std::vector<DashPreset>& dash_presets() {
    static const std::vector<DashPreset> presets{{"Durchgezogen", {}},
                                                 {"Gestrichelt", {4, 2}},
                                                 {"Gepunktet", {0.01, 2}},
                                                 {"Strich-Punkt", {5, 2, 0.01, 2}}};
    return presets;
}

struct ProfilePreset {
    const char* label;
    double start, end;
};

constexpr ProfilePreset kProfiles[] = {
    {"Gleichmäßig", 1, 1}, {"Spitz auslaufend", 1, 0}, {"Spitz beginnend", 0, 1}, {"Beidseitig spitz", 0, 0}};

// Compares lengths and values exactly: {4, 2} is the dashed preset, while {4, 2, 4, 2} counts as
// custom although it would draw the same pattern.
bool same_dash(std::span<const double> a, std::span<const double> b) { return std::ranges::equal(a, b); }

std::uint8_t channel_byte(float v) {
    // The picker keeps its floats in 0..1; anything else (NaN from a typed text) saturates.
    const float scaled = std::round(v * 255.0f);
    // NaN fails both comparisons and ends as 0, so the cast sees only values that fit a byte.
    return scaled >= 255 ? 255 : scaled > 0 ? std::uint8_t(scaled) : 0;
}

// No value means the system has not been asked yet. An empty list is an answer and is not fetched
// again.
std::optional<std::vector<std::string>>& family_store() {
    static std::optional<std::vector<std::string>> families;
    return families;
}

}  // namespace

// Edits a float copy of the colour and writes it back as bytes. Returns true only when the stored
// colour really changed.
bool rgba_edit(const char* id, Rgba& color) {
    float v[4] = {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
    const bool edited = ImGui::ColorEdit4(ui::to_ui(id), v,
                                          ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                                              ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_AlphaPreviewHalf);
    ui::item_resp(id, ui::ItemKind::Button);
    if (!edited) return false;
    const Rgba next{channel_byte(v[0]), channel_byte(v[1]), channel_byte(v[2]), channel_byte(v[3])};
    // A small drag in the picker can round to the same bytes; reporting it would make callers
    // store an override or replace a paint for nothing.
    if (next == color) return false;
    color = next;
    return true;
}

const char* stroke_style_label(std::span<const double> dash) {
    for (const DashPreset& p : dash_presets())
        if (same_dash(dash, p.dash)) return p.label;
    return "Eigene";
}

void stroke_style_combo(std::vector<double>& dash, const char* id) {
    if (!ui::begin_combo(id, tr(stroke_style_label(dash)), 76).open) return;
    for (const DashPreset& p : dash_presets())
        if (ui::selectable(tr(p.label), same_dash(dash, p.dash)).clicked) dash = p.dash;
    ui::end_combo();
}

const char* width_profile_label(double start, double end) {
    // Exact comparison of doubles works here because the presets store exactly 0 and 1.
    for (const ProfilePreset& p : kProfiles)
        if (p.start == start && p.end == end) return p.label;
    return "Eigene";
}

void width_profile_combo(double& start, double& end, const char* id) {
    if (!ui::begin_combo(id, tr(width_profile_label(start, end)), 76).open) return;
    for (const ProfilePreset& p : kProfiles)
        if (ui::selectable(tr(p.label), p.start == start && p.end == end).clicked) {
            start = p.start;
            end = p.end;
        }
    ui::end_combo();
}

// The reference leads into the store, so neither it nor a reference to one of its names should be
// kept across a call of set_font_families.
const std::vector<std::string>& font_families() {
    auto& families = family_store();
    if (!families) families = render::system_font_families();
    return *families;
}

// A list set before the first use also keeps the system lookup from running.
void set_font_families(std::vector<std::string> families) { family_store() = std::move(families); }

// An empty font string stands for the built-in font, which has its own entry above the families.
void font_combo(std::string& font, const char* id, float width) {
    const std::vector<std::string>& families = font_families();
    const char* builtin = tr("Standard (Ubuntu)");
    // Applies to the next window only, so it must come directly before the combo whose list it
    // limits to 320 pixels.
    ImGui::SetNextWindowSizeConstraints({0, 0}, {FLT_MAX, 320});
    if (ui::begin_combo(id, font.empty() ? builtin : font.c_str(), width).open) {
        if (ui::selectable(builtin, font.empty()).clicked) font.clear();
        // Thousands of families: only the rows in view are drawn.
        ImGuiListClipper clipper;
        // The clipper counts in int, hence the cap.
        clipper.Begin(int(std::min<std::size_t>(families.size(), INT32_MAX)));
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const std::string& family = families[std::size_t(i)];
                // The id is the index in the full list, not in the visible part, so a row keeps
                // its id while the list scrolls.
                ImGui::PushID(i);
                if (ui::selectable(family.c_str(), font == family).clicked) font = family;
                ImGui::PopID();
            }
        ui::end_combo();
    }
    if (families.empty()) ui::weak(tr("Systemschriften nur in der Desktop-Version"));
}

}  // namespace qz::editor_app
