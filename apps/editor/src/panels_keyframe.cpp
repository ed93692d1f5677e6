// The keyframe's rows: its label and classic tween with the easing curve editor and its presets, its sound,
// and the button that opens its script.

#include "panels_p.h"

#include "qz/editor_app/properties_panel.h"

#include <qz/core/text.h>
#include <qz/editor/queries.h>

#include <fmt/format.h>

#include <cmath>

namespace qz::editor_app {

using namespace panels;

namespace {

// Draws the rows of a keyframe and writes each edit straight into the optionals and strings the
// caller passes in. The optionals are the on/off state: ticking a box fills one, unticking empties
// it, and the rows that depend on it follow in the same pass. keyframe_properties draws the curve
// editor only while the tween holds a curve, and the presets sit below it. keyframe_sound works
// alike for the sound, and script_summary_button merely counts lines and raises a flag. The rows
// are built from row(), which fills two cells, so a two-column grid must be open.
struct Preset {
    const char* label;
    std::array<float, 4> curve;
};
constexpr Preset kPresets[] = {{"linear", {0, 0, 1, 1}},     {"ease", {0.25f, 0.1f, 0.25f, 1}},
                               {"in", {0.42f, 0, 1, 1}},     {"out", {0, 0, 0.58f, 1}},
                               {"in-out", {0.42f, 0, 0.58f, 1}}, {"back", {0.34f, 1.56f, 0.64f, 1}}};

// The curve a tween gets when the box is ticked, with the same four numbers as the "in-out"
// preset.
constexpr std::array<float, 4> kCurveStart{0.42f, 0, 0.58f, 1};

struct SyncChoice {
    SoundSync sync;
    const char* name;
    const char* tip;
};
constexpr SyncChoice kSyncs[] = {
    {SoundSync::Event, "Ereignis", "Spielt bei jedem Erreichen des Bildes"},
    {SoundSync::Start, "Start", "Spielt nur, wenn er nicht schon läuft"},
    {SoundSync::Stop, "Stopp", "Hält diesen Sound an"},
    {SoundSync::Stream, "Stream", "Läuft nur, solange die Zeitleiste in diesem Abschnitt spielt"},
};

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0; }

// One row of buttons, wrapped where the panel is narrow.
void ease_presets(std::array<float, 4>& curve) {
    ui::Row row("##easepresets", ui::Row::Direction::LeftToRightWrapped);
    for (const Preset& p : kPresets)
        row.item([&] {
            if (ui::button(p.label).clicked) curve = p.curve;
        });
}

// Shows the ease slider while there is no curve, and the checkbox that switches between the two.
// The slider's number is left alone when a curve is added, so unticking the box brings the old
// easing back.
void ease_row(float& ease, std::optional<std::array<float, 4>>& curve) {
    if (!curve) {
        float_slider("##ease", ease, field(-100, 100, 1, 120));
        ui::hover_text(tr("negativ = langsam starten, positiv = langsam enden"));
        ImGui::SameLine();
    }
    bool on = curve.has_value();
    if (ui::checkbox(tr("Kurve"), on).changed) {
        if (on) curve = kCurveStart;
        else curve.reset();
    }
}

}  // namespace

