#pragma once
// The tools panel: the palette of the eighteen tools with their painted icons, the fill and stroke settings,
// the swatches and the current tool's options. It keeps the settings in step with the selection both ways:
// a new selection hands its first element's paint to the settings (pick-up), and a setting changed while
// elements are selected goes to the selected shapes and texts (apply). Tool settings alone never mark a
// document change.

#include <qz/core/model.h>
#include <qz/editor/editor_state.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qz::ui {
struct FrameContext;
}

namespace qz::editor_app {

struct EditorApp;

struct SwatchEntry {
    Rgba color;
    bool removable = false;  // a document swatch
};

// The 24 built-in swatches, in their order.
std::span<const Rgba> builtin_swatches();

// The left panel's slot: the scroll area "toolscroll" around `tools_panel`.
void tools_scroll(EditorApp& app, ui::FrameContext& ctx);
void tools_panel(editor::EditorState& state);

// The eighteen tool buttons, two per grid row.
void tool_palette(editor::EditorState& state);
void fill_color_row(Rgba& fill_color, bool& fill_on, editor::FillKind fill_kind, Rgba& gradient_color);
void fill_kind_choices(editor::FillKind& fill_kind);
void stroke_color_row(Rgba& stroke_color, bool& stroke_on);
void text_style_toggles(bool& bold, bool& italic);
// The swatch cells, six per grid row; a document swatch's menu writes its index among the document's
// swatches into `remove`.
void swatch_editor(std::span<const SwatchEntry> swatches, Rgba& fill_color, Rgba& stroke_color, bool& fill_on,
                   bool& stroke_on, std::optional<std::size_t>& remove);
// The context menu of the document swatch at `cell`: "Farbfeld entfernen" writes cell − 24 into `remove`.
void swatch_menu(std::size_t cell, std::optional<std::size_t>& remove);

// ---- pick-up and apply (no widgets) --------------------------------------------------------------------

// When the selection differs from `panel_selection` (ids in order): remember it and take the settings
// from the first selected element in stage order.
void pick_up_paint(editor::EditorState& state);
// The new fill of each selected item: none for other kinds than shapes; a gradient of the chosen kind keeps
// its geometry and stops with its end stops recoloured; else `tool_fill` over the path's box.
std::vector<std::pair<std::uint64_t, std::optional<Paint>>> refill_selected_shapes(
    const std::vector<editor::StageItem>& selected, editor::FillKind fill_kind, Rgba fill_color,
    Rgba gradient_color, const editor::EditorState& state);

// The settings the apply compares.
struct PaintSettings {
    bool fill_on = true;
    Rgba fill_color, gradient_color;
    editor::FillKind fill_kind = editor::FillKind::Solid;
    bool stroke_on = true;
    Rgba stroke_color;
    double stroke_width = 0;
    std::vector<double> dash;
    std::pair<double, double> width_profile;
    static PaintSettings of(const editor::EditorState& state);
};
// Applies what differs from `before` to the selected shapes and texts (nothing while a text is edited in
// place or nothing is selected).
void apply_paint(editor::EditorState& state, const PaintSettings& before);

}  // namespace qz::editor_app
