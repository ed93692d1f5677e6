#pragma once
// The properties panel: the dispatcher that picks the sections for the selection, the current keyframe and
// the edited symbol or the document, and the sections themselves. Sections edit copies; their hosts compare
// the copy after drawing and write back only what differs, so an idle panel never marks a change. Every
// write-back refuses a result holding a number that is not finite.
//
// Sections: the panel · one element · several elements · keyframe, sound and script · document and symbol
// · rules the sections follow (pure, tested on their own).

#include <qz/core/curve.h>
#include <qz/core/model.h>
#include <qz/editor/editor_state.h>
#include <qz/editor/queries.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz::ui {
struct FrameContext;
}

namespace qz::editor_app {

struct EditorApp;

// ---- the panel -----------------------------------------------------------------------------------------

// The scroll area "props" of the right panel around `properties_panel` for the selected stage items.
void properties_scroll(EditorApp& app, ui::FrameContext& ctx);
// Element part (by the number of selected items), separator, keyframe part, separator, symbol or document
// part.
void properties_panel(const std::vector<editor::StageItem>& selected, editor::EditorState& state);

// ---- one element ---------------------------------------------------------------------------------------

// The sections of one selected element on a working copy of it, written back into every selected element
// (through `edit_selected_elements`) when it differs from `element`.
void element_properties(editor::EditorState& state, Element element);
// The rows of the grid "elprops": name, position, size, scale, rotation, skew, alpha, colour effect, blend.
void instance_properties(Element& copy, const editor::EditorState& state, const Element& given);
// The rows of the grid "instprops": symbol ("swap"), loop mode ("loop") and first frame.
void symbol_instance_properties(std::string_view symbol_name, const std::vector<editor::IdName>& rows,
                                Instance& instance);
// The rows of the grid "textprops".
void text_properties(TextBox& text);
// The rows of the grid "shapeprops": fill, stroke, and while there is a stroke its style and its ends.
void element_paint_editor(const Path& path, std::optional<Paint>& fill, std::optional<StrokeStyle>& stroke,
                          const Document& document);
// One colour button per stop, in list order.
void gradient_stop_colors(std::vector<GradientStop>& stops);
// The filters block: the header with its "➕" menu, one framed box per filter, and the removal one asked.
void filters_block(std::vector<Filter>& filters);
// The entries of the "➕" menu; a chosen one appends its filter with the default values.
void add_filter_menu(std::vector<Filter>& filters);
// The context menu of a gradient stop: "Farbstopp entfernen" asks for the removal of `index`.
void gradient_stop_menu(std::optional<std::size_t>& removal, std::size_t index);

// ---- several elements ----------------------------------------------------------------------------------

// "Ausrichten:" and the six align buttons over the boxes of the selected items.
void align_panel(const std::vector<editor::StageItem>& selected, editor::EditorState& state);
// "Alpha": one slider over the percentage; a change sets the alpha of every selected element.
void element_style_section(double percent, editor::EditorState& state);

// ---- keyframe, sound and script ------------------------------------------------------------------------

// The rows of the grid "kfprops" over the copy's tween and label.
void keyframe_properties(std::optional<TweenSpec>& tween, std::string& label, bool has_end_keyframe,
                         bool has_motion_guide);
// The curve editor over (x1, y1, x2, y2) and its presets.
void easing_editor(std::array<float, 4>& curve);
// The rows of the grid "kfsound".
void keyframe_sound(std::optional<FrameSound>& sound, const std::vector<editor::IdName>& rows);
// "📜 Aktionen… ({} Zeilen)"; a click sets `script_window_open`.
void script_summary_button(std::string_view script, bool& script_window_open);

// ---- document and symbol -------------------------------------------------------------------------------

// The rows of the grid "docprops"; `changed` is set by any control that reports a change.
void document_properties(bool& changed, double& width, double& height, double& fps, Rgba& background);
// The rows of the grid "symprops".
void symbol_properties(std::string& name, SymbolKind& kind, std::string& linkage);

// ---- rules the sections follow -------------------------------------------------------------------------

// The colour-effect kinds, derived from an element each frame and never stored.
enum class ColorEffect : std::uint8_t { None, Brightness, Tint, Advanced };
ColorEffect color_effect_kind(const std::optional<Tint>& tint, const std::optional<ColorTransform>& color);
// The brightness a colour transform stands for (0 without one): 1 − factor with an offset, else factor − 1.
double brightness_of(const std::optional<ColorTransform>& color);
// The colour transform of brightness b (clamped to −1 … 1).
ColorTransform brightness_transform(double b);

// The transform after the stage box's width became `width` (the height `height`), the other side kept: the
// matrix is scaled from the stage side and decomposed again; without rotation and skew only the scale
// field changes. Unchanged when the box has no extent on that side.
Transform resized_transform(const Transform& t, const Box& stage, std::optional<double> width,
                            std::optional<double> height);

// The stops' indexes by offset, ascending and stable, offsets that are not numbers last.
std::vector<std::size_t> sorted_stop_order(std::span<const GradientStop> stops);
// The gradient's colour at t over the stops in `order`: opaque black without stops.
Rgba gradient_color_at(std::span<const GradientStop> stops, std::span<const std::size_t> order, double t);

// The colour a paint stands for when its kind is switched: the solid colour, a gradient's first stop
// (opaque black without one), grey for an image.
Rgba base_color(const Paint& paint);
// 60 % of the way to opaque black.
Rgba darkened(Rgba c);
// The fill of kind 0 (colour), 1 (linear) or 2 (radial) from `base` over the path's box.
Paint fill_of_kind(int kind, Rgba base, const Box& box);

// Lines of the script holding a character that is not Unicode white space; a CR before an LF belongs to
// the line break.
std::size_t script_line_count(std::string_view script);

}  // namespace qz::editor_app
