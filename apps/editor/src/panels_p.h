#pragma once
// What the properties panel's sections share: grid rows, the option sets of their fields and the range that
// stands for "unbounded" (the number field refuses what is not finite, and a bound keeps a typed 1e308 out).

#include "qz/editor_app/translation.h"

#include <qz/ui/layout.h>
#include <qz/ui/widgets.h>

#include <imgui.h>

#include <string_view>

namespace qz::editor_app::panels {

inline constexpr double kUnbounded = 1e9;

inline ui::NumberOptions field(double min, double max, double speed = 1, float width = 0,
                               std::string_view suffix = {}) {
    return ui::NumberOptions::range(min, max, speed, width, suffix);
}

inline ui::NumberOptions unbounded(double speed = 1, float width = 0) {
    return field(-kUnbounded, kUnbounded, speed, width);
}

// One row of a two-column grid: the label cell (the German label through `tr`), then the field cell.
template <class F> void row(const char* german, F&& cell) {
    ui::next_cell();
    ui::label(tr(german));
    ui::next_cell();
    cell();
}

// A number field over a float: the field edits a double and the result is stored only on a change.
inline ui::Resp float_field(const char* id, float& value, const ui::NumberOptions& o) {
    double v = value;
    ui::Resp r = ui::number_field(id, v, o);
    if (r.changed) value = float(v);
    return r;
}

inline ui::Resp float_slider(const char* id, float& value, const ui::NumberOptions& o) {
    double v = value;
    ui::Resp r = ui::slider(id, v, o);
    if (r.changed) value = float(v);
    return r;
}

// A toggle button: highlighted while on, a click inverts the value; true when clicked.
inline bool toggle(const char* label, bool& on, ImFont* font, const char* tooltip) {
    ui::ButtonStyle style;
    style.selected = on;
    style.font = font;
    const bool clicked = ui::button(label, style).clicked;
    if (tooltip) ui::hover_text(tr(tooltip));
    if (clicked) on = !on;
    return clicked;
}

}  // namespace qz::editor_app::panels

namespace qz::editor {
struct EditorState;
}

namespace qz {
struct TextBox;
struct Shape;
struct Document;
}

namespace qz::editor_app::panels {

// The text section below the common rows: the text field (spans kept inside a changed text), the grid
// "textprops", then the styled-range editor of the in-place selection, the spans summary or the hint.
void text_section(const editor::EditorState& state, std::uint64_t element_id, TextBox& text);
// The shape section: the grid "shapeprops" and, for a gradient fill, the gradient bar.
void shape_section(Shape& shape, const Document& document);

}  // namespace qz::editor_app::panels
