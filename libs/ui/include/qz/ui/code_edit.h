#pragma once
// The code editor's core, without the toolkit: character boundaries of UTF-8 text (an ill-formed byte is
// one character of its own, so stray bytes never cut the text), the layout of the text into rows (lines
// split at LF, wrapped at a width, tabs every 4 columns) and the editing of the caller's string with a
// cursor, an anchor and an undo history. Offsets are bytes on character boundaries unless a name says
// characters. `code_editor` (code_editor.h) draws it and feeds it the frame's keys.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qz::ui {

// ---- characters ------------------------------------------------------------------------------------------

// The character boundary after `i` (the size at the end).
std::size_t next_char(std::string_view s, std::size_t i);
// The character boundary before `i` (0 at the start).
std::size_t prev_char(std::string_view s, std::size_t i);
// `i` moved back onto a character boundary (at most the size).
std::size_t floor_char(std::string_view s, std::size_t i);
// The character at a boundary (U+FFFD for an ill-formed byte).
char32_t char_at(std::string_view s, std::size_t i);
// Characters before the byte offset, and the byte offset of a character index (the size past the end).
std::size_t char_index(std::string_view s, std::size_t byte);
std::size_t byte_of_char(std::string_view s, std::size_t index);
// ASCII letters and digits, "_", and what Unicode calls alphabetic or numeric.
bool is_word_char(char32_t c);

// ---- layout ----------------------------------------------------------------------------------------------

// The advances of a font: ASCII from a table, other characters through `other`.
struct GlyphAdvances {
    float ascii[128] = {};
    std::function<float(char32_t)> other;
    float advance(char32_t c) const { return c < 128 ? ascii[c] : other ? other(c) : ascii[int('?')]; }
    float tab_stop() const { return 4 * ascii[int(' ')]; }  // tabs every 4 columns
};

struct CodeRow {
    std::size_t begin = 0, end = 0;  // bytes of the row, without the line's LF
    std::size_t line = 0;            // from 0
    bool first = true;               // the line's first row
    bool soft = false;               // wrapped: the line goes on in the next row
};

// The rows of a text at a wrap width: each LF ends a line; a line wider than the width wraps after the
// last blank that fits, else after the last character that fits, never leaving a row empty.
class CodeLayout {
public:
    CodeLayout() = default;
    CodeLayout(std::string_view text, float wrap_width, const GlyphAdvances& advances);

    const std::vector<CodeRow>& rows() const { return rows_; }
    std::size_t line_count() const { return rows_.empty() ? 1 : rows_.back().line + 1; }
    // The row that shows a cursor at `offset` (at a soft wrap the cursor starts the next row).
    std::size_t row_of(std::size_t offset) const;
    // The x of `offset` within its row, from the row's start.
    float x_of(std::string_view text, std::size_t row, std::size_t offset) const;
    // The boundary of `row` nearest to `x` (never past the last character of a soft-wrapped row).
    std::size_t offset_at(std::string_view text, std::size_t row, float x) const;
    // The last cursor position that still shows in `row`.
    std::size_t row_end(std::string_view text, std::size_t row) const;
    const GlyphAdvances* advances() const { return advances_; }

private:
    std::vector<CodeRow> rows_;
    const GlyphAdvances* advances_ = nullptr;
};

// ---- editing ---------------------------------------------------------------------------------------------

enum class EditMove : std::uint8_t { Left, Right, Up, Down, Home, End, TextStart, TextEnd, PageUp, PageDown };

// The caller's string edited in place. Every change goes through here, so the history can undo it: at most
// `kMaxSteps` steps and `kMaxBytes` bytes of removed and inserted text, the oldest dropped first; typing
// merges into one step until a new word begins.
class CodeEdit {
public:
    static constexpr std::size_t kMaxSteps = 500;
    static constexpr std::size_t kMaxBytes = std::size_t{4} << 20;

    std::size_t cursor() const { return cursor_; }
    std::size_t anchor() const { return anchor_; }
    bool has_selection() const { return cursor_ != anchor_; }
    std::pair<std::size_t, std::size_t> selection() const {
        return cursor_ < anchor_ ? std::pair{cursor_, anchor_} : std::pair{anchor_, cursor_};
    }
    std::size_t undo_steps() const { return undo_.size(); }
    std::size_t redo_steps() const { return redo_.size(); }

    // The text changed outside: the cursor clamped onto a boundary, the selection and the history dropped.
    void reset(std::string_view text);
    // Places the cursor (a boundary at or before `offset`); `extend` keeps the anchor.
    void place(std::string_view text, std::size_t offset, bool extend = false);
    void select(std::string_view text, std::size_t anchor, std::size_t cursor);
    void select_all(std::string_view text) { select(text, 0, text.size()); }
    // The word (or the single other character) at `offset`.
    void select_word(std::string_view text, std::size_t offset);

    // Replaces the selection by `s` (assumed valid UTF-8). `typing` may merge with the previous step.
    bool insert(std::string& text, std::string_view s, bool typing = false);
    // Backspace and Delete: the selection, else one character or (`word`) to the word's edge.
    bool erase_back(std::string& text, bool word);
    bool erase_forward(std::string& text, bool word);
    // Moves the cursor; `extend` selects. Vertical moves keep the preferred x and need the layout of the
    // current text; `page_rows` is how far PageUp and PageDown go.
    void move(std::string_view text, EditMove m, bool word, bool extend, const CodeLayout& layout,
              std::size_t page_rows = 20);
    std::string selected_text(std::string_view text) const;
    bool undo(std::string& text);
    bool redo(std::string& text);

private:
    struct Step {
        std::size_t pos = 0;
        std::string removed, inserted;
        std::size_t cursor_before = 0, anchor_before = 0;
        bool typing = false;
    };
    void replace(std::string& text, std::size_t from, std::size_t to, std::string_view s, bool typing);
    void trim_history();
    std::size_t cursor_ = 0, anchor_ = 0;
    float preferred_x_ = -1;  // < 0: none, the next vertical move takes the cursor's
    std::vector<Step> undo_, redo_;
    std::size_t history_bytes_ = 0;
};

// Text from outside (the clipboard, typing): ill-formed UTF-8 replaced, CRLF and CR made LF.
std::string normalized_text(std::string_view s);

}  // namespace qz::ui
