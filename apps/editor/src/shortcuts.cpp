// The four key tables, in their order.

#include "qz/editor_app/shortcuts.h"

#include "qz/editor_app/actions.h"
#include "qz/editor_app/editor_app.h"

#include <qz/ui/ui_context.h>

#include <array>
#include <optional>

namespace qz::editor_app {

namespace {

using editor::TimelineOp;
using editor::Tool;

constexpr ui::Modifiers kCtrl{.ctrl = true};
constexpr ui::Modifiers kCtrlShift{.shift = true, .ctrl = true};
constexpr ui::Modifiers kCtrlAlt{.ctrl = true, .alt = true};

// Whether any of the keys was pressed with the modifiers; every matching press is consumed.
bool shortcut(ui::FrameInput& input, ui::Modifiers mods, std::initializer_list<SDL_Keycode> keys) {
    bool found = false;
    // The |= doesn't stop at the first hit, so when Return and the keypad's Enter arrive in one
    // frame both are consumed and still count as a single shortcut.
    for (SDL_Keycode k : keys) found |= input.consume_shortcut(mods, k);
    return found;
}

// A press of a plain key (repeats included) that went down without Ctrl, Alt or the command key: whether
// Shift was held, or none.
std::optional<bool> plain_press(const ui::FrameInput& input, std::initializer_list<SDL_Keycode> keys) {
    // Nothing is consumed here, as the input is const: the same press is seen by every later call
    // that asks for its key, and callers must return or branch to keep one press from acting
    // twice. The first matching press in event order decides, and Shift is taken from that event
    // rather than from the state at the end of the frame.
    for (const ui::InputEvent& e : input.events) {
        const ui::KeyEvent* k = e.get<ui::KeyEvent>();
        if (!k || e.consumed || !k->down) continue;
        if (k->modifiers.ctrl || k->modifiers.alt || k->modifiers.super) continue;
        for (SDL_Keycode key : keys)
            if (k->keycode == key) return k->modifiers.shift;
    }
    return std::nullopt;
}

bool test_movie_keys(EditorApp& app, ui::FrameInput& input) {
    if (shortcut(input, kCtrl, {SDLK_RETURN, SDLK_KP_ENTER})) {
        if (app.test_movie) end_test_movie(app);
        else start_test_movie(app);
    }
    if (!app.test_movie) return false;
    // The movie's own text field keeps Escape.
    if (input.key_pressed(SDLK_ESCAPE) && !app.test_movie->has_focused_field()) end_test_movie(app);
    // Also true in the frame in which Escape ended the movie, so that the same press doesn't go on
    // to plain_keys and clear the selection or leave a symbol.
    return true;
}

void focus_proof_keys(EditorApp& app, ui::FrameContext& ctx) {
    ui::FrameInput& input = ctx.input;
    if (input.key_pressed(SDLK_F1)) toggle_help(app);
    // For a key with both forms the Ctrl+Shift row stands before the Ctrl row here and in
    // ctrl_shortcuts, so the more specific one gets the first chance to consume the press. Keep
    // that order when adding rows.
    if (shortcut(input, kCtrlShift, {SDLK_s})) save_as(app, ctx);
    if (shortcut(input, kCtrl, {SDLK_s})) save(app, ctx);
    if (shortcut(input, kCtrl, {SDLK_o})) open_file_dialog(app, ctx);
    if (shortcut(input, kCtrl, {SDLK_n})) request_new_document(app);
    if (shortcut(input, kCtrl, {SDLK_r})) import_image_dialog(app, ctx);
}

void ctrl_shortcuts(EditorApp& app, ui::FrameInput& input) {
    editor::EditorState& s = app.state;
    if (shortcut(input, kCtrlAlt, {SDLK_c})) s.timeline_layer_ops(TimelineOp::CopyFrames);
    if (shortcut(input, kCtrlAlt, {SDLK_x})) s.timeline_layer_ops(TimelineOp::CutFrames);
    if (shortcut(input, kCtrlAlt, {SDLK_v})) s.timeline_layer_ops(TimelineOp::PasteCopiedFrames);
    if (shortcut(input, kCtrlShift, {SDLK_g})) s.ungroup();
    if (shortcut(input, kCtrl, {SDLK_g})) s.group();
    if (shortcut(input, kCtrlShift, {SDLK_r})) s.show_rulers = !s.show_rulers;
    if (shortcut(input, kCtrlShift, {SDLK_QUOTE, SDLK_BACKSLASH})) s.snap_to_grid = !s.snap_to_grid;
    if (shortcut(input, kCtrl, {SDLK_QUOTE, SDLK_BACKSLASH})) s.show_grid = !s.show_grid;
    if (shortcut(input, kCtrl, {SDLK_SEMICOLON})) s.show_guides = !s.show_guides;
    if (shortcut(input, kCtrlShift, {SDLK_e})) request_export(app, ExportKind::PngImage);
    // Ctrl+Y only when Ctrl+Shift+Z was not found: one redo either way.
    if (shortcut(input, kCtrlShift, {SDLK_z}) || shortcut(input, kCtrl, {SDLK_y})) s.redo();
    if (shortcut(input, kCtrl, {SDLK_z})) s.undo();
    if (shortcut(input, kCtrl, {SDLK_c})) s.copy();
    if (shortcut(input, kCtrl, {SDLK_x})) cut(s);
    if (shortcut(input, kCtrlShift, {SDLK_v})) s.paste(true);
    if (shortcut(input, kCtrl, {SDLK_v})) s.paste(false);
    if (shortcut(input, kCtrl, {SDLK_d})) duplicate(s);
    if (shortcut(input, kCtrl, {SDLK_a})) s.select_all();
    if (shortcut(input, kCtrl, {SDLK_b})) s.break_apart();
    if (shortcut(input, kCtrlShift, {SDLK_UP})) s.arrange(editor::ArrangeStep::ToFront);
    if (shortcut(input, kCtrlShift, {SDLK_DOWN})) s.arrange(editor::ArrangeStep::ToBack);
    if (shortcut(input, kCtrl, {SDLK_UP})) s.arrange(editor::ArrangeStep::Forward);
    if (shortcut(input, kCtrl, {SDLK_DOWN})) s.arrange(editor::ArrangeStep::Backward);
    if (shortcut(input, kCtrl, {SDLK_0})) zoom_fit(s);
    if (shortcut(input, kCtrl, {SDLK_1})) zoom_actual(s);
    if (shortcut(input, kCtrl, {SDLK_PLUS, SDLK_EQUALS, SDLK_KP_PLUS})) zoom_in(s);
    if (shortcut(input, kCtrl, {SDLK_MINUS, SDLK_KP_MINUS})) zoom_out(s);
}

// The tool keys in `Tool` order.
constexpr std::array<std::pair<SDL_Keycode, Tool>, 18> kToolKeys = {{
    {SDLK_v, Tool::Selection}, {SDLK_a, Tool::Subselection}, {SDLK_l, Tool::Lasso},
    {SDLK_p, Tool::Pen}, {SDLK_n, Tool::Line}, {SDLK_r, Tool::Rectangle},
    {SDLK_o, Tool::Ellipse}, {SDLK_u, Tool::PolygonStar}, {SDLK_y, Tool::Pencil},
    {SDLK_b, Tool::Brush}, {SDLK_t, Tool::Text}, {SDLK_k, Tool::PaintBucket},
    {SDLK_s, Tool::InkBottle}, {SDLK_i, Tool::Eyedropper}, {SDLK_e, Tool::Eraser},
    {SDLK_f, Tool::GradientTransform}, {SDLK_h, Tool::Hand}, {SDLK_z, Tool::Zoom},
}};

// The keys of the current tool; true when one applied (the other plain keys then wait a frame).
bool tool_keys(EditorApp& app, const ui::FrameInput& input) {
    editor::EditorState& s = app.state;
    // While a path is being drawn, Return and Escape belong to it. The early return is what keeps
    // the same Return from also toggling playback and the same Escape from clearing the selection,
    // because plain_press leaves the event unconsumed.
    if (s.tool == Tool::Pen && !s.pen_points.empty()) {
        if (plain_press(input, {SDLK_RETURN, SDLK_KP_ENTER})) {
            app.canvas.finish_pen_path(s, false);
            return true;
        }
        if (plain_press(input, {SDLK_ESCAPE})) {
            s.pen_points.clear();
            // A handle drag works on the path just thrown away, so it must not outlive the points.
            if (drag_is(app.canvas.drag, CanvasDragKind::PenHandle)) app.canvas.drag.reset();
            return true;
        }
    }
    // With a point chosen, Delete removes that point and returns before plain_keys would delete
    // the whole selection.
    if (s.tool == Tool::Subselection && s.chosen_point && plain_press(input, {SDLK_DELETE, SDLK_BACKSPACE})) {
        delete_selected_point(s);
        return true;
    }
    return false;
}

void plain_keys(EditorApp& app, const ui::FrameInput& input) {
    if (tool_keys(app, input)) return;
    editor::EditorState& s = app.state;
    if (plain_press(input, {SDLK_RETURN, SDLK_KP_ENTER})) toggle_playback(s);
    // The optional says whether the key was pressed, the bool inside it whether Shift was held, so
    // the choice needs *shift. F5 alone gives false and inserts a frame, Shift+F5 gives true and
    // drops one.
    if (auto shift = plain_press(input, {SDLK_F5})) s.timeline_layer_ops(*shift ? TimelineOp::DropFrame : TimelineOp::InsertFrame);
    if (auto shift = plain_press(input, {SDLK_F6}))
        s.timeline_layer_ops(*shift ? TimelineOp::ClearKeyframe : TimelineOp::InsertKeyframe);
    if (plain_press(input, {SDLK_F7})) s.timeline_layer_ops(TimelineOp::InsertBlankKeyframe);
    if (plain_press(input, {SDLK_F8})) request_convert_to_symbol(s);
    if (plain_press(input, {SDLK_F9})) s.script_window_open = !s.script_window_open;
    if (plain_press(input, {SDLK_DELETE, SDLK_BACKSPACE})) {
        // Selected elements go first; frames are dropped only when no element is selected and a
        // frame selection exists.
        if (!s.selection.empty() || !s.frame_selection) s.delete_selection();
        else s.timeline_layer_ops(TimelineOp::DropFrames);
    }
    if (plain_press(input, {SDLK_ESCAPE})) {
        // One step per press: the first Escape empties the selection, the next leaves one symbol
        // level.
        if (!s.selection.empty()) s.selection.clear();
        else if (!s.edit_path.empty()) s.leave_symbols(1);
    }
    if (plain_press(input, {SDLK_COMMA})) previous_frame(s);
    if (plain_press(input, {SDLK_PERIOD})) next_frame(s);
    if (plain_press(input, {SDLK_HOME})) first_frame(s);
    if (plain_press(input, {SDLK_END})) last_frame(s);

    const std::pair<SDL_Keycode, std::pair<int, int>> arrows[] = {
        {SDLK_LEFT, {-1, 0}}, {SDLK_RIGHT, {1, 0}}, {SDLK_UP, {0, -1}}, {SDLK_DOWN, {0, 1}}};
    for (const auto& [key, dir] : arrows) {
        if (s.selection.empty()) break;
        if (auto shift = plain_press(input, {key})) {
            // Arrow keys are handled independently, so Left and Up in one frame move diagonally.
            // Shift+Left gives -1 * 10, a nudge of (-10, 0); Up is negative because y grows
            // downwards.
            const double step = *shift ? 10 : 1;
            s.nudge(dir.first * step, dir.second * step);
        }
    }

    for (const auto& [key, tool] : kToolKeys) {
        auto shift = plain_press(input, {key});
        // Shift with a letter picks no tool. If two tool keys arrive in one frame, the later row
        // of the table wins, whichever was pressed first.
        if (!shift || *shift) continue;
        s.tool = tool;
        // Choosing another tool abandons an unfinished pen path, while pressing P again keeps its
        // points.
        if (tool != Tool::Pen) s.pen_points.clear();
    }
}

}  // namespace

// The order is the rule here. A running test movie takes the keyboard for itself; then come the
// file shortcuts and F1, which work even while a text field has the focus; the focus check then
// stops the rest, so that typing "v" or Ctrl+C in a field neither changes the tool nor copies
// stage elements. Plain keys come last and skip presses consumed before them.
void read_keyboard_shortcuts(EditorApp& app, ui::FrameContext& ctx) {
    if (test_movie_keys(app, ctx.input)) return;
    focus_proof_keys(app, ctx);
    if (ctx.ui.keyboard_focus()) return;
    ctrl_shortcuts(app, ctx.input);
    plain_keys(app, ctx.input);
}

}  // namespace qz::editor_app
