#pragma once
// Widgets over Dear ImGui that answer with a `Resp`: what happened to the widget in this frame (clicks of
// each button, double clicks, hover, change, drags, focus, its rectangle and the pointer positions). Every
// label passes `to_ui` (symbols above U+FFFF, ill-formed UTF-8) and every widget is logged for the test
// harness. Labels follow the toolkit's rule: the part after "##" is only the id.
//
// Sections: responses and raw items · text · buttons and toggles · menus and combos · sections and
// tooltips · fields (text, number, slider) · interactive regions (a canvas, a splitter).

#include "qz/ui/frame_input.h"
#include "qz/ui/ui_context.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct ImFont;

namespace qz::ui {

struct Resp {
    ImGuiID id = 0;
    Rect rect;
    bool hovered = false;
    bool clicked = false;            // primary click (released over it) or activated from the keyboard
    bool secondary_clicked = false;  // released over it with the secondary button
    bool middle_clicked = false;
    bool double_clicked = false;     // a primary click that was the second of a double click
    bool changed = false;            // the value was edited this frame
    bool drag_started = false, dragged = false, drag_stopped = false;
    int drag_button = 0;  // 1 primary, 2 middle, 3 secondary, while a drag lasts
    bool has_focus = false;    // a field that is being edited
    bool lost_focus = false;   // stopped editing this frame
    bool enter_pressed = false;   // a text field left with Enter
    bool escape_pressed = false;  // a text field left with Escape
    bool open = false;            // a section, menu or combo that is open
    std::optional<Point> hover_pos;     // the pointer, while over the widget
    std::optional<Point> interact_pos;  // the pointer, while over the widget or pressed on it
    std::optional<Point> press_origin;  // where the button that is pressed on the widget went down
    // The selection of a text field being edited, in characters (start ≤ end; equal: the caret).
    std::optional<std::pair<std::size_t, std::size_t>> selection;
};

// ---- responses and raw items -------------------------------------------------------------------------

// The response of the last item the toolkit drew (for calls made to ImGui directly), logged under `label`.
Resp item_resp(std::string_view label, ItemKind kind = ItemKind::Other);

// ---- text ----------------------------------------------------------------------------------------------

struct TextStyle {
    ImFont* font = nullptr;  // null: the current font
    std::optional<std::uint32_t> color;  // IM_COL32
    bool weak = false;   // the toolkit's dimmed text colour
    bool wrap = false;   // wrap at the available width
};
Resp label(std::string_view text, const TextStyle& style = {});
Resp heading(std::string_view text);  // the heading font
Resp strong(std::string_view text);   // the bold font
Resp weak(std::string_view text);     // dimmed

// ---- buttons and toggles -------------------------------------------------------------------------------

struct ButtonStyle {
    bool frame = true;      // false: no frame or background, only the text
    bool selected = false;  // drawn in the active colour
    bool small = false;     // without the frame's vertical padding
    std::optional<std::uint32_t> text_color;  // IM_COL32
    Point min_size;
    ImFont* font = nullptr;
};
Resp button(const char* label, const ButtonStyle& style = {});
Resp selectable(const char* label, bool selected, Point size = {});
Resp checkbox(const char* label, bool& value);
Resp radio(const char* label, bool active);

// ---- menus and combos ----------------------------------------------------------------------------------

// While open (resp.open), the menu's items follow and `end_menu` closes it.
Resp begin_menu(const char* label, bool enabled = true);
void end_menu();
Resp menu_item(const char* label, bool enabled = true, bool checked = false);
// A combo box with the id `id` showing `preview`; while open its items follow, then `end_combo`.
Resp begin_combo(const char* id, const char* preview, float width = 0);
void end_combo();

// ---- sections and tooltips -----------------------------------------------------------------------------

// A collapsing section whose open state the toolkit keeps under the label's id; `default_open` applies
// while nothing is kept. resp.open: draw the body.
Resp collapsing(const char* label, bool default_open);
// The tooltip of the last item while the pointer rests on it.
void hover_text(std::string_view text);

// ---- fields --------------------------------------------------------------------------------------------

struct TextFieldOptions {
    bool take_focus = false;        // take the keyboard focus once, in the first frame the field is shown
    bool revert_on_escape = true;   // false: Escape leaves the field with the text as edited
    bool multiline = false;
    Point size;                     // 0: the available width, one line (or a few for multiline)
    const char* hint = nullptr;     // shown while the field is empty
    bool follow_text = false;       // a text the caller changed replaces the field's even while it is typed
                                    // in (before that frame's keys, keeping the focus and the caret)
};
// A text field editing `text` (UTF-8; characters above U+FFFF survive editing). resp: changed, has_focus,
// lost_focus, enter_pressed, escape_pressed, selection.
Resp text_field(const char* id, std::string& text, const TextFieldOptions& options = {});

struct NumberOptions {
    double speed = 1;  // change per point dragged
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
    std::string_view suffix;  // shown after the number (" px", " %")
    int decimals = -1;        // -1: the shortest form
    float width = 0;          // 0: the toolkit's default

    static NumberOptions range(double min, double max, double speed = 1, float width = 0, std::string_view suffix = {}) {
        NumberOptions o;
        o.speed = speed;
        o.min = min;
        o.max = max;
        o.suffix = suffix;
        o.width = width;
        return o;
    }
};
// A drag field over `value`: dragged and typed values are clamped to [min, max]; an edit to a value that is
// not finite is refused.
Resp number_field(const char* id, double& value, const NumberOptions& options = {});
// A horizontal slider over [min, max] (finite), clamped like the number field.
Resp slider(const char* id, double& value, const NumberOptions& options);

// ---- interactive regions -------------------------------------------------------------------------------

// An empty region of `size` at the cursor that senses clicks and drags of the three buttons (a canvas).
Resp interact(const char* id, Point size);

enum class SplitAxis : std::uint8_t { X, Y };
// A grip at `grip` (screen points) in the current window that resizes a panel along `axis`. Dragging it
// sets `size` to `shown` (the panel's size when the drag began) plus the pointer's travel along the axis
// times `grows` (+1 when moving right or down enlarges the panel, −1 when it shrinks it), within
// [min, max]; a max below min gives min. The grip takes no room in the window's layout. Hovered or held,
// it is highlighted under a resize cursor; otherwise an `inner` grip (one inside a window rather than on
// its edge) draws a line through its middle.
Resp splitter(const char* id, const Rect& grip, SplitAxis axis, float grows, float shown, float min, float max,
              float& size, bool inner = false);

}  // namespace qz::ui
