// The script highlighter: a hand-written scanner that splits a script into tokens (strings, comments,
// numbers, words and everything else), the two palettes, and the runs the code editor draws, each line on
// its background.

#include "qz/editor_app/script_editor.h"

#include <qz/core/text.h>
#include <qz/ui/colors.h>

#include <imgui.h>

#include <algorithm>
#include <array>
#include <unordered_set>

namespace qz::editor_app {

namespace {

constexpr std::array<std::string_view, 25> kKeywords = {
    "let", "const", "if", "else", "while", "loop", "for", "in", "do", "until", "break", "continue", "return",
    "switch", "fn", "true", "false", "throw", "try", "catch", "import", "export", "as", "private", "global"};

bool is_keyword(std::string_view w) {
    if (w.size() < 2 || w.size() > 8) return false;
    return std::find(kKeywords.begin(), kKeywords.end(), w) != kKeywords.end();
}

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

bool word_start(char32_t c) { return ascii_alpha(c) || c == '_' || (c >= 0xAA && is_alphabetic(c)); }
bool word_continue(char32_t c) {
    return ascii_alpha(c) || ascii_digit(c) || c == '_' || (c >= 0xAA && is_alphabetic(c)) || (c >= 0xB2 && is_numeric(c));
}
// Where a run of other characters stops.
bool other_stop(char32_t c) {
    return ascii_alpha(c) || ascii_digit(c) || (c >= 0xAA && (is_alphabetic(c) || is_numeric(c))) || c == '_' ||
           is_quote(c) || c == '/';
}

struct Cursor {
    std::string_view s;
    std::size_t pos = 0;
    bool done() const { return pos >= s.size(); }
    char32_t peek() const {
        std::size_t p = pos;
        return done() ? 0 : decode_utf8(s, p);
    }
    char32_t take() { return decode_utf8(s, pos); }
};

std::uint32_t rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return IM_COL32(r, g, b, 255); }

}  // namespace

std::vector<ScriptToken> script_tokens(std::string_view text) {
    std::vector<ScriptToken> out;
    Cursor cur{text};
    while (!cur.done()) {
        const std::size_t start = cur.pos;
        const char32_t c = cur.take();
        ScriptClass cls = ScriptClass::Default;
        if (is_quote(c)) {
            cls = ScriptClass::String;
            while (!cur.done()) {
                const char32_t d = cur.take();
                if (d == '\\') {
                    if (!cur.done()) cur.take();
                } else if (d == c) {
                    break;
                }
            }
        } else if (c == '/' && cur.peek() == '*') {
            cls = ScriptClass::Comment;
            const std::size_t close = text.find("*/", cur.pos + 1);
            cur.pos = close == std::string_view::npos ? text.size() : close + 2;
        } else if (c == '/' && cur.peek() == '/') {
            cls = ScriptClass::Comment;
            const std::size_t lf = text.find('\n', cur.pos);
            cur.pos = lf == std::string_view::npos ? text.size() : lf;
        } else if (ascii_digit(c)) {
            cls = ScriptClass::Number;
            for (char32_t d = cur.peek(); !cur.done() && (ascii_alpha(d) || ascii_digit(d) || d == '.' || d == '_');
                 d = cur.peek())
                cur.take();
        } else if (word_start(c)) {
            while (!cur.done() && word_continue(cur.peek())) cur.take();
            const std::string_view w = text.substr(start, cur.pos - start);
            if (is_keyword(w)) cls = ScriptClass::Keyword;
            else if (cur.pos < text.size() && text[cur.pos] == '(' && is_function_name(w)) cls = ScriptClass::Function;
        } else {
            while (!cur.done() && !other_stop(cur.peek())) cur.take();
        }
        out.push_back({start, cur.pos, cls});
    }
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
    return 0;
}

std::uint32_t script_error_background(bool dark) {
    return dark ? ui::from_premultiplied(52, 14, 14, 60) : ui::from_premultiplied(43, 12, 12, 50);
}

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
    auto background = [&] { return error_line && *error_line == line ? tint : 0u; };
    for (const ScriptToken& t : script_tokens(text)) {
        const std::uint32_t color = script_class_color(dark, t.cls);
        std::size_t p = t.begin;
        while (p < t.end) {
            const std::size_t k = text.substr(p, t.end - p).find('\n');
            const std::size_t lf = k == std::string_view::npos ? t.end : p + k;
            const std::size_t piece_end = lf;
            if (piece_end > p) runs.push_back({p, piece_end, color, background()});
            if (piece_end == t.end) break;
            runs.push_back({lf, lf + 1, color, background()});
            ++line;
            p = lf + 1;
        }
    }
    cache.valid = true;
    cache.dark = dark;
    cache.error_line = error_line;
    cache.text.assign(text);
    return runs;
}

}  // namespace qz::editor_app
