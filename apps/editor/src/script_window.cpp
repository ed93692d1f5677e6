// The script window (F9): the script of the keyframe that starts at the current frame of the current
// layer, in the code editor, with a header (templates, the cheat-sheet toggle, the language) and the cheat
// sheet as a second column. A frame without a keyframe of its own offers to insert one.

#include "qz/editor_app/script_editor.h"

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/translation.h"

#include <qz/editor/editor_state.h>
#include <qz/editor/queries.h>
#include <qz/ui/ui_text.h>
#include <qz/ui/widgets.h>

#include <imgui.h>

#include <string>

namespace qz::editor_app {

namespace {

using editor::find_layer;

// The keyframe that starts at `frame`; a frame inside a span after its start has no script of its own.
std::optional<std::size_t> keyframe_starting_at(const Layer& l, std::uint32_t frame) {
    for (std::size_t i = 0; i < l.keyframes.size(); ++i)
        if (l.keyframes[i].start == frame) return i;
    return std::nullopt;
}

void script_window_header(editor::EditorState& s, std::uint64_t layer, std::size_t keyframe) {
    const ui::Resp menu = ui::button(tr("➕ Vorlage einfügen"));
    if (menu.clicked) ImGui::OpenPopup("snippet_menu");
    ImGui::SetNextWindowPos({menu.rect.min.x, menu.rect.max.y}, ImGuiCond_Appearing);
    if (ImGui::BeginPopup("snippet_menu")) {
        script_snippet_menu(s, layer, keyframe);
        ImGui::EndPopup();
    }
    ImGui::SameLine();
    ui::ButtonStyle toggle;
    toggle.selected = s.show_cheat_sheet;
    if (ui::button(tr("📖 Spickzettel"), toggle).clicked) s.show_cheat_sheet = !s.show_cheat_sheet;
    ImGui::SameLine();
    ui::weak(tr("Sprache: Rhai"));
}

void actions_panel_columns(ui::FrameContext& ctx, std::uint64_t layer, std::size_t keyframe, std::string& buffer,
                           editor::EditorState& s) {
    const int columns = s.show_cheat_sheet ? 2 : 1;
    const ImVec2 room = ImGui::GetContentRegionAvail();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float width = (room.x - spacing * float(columns - 1)) / float(columns);
    if (ImGui::BeginChild("script_scroll", {width, room.y})) script_editor_host(ctx, s, layer, keyframe, buffer);
    ImGui::EndChild();
    if (columns == 2) {
        ImGui::SameLine();
        if (ImGui::BeginChild("cheat", {width, room.y})) script_cheat_sheet(ctx);
        ImGui::EndChild();
    }
}

void actions_panel(ui::FrameContext& ctx, editor::EditorState& s, std::uint32_t frame, std::uint64_t layer) {
    const Layer* l = find_layer(s.current_timeline(), layer);
    const std::optional<std::size_t> keyframe = l ? keyframe_starting_at(*l, frame) : std::nullopt;
    if (!keyframe) {
        ui::label(tr("Scripts gehören zu Schlüsselbildern. Dieses Bild ist keines."));
        if (ui::button(tr("◆ Hier ein Schlüsselbild einfügen (F6)")).clicked)
            s.timeline_layer_ops(editor::TimelineOp::InsertKeyframe);
        return;
    }
    script_window_header(s, layer, *keyframe);
    // Taken after the header, so that a template chosen there is in the editor in this frame already.
    std::string buffer;
    if (const Layer* again = find_layer(s.current_timeline(), layer); again && *keyframe < again->keyframes.size())
        buffer = again->keyframes[*keyframe].script;
    actions_panel_columns(ctx, layer, *keyframe, buffer, s);
}

}  // namespace

bool append_snippet(editor::EditorState& s, std::uint64_t layer, std::size_t keyframe, std::string_view snippet) {
    const Layer* seen = find_layer(s.current_timeline(), layer);
    if (!seen || keyframe >= seen->keyframes.size()) return false;
    Layer* l = find_layer(s.timeline_mut(), layer);
    if (!l || keyframe >= l->keyframes.size()) return false;
    std::string& script = l->keyframes[keyframe].script;
    if (!script.empty() && script.back() != '\n') script += '\n';
    script += snippet;
    return true;
}

void script_editor_host(ui::FrameContext& ctx, editor::EditorState& s, std::uint64_t layer, std::size_t keyframe,
                        std::string& buffer) {
    ImGui::PushID("script_edit");
    ImGui::PushID(std::to_string(layer).c_str());
    ImGui::PushID(int(keyframe));
    const bool changed = script_code_editor(ctx, "##script", buffer);
    ImGui::PopID();
    ImGui::PopID();
    ImGui::PopID();
    if (!changed) return;
    s.pending_change = true;
    Layer* l = find_layer(s.timeline_mut(), layer);
    if (l && keyframe < l->keyframes.size()) l->keyframes[keyframe].script = buffer;
}

void script_snippet_menu(editor::EditorState& s, std::uint64_t layer, std::size_t keyframe) {
    for (const ScriptSnippet& snippet : script_snippets()) {
        if (!ui::menu_item(tr(snippet.label)).clicked) continue;
        append_snippet(s, layer, keyframe, snippet.text);
        ImGui::CloseCurrentPopup();
    }
}

void script_cheat_sheet(ui::FrameContext& ctx) {
    ui::TextStyle mono;
    mono.font = ctx.fonts.mono11;
    ui::label(script_cheat_sheet_text(english()), mono);
}

std::string script_window_title(const editor::EditorState& s) {
    const Layer* l = find_layer(s.current_timeline(), s.current_layer);
    // The id stays while the title follows the layer and the frame, so the window keeps its place.
    return trf("📜 Aktionen – „{}“, Bild {}", l ? l->name : std::string(), std::uint64_t{s.current_frame} + 1) +
           "###script_window";
}

void script_window(EditorApp& app, ui::FrameContext& ctx) {
    editor::EditorState& s = app.state;
    if (!s.script_window_open) return;
    const std::uint32_t frame = s.current_frame;
    const std::uint64_t layer = s.current_layer;
    const std::string title = script_window_title(s);
    bool open = true;
    ImGui::SetNextWindowSize({560, 380}, ImGuiCond_FirstUseEver);
    // Opening it (F9, a menu) leaves the focus where it was, so an open menu stays open.
    if (ImGui::Begin(ui::to_ui(title), &open, ImGuiWindowFlags_NoFocusOnAppearing)) actions_panel(ctx, s, frame, layer);
    ImGui::End();
    s.script_window_open = open;
}

}  // namespace qz::editor_app