void easing_editor(std::array<float, 4>& curve) {
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const ImVec2 b{a.x + 150, a.y + 110};
    const float left = a.x + 8, right = b.x - 8, top = a.y + 18, bottom = b.y - 18;
    const float pw = right - left, ph = bottom - top;
    // Maps the unit square to the inner box, 134 by 74 pixels. Screen y grows downward, so y is
    // subtracted from the bottom: (0.5, 1) lands 67 pixels right of the left edge, on the top
    // edge.
    auto map = [&](float x, float y) { return ImVec2{left + x * pw, bottom - y * ph}; };

    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The last argument intersects this clip with the panel's own, so nothing is painted outside a
    // scrolled panel. It must be matched by the PopClipRect below.
    dl->PushClipRect(a, b, true);
    dl->AddRectFilled(a, b, IM_COL32(30, 30, 30, 255), 3);
    dl->AddRect({left, top}, {right, bottom}, IM_COL32(70, 70, 70, 255), 0, 0, 1);
    const std::vector<Point> points = editor::ease_curve_points(0, 40, curve, {left, top}, {right, bottom});
    std::vector<ImVec2> line;
    for (const Point& p : points)
        if (std::isfinite(p.x) && std::isfinite(p.y)) line.push_back({float(p.x), float(p.y)});
    // A dropped point makes the sizes differ, and then no line is drawn, since joining its
    // neighbours would show a curve that does not exist.
    if (line.size() == points.size()) dl->AddPolyline(line.data(), int(line.size()), IM_COL32(255, 180, 70, 255), 0, 2);

    // Handle 0 is curve[0], curve[1] and hangs on the corner (0, 0); handle 1 is curve[2],
    // curve[3] and hangs on (1, 1). That is why h serves as both coordinates of the anchor.
    for (int h = 0; h < 2; ++h) {
        // The dot stays where the handle was before this frame's drag.
        const float hx = finite_or_zero(curve[2 * h]), hy = finite_or_zero(curve[2 * h + 1]);
        const ImVec2 anchor = map(float(h), float(h)), at = map(hx, hy);
        dl->AddLine(anchor, at, IM_COL32(150, 150, 150, 255), 1);
        const ImVec2 z0{std::fmin(std::fmax(at.x - 6, a.x), b.x), std::fmin(std::fmax(at.y - 6, a.y), b.y)};
        const ImVec2 z1{std::fmin(std::fmax(at.x + 6, a.x), b.x), std::fmin(std::fmax(at.y + 6, a.y), b.y)};
        ImGui::SetCursorScreenPos(z0);
        const std::string id = fmt::format("##easeh{}", h);
        const ui::Resp r = ui::interact(id.c_str(), {z1.x - z0.x, z1.y - z0.y});
        if (r.dragged && r.interact_pos) {
            // The inverse of map. x stays in 0..1 so that the curve cannot run backwards in time,
            // while y may overshoot to -0.5 or 1.5. The "back" preset's 1.56 lies beyond that and
            // is kept until its handle is dragged.
            curve[2 * h] = float(std::fmin(std::fmax((r.interact_pos->x - left) / pw, 0.0), 1.0));
            curve[2 * h + 1] = float(std::fmin(std::fmax((bottom - r.interact_pos->y) / ph, -0.5), 1.5));
        }
        dl->AddCircleFilled(at, r.hovered ? 6.0f : 4.5f, IM_COL32(255, 255, 255, 255));
    }
    dl->PopClipRect();
    // The handles moved the layout cursor, so it returns to the corner and the Dummy claims the
    // full 150 by 110 pixels. Without it the presets would start at the last handle.
    ImGui::SetCursorScreenPos(a);
    ImGui::Dummy({150, 110});
    ease_presets(curve);
}

void keyframe_properties(std::optional<TweenSpec>& tween, std::string& label, bool has_end_keyframe,
                         bool has_motion_guide) {
    row("Bezeichnung", [&] {
        ui::TextFieldOptions o;
        o.size = {140, 0};
        o.hint = tr("für goto_and_play(\"…\")");
        ui::text_field("##kflabel", label, o);
    });
    row("Tween", [&] {
        // A tween without an end keyframe is only flagged in the label; it stays set and its rows
        // stay editable.
        const char* text = tween && !has_end_keyframe ? tr("⚠ kein End-Schlüsselbild") : tr("Klassisch");
        bool on = tween.has_value();
        const std::string box = std::string(text) + "##tween";
        // Unticking drops the whole TweenSpec, so ticking again starts from the defaults and not
        // from the earlier easing, curve or rotations.
        if (ui::checkbox(box.c_str(), on).changed) {
            if (on) tween = TweenSpec{};
            else tween.reset();
        }
    });
    if (!tween) return;
    row("Beschleunigung", [&] { ease_row(tween->ease, tween->curve); });
    if (tween->curve) {
        // The first call passes over the label column and the second enters the field column, as
        // row() does for a labelled row.
        ui::next_cell();
        ui::next_cell();
        easing_editor(*tween->curve);
    }
    row("Drehungen", [&] {
        // The field works on a double, and the result is rounded back to a whole number of turns
        // within -20..20.
        double spins = tween->spins;
        ui::NumberOptions o = field(-20, 20, 0.25, 60);
        o.decimals = 0;
        if (ui::number_field("##spins", spins, o).changed) tween->spins = std::int32_t(std::round(spins));
        ui::hover_text(tr("zusätzliche volle Drehungen (+ im Uhrzeigersinn)"));
    });
    if (has_motion_guide)
        row("Bewegungspfad", [&] {
            const std::string box = std::string(tr("am Pfad ausrichten")) + "##orient";
            ui::checkbox(box.c_str(), tween->orient);
        });
}

