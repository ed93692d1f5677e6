// The code editor's core: character boundaries, rows and the edits with their history.

#include "qz/ui/code_edit.h"

#include <qz/core/text.h>

#include <algorithm>
#include <cmath>

namespace qz::ui {

// ---- characters ------------------------------------------------------------------------------------------

std::size_t next_char(std::string_view s, std::size_t i) {
    if (i >= s.size()) return s.size();
    // utf8_sequence_length gives 0 where no valid sequence starts. Counting such a byte as one
    // character keeps loops built on this function moving forward.
    std::size_t n = utf8_sequence_length(s, i);
    return i + (n == 0 ? 1 : n);
}

// Rounds an offset down to the start of the character it falls in. For "a€" (bytes 61 E2 82 AC),
// offset 3 skips the continuation byte at 2, finds a three-byte sequence at 1 that reaches past 3,
// and gives 1. A stray continuation byte that no sequence covers stands as a character of its own.
std::size_t floor_char(std::string_view s, std::size_t i) {
    if (i >= s.size()) return s.size();
    // A lead byte always starts a character; `i` is inside one when a valid sequence from up to three bytes
    // before reaches past it.
    for (std::size_t k = 1; k <= 3 && k <= i; ++k) {
        std::size_t p = i - k;
        if ((static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) continue;
        std::size_t n = utf8_sequence_length(s, p);
        return n > k ? p : i;
    }
    return i;
}

std::size_t prev_char(std::string_view s, std::size_t i) {
    i = std::min(i, s.size());
    // From a character's start, one byte back lies inside the character before it, and floor_char
    // finds where that one begins.
    return i == 0 ? 0 : floor_char(s, i - 1);
}

char32_t char_at(std::string_view s, std::size_t i) {
    if (i >= s.size()) return 0;
    // decode_utf8 advances its offset argument. Here that is the by-value parameter, so the
    // caller's position stays put.
    return decode_utf8(s, i);
}

// Counts the characters that start before the byte, walking from the beginning of the text, so the
// cost grows with the offset. An offset inside a character counts that character too.
std::size_t char_index(std::string_view s, std::size_t byte) {
    byte = std::min(byte, s.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < byte; i = next_char(s, i)) ++n;
    return n;
}

std::size_t byte_of_char(std::string_view s, std::size_t index) {
    std::size_t i = 0;
    // An index past the last character ends at the text's size, which is a valid cursor position.
    for (; i < s.size() && index > 0; --index) i = next_char(s, i);
    return i;
}

// The 0 that char_at gives at the end of the text is no word character, so word scans stop there.
bool is_word_char(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    return is_alphabetic(c) || is_numeric(c);
}

// Makes the text valid UTF-8 first, then turns CRLF and a lone CR into one LF each: "a\r\n\rb"
// becomes "a\n\nb". The layout splits lines at LF only.
std::string normalized_text(std::string_view s) {
    std::string valid = utf8_lossy(s);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        if (valid[i] != '\r') {
            out += valid[i];
            continue;
        }
        out += '\n';
        if (i + 1 < valid.size() && valid[i + 1] == '\n') ++i;
    }
    return out;
}

// ---- layout ----------------------------------------------------------------------------------------------

namespace {

bool is_blank(char32_t c) { return c == ' ' || c == '\t'; }

// A tab's width depends on where it starts: with stops every 40, a tab at x = 50 is 30 wide, and
// one exactly on a stop takes the full 40. Widths must therefore be summed from the row's start.
float glyph_width(const GlyphAdvances& a, char32_t c, float x) {
    if (c != '\t') return a.advance(c);
    const float stop = a.tab_stop();
    return stop > 0 ? stop - std::fmod(x, stop) : 0;
}

}  // namespace

// Splits the text into rows. A soft row ends where the next begins; a line's last row ends before
// its LF, which belongs to no row's range. Empty text still gives one empty row, and a final LF
// gives an empty row after it. Only a pointer to the advances is kept, so they must outlive the
// layout.
CodeLayout::CodeLayout(std::string_view text, float wrap_width, const GlyphAdvances& a) : advances_(&a) {
    std::size_t line = 0, line_begin = 0;
    while (true) {
        std::size_t line_end = text.find('\n', line_begin);
        if (line_end == std::string_view::npos) line_end = text.size();
        std::size_t row_begin = line_begin, last_break = 0;
        bool first = true;
        float x = 0;
        for (std::size_t p = line_begin; p < line_end;) {
            std::size_t q = p;
            char32_t c = decode_utf8(text, q);
            float w = glyph_width(a, c, x);
            // The second condition leaves at least one character in each wrapped row, even when
            // the width is smaller than a single glyph.
            if (x + w > wrap_width && p > row_begin) {
                // Breaks after the last blank of this row, or right before the current character
                // when the row has none. With glyphs 10 wide and a wrap width of 50, "aaa bbbb"
                // overflows at offset 5 and breaks at 4.
                std::size_t brk = last_break > row_begin ? last_break : p;
                rows_.push_back({row_begin, brk, line, first, true});
                first = false;
                row_begin = brk;
                last_break = 0;
                x = 0;
                // The characters carried over to the new row are measured again from x = 0,
                // because tabs among them change width, and so may the current character.
                for (std::size_t r = brk; r < p;) x += glyph_width(a, decode_utf8(text, r), x);
                w = glyph_width(a, c, x);
                // What is left after a blank may still not fit with this character: then it breaks here.
                if (x + w > wrap_width && p > row_begin) {
                    rows_.push_back({row_begin, p, line, false, true});
                    row_begin = p;
                    x = 0;
                    w = glyph_width(a, c, x);
                }
            }
            x += w;
            if (is_blank(c)) last_break = q;
            p = q;
        }
        // The line's remainder, possibly empty, closes with a hard end. It is marked as first only
        // if the line did not wrap.
        rows_.push_back({row_begin, line_end, line, first, false});
        if (line_end == text.size()) break;
        line_begin = line_end + 1;
        ++line;
    }
}

std::size_t CodeLayout::row_of(std::size_t offset) const {
    if (rows_.empty()) return 0;
    // Finds the last row that begins at or before the offset. An offset on a soft break thus
    // belongs to the lower row: with rows 0–4 and 4–8, offset 4 is in the second.
    auto it = std::upper_bound(rows_.begin(), rows_.end(), offset,
                               [](std::size_t o, const CodeRow& r) { return o < r.begin; });
    std::size_t r = it == rows_.begin() ? 0 : std::size_t(it - rows_.begin()) - 1;
    // An offset on a line's LF belongs to that line's last row, which begins before it.
    return r;
}

float CodeLayout::x_of(std::string_view text, std::size_t row, std::size_t offset) const {
    if (row >= rows_.size() || !advances_) return 0;
    const CodeRow& r = rows_[row];
    float x = 0;
    for (std::size_t p = r.begin; p < std::min(offset, r.end);) x += glyph_width(*advances_, decode_utf8(text, p), x);
    return x;
}

std::size_t CodeLayout::row_end(std::string_view text, std::size_t row) const {
    if (row >= rows_.size()) return text.size();
    const CodeRow& r = rows_[row];
    // A soft row's end is also the next row's begin, and row_of would put a cursor there on the
    // next row. The last position on such a row is therefore before its final character.
    return r.soft ? prev_char(text, r.end) : r.end;
}

std::size_t CodeLayout::offset_at(std::string_view text, std::size_t row, float x) const {
    if (row >= rows_.size() || !advances_) return text.size();
    const CodeRow& r = rows_[row];
    const std::size_t last = row_end(text, row);
    float at = 0;
    for (std::size_t p = r.begin; p < last;) {
        std::size_t q = p;
        float w = glyph_width(*advances_, decode_utf8(text, q), at);
        // The nearer edge of the glyph wins: with glyphs 10 wide, x = 14 gives the second
        // character's start and x = 16 its end.
        if (x < at + w * 0.5f) return p;
        at += w;
        p = q;
    }
    return last;
}

// ---- editing ---------------------------------------------------------------------------------------------

void CodeEdit::reset(std::string_view text) {
    // The cursor keeps its place as far as the new text allows, while the history goes, since its
    // offsets describe the old text.
    cursor_ = anchor_ = floor_char(text, cursor_);
    preferred_x_ = -1;
    undo_.clear();
    redo_.clear();
    history_bytes_ = 0;
}

void CodeEdit::place(std::string_view text, std::size_t offset, bool extend) {
    cursor_ = floor_char(text, offset);
    if (!extend) anchor_ = cursor_;
    preferred_x_ = -1;
}

void CodeEdit::select(std::string_view text, std::size_t anchor, std::size_t cursor) {
    anchor_ = floor_char(text, anchor);
    cursor_ = floor_char(text, cursor);
    preferred_x_ = -1;
}

// In "foo bar", offset 3 is on the blank but right after a word, so "foo" is selected. Between two
// blanks only the one character is taken, and at the end of a text without a word before it the
// selection is empty.
void CodeEdit::select_word(std::string_view text, std::size_t offset) {
    offset = floor_char(text, offset);
    if (offset >= text.size() || !is_word_char(char_at(text, offset))) {
        // Past a word's end the word before counts; elsewhere the single character.
        std::size_t before = prev_char(text, offset);
        if (offset > 0 && is_word_char(char_at(text, before))) {
            offset = before;
        } else {
            select(text, offset, next_char(text, offset));
            return;
        }
    }
    std::size_t b = offset, e = offset;
    while (b > 0 && is_word_char(char_at(text, prev_char(text, b)))) b = prev_char(text, b);
    while (e < text.size() && is_word_char(char_at(text, e))) e = next_char(text, e);
    select(text, b, e);
}

namespace {

// Skips what is not a word, then the word itself: from the end of "foo bar  " it lands on the "b".
// word_right mirrors this and stops after a word.
std::size_t word_left(std::string_view text, std::size_t i) {
    while (i > 0 && !is_word_char(char_at(text, prev_char(text, i)))) i = prev_char(text, i);
    while (i > 0 && is_word_char(char_at(text, prev_char(text, i)))) i = prev_char(text, i);
    return i;
}

std::size_t word_right(std::string_view text, std::size_t i) {
    while (i < text.size() && !is_word_char(char_at(text, i))) i = next_char(text, i);
    while (i < text.size() && is_word_char(char_at(text, i))) i = next_char(text, i);
    return i;
}

}  // namespace

// history_bytes_ covers the steps in both undo_ and redo_. Oldest steps go first, and a single
// step larger than kMaxBytes is dropped as well, which leaves that edit without an undo.
void CodeEdit::trim_history() {
    while (!undo_.empty() && (undo_.size() > kMaxSteps || history_bytes_ > kMaxBytes)) {
        history_bytes_ -= undo_.front().removed.size() + undo_.front().inserted.size();
        undo_.erase(undo_.begin());
    }
}

void CodeEdit::replace(std::string& text, std::size_t from, std::size_t to, std::string_view s, bool typing) {
    // A new edit makes the undone steps unusable, as their offsets fit a text that no longer
    // exists, so their bytes leave the count with them.
    for (const Step& r : redo_) history_bytes_ -= r.removed.size() + r.inserted.size();
    redo_.clear();
    Step* last = undo_.empty() ? nullptr : &undo_.back();
    // Typing goes on in the same step while it continues the last one and does not start a new word.
    bool merge = typing && from == to && last && last->typing && last->pos + last->inserted.size() == from &&
                 !s.empty() && !last->inserted.empty() &&
                 !(is_word_char(char_at(s, 0)) &&
                   !is_word_char(char_at(last->inserted, prev_char(last->inserted, last->inserted.size()))));
    if (merge) {
        // The step keeps its first position, removed text and cursor. Typing "foo bar" makes the
        // steps "foo " and "bar", each undone as a whole.
        last->inserted.append(s);
    } else {
        // The removed text must be copied before the replacement below overwrites it.
        undo_.push_back({from, std::string(text.substr(from, to - from)), std::string(s), cursor_, anchor_, typing});
        history_bytes_ += to - from;
    }
    history_bytes_ += s.size();
    text.replace(from, to - from, s);
    cursor_ = anchor_ = from + s.size();
    preferred_x_ = -1;
    trim_history();
}

bool CodeEdit::insert(std::string& text, std::string_view s, bool typing) {
    auto [from, to] = selection();
    to = std::min(to, text.size());
    from = std::min(from, to);
    // An empty insertion still deletes a selection, which is how the erase functions remove one;
    // with neither there is nothing to record.
    if (s.empty() && from == to) return false;
    replace(text, from, to, s, typing);
    return true;
}

bool CodeEdit::erase_back(std::string& text, bool word) {
    if (has_selection()) return insert(text, {});
    if (cursor_ == 0) return false;
    std::size_t from = word ? word_left(text, cursor_) : prev_char(text, cursor_);
    replace(text, from, cursor_, {}, false);
    return true;
}

bool CodeEdit::erase_forward(std::string& text, bool word) {
    if (has_selection()) return insert(text, {});
    if (cursor_ >= text.size()) return false;
    std::size_t to = word ? word_right(text, cursor_) : next_char(text, cursor_);
    std::size_t at = cursor_;
    replace(text, at, to, {}, false);
    return true;
}

// The layout must be of this same text, because its rows hold byte offsets into it. The widget
// rebuilds it after each change before moving.
void CodeEdit::move(std::string_view text, EditMove m, bool word, bool extend, const CodeLayout& layout,
                    std::size_t page_rows) {
    const bool vertical = m == EditMove::Up || m == EditMove::Down || m == EditMove::PageUp || m == EditMove::PageDown;
    std::size_t to = cursor_;
    auto [sel_from, sel_to] = selection();
    const std::size_t rows = layout.rows().size();
    const std::size_t row = layout.row_of(cursor_);
    switch (m) {
    case EditMove::Left:
        // Without extend, a selection collapses to its near edge instead of moving the cursor a
        // further character or word.
        to = !extend && has_selection() ? sel_from : word ? word_left(text, cursor_) : prev_char(text, cursor_);
        break;
    case EditMove::Right:
        to = !extend && has_selection() ? sel_to : word ? word_right(text, cursor_) : next_char(text, cursor_);
        break;
    case EditMove::Home: to = rows ? layout.rows()[row].begin : 0; break;
    case EditMove::End: to = layout.row_end(text, row); break;
    case EditMove::TextStart: to = 0; break;
    case EditMove::TextEnd: to = text.size(); break;
    case EditMove::Up:
    case EditMove::Down:
    case EditMove::PageUp:
    case EditMove::PageDown: {
        // The column is measured only on the first of a run of vertical moves, so passing through
        // a short row does not lose it.
        if (preferred_x_ < 0) preferred_x_ = layout.x_of(text, row, cursor_);
        const std::size_t step = m == EditMove::Up || m == EditMove::Down ? 1 : std::max<std::size_t>(page_rows, 1);
        const bool up = m == EditMove::Up || m == EditMove::PageUp;
        // The step is capped at the row index so that the unsigned subtraction cannot wrap: ten
        // rows up from row 3 gives row 0. From the first row the cursor goes to the text's start,
        // as from the last it goes to the end.
        if (up) to = row == 0 ? 0 : layout.offset_at(text, row - std::min(step, row), preferred_x_);
        else to = row + 1 >= rows ? text.size() : layout.offset_at(text, std::min(row + step, rows - 1), preferred_x_);
        break;
    }
    }
    const float keep_x = preferred_x_;
    cursor_ = floor_char(text, to);
    if (!extend) anchor_ = cursor_;
    preferred_x_ = vertical ? keep_x : -1;
}

std::string CodeEdit::selected_text(std::string_view text) const {
    auto [from, to] = selection();
    to = std::min(to, text.size());
    // The start is clamped too, since substr throws for a position beyond the end.
    return std::string(text.substr(std::min(from, to), to - std::min(from, to)));
}

bool CodeEdit::undo(std::string& text) {
    if (undo_.empty()) return false;
    Step s = std::move(undo_.back());
    undo_.pop_back();
    if (s.pos + s.inserted.size() > text.size()) return false;  // never for a text this history made
    text.replace(s.pos, s.inserted.size(), s.removed);
    cursor_ = floor_char(text, s.cursor_before);
    anchor_ = floor_char(text, s.anchor_before);
    preferred_x_ = -1;
    // The step moves between the stacks with its strings intact, so history_bytes_ stays as it is.
    redo_.push_back(std::move(s));
    return true;
}

bool CodeEdit::redo(std::string& text) {
    if (redo_.empty()) return false;
    Step s = std::move(redo_.back());
    redo_.pop_back();
    if (s.pos + s.removed.size() > text.size()) return false;
    text.replace(s.pos, s.removed.size(), s.inserted);
    cursor_ = anchor_ = s.pos + s.inserted.size();
    preferred_x_ = -1;
    s.typing = false;  // a redone step takes no more typing
    undo_.push_back(std::move(s));
    return true;
}

}  // namespace qz::ui
