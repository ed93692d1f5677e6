// In-place text editing without the interface: the text tool's element, typing written back, the end.

#include "qz/editor/text_edit.h"

#include "qz/core/text.h"
#include "qz/editor/text_spans.h"
#include "state_p.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace qz::editor {

// Turns a click into a new text element and carries its typing until the edit ends. place_text
// adds the element built here and keeps its id in editing_text, which ties the later steps
// together. edited_text_item looks that id up among the stage items, write_edited_text puts typed
// text back into the element, and finish_text_edit ends the edit and deletes a box left blank.
std::optional<Element> text_tool_element(const EditorState& state, Point at, std::uint64_t id) {
    const double size = state.font_size;
    const double y = at.y - 0.6 * size;
    // Checking y covers at.y as well, since y is derived from it and the size.
    if (!std::isfinite(size) || !std::isfinite(at.x) || !std::isfinite(y)) return std::nullopt;
    TextBox text;
    text.font = state.tool_font;
    text.color = state.fill_color;
    text.size = size;
    text.bold = state.bold;
    text.italic = state.italic;
    text.align = TextAlign::Left;
    text.width = 0;
    Element e;
    e.id = id;
    e.transform.x = at.x;
    e.transform.y = y;
    e.kind = std::move(text);
    return e;
}

bool place_text(EditorState& state, Point at) {
    // A trial element with id 0 comes first, so a position or size that is not finite costs no id.
    if (!text_tool_element(state, at, 0)) return false;
    const std::optional<std::uint64_t> id = detail::take_ids(state);
    if (!id) return false;
    state.pending_change = true;
    if (!state.add_element(*text_tool_element(state, at, *id))) return false;
    state.editing_text = *id;
    state.text_selection.reset();
    return true;
}

std::optional<StageItem> edited_text_item(EditorState& state) {
    if (!state.editing_text) return std::nullopt;
    const std::uint64_t id = *state.editing_text;
    std::optional<StageItem> found;
    if (std::find(state.selection.begin(), state.selection.end(), id) != state.selection.end())
        for (StageItem& item : state.stage_items())
            if (item.element.id == id) {
                if (item.element.is<TextBox>()) found = std::move(item);
                break;
            }
    // An element that is no longer selected, shown or a text box ends the edit.
    if (!found) state.editing_text.reset();
    return found;
}

void write_edited_text(EditorState& state, std::uint64_t element, std::string_view text) {
    const std::uint64_t length = utf8_length(text);
    // Narrowed to the one element, so that no other selected layer gets a keyframe for it either.
    std::vector<std::uint64_t> selection = std::exchange(state.selection, {element});
    state.edit_selected_elements([&](Element& e) {
        TextBox* box = e.id == element ? e.get<TextBox>() : nullptr;
        if (!box || box->text == text) return;
        const bool count_changed = utf8_length(box->text) != length;
        box->text.assign(text);
        // The same number of characters leaves the limit for the spans unchanged, so they need no
        // clamping.
        if (count_changed) clamp_spans(box->spans, length);
    });
    state.selection = std::move(selection);
}

void finish_text_edit(EditorState& state) {
    // Cleared before the search, so the edit ends even when the element is not on the stage.
    const std::optional<std::uint64_t> id = std::exchange(state.editing_text, std::nullopt);
    state.text_selection.reset();
    if (!id) return;
    for (const StageItem& item : state.stage_items()) {
        if (item.element.id != *id) continue;
        const TextBox* text = item.element.get<TextBox>();
        if (text && trim_unicode_space(text->text).empty()) {
            // Narrowed to the blank box, or delete_selection would take other selected elements
            // with it.
            state.selection = {*id};
            state.delete_selection();
            state.pending_change = true;
        }
        return;
    }
}

}  // namespace qz::editor