// Draws the sound choice first, then the rows that need a sound. An asset id with no entry in rows
// is shown as "Keiner", although the sound stays set until the user picks something.
void keyframe_sound(std::optional<FrameSound>& sound, const std::vector<editor::IdName>& rows) {
    row("Sound", [&] {
        const char* closed = tr("Keiner");
        for (const editor::IdName& r : rows)
            if (sound && r.id == sound->asset) {
                closed = r.name.c_str();
                break;
            }
        if (!ui::begin_combo("##kfsoundsel", closed, 140).open) return;
        // This can empty the optional while the list is still being drawn, so the loop below tests
        // sound before each use.
        if (ui::selectable(tr("Keiner"), !sound).clicked) sound.reset();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Two sounds may share a name, so the index keeps their ids apart.
            ImGui::PushID(int(i));
            if (ui::selectable(rows[i].name.c_str(), sound && sound->asset == rows[i].id).clicked) {
                // Changing the asset keeps the sync, loop count and volume already set; only a
                // first sound gets the starting values.
                if (sound) sound->asset = rows[i].id;
                else sound = FrameSound{rows[i].id, SoundSync::Event, 1, 1.0f};
            }
            ImGui::PopID();
        }
        ui::end_combo();
    });
    if (!sound) return;
    row("Sync", [&] {
        // A sync value missing from the table falls back to the first choice, so current is not
        // null.
        const SyncChoice* current = &kSyncs[0];
        for (const SyncChoice& c : kSyncs)
            if (c.sync == sound->sync) current = &c;
        if (!ui::begin_combo("##kfsoundsync", tr(current->name)).open) return;
        for (const SyncChoice& c : kSyncs) {
            if (ui::selectable(tr(c.name), c.sync == sound->sync).clicked) sound->sync = c.sync;
            ui::hover_text(tr(c.tip));
        }
        ui::end_combo();
    });
    // A stopping sound shows no repeat or volume row, but the stored values remain and reappear
    // with another sync.
    if (sound->sync == SoundSync::Stop) return;
    row("Wiederholen", [&] {
        // Zero loops means endless. Unticking sets one loop, and the number field appears in the
        // same frame because the checkbox has already updated endless.
        bool endless = sound->loops == 0;
        if (ui::checkbox(tr("endlos"), endless).changed) sound->loops = endless ? 0 : 1;
        if (endless) return;
        ImGui::SameLine();
        double loops = sound->loops;
        ui::NumberOptions o = field(1, 999, 1, 60, "×");
        o.decimals = 0;
        if (ui::number_field("##kfloops", loops, o).changed) sound->loops = std::uint32_t(std::round(loops));
    });
    row("Lautstärke", [&] {
        // The stored volume is a factor: 1.0 shows as 100 %, and the upper end of 200 % stores
        // 2.0.
        double percent = double(sound->volume) * 100;
        if (ui::slider("##kfvolume", percent, field(0, 200, 1, 140, " %")).changed) sound->volume = float(percent / 100);
    });
}

// Counts the lines that hold something other than white space. "a", an empty line and "b" give 2,
// and an empty script gives 0.
std::size_t script_line_count(std::string_view script) {
    std::size_t count = 0, pos = 0;
    bool content = false;
    // decode_utf8 moves pos past the character it reads, which is what advances the loop on lines
    // with text. A last line without a line feed is added by the return.
    while (pos < script.size()) {
        if (script[pos] == '\n') {
            count += content;
            content = false;
            ++pos;
            continue;
        }
        // A CR before the LF is white space like every other, so the line break's CR needs no rule.
        if (!is_unicode_space(decode_utf8(script, pos))) content = true;
    }
    return count + content;
}

void script_summary_button(std::string_view script, bool& script_window_open) {
    if (ui::button(trf("📜 Aktionen… ({} Zeilen)", script_line_count(script)).c_str()).clicked)
        script_window_open = true;
    ui::hover_text(tr("F9"));
}

}  // namespace qz::editor_app
