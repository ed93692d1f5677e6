// The timeline's toolbar row: the scene combo with its rename field and the scene menu (only while no
// symbol is entered), playback and frame stepping, the frame counter and time, the onion-skin and
// scrub-sound switches, and the seven frame commands.

#include "timeline_p.h"

#include "qz/editor_app/panel_widgets.h"
#include "qz/editor_app/translation.h"

#include <imgui_internal.h>

#include <charconv>

namespace qz::editor_app {

using editor::EditorState;
using editor::TimelineOp;

// The shown frame counts from 1 and is widened to 64 bits before the addition, so the largest
// 32-bit frame doesn't wrap to 0. An empty timeline still reads as one frame: frame 0 of 0 gives
// "Bild 1 / 1".
std::string frame_counter_text(std::uint32_t frame, std::uint32_t frame_count) {
    return trf("Bild {} / {}", std::uint64_t(frame) + 1, std::max<std::uint32_t>(frame_count, 1));
}

std::string frame_time_text(std::uint32_t frame, double fps) {
    // A frame rate that is no positive number counts as 1, as playback takes it.
    const double seconds = double(frame) / (fps > 0 && std::isfinite(fps) ? fps : 1.0);
    char buf[48];
    // Fixed notation with one decimal: frame 36 at 24 fps gives 1.5 and so "1.5 s". If the digits
    // don't fit into buf, to_chars reports an error and only the unit is returned.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed, 1);
    return std::string(buf, ec == std::errc() ? end : buf) + " s";
}

// Empty when the edit target matches no entry of the scene list.
std::string edited_scene_name(const EditorState& s) {
    for (const auto& [ref, name] : s.document.scene_list())
        if (ref == s.edit_target) return name;
    return {};
}

namespace {

void vertical_separator() {
    // SameLine on both sides keeps the separator and whatever is drawn next on the current row, so
    // callers add none after it.
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
}

bool symbol_button(const char* label, const char* tooltip, bool selected = false) {
    ui::ButtonStyle style;
    style.selected = selected;
    const bool clicked = ui::button(label, style).clicked;
    ui::hover_text(tr(tooltip));
    return clicked;
}

void apply_scene_rename(EditorState& s) {
    // The pair is moved out before the reset, which would destroy the name.
    auto [target, name] = std::move(*s.scene_rename);
    s.scene_rename.reset();
    s.pending_change = true;
    if (target.kind == TimelineRef::Kind::Root) {
        s.document.root_name = std::move(name);
    } else if (target.kind == TimelineRef::Kind::Scene) {
        for (Scene& scene : s.document.scenes)
            if (scene.id == target.id) {
                scene.name = std::move(name);
                break;
            }
    }
}

void scene_part(EditorState& s) {
    // A copy taken before the rename field runs, so the scene menu below still gets the old name
    // in the pass that applies a rename.
    const std::string name = edited_scene_name(s);
    if (s.scene_rename) {
        ui::TextFieldOptions o;
        o.take_focus = true;
        o.size = {110, 0};
        // The field edits the draft in scene_rename; the document keeps its name until
        // apply_scene_rename runs on Enter.
        const ui::Resp r = ui::text_field("##scene_rename", s.scene_rename->second, o);
        // Only Enter and Escape end it: a click elsewhere leaves the field open.
        if (r.escape_pressed) s.scene_rename.reset();
        else if (r.enter_pressed) apply_scene_rename(s);
    } else if (ui::begin_combo("##scene", ("🎬 " + name).c_str(), 110).open) {
        const auto scenes = s.document.scene_list();
        for (std::size_t i = 0; i < scenes.size(); ++i) {
            // The index keeps entries apart for ImGui when two scenes have the same name.
            ImGui::PushID(int(i));
            if (ui::selectable(scenes[i].second.c_str(), scenes[i].first == s.edit_target).clicked)
                s.edit_timeline(scenes[i].first);
            ImGui::PopID();
        }
        ui::end_combo();
    }
    ImGui::SameLine();
    if (ui::button("⋯##scene_menu").clicked) ImGui::OpenPopup("scene_menu");
    if (ImGui::BeginPopup("scene_menu")) {
        scene_menu(s, name);
        ImGui::EndPopup();
    }
    ImGui::SameLine();
}

struct FrameCommand {
    const char* label;
    const char* tooltip;
    TimelineOp op;
};

constexpr FrameCommand kFrameCommands[] = {
    {"+ Bild", "Bild einfügen (F5)", TimelineOp::InsertFrame},
    {"− Bild", "Bild entfernen (Umschalt+F5)", TimelineOp::DropFrame},
    {"◆ Schlüsselbild", "Schlüsselbild einfügen (F6)", TimelineOp::InsertKeyframe},
    {"◇ Leer", "Leeres Schlüsselbild (F7)", TimelineOp::InsertBlankKeyframe},
    {"✖ Schlüsselbild", "Schlüsselbild löschen (Umschalt+F6)", TimelineOp::ClearKeyframe},
    {"➡ Tween", "Klassisches Tween / Form-Tween erstellen", TimelineOp::CreateTween},
    {"Tween ✖", "Tween entfernen", TimelineOp::RemoveTween},
};

}  // namespace

void timeline_toolbar(EditorState& s) {
    // 1.
    if (s.edit_path.empty()) scene_part(s);
    // 2. – 6.
    if (symbol_button(s.playing ? "⏸" : "▶", "Abspielen/Stopp (Enter)")) s.playing = !s.playing;
    // The buttons only note a target frame; the block below applies it once. Even a click that
    // keeps the frame, such as back at frame 0, sets go and so ends text editing.
    std::optional<std::uint32_t> go;
    ImGui::SameLine();
    if (symbol_button("⏮", "Erstes Bild (Pos1)")) go = 0;
    ImGui::SameLine();
    if (symbol_button("◀", "Vorheriges Bild (,)")) go = s.current_frame == 0 ? 0 : s.current_frame - 1;
    ImGui::SameLine();
    // Stops at the largest 32-bit value in place of wrapping to 0; the timeline's length sets no
    // limit here.
    if (symbol_button("▶|", "Nächstes Bild (.)"))
        go = s.current_frame == std::numeric_limits<std::uint32_t>::max() ? s.current_frame : s.current_frame + 1;
    ImGui::SameLine();
    if (symbol_button("⏭", "Letztes Bild (Ende)")) go = s.current_timeline().frame_count() - 1;
    if (go) {
        // The frame is set first, so validate_context works on the new one.
        s.current_frame = *go;
        s.editing_text.reset();
        s.validate_context();
    }
    // 7. – 9.
    vertical_separator();
    // Drawn after the jump, so counter and time show the new frame in the same pass.
    ui::label(frame_counter_text(s.current_frame, s.current_timeline().frame_count()));
    ImGui::SameLine();
    ui::label(frame_time_text(s.current_frame, s.document.fps));
    // 10. – 12.
    vertical_separator();
    if (symbol_button(tr("◎ Zwiebelschale"), "Nachbarbilder durchscheinend anzeigen", s.onion_skin))
        s.onion_skin = !s.onion_skin;
    ImGui::SameLine();
    if (symbol_button("🔊", "Stream-Sounds beim Ziehen des Abspielkopfs anhören", s.scrub_audio))
        s.scrub_audio = !s.scrub_audio;
    // 13., 14.
    vertical_separator();
    // vertical_separator already ended with SameLine, so only the second and later buttons need
    // their own.
    bool first = true;
    for (const FrameCommand& c : kFrameCommands) {
        if (!std::exchange(first, false)) ImGui::SameLine();
        if (toolbar_button(c.label, c.tooltip)) s.timeline_layer_ops(c.op);
    }
}

}  // namespace qz::editor_app
