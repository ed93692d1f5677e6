// The code editor's core without the toolkit: character boundaries over stray bytes, the rows of a text at
// a table of widths, tabs, and the edits with their history.

#include <qz/ui/code_edit.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qz::ui;

namespace {

// Every character one point wide, as a monospace font of size 1.
GlyphAdvances unit_advances() {
    // Each glyph advances by exactly 1, ASCII through the table and the rest through the callback,
    // so a layout width reads as a number of columns: width 4 holds four characters.
    GlyphAdvances a;
    for (float& w : a.ascii) w = 1;
    a.other = [](char32_t) { return 1.0f; };
    return a;
}

// Lays the text out and cuts each row from it by its byte offsets. A row's end excludes the line
// feed that closes it, so "abc\n" gives "abc" and then an empty row.
std::vector<std::string> row_texts(const std::string& text, float width) {
    static const GlyphAdvances a = unit_advances();
    CodeLayout l(text, width, a);
    std::vector<std::string> out;
    for (const CodeRow& r : l.rows()) out.push_back(text.substr(r.begin, r.end - r.begin));
    return out;
}

TEST(CodeEditChars, BoundariesKeepStrayBytesAsCharactersOfTheirOwn) {
    // By bytes, a is at 0, ä at 1 to 2, the emoji at 3 to 6, the strays at 7 and 8, and z at 9,
    // ten in total. The offsets expected below follow from this.
    const std::string s = "a\xC3\xA4\xF0\x9F\x98\x80\xFF\x80z";  // a ä 😀, two stray bytes, z
    std::vector<std::size_t> forward;
    for (std::size_t i = 0; i < s.size(); i = next_char(s, i)) forward.push_back(i);
    EXPECT_EQ(forward, (std::vector<std::size_t>{0, 1, 3, 7, 8, 9}));
    std::vector<std::size_t> back;
    // The offset is stored after the step, so the list starts at 9 and ends with 0, while the size
    // itself is not in it.
    for (std::size_t i = s.size(); i > 0;) back.push_back(i = prev_char(s, i));
    EXPECT_EQ(back, (std::vector<std::size_t>{9, 8, 7, 3, 1, 0}));
    // An offset inside a sequence falls back to its first byte: 2 to 1, 5 to 3. Offset 8 stays,
    // because a continuation byte with no lead byte before it is a character by itself.
    EXPECT_EQ(floor_char(s, 2), 1u);
    EXPECT_EQ(floor_char(s, 5), 3u);
    EXPECT_EQ(floor_char(s, 8), 8u);
    EXPECT_EQ(floor_char(s, 99), s.size());
    // Counts the characters before byte 7, which start at 0, 1 and 3. The next call is the
    // inverse.
    EXPECT_EQ(char_index(s, 7), 3u);
    EXPECT_EQ(byte_of_char(s, 3), 7u);
    EXPECT_EQ(char_at(s, 3), U'😀');
    EXPECT_EQ(char_at(s, 7), U'\uFFFD');
    EXPECT_TRUE(is_word_char(U'ä'));
    EXPECT_TRUE(is_word_char(U'_'));
    EXPECT_FALSE(is_word_char(U'('));
}

TEST(CodeEditChars, OutsideTextIsValidWithLineFeedsOnly) {
    EXPECT_EQ(normalized_text("a\r\nb\rc\n"), "a\nb\nc\n");
    EXPECT_EQ(normalized_text("x\xFFy"), "x\xEF\xBF\xBDy");
    // The length is given explicitly because a string built from the bare literal would end at the
    // zero byte.
    EXPECT_EQ(normalized_text(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(CodeLayoutTest, WrapsAfterTheLastBlankThatFitsElseTheLastCharacter) {
    struct Case {
        std::string text;
        float width;
        std::vector<std::string> rows;
    };
    // Widths count characters, not bytes, so "äöü " fills width 4 with seven bytes. In "ab cdefgh"
    // four columns would reach the c, but the break goes back to just after the blank. "cdefgh"
    // then has no blank to break at and is cut after four characters.
    const Case cases[] = {
        {"", 10, {""}},
        {"abc\n\ndef", 10, {"abc", "", "def"}},
        {"abc\n", 10, {"abc", ""}},
        {"let x = 1;", 100, {"let x = 1;"}},
        {"let x = 1;", 6, {"let x ", "= 1;"}},
        {"let x = 1;", 4, {"let ", "x = ", "1;"}},
        {"abcdefgh", 3, {"abc", "def", "gh"}},
        {"abcdefgh", 0.5f, {"a", "b", "c", "d", "e", "f", "g", "h"}},  // never an empty row
        {"ab cdefgh", 4, {"ab ", "cdef", "gh"}},
        {"äöü ßxy", 4, {"äöü ", "ßxy"}},
    };
    for (const Case& c : cases) EXPECT_EQ(row_texts(c.text, c.width), c.rows) << c.text << " at " << c.width;
}

TEST(CodeLayoutTest, TabsStopEveryFourColumnsAndRowsKnowTheirLines) {
    static const GlyphAdvances a = unit_advances();
    const std::string text = "a\tb\n\tc";
    CodeLayout l(text, 100, a);
    ASSERT_EQ(l.rows().size(), 2u);
    // The a takes column 0 and the tab runs from 1 to the next stop at 4, so b starts at 4 and
    // ends at 5. On the second row the tab starts at 0 and also ends at 4.
    EXPECT_EQ(l.x_of(text, 0, 2), 4.0f);  // after the tab
    EXPECT_EQ(l.x_of(text, 0, 3), 5.0f);
    EXPECT_EQ(l.x_of(text, 1, 5), 4.0f);
    EXPECT_EQ(l.line_count(), 2u);
    EXPECT_EQ(l.row_of(4), 1u);
    // Both points lie within the tab, which spans 1 to 4. The nearer edge wins: 3.9 gives the
    // offset after it, 1.4 the one before it.
    EXPECT_EQ(l.offset_at(text, 0, 3.9f), 2u);
    EXPECT_EQ(l.offset_at(text, 0, 1.4f), 1u);
    EXPECT_EQ(l.offset_at(text, 1, 99), text.size());

    CodeLayout wrapped("abcdef", 3, a);
    // soft marks a row ended by wrapping instead of a line feed, and first marks a row that starts
    // a line.
    EXPECT_TRUE(wrapped.rows()[0].soft);
    EXPECT_FALSE(wrapped.rows()[1].first);
    EXPECT_EQ(wrapped.row_of(3), 1u);  // at the wrap the cursor starts the next row
    // Offset 3 already belongs to the next row, so the last cursor place on a wrapped row is one
    // character earlier.
    EXPECT_EQ(wrapped.row_end("abcdef", 0), 2u);
}

// The fixture owns the text, and CodeEdit keeps the cursor, selection and history and gets the
// text with every call. Assigning to text directly is therefore a change the editor hasn't seen,
// and it needs place or reset afterwards.
struct EditFixture : ::testing::Test {
    GlyphAdvances a = unit_advances();
    std::string text;
    CodeEdit e;
    // The layout is rebuilt for each move because an edit makes the row offsets of an earlier one
    // stale.
    void move(EditMove m, bool word = false, bool extend = false) { e.move(text, m, word, extend, CodeLayout(text, 10, a)); }
    // Inserts one byte at a time as typing, which lets steps merge. That suits ASCII only, since a
    // longer character would be split.
    void type(std::string_view s) {
        for (char c : s) e.insert(text, std::string(1, c), true);
    }
};

TEST_F(EditFixture, TypingMergesByWordAndUndoRestoresEachStep) {
    type("let x = 1;");
    EXPECT_EQ(text, "let x = 1;");
    EXPECT_EQ(e.cursor(), text.size());
    // "let ", "x = ", "1;": a step begins where a word begins after other characters.
    EXPECT_EQ(e.undo_steps(), 3u);
    ASSERT_TRUE(e.undo(text));
    EXPECT_EQ(text, "let x = ");
    ASSERT_TRUE(e.undo(text));
    EXPECT_EQ(text, "let ");
    ASSERT_TRUE(e.redo(text));
    EXPECT_EQ(text, "let x = ");
    // undo and redo return false once nothing is left, which ends these loops.
    while (e.undo(text)) {}
    EXPECT_EQ(text, "");
    while (e.redo(text)) {}
    EXPECT_EQ(text, "let x = 1;");
    EXPECT_FALSE(e.redo(text));
}

TEST_F(EditFixture, SelectionIsReplacedAndWordsAreErasedAndCrossed) {
    text = "foo bar_baz(qux)";
    e.place(text, text.size());
    // From 16 the move skips the ")" and then crosses the word before it, stopping at the word's
    // start.
    move(EditMove::Left, true);
    EXPECT_EQ(e.cursor(), 12u);  // before "qux"
    move(EditMove::Left, true);
    EXPECT_EQ(e.cursor(), 4u);  // before "bar_baz"
    move(EditMove::Right, true, true);
    EXPECT_EQ(e.selected_text(text), "bar_baz");
    e.insert(text, "x");
    EXPECT_EQ(text, "foo x(qux)");
    e.place(text, text.size());
    // Erases what a word move to the left would cross, here "qux)".
    e.erase_back(text, true);
    EXPECT_EQ(text, "foo x(");
    e.place(text, 0);
    e.erase_forward(text, true);
    EXPECT_EQ(text, " x(");
    e.erase_forward(text, false);
    EXPECT_EQ(text, "x(");
    e.select_word(text, 0);
    EXPECT_EQ(e.selection(), (std::pair<std::size_t, std::size_t>{0, 1}));
    // Offset 1 lies between x and "(", and the word before it is taken.
    e.select_word(text, 1);
    EXPECT_EQ(e.selection(), (std::pair<std::size_t, std::size_t>{0, 1}));  // at the word's end
    e.place(text, 2);
    e.erase_back(text, false);
    EXPECT_EQ(text, "x");
}

TEST_F(EditFixture, VerticalMovesKeepTheirColumnAndHomeEndStayInTheRow) {
    text = "abcdef\nab\nabcdefgh";
    e.place(text, 5);
    // The lines start at 0, 7 and 10. Column 5 doesn't exist in "ab", so the cursor stops at 9,
    // yet the wanted column stays 5 and the next move lands on 10 + 5.
    move(EditMove::Down);
    EXPECT_EQ(e.cursor(), 9u);  // the end of the short line
    move(EditMove::Down);
    EXPECT_EQ(e.cursor(), 15u);  // the column comes back
    move(EditMove::Home);
    EXPECT_EQ(e.cursor(), 10u);
    move(EditMove::End, false, true);
    EXPECT_EQ(e.selected_text(text), "abcdefgh");
    move(EditMove::TextStart);
    EXPECT_EQ(e.cursor(), 0u);
    move(EditMove::Up);
    EXPECT_EQ(e.cursor(), 0u);
    move(EditMove::PageDown);
    EXPECT_EQ(e.cursor(), 10u);  // the last row, in the column
    move(EditMove::TextEnd);
    move(EditMove::Down);
    EXPECT_EQ(e.cursor(), text.size());
}

TEST_F(EditFixture, AnOutsideChangeClampsTheCursorAndDropsTheHistory) {
    e.insert(text, "abc ä", true);
    text = "ab\xC3";  // shorter, and cut inside a character
    e.reset(text);
    EXPECT_EQ(e.cursor(), text.size());
    EXPECT_FALSE(e.has_selection());
    EXPECT_EQ(e.undo_steps(), 0u);
    // The old steps describe a text that is gone, so reset leaves nothing to undo.
    EXPECT_FALSE(e.undo(text));
    text = "\xC3\xA4xyz";
    e.place(text, 1);
    EXPECT_EQ(e.cursor(), 0u);  // inside ä
}

TEST_F(EditFixture, TheHistoryKeepsAtMostFiveHundredStepsAndFourMebibytes) {
    // Without the typing flag each insert is a step of its own. Of 600 steps the oldest 100 are
    // dropped, so undoing everything still leaves their 100 characters.
    for (int i = 0; i < 600; ++i) e.insert(text, "(");
    EXPECT_EQ(e.undo_steps(), CodeEdit::kMaxSteps);
    while (e.undo(text)) {}
    EXPECT_EQ(text.size(), 100u);

    text.clear();
    e.reset(text);
    const std::string mib(std::size_t(1) << 20, 'x');
    // Five steps of 1 MiB exceed the limit by one, so the first is dropped and its text can no
    // longer be undone.
    for (int i = 0; i < 5; ++i) e.insert(text, mib);
    EXPECT_EQ(e.undo_steps(), 4u);
    while (e.undo(text)) {}
    EXPECT_EQ(text.size(), std::size_t(1) << 20);
}

}  // namespace
