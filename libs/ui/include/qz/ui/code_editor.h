#pragma once
// A multi-line code editor over the caller's string: coloured runs the caller computes (the widget knows
// runs, not languages), a line-number gutter, wrapping at the field's width, its own cursor, selection,
// clipboard and undo history (code_edit.h), and the frame's keys read from `FrameInput`. Its state lives
// in the UI memory under the widget's id. While it has the keyboard focus it holds the toolkit's active id
// and asks for text input, so `UiContext::keyboard_focus` keeps the application's single-key shortcuts
// away from it.

#include "qz/ui/frame_input.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

struct ImFont;
typedef unsigned int ImGuiID;

namespace qz::ui {

// A byte range of the text in a colour (IM_COL32) on a background (0: none). A background that reaches a
// line's end spans the rest of the field. Bytes no run covers take the style's text colour.
struct TextRun {
    std::size_t begin = 0, end = 0;
    std::uint32_t color = 0;
    std::uint32_t background = 0;
    bool operator==(const TextRun&) const = default;
};

struct CodeEditorStyle {
    ImFont* font = nullptr;             // null: the current font
    const char* placeholder = nullptr;  // shown dimmed while the text is empty
    int min_rows = 18;                  // the field is as high as this many rows, or its content
};

struct CodeEditorResult {
    ImGuiID id = 0;
    Rect rect;                 // the whole field, gutter included
    bool changed = false;      // the widget changed the text in this frame
    bool focused = false;      // it has the keyboard focus
    bool lost_focus = false;   // it lost the focus in this frame
    std::size_t cursor = 0;    // in characters
    std::size_t cursor_byte = 0;
    Rect cursor_rect;          // the cursor's row slot, relative to `text_origin`
    Point text_origin;         // screen position of the first row's text
};

// The runs of a text: called with the text as this frame's keys left it; the span stays valid until the
// widget returns.
using RunSource = std::function<std::span<const TextRun>(std::string_view text)>;

CodeEditorResult code_editor(const char* id, std::string& text, const CodeEditorStyle& style, const RunSource& runs);
// The same with fixed runs.
CodeEditorResult code_editor(const char* id, std::string& text, const CodeEditorStyle& style,
                             std::span<const TextRun> runs);

// Puts the cursor of the editor `id` (from the toolkit's id stack) at a character index, from its next
// frame on; the selection goes.
void set_cursor(ImGuiID id, std::size_t char_index);
// Gives the editor `id` the keyboard focus in its next frame.
void request_focus(ImGuiID id);

}  // namespace qz::ui
