#pragma once
// In-place text editing on the stage, the part that needs no interface: the text tool's new element, the
// edited text written back into its element, and the end of editing. The interface's side (the field over
// the stage, its buffer and focus) lives with the canvas.
//
// One element is edited at a time (`EditorState::editing_text`). Typing writes into that element only,
// whatever else is selected; once the selection no longer holds it, editing ends as when it leaves the
// stage.

#include "qz/core/model.h"
#include "qz/editor/editor_state.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace qz::editor {

// The empty text element the text tool puts at the stage point `at` (not snapped) with the tool's text
// settings: its baseline area starts 0.6 font sizes above the point. None when that position or the size is
// not a finite number.
std::optional<Element> text_tool_element(const EditorState& state, Point at, std::uint64_t id);

// The text tool's press: the new element with a fresh id goes to `add_element`; once it is placed it is the
// edited text and true is returned. On a refusal (no id left, a folder, a locked or hidden layer) the
// status says why and nothing else changes.
bool place_text(EditorState& state, Point at);

// The element being edited as the stage shows it, while it is still a text element the selection holds;
// none otherwise (editing has then ended without the empty-text test, so `editing_text` is cleared).
std::optional<StageItem> edited_text_item(EditorState& state);

// Writes `text` (valid UTF-8) into the text element `element` through `edit_selected_elements`, leaving
// every other selected element alone. When its number of characters changed, its spans are kept inside
// the text (`clamp_spans`: lowered, emptied ones removed, never shifted). Locked layers are not written.
void write_edited_text(EditorState& state, std::uint64_t element, std::string_view text);

// Ends editing: an edited text element whose text is empty once Unicode white space is trimmed from both
// ends is deleted. The published character range goes too.
void finish_text_edit(EditorState& state);

}  // namespace qz::editor
