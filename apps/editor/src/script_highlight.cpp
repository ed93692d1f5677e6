// The script highlighter: a hand-written scanner that splits a script into tokens (strings, comments,
// numbers, words and everything else), the two palettes, and the runs the code editor draws, each line on
// its background.

#include "qz/editor_app/script_editor.h"

#include <qz/core/text.h>
#include <qz/ui/colors.h>

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

namespace qz::editor_app {

namespace {

constexpr std::array<std::string_view, 25> kKeywords = {
    "let", "const", "if", "else", "while", "loop", "for", "in", "do", "until", "break", "continue", "return",
    "switch", "fn", "true", "false", "throw", "try", "catch", "import", "export", "as", "private", "global"};

// A word meets a keyword's full comparison only when length and first letter agree.
bool is_keyword(std::string_view w) {
    // The bounds are the shortest and longest keywords, such as "if" and "continue"; a longer
    // keyword in the table would never match unless they are widened. They also keep an empty word
    // away from `w[0]`.
    if (w.size() < 2 || w.size() > 8) return false;
    for (std::string_view k : kKeywords)
        if (k.size() == w.size() && k[0] == w[0] && k == w) return true;
    return false;
}

// The set is built once, on the first call, from the completion table. A name added there is
// therefore highlighted as well, and the stored views stay valid because the table is static.
bool is_function_name(std::string_view w) {
    static const std::unordered_set<std::string_view> names = [] {
        std::unordered_set<std::string_view> s;
        for (const CompletionEntry& e : script_completion_table()) s.insert(e.name);
        return s;
    }();
    return names.contains(w);
}

bool ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_quote(char32_t c) { return c == '"' || c == '\'' || c == '`'; }

// U+00AA is the first alphabetic character beyond ASCII and U+00B2, used below, the first numeric
// one, so lower code points skip the Unicode lookup.
bool word_start(char32_t c) { return ascii_alpha(c) || c == '_' || (c >= 0xAA && is_alphabetic(c)); }
bool word_continue(char32_t c) {
    return ascii_alpha(c) || ascii_digit(c) || c == '_' || (c >= 0xAA && is_alphabetic(c)) || (c >= 0xB2 && is_numeric(c));
}
// Where a run of other characters stops.
bool other_stop(char32_t c) {
    // Covers whatever can begin another kind of token. A slash stops the run because it may open a
    // comment; if it does not, it starts a new Default run, so "a / b" gives "a", " ", "/ " and
    // "b".
    return ascii_alpha(c) || ascii_digit(c) || (c >= 0xAA && (is_alphabetic(c) || is_numeric(c))) || c == '_' ||
           is_quote(c) || c == '/';
}


// One pass over the characters: each token to `emit(begin, end, class)`, in order.
template <class Emit> void scan(std::string_view text, Emit&& emit) {
    // Every round consumes at least one character and begins where the last token ended, so the
    // loop finishes and the tokens cover the text without gaps.
    std::size_t pos = 0;
    const std::size_t n = text.size();
    while (pos < n) {
        const std::size_t start = pos;
        const char32_t c = next_code_point(text, pos);
        ScriptClass cls = ScriptClass::Default;
        if (is_quote(c)) {
            cls = ScriptClass::String;
            // Only the quote that opened the string closes it. Line feeds are part of the string,
            // and an unclosed one runs to the end of the text.
            while (pos < n) {
                const char32_t d = next_code_point(text, pos);
                if (d == '\\') {
                    // The character after a backslash is skipped unseen, so an escaped quote does
                    // not end the string.
                    if (pos < n) next_code_point(text, pos);
                } else if (d == c) {
                    break;
                }
            }
        } else if (c == '/' && pos < n && text[pos] == '*') {
            cls = ScriptClass::Comment;
            const std::size_t close = text.find("*/", pos + 1);
            pos = close == std::string_view::npos ? n : close + 2;
        } else if (c == '/' && pos < n && text[pos] == '/') {
            cls = ScriptClass::Comment;
            const std::size_t lf = text.find('\n', pos);
            // The line feed is left out of the comment and goes to the next token.
            pos = lf == std::string_view::npos ? n : lf;
        } else if (ascii_digit(c)) {
            cls = ScriptClass::Number;
            // Accepting letters, dots and underscores keeps 0xff, 1.5 and 1_000 in one token.
            while (pos < n) {
                const char d = text[pos];
                if (!(ascii_alpha(char32_t(d)) || ascii_digit(char32_t(d)) || d == '.' || d == '_')) break;
                ++pos;
            }
        } else if (word_start(c)) {
            // `q` reads one character ahead and `pos` follows only once it is accepted, so the
            // character that ends the word stays for the next token.
            for (std::size_t q = pos; pos < n && word_continue(next_code_point(text, q)); q = pos) pos = q;
            const std::string_view w = text.substr(start, pos - start);
            // A function name counts only with the bracket directly behind it: "play(" is
            // coloured, while "play (" and a property such as obj.x stay Default.
            if (is_keyword(w)) cls = ScriptClass::Keyword;
            else if (pos < n && text[pos] == '(' && is_function_name(w)) cls = ScriptClass::Function;
        } else {
            for (std::size_t q = pos; pos < n && !other_stop(next_code_point(text, q)); q = pos) pos = q;
        }
        emit(start, pos, cls);
    }
}

std::uint32_t rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return IM_COL32(r, g, b, 255); }

}  // namespace

