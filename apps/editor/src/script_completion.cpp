// Completion of script-function names: the table of the 120 functions with their signatures, the word
// before the cursor, the matches and the popup under the cursor that inserts one.

#include "qz/editor_app/script_editor.h"

#include "qz/editor_app/translation.h"

#include <qz/core/text.h>
#include <qz/ui/code_edit.h>
#include <qz/ui/ui_context.h>
#include <qz/ui/ui_text.h>
#include <qz/ui/widgets.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <iterator>

namespace qz::editor_app {

namespace {

// The order matters: suggestions keep it within their two groups.
constexpr CompletionEntry kCompletionTable[] = {
    {"stop", "stop()"},
    {"play", "play()"},
    {"goto_and_play", "goto_and_play(bild | \"label\")"},
    {"goto_and_stop", "goto_and_stop(bild | \"label\")"},
    {"next_frame", "next_frame()"},
    {"prev_frame", "prev_frame()"},
    {"current_frame", "current_frame()"},
    {"total_frames", "total_frames()"},
    {"goto_scene", "goto_scene(\"Szene\" [, bild])"},
    {"next_scene", "next_scene()"},
    {"prev_scene", "prev_scene()"},
    {"current_scene", "current_scene()"},
    {"get", "get(\"instanzname\")"},
    {"me", "me()"},
    {"root", "root()"},
    {"parent", "parent()"},
    {"create", "create(\"Verknüpfung\")"},
    {"create_empty", "create_empty()"},
    {"remove", "obj.remove()"},
    {"on_enter_frame", "on_enter_frame(|| { … })"},
    {"on_click", "obj.on_click(|| { … })"},
    {"on_mouse_down", "on_mouse_down(|| …) / obj.on_mouse_down(|| …)"},
    {"on_mouse_up", "on_mouse_up(|| …) / obj.on_mouse_up(|| …)"},
    {"on_release", "obj.on_release(|| …)"},
    {"on_mouse_over", "obj.on_mouse_over(|| …)"},
    {"on_mouse_out", "obj.on_mouse_out(|| …)"},
    {"on_key_down", "on_key_down(|taste| …)"},
    {"on_key_up", "on_key_up(|taste| …)"},
    {"on_change", "feld.on_change(|text| …)"},
    {"on_submit", "feld.on_submit(|text| …)"},
    {"off", "obj.off(\"click\")"},
    {"after", "after(sekunden, || …)"},
    {"every", "every(sekunden, || …)"},
    {"cancel", "cancel(id)"},
    {"time", "time()"},
    {"tween", "tween(obj, \"x\", ziel, sekunden [, \"ease_out\" [, || fertig]])"},
    {"stop_tweens", "stop_tweens(obj)"},
    {"ease", "ease(\"bounce\", t)"},
    {"key_down", "key_down(\"left\")"},
    {"key_pressed", "key_pressed(\"space\")"},
    {"key_released", "key_released(\"space\")"},
    {"mouse_x", "mouse_x()"},
    {"mouse_y", "mouse_y()"},
    {"mouse_down", "mouse_down()"},
    {"mouse_pressed", "mouse_pressed()"},
    {"mouse_released", "mouse_released()"},
    {"mouse_wheel", "mouse_wheel()"},
    {"gamepad_connected", "gamepad_connected()"},
    {"gamepad_down", "gamepad_down(\"a\")"},
    {"gamepad_pressed", "gamepad_pressed(\"a\")"},
    {"gamepad_axis", "gamepad_axis(\"left_x\")"},
    {"hit_test", "a.hit_test(b)"},
    {"hit_test_shape", "a.hit_test_shape(b)"},
    {"hit_point", "obj.hit_point(x, y [, genau])"},
    {"start_drag", "obj.start_drag([zentriert])"},
    {"stop_drag", "obj.stop_drag()"},
    {"bring_to_front", "obj.bring_to_front()"},
    {"send_to_back", "obj.send_to_back()"},
    {"swap_depths", "a.swap_depths(b)"},
    {"clear", "obj.clear()"},
    {"line_style", "obj.line_style(breite, 0xff0000 [, alpha])"},
    {"fill_style", "obj.fill_style(0x00ff00 [, alpha])"},
    {"no_line", "obj.no_line()"},
    {"move_to", "obj.move_to(x, y)"},
    {"line_to", "obj.line_to(x, y)"},
    {"curve_to", "obj.curve_to(kx, ky, x, y)"},
    {"close_path", "obj.close_path()"},
    {"end_fill", "obj.end_fill()"},
    {"draw_rect", "obj.draw_rect(x, y, b, h)"},
    {"draw_round_rect", "obj.draw_round_rect(x, y, b, h, r)"},
    {"draw_circle", "obj.draw_circle(x, y, r)"},
    {"draw_ellipse", "obj.draw_ellipse(x, y, b, h)"},
    {"play_sound", "play_sound(\"name\" [, lautstärke])"},
    {"loop_sound", "loop_sound(\"name\" [, lautstärke])"},
    {"stop_sound", "stop_sound(handle | \"name\")"},
    {"stop_all_sounds", "stop_all_sounds()"},
    {"sound_playing", "sound_playing(handle | \"name\")"},
    {"set_volume", "set_volume(0.8)"},
    {"save_data", "save_data(\"schlüssel\", wert)"},
    {"load_data", "load_data(\"schlüssel\" [, standard])"},
    {"has_data", "has_data(\"schlüssel\")"},
    {"delete_data", "delete_data(\"schlüssel\")"},
    {"focus", "feld.focus()"},
    {"blur", "blur()"},
    {"set_fullscreen", "set_fullscreen(true)"},
    {"set_cursor", "set_cursor(\"hand\")"},
    {"show_cursor", "show_cursor(false)"},
    {"open_url", "open_url(\"https://…\")"},
    {"quit", "quit()"},
    {"trace", "trace(wert)"},
    {"random", "random() / random(a, b)"},
    {"seed", "seed(n)"},
    {"distance", "distance(x1, y1, x2, y2)"},
    {"angle", "angle(x1, y1, x2, y2)"},
    {"clamp", "clamp(v, min, max)"},
    {"lerp", "lerp(a, b, t)"},
    {"sin_deg", "sin_deg(grad)"},
    {"cos_deg", "cos_deg(grad)"},
    {"stage_width", "stage_width()"},
    {"stage_height", "stage_height()"},
    {"fps", "fps()"},
    {"get_prop", "obj.get_prop(\"x\")"},
    {"set_prop", "obj.set_prop(\"x\", 10)"},
    {"x", "obj.x"},
    {"y", "obj.y"},
    {"rotation", "obj.rotation"},
    {"scale_x", "obj.scale_x"},
    {"scale_y", "obj.scale_y"},
    {"alpha", "obj.alpha"},
    {"visible", "obj.visible"},
    {"width", "obj.width"},
    {"height", "obj.height"},
    {"text", "obj.text"},
    {"name", "obj.name"},
    {"frame", "obj.frame"},
    {"depth", "obj.depth"},
    {"exists", "obj.exists"},
    {"mouse_over", "obj.mouse_over"},
    {"playing", "obj.playing"},
    {"focused", "feld.focused"},
};
// Adding or removing a table entry stops the build until this number is changed with it.
static_assert(std::size(kCompletionTable) == 120);

// Caps the popup's list, and also decides whether names that merely contain the word are looked up
// at all.
constexpr std::size_t kMaxSuggestions = 8;

}  // namespace

// The table has static storage, so pointers and views into it stay valid for the whole run. The
// suggestion lists and the highlighter's set of function names rely on that.
std::span<const CompletionEntry> script_completion_table() { return kCompletionTable; }

// Returns names that begin with `word`, in table order and case-sensitively. A name equal to
// `word` is left out, since inserting it would change nothing: "stop" gives stop_tweens,
// stop_drag, stop_sound and stop_all_sounds, but not stop itself.
std::vector<const CompletionEntry*> completion_prefix_matches(std::span<const CompletionEntry> table, std::string_view word) {
    std::vector<const CompletionEntry*> out;
    for (const CompletionEntry& e : table) {
        const std::string_view name = e.name;
        if (name.starts_with(word) && name != word) out.push_back(&e);
    }
    return out;
}

// Appends names that hold `word` somewhere after their start. Names beginning with it are skipped,
// so nothing from the prefix group appears twice and an exact match stays out here too. For "drag"
// this adds start_drag and stop_drag.
void completion_contains_matches(std::span<const CompletionEntry> table, std::string_view word,
                                 std::vector<const CompletionEntry*>& list) {
    for (const CompletionEntry& e : table) {
        const std::string_view name = e.name;
        if (!name.starts_with(word) && name.find(word) != std::string_view::npos) list.push_back(&e);
    }
}

// Walks back from the cursor, one whole character at a time, to the first one that is not a word
// character or to the start of the text. Characters after the cursor are not part of the word.
// `begin` is a byte offset and the word is a view into `text`, so it must not be used once `text`
// changes. With no word character before the cursor, the word is empty and `begin` equals the
// cursor.
CompletionWord completion_word(std::string_view text, std::size_t cursor) {
    cursor = ui::floor_char(text, cursor);
    std::size_t begin = cursor;
    while (begin > 0) {
        const std::size_t p = ui::prev_char(text, begin);
        if (!ui::is_word_char(ui::char_at(text, p))) break;
        begin = p;
    }
    return {begin, text.substr(begin, cursor - begin)};
}

std::vector<const CompletionEntry*> completion_suggestions(std::string_view word) {
    if (utf8_length(word) < 2) return {};
    // The comparisons are case-sensitive and the table is in lower case, so "St" has to become
    // "st" to find stop.
    const std::string lower = unicode_lower(word);
    std::vector<const CompletionEntry*> out = completion_prefix_matches(kCompletionTable, lower);
    // Prefix matches come first and the others only fill what is left. "mouse" has seven prefix
    // matches, then four names containing it are appended, and the cut to eight keeps just
    // on_mouse_down of those. "st" already has eight prefix matches, so the second search is
    // skipped.
    if (out.size() < kMaxSuggestions) completion_contains_matches(kCompletionTable, lower, out);
    if (out.size() > kMaxSuggestions) out.resize(kMaxSuggestions);
    return out;
}

namespace {

// The popup's contents; a click stores the entry in `chosen` (the last click of a frame counts).
void completion_popup(ui::FrameContext& ctx, const std::vector<const CompletionEntry*>& suggestions,
                      const CompletionEntry*& chosen) {
    ui::weak(tr("Vorschläge (Strg+Leertaste):"));
    ui::ButtonStyle style;
    style.frame = false;
    style.font = ctx.fonts.mono11;
    for (const CompletionEntry* e : suggestions) {
        // ImGui leaves out the part from ## on when it draws a label but still counts it in the
        // widget's ID.
        const std::string label = std::string(e->name) + "##completion";
        if (ui::button(label.c_str(), style).clicked) chosen = e;
        ui::hover_text(e->signature);
    }
}

// All four edges belong to the rectangle.
bool rect_contains(const ui::Rect& r, ui::Point p) { return p.x >= r.min.x && p.y >= r.min.y && p.x <= r.max.x && p.y <= r.max.y; }

}  // namespace

// Runs after the code editor in the same frame, because it needs that field's focus, cursor and
// text origin. Returns true only when it has replaced the word in `text`; showing or closing the
// popup returns false.
bool script_completion(ui::FrameContext& ctx, const ui::CodeEditorResult& field, std::string& text) {
    ui::Memory& memory = ctx.ui.memory;
    // The field's ID seeds the hash, so every field keeps its own popup rectangle in memory.
    const ImGuiID popup_id = ImHashStr("completion", 0, field.id);
    // The popup is drawn further down, so this rectangle is one stored by an earlier frame; it is
    // null when no popup was stored.
    const ui::Rect* stored = memory.get<ui::Rect>(popup_id);
    // The pointer over the popup keeps it alive while the click in it takes the focus from the field.
    const bool over_popup = stored && ctx.input.pointer && rect_contains(*stored, *ctx.input.pointer);
    if (!field.focused && !over_popup) {
        // Forgetting the rectangle matters: otherwise a pointer resting where the popup used to be
        // would keep an unfocused field's completion active.
        memory.remove(popup_id);
        return false;
    }
    // `w.word` points into `text` and is good only until the insertion below; `w.begin` is a plain
    // offset and outlives it.
    const CompletionWord w = completion_word(text, field.cursor_byte);
    const std::vector<const CompletionEntry*> suggestions = completion_suggestions(w.word);
    const CompletionEntry* chosen = nullptr;
    // Ctrl+Space is taken whenever the step is active, so it never types a blank.
    if (ctx.input.consume_shortcut({.ctrl = true}, SDLK_SPACE) && !suggestions.empty()) chosen = suggestions.front();

    if (suggestions.empty()) {
        memory.remove(popup_id);
    } else {
        // The cursor rectangle is relative to the text origin, so the two are added; the popup
        // starts 2 units under the cursor's lower edge.
        const ImVec2 at{field.text_origin.x + field.cursor_rect.min.x, field.text_origin.y + field.cursor_rect.max.y + 2};
        char name[40];
        // ImGui tells windows apart by name, so the ID in it gives each field its own popup
        // window. Prefix, eight hex digits and the terminator take 21 of the 40 bytes.
        std::snprintf(name, sizeof name, "##completion%08x", popup_id);
        ImGui::SetNextWindowPos(at);
        // NoFocusOnAppearing leaves the keyboard with the text field when the popup opens, so
        // typing goes on. The window sizes itself to the list, and its position is not written to
        // ImGui's settings.
        const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                       ImGuiWindowFlags_NoNav;
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, ImGui::GetStyle().PopupBorderSize);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
        if (ImGui::Begin(name, nullptr, flags)) {
            // Raises the popup in the drawing order without giving it the focus.
            ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
            completion_popup(ctx, suggestions, chosen);
        }
        // Position and size refer to the current window, so they have to be read before End.
        const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
        // ImGui requires End whatever Begin returned, so it stands outside the condition. The two
        // pops match the style pushes above.
        ImGui::End();
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
        // The next frame tests the pointer against this rectangle, which lets a click in the popup
        // arrive after the field has lost the focus.
        memory.set(popup_id, ui::Rect{{pos.x, pos.y}, {pos.x + size.x, pos.y + size.y}});
    }
    if (!chosen) return false;

    // Rounded down to a character boundary just as in `completion_word`, so the bytes from
    // `w.begin` to here are exactly the word being replaced.
    const std::size_t cursor = ui::floor_char(text, field.cursor_byte);
    const std::string_view name = chosen->name;
    // The right side is built in full before `text` is overwritten. With `w.begin` 4 and the
    // cursor at 6, "x = St" becomes "x = stop"; whatever follows the cursor is kept.
    text = text.substr(0, w.begin) + std::string(name) + text.substr(cursor);
    // The field's cursor counts characters while `w.begin` counts bytes: after "ü " the offset is
    // 3 but the index is 2. The table's names are ASCII, so their byte size is also their
    // character count. The text before `w.begin` is unchanged, so converting after the insertion
    // is correct.
    ui::set_cursor(field.id, ui::char_index(text, w.begin) + name.size());
    // A click on a suggestion moved the focus to the popup; this returns it so that typing can
    // continue.
    ui::request_focus(field.id);
    return true;
}

}  // namespace qz::editor_app
