// The in-place text editor on the stage: the text tool's press, the host that shows the editor over the
// edited element each frame, the editor itself (a multi-line field at the text's screen size) and the end
// of editing. What needs no interface is qz/editor/text_edit.h.

#include "qz/editor_app/canvas_tools.h"

#include "qz/editor_app/canvas_view.h"
#include "qz/editor_app/editor_app.h"
#include "stage_canvas_p.h"

#include <qz/editor/text_edit.h>
#include <qz/ui/widgets.h>

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace qz::editor_app {

namespace {

// The screen clamp of the host's position: the area stays within what the toolkit places safely.
float placeable(float v) { return std::isfinite(v) ? std::fmin(std::fmax(v, -kMaxScreenCoord), kMaxScreenCoord) : 0; }

}  // namespace

void text_tool_press(CanvasFrame& frame, Point stage) {
    editor::EditorState& s = frame.app.state;
    CanvasState& c = frame.app.canvas;
    if (!editor::place_text(s, stage)) return;  // the status says why; the text tool stays
    c.text_buffer.clear();
    c.focus_text = true;
    s.tool = editor::Tool::Selection;
}

bool edit_text_overlay(editor::EditorState& state, bool& focus, std::string& buffer, float font_size,
                       const Element& element) {
    const TextBox* text = element.get<TextBox>();
    if (!text) return false;
    // Every change of the buffer is written into the element, so a text that differs was changed by
    // something else (an undo, a redo, another edit): the field takes it up before the next key is written.
    if (text->text != buffer) buffer = text->text;
    // The 36-point bake of the text face, scaled to the screen size, stays sharp from small to large. Its
    // letters are as large as the stage's, which sizes the face by its em.
    const ui::UiFonts& fonts = ui::ui_context().fonts;
    ImFont* face = fonts.stage_text;
    if (face) ImGui::PushFont(face);
    ImGui::SetWindowFontScale(face ? font_size * fonts.stage_text_per_em / face->FontSize : 1);

    // No frame padding: the typed text stands where the stage draws the element's text.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, 0});
    const ImGuiStyle& style = ImGui::GetStyle();
    const double width = std::fmax(text->width * double(state.zoom), 6.0 * font_size);
    // As tall as the text's lines, and no taller than the window: longer texts scroll inside the field.
    const double lines = double(std::count(buffer.begin(), buffer.end(), '\n')) + 1;
    const double line = ImGui::GetTextLineHeight();
    const double room = std::fmax(double(ImGui::GetIO().DisplaySize.y), line);
    ui::TextFieldOptions options;
    options.multiline = true;
    options.take_focus = std::exchange(focus, false);
    // The field takes focus by itself only in its first frame shown; asked again, it takes it again.
    if (options.take_focus) ImGui::SetKeyboardFocusHere();
    options.revert_on_escape = false;
    options.follow_text = true;
    options.size = {float(std::fmin(width, double(kMaxScreenCoord))),
                    float(std::fmin(lines * line, room) + 2 * style.FramePadding.y)};
    const ui::Resp r = ui::text_field("##text_edit", buffer, options);
    ImGui::PopStyleVar();

    ImGui::SetWindowFontScale(1);
    if (face) ImGui::PopFont();

    if (r.selection) {
        const auto [a, b] = *r.selection;
        state.text_selection = std::pair<std::uint64_t, std::uint64_t>{std::min(a, b), std::max(a, b)};
    }
    if (r.changed) editor::write_edited_text(state, element.id, buffer);
    return r.escape_pressed;
}

void finish_text_edit(editor::EditorState& state, CanvasState& canvas) {
    editor::finish_text_edit(state);
    canvas.text_buffer.clear();
    canvas.focus_text = false;
}

namespace detail {

void text_host(CanvasFrame& f) {
    editor::EditorState& s = f.app.state;
    CanvasState& c = f.app.canvas;
    const std::optional<editor::StageItem> item = editor::edited_text_item(s);
    if (!item) return;
    const Transform& t = item->element.transform;
    const TextBox& text = *item->element.get<TextBox>();
    const editor::ScreenPoint at = f.view.to_screen(t.x, t.y);
    const double size = double(s.zoom) * text.size * std::fabs(t.scale_y);
    const float font_size = float(std::fmin(std::fmax(size, 8.0), 200.0));
    ImGui::SetNextWindowPos({placeable(at.x), placeable(at.y)});
    // Neither padding nor border: the field's corner is the window's, which is the element's origin.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    bool done = false;
    if (ImGui::Begin("text_edit_overlay", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize))
        done = edit_text_overlay(s, c.focus_text, c.text_buffer, font_size, item->element);
    ImGui::End();
    ImGui::PopStyleVar(2);
    if (done) finish_text_edit(s, c);
}

}  // namespace detail

}  // namespace qz::editor_app
