// The rows of several selected elements: the six align buttons against the box around all of them, and one
// alpha slider for all of them. Both change the document at once, through the one edit of the selected
// elements (its keyframe rule, locked layers passed over).

#include "panels_p.h"

#include "qz/editor_app/properties_panel.h"

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <unordered_map>

namespace qz::editor_app {

using namespace panels;

namespace {

using Bounds = std::vector<std::pair<std::uint64_t, Box>>;
using OffsetFn = std::function<Point(const Box&)>;

// The index is the `kind` that offset_of() and draw_align_icon() switch on, so the three must keep
// the same order.
constexpr const char* kAlignTips[] = {"Links", "Horizontal mittig", "Rechts", "Oben", "Vertikal mittig", "Unten"};

// The returned function holds its own copy of `r`. For a reference from x 0 to 100 and a box from
// 20 to 40, kind 0 gives -20, kind 1 gives 50 - 30 = 20 and kind 2 gives 100 - 40 = 60; kinds 3 to
// 5 do the same in y.
OffsetFn offset_of(int kind, const Box& r) {
    switch (kind) {
    case 0: return [r](const Box& b) { return Point{r.x0 - b.x0, 0}; };
    case 1: return [r](const Box& b) { return Point{(r.x0 + r.x1) / 2 - (b.x0 + b.x1) / 2, 0}; };
    case 2: return [r](const Box& b) { return Point{r.x1 - b.x1, 0}; };
    case 3: return [r](const Box& b) { return Point{0, r.y0 - b.y0}; };
    case 4: return [r](const Box& b) { return Point{0, (r.y0 + r.y1) / 2 - (b.y0 + b.y1) / 2}; };
    default: return [r](const Box& b) { return Point{0, r.y1 - b.y1}; };
    }
}

void draw_align_icon(int kind, const ui::Rect& rect) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float L = rect.min.x + 4, T = rect.min.y + 4, R = rect.max.x - 4, B = rect.max.y - 4;
    const float W = R - L, H = B - T, cx = (L + R) / 2, cy = (T + B) / 2;
    ImVec4 text = ImGui::GetStyle().Colors[ImGuiCol_Text];
    const ImU32 line = ImGui::ColorConvertFloat4ToU32(text);
    // The bars use the text colour at 70 % of its alpha, so the reference line, converted before
    // this, stands out.
    text.w *= 0.7f;
    const ImU32 bar = ImGui::ColorConvertFloat4ToU32(text);
    auto fill = [&](float x0, float y0, float x1, float y1) { dl->AddRectFilled({x0, y0}, {x1, y1}, bar, 1); };
    if (kind < 3) {
        const float X = kind == 0 ? L : kind == 1 ? cx : R;
        dl->AddLine({X, T - 1}, {X, B + 1}, line, 1.5f);
        // A long and a short bar, centred at a quarter and three quarters of the height; the 2 is
        // half of their thickness of 4. Their position along x shows the alignment: at the line's
        // left, around it, or at its right.
        for (auto [length, top] : {std::pair{0.8f * W, T + 0.25f * H - 2}, std::pair{0.5f * W, T + 0.75f * H - 2}}) {
            const float x0 = kind == 0 ? L : kind == 1 ? cx - length / 2 : R - length;
            fill(x0, top, x0 + length, top + 4);
        }
    } else {
        const float Y = kind == 3 ? T : kind == 4 ? cy : B;
        dl->AddLine({L - 1, Y}, {R + 1, Y}, line, 1.5f);
        // The same picture turned by a quarter: upright bars set against a horizontal line.
        for (auto [length, left] : {std::pair{0.9f * H, L + 0.3f * W - 2}, std::pair{0.55f * H, L + 0.7f * W - 2}}) {
            const float y0 = kind == 3 ? T : kind == 4 ? cy - length / 2 : B - length;
            fill(left, y0, left + 4, y0 + length);
        }
    }
}

// One align button; a click moves every selected element by its offset against the reference box.
void align_icons(const Bounds& bounds, editor::EditorState& state, int kind, const char* tooltip, const OffsetFn& offset) {
    ui::ButtonStyle style;
    style.min_size = {22, 18};
    // The label is only an id, with no visible text; the kind keeps the six buttons apart. The
    // icon is drawn afterwards, into the rectangle the button reports.
    const std::string id = fmt::format("##align{}", kind);
    const ui::Resp r = ui::button(id.c_str(), style);
    draw_align_icon(kind, r.rect);
    ui::hover_text(tr(tooltip));
    if (!r.clicked) return;
    // All offsets are worked out before the edit starts, so a refusal in the loop leaves no
    // element moved.
    std::unordered_map<std::uint64_t, Point> offsets;
    for (const auto& [element, box] : bounds) {
        const Point d = offset(box);
        // A box that is not finite would carry its NaN into the document: the whole move is refused.
        if (!std::isfinite(d.x) || !std::isfinite(d.y)) return;
        offsets.try_emplace(element, d);
    }
    if (offsets.empty()) return;
    // Matched by id: a selected element without an entry in `offsets` stays where it is.
    state.edit_selected_elements([&](Element& e) {
        if (auto it = offsets.find(e.id); it != offsets.end()) {
            e.transform.x += it->second.x;
            e.transform.y += it->second.y;
        }
    });
}

}  // namespace

void align_panel(const std::vector<editor::StageItem>& selected, editor::EditorState& state) {
    const Bounds bounds = editor::selected_bounds(selected, state);
    Box reference;
    if (!bounds.empty()) {
        // Starts from a real box, since the coordinates of a default Box would otherwise count
        // towards the union.
        reference = bounds.front().second;
        for (const auto& [id, box] : bounds) reference = reference.united(box);
    }
    ui::label(tr("Ausrichten:"));
    // With no bounds the buttons are still drawn; a click then finds no offsets and changes
    // nothing.
    for (int kind = 0; kind < 6; ++kind) {
        ImGui::SameLine();
        align_icons(bounds, state, kind, kAlignTips[kind], offset_of(kind, reference));
    }
}

void element_style_section(double percent, editor::EditorState& state) {
    ui::label(tr("Alpha"));
    ImGui::SameLine();
    // `percent` is this function's own copy, so the slider's new value reaches the document only
    // through the edit below.
    if (!ui::slider("##stylealpha", percent, field(0, 100, 1, 150, " %")).changed) return;
    const float alpha = float(percent / 100);
    if (!std::isfinite(alpha)) return;
    // Sets one absolute value, 40 % as 0.4, for every element the edit reaches; earlier
    // differences between their alphas are lost.
    state.edit_selected_elements([&](Element& e) { e.alpha = alpha; });
}

}  // namespace qz::editor_app