std::vector<ScriptToken> script_tokens(std::string_view text) {
    std::vector<ScriptToken> out;
    scan(text, [&](std::size_t b, std::size_t e, ScriptClass c) { out.push_back({b, e, c}); });
    return out;
}

std::uint32_t script_class_color(bool dark, ScriptClass cls) {
    switch (cls) {
    case ScriptClass::Default: return dark ? rgb(220, 223, 228) : rgb(30, 30, 30);
    case ScriptClass::String: return dark ? rgb(152, 195, 121) : rgb(40, 120, 30);
    case ScriptClass::Comment: return dark ? rgb(110, 118, 129) : rgb(120, 120, 120);
    case ScriptClass::Number: return dark ? rgb(209, 154, 102) : rgb(170, 90, 20);
    case ScriptClass::Keyword: return dark ? rgb(198, 120, 221) : rgb(152, 35, 170);
    case ScriptClass::Function: return dark ? rgb(97, 175, 239) : rgb(20, 90, 200);
    }
    // Reached only by a value outside the enumeration.
    return 0;
}

std::uint32_t script_error_background(bool dark) {
    return dark ? ui::from_premultiplied(52, 14, 14, 60) : ui::from_premultiplied(43, 12, 12, 50);
}

// Returns a reference to the thread's one cache entry, which the next call with other arguments on
// that thread overwrites, so callers must not keep it. Palette and error line belong to the key
// because they change the runs even when the text is the same.
const std::vector<ui::TextRun>& highlight_script(bool dark, std::optional<std::uint32_t> error_line,
                                                 std::string_view text) {
    struct Cache {
        bool valid = false, dark = false;
        std::optional<std::uint32_t> error_line;
        std::string text;
        std::vector<ui::TextRun> runs;
    };
    thread_local Cache cache;
    if (cache.valid && cache.dark == dark && cache.error_line == error_line && cache.text == text) return cache.runs;

    std::vector<ui::TextRun>& runs = cache.runs;
    runs.clear();
    const std::uint32_t tint = script_error_background(dark);
    std::uint32_t line = 1;
    // Reads `line` at the moment of the call, so a run gets the tint only while the scan is on the
    // error line.
    auto background = [&] { return error_line && *error_line == line ? tint : 0u; };
    // Indexed by the class value; a further ScriptClass needs a larger array and loop bound.
    std::uint32_t colors[6];
    for (int c = 0; c < 6; ++c) colors[c] = script_class_color(dark, ScriptClass(c));
    runs.reserve(text.size() / 3);
    scan(text, [&](std::size_t begin, std::size_t end, ScriptClass cls) {
        const std::uint32_t color = colors[int(cls)];
        // The background belongs to a line, so a token that spans lines is cut at each line feed.
        // A comment of bytes 0 to 7 with a line feed at 3 gives the runs 0-3, 3-4 and 4-7.
        for (std::size_t p = begin; p < end;) {
            const void* hit = std::memchr(text.data() + p, '\n', end - p);
            const std::size_t lf = hit ? std::size_t(static_cast<const char*>(hit) - text.data()) : end;
            if (lf > p) runs.push_back({p, lf, color, background()});
            // No line feed is left in this token; going on would add a run beyond its end.
            if (lf == end) break;
            runs.push_back({lf, lf + 1, color, background()});
            // Counted after the line feed's own run, which still belongs to the line it ends.
            ++line;
            p = lf + 1;
        }
    });
    cache.valid = true;
    cache.dark = dark;
    cache.error_line = error_line;
    // Copied, since `text` is only a view and the caller's string may change before the next
    // comparison.
    cache.text.assign(text);
    return runs;
}

}  // namespace qz::editor_app
