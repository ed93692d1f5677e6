// The lexer: numbers, strings (plain, raw, back-tick with interpolation), characters, identifiers,
// keywords, punctuation and the reserved words and symbols that are always errors.

#include "lexer.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

namespace qz::script::detail {

namespace {

// Lookup data for is_keyword(). The lexer itself does not consult it: ident() returns these words
// as Tok::Ident, so telling `let` from a variable name is left to whoever reads the tokens.
constexpr std::string_view kKeywords[] = {
    "let", "const", "if", "else", "switch", "do", "while", "until", "loop", "for", "in", "continue",
    "break", "return", "throw", "try", "catch", "fn", "private", "this", "import", "export", "as",
    "global", "true", "false", "Fn", "call", "curry", "type_of", "print", "debug", "eval",
    "is_def_var", "is_def_fn", "is_shared"};

// Words that ident() turns into a "Reserved" error. The match is on the whole word, so `new` fails
// while `news` is an ordinary identifier.
constexpr std::string_view kReservedWords[] = {
    "var", "static", "shared", "goto", "match", "case", "public", "protected", "new", "use", "with",
    "is", "module", "package", "super", "thread", "spawn", "go", "sync", "async", "await", "yield",
    "default", "void", "null", "nil"};

// Longest first within each starting character is handled by trying longer lengths first.
constexpr std::string_view kPuncts[] = {
    // reserved symbols
    "...", "===", "!==", "::<", "++", "--", "!.", "->", "<-", "<|", "|>", ":=", ":;", "(*", "*)", "#!",
    // valid
    "**=", "<<=", ">>=", "..=", "!in", "==", "!=", "<=", ">=", "&&", "||", "+=", "-=", "*=", "/=", "%=",
    "&=", "|=", "^=", "??", "?.", "?[", "#{", "::", "=>", "..", "**", "<<", ">>", "+", "-", "*", "/", "%",
    "&", "|", "^", "!", "<", ">", "=", ".", "[", "]", "(", ")", "{", "}", ",", ";", ":", "~", "?", "@",
    "$", "#"};

constexpr std::string_view kReservedSymbols[] = {"...", "===", "!==", "::<", "++", "--", "!.", "->", "<-", "<|",
                                         "|>", ":=", ":;", "(*", "*)", "#!", "~", "?", "@", "$", "#"};

// The unsigned char parameter matters: std::isalpha has undefined behaviour for negative values,
// which a plain char holding a byte of 0x80 or more can give.
bool is_ident_start(unsigned char c) { return std::isalpha(c) || c == '_'; }
bool is_ident_char(unsigned char c) { return std::isalnum(c) || c == '_'; }

// Cursor over one text, with two ways to drive it: next_token() hands out one token per call,
// run() collects a whole vector. Both skip white space and comments, then let next() pick a reader
// by the first byte. The readers move the cursor through adv(), which keeps line and column in
// step with the byte offset. A failure becomes a Tok::Error token instead of an exception, and
// error() puts the cursor at the end so that nothing is lexed after it. Interpolated strings start
// a nested Lexer on the same text and take over its cursor afterwards.
class Lexer {
public:
    // The text is held as a view and must outlive the lexer. `start` is the position reported for
    // its first character, so a fragment can carry its place in a larger source.
    Lexer(std::string_view s, Position start) : s_(s), line_(start.line), col_(start.column) {}

    // The next token of the whole text; after the end or an error, that token again.
    Token next_token() {
        if (finished_) return last_;
        skip_space();
        // next() reads s_[i_] without a bounds check, so this test must come after skip_space()
        // and before the call. run() keeps the same order.
        if (i_ >= s_.size()) {
            last_ = Token();
            last_.t = Tok::End;
            last_.pos = pos();
            finished_ = true;
            return last_;
        }
        Token t = next();
        // The error is remembered because error() has moved the cursor to the end; without last_
        // the next call would report a normal end.
        if (t.t == Tok::Error) {
            last_ = t;
            finished_ = true;
        }
        return t;
    }

    // Lexes tokens; when `in_interp`, stops at the `}` that closes the interpolation.
    std::vector<Token> run(bool in_interp, bool& closed) {
        std::vector<Token> out;
        // Braces opened inside the interpolation and not yet closed. They are looked at where a
        // token starts, so braces within strings, characters or comments do not count.
        int depth = 0;
        closed = false;
        while (true) {
            skip_space();
            if (i_ >= s_.size()) break;
            if (in_interp) {
                char c = s_[i_];
                if (c == '{') ++depth;
                else if (c == '}') {
                    if (depth == 0) {
                        // The closing brace is consumed but gets no token; the End token added
                        // below marks the end of the interpolation's tokens.
                        adv();
                        closed = true;
                        break;
                    }
                    --depth;
                }
            }
            Token t = next();
            bool err = t.t == Tok::Error;
            // The check above sees the `#` of `#{`, not its brace, so the map opener is counted
            // here. In `${#{a: 1}}` the depth goes to 1, the first `}` brings it back to 0 and the
            // second closes the interpolation.
            if (t.t == Tok::Punct && t.text == "#{" && in_interp) ++depth;
            out.push_back(std::move(t));
            // On an error the list ends with the Error token and has no End token, so a reader
            // must stop at either kind.
            if (err) return out;
        }
        Token end;
        end.t = Tok::End;
        end.pos = pos();
        out.push_back(end);
        return out;
    }

private:
    Position pos() const { return {line_, col_}; }
    // Lookahead past the end gives '\0', so callers can test several characters ahead without a
    // bounds check. A NUL byte in the text looks the same, which is why loops test i_ against the
    // size.
    char peek(size_t k = 0) const { return i_ + k < s_.size() ? s_[i_ + k] : '\0'; }
    // Consumes one byte and needs i_ to be inside the text. UTF-8 continuation bytes (10xxxxxx)
    // leave the column alone, so columns count characters: a two-byte `é` moves i_ by 2 and col_
    // by 1.
    void adv() {
        unsigned char c = s_[i_++];
        if (c == '\n') {
            ++line_;
            col_ = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++col_;
        }
    }

    // Builds the error token, with the message in `text`, and ends lexing by moving the cursor to
    // the end. Position and message must be worked out before the call, as i_ no longer points at
    // the fault afterwards.
    Token error(Position p, std::string kind, std::string msg) {
        Token t;
        t.t = Tok::Error;
        t.pos = p;
        t.err_kind = std::move(kind);
        t.text = std::move(msg);
        i_ = s_.size();
        return t;
    }

    // Decodes the UTF-8 character at i_ without consuming it.
    char32_t peek_cp(int* len) const {
        unsigned char c = s_[i_];
        if (c < 0x80) { *len = 1; return c; }
        // The lead byte gives the length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4. A stray
        // continuation byte counts as length 1 with U+FFFD. For E2 82 AC, n is 3, the lead leaves
        // 0x2, and two steps of six bits give 0x20AC.
        int n = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        char32_t cp = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : n == 4 ? c & 0x07 : 0xFFFD;
        // At the end of the text a sequence can be cut short while *len still holds the full
        // length, so callers limit their own loops by the text size.
        for (int k = 1; k < n && i_ + k < s_.size(); ++k) cp = (cp << 6) | (s_[i_ + k] & 0x3F);
        *len = n;
        return cp;
    }

    // White space outside ASCII. U+FEFF is included, so a byte order mark at the start of a text
    // is skipped like a blank.
    static bool unicode_space(char32_t c) {
        return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
               c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
    }

    void skip_space() {
        while (i_ < s_.size()) {
            unsigned char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                adv();
            } else if (c >= 0x80) {
                int len;
                char32_t cp = peek_cp(&len);
                if (!unicode_space(cp)) return;
                for (int k = 0; k < len && i_ < s_.size(); ++k) adv();
            } else if (c == '/' && peek(1) == '/') {
                while (i_ < s_.size() && s_[i_] != '\n') adv();
            } else if (c == '/' && peek(1) == '*') {
                adv();
                adv();
                int depth = 1;
                while (i_ < s_.size() && depth > 0) {
                    if (s_[i_] == '/' && peek(1) == '*') {
                        adv();
                        adv();
                        ++depth;
                    } else if (s_[i_] == '*' && peek(1) == '/') {
                        adv();
                        adv();
                        --depth;
                    } else {
                        adv();
                    }
                }
            } else {
                return;
            }
        }
    }

    Token next() {
        Position p = pos();
        unsigned char c = s_[i_];
        if (std::isdigit(c)) return number(p);
        if (is_ident_start(c)) return ident(p);
        if (c == '"') return string(p);
        if (c == '`') return backtick(p);
        if (c == '\'') return character(p);
        // Raw strings must be tried before kPuncts, where `#` is a reserved symbol. Two or more
        // hashes count as an opener when a quote follows them; otherwise they fall through to the
        // symbol table.
        if (c == '#' && (peek(1) == '"' || (peek(1) == '#' && raw_hashes() > 0))) return raw_string(p);
        if (c >= 0x80) {
            int len;
            char32_t cp = peek_cp(&len);
            std::string ch;
            // All bytes of the character go into the message, so that it does not show half a
            // UTF-8 sequence.
            for (int k = 0; k < len && i_ + k < s_.size(); ++k) ch += s_[i_ + k];
            (void)cp;
            return error(p, "BadInput", fmt::format("Unexpected '{}'", ch));
        }
        // The first entry that fits wins, so each symbol has to stand in kPuncts before any symbol
        // that is its prefix: `**=` before `**` before `*`. With `*` first, `**=` would come out
        // as three tokens.
        for (std::string_view sym : kPuncts) {
            if (sym[0] != char(c)) continue;
            size_t n = sym.size();
            if (starts_here(sym)) {
                // `(*` and `*)` only when not part of ordinary code such as `f(*x)`: keep Rhai's rule.
                if (std::find(std::begin(kReservedSymbols), std::end(kReservedSymbols), sym) != std::end(kReservedSymbols))
                    return error(p, "Reserved", fmt::format("'{}' is a reserved symbol", sym));
                for (size_t k = 0; k < n; ++k) adv();
                Token t;
                t.t = Tok::Punct;
                t.pos = p;
                t.text = std::string(sym);
                return t;
            }
        }
        return error(p, "BadInput", fmt::format("Unexpected '{}'", char(c)));
    }

    bool starts_here(std::string_view sym) const {
        if (i_ + sym.size() > s_.size()) return false;
        for (size_t k = 0; k < sym.size(); ++k)
            if (s_[i_ + k] != sym[k]) return false;
        return true;
    }

    // Number of hashes at the cursor if a quote follows them directly, otherwise 0. Nothing is
    // consumed.
    size_t raw_hashes() const {
        size_t k = 0;
        while (i_ + k < s_.size() && s_[i_ + k] == '#') ++k;
        return i_ + k < s_.size() && s_[i_ + k] == '"' ? k : 0;
    }

    Token ident(Position p) {
        size_t b = i_;
        while (i_ < s_.size() && is_ident_char(s_[i_])) adv();
        std::string w(s_.substr(b, i_ - b));
        Token t;
        t.pos = p;
        // The first character that is not an underscore decides: `_` alone is its own token, `__`
        // and `_1` are errors, and `_x1` is a name.
        size_t k = w.find_first_not_of('_');
        if (k == std::string::npos) {
            if (w == "_") {
                t.t = Tok::Underscore;
                t.text = w;
                return t;
            }
            return error(p, "BadInput", fmt::format("Variable name is not proper: '{}'", w));
        }
        if (!std::isalpha(static_cast<unsigned char>(w[k])))
            return error(p, "BadInput", fmt::format("Variable name is not proper: '{}'", w));
        if (is_reserved(w))
            return error(p, "Reserved", fmt::format("'{}' is a reserved keyword", w));
        t.t = Tok::Ident;
        t.text = std::move(w);
        return t;
    }

    Token number(Position p) {
        Token t;
        t.pos = p;
        size_t b = i_;
        // Extends the reported text to the end of the word, past the point where reading stopped,
        // so `0b12z` is quoted in full and not cut at the 2.
        auto invalid = [&](size_t from) {
            size_t e = i_;
            while (e < s_.size() && is_ident_char(s_[e])) ++e;
            return error(p, "BadInput", fmt::format("Invalid number: '{}'", s_.substr(from, e - from)));
        };
        if (s_[i_] == '0' && (peek(1) == 'x' || peek(1) == 'X' || peek(1) == 'o' || peek(1) == 'O' ||
                              peek(1) == 'b' || peek(1) == 'B')) {
            char kind = char(std::tolower(peek(1)));
            int base = kind == 'x' ? 16 : kind == 'o' ? 8 : 2;
            adv();
            adv();
            // 128 bits let the range check come after the multiplication: v is at most UINT64_MAX
            // before each step, and 16 times that still fits.
            unsigned __int128 v = 0;
            bool any = false;
            while (i_ < s_.size()) {
                char c = s_[i_];
                if (c == '_') { adv(); continue; }
                int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : std::isalpha(static_cast<unsigned char>(c)) ? std::tolower(c) - 'a' + 10
                                                                      : 99;
                // Other characters end the number, but a letter or digit too large for the base is
                // an error: `0b12` fails at 2, `0xfg` at g, whose value is 16.
                if (d == 99) break;
                if (d >= base) return invalid(b);
                v = v * base + d;
                if (v > UINT64_MAX) return invalid(b);
                any = true;
                adv();
            }
            // A prefix needs at least one digit; `0x` and `0x_` are invalid.
            if (!any) return invalid(b);
            t.t = Tok::Int;
            // The full 64-bit pattern is accepted and reinterpreted as signed, so
            // 0xFFFFFFFFFFFFFFFF gives -1. Decimal literals have no such wrap.
            t.i = int64_t(uint64_t(v));
            return t;
        }
        // Digits are collected without their `_` separators, since strtoull and strtod would stop
        // at one.
        std::string digits;
        while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) {
            if (s_[i_] != '_') digits += s_[i_];
            adv();
        }
        bool is_float = false;
        std::string text = digits;
        if (peek() == '.' && std::isdigit(static_cast<unsigned char>(peek(1)))) {
            is_float = true;
            adv();
            text += '.';
            while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) {
                if (s_[i_] != '_') text += s_[i_];
                adv();
            }
        } else if (peek() == '.' && peek(1) != '.' && !is_ident_start(peek(1)) && i_ + 1 < s_.size()) {
            // A dot without a digit after it still makes a float, as in `2. + 1`. The condition
            // keeps `1..5` as a range, `1.abs()` as a method call, and a dot at the very end of
            // the text as a separate symbol.
            is_float = true;
            adv();
            text += ".0";
        }
        // The `e` is taken only when a digit follows, directly or after a sign. Otherwise it stays
        // unread, and `1e` is rejected by the letter check below.
        if ((peek() == 'e' || peek() == 'E') &&
            (std::isdigit(static_cast<unsigned char>(peek(1))) ||
             ((peek(1) == '+' || peek(1) == '-') && std::isdigit(static_cast<unsigned char>(peek(2)))))) {
            is_float = true;
            text += 'e';
            adv();
            if (peek() == '+' || peek() == '-') {
                text += peek();
                adv();
            }
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) {
                text += s_[i_];
                adv();
            }
        }
        if (i_ < s_.size() && is_ident_char(s_[i_]) && !(peek() == '_')) {
            // a letter directly after digits (other than the method-call dot) is not a number
            if (!is_float || std::isalpha(static_cast<unsigned char>(s_[i_]))) return invalid(b);
        }
        if (!is_float) {
            // strtoull sets errno on overflow but does not clear it on success, so an old value
            // would look like a failure here.
            errno = 0;
            char* end = nullptr;
            // Base 10 is given explicitly, so a leading zero does not mean octal: `010` is 10.
            unsigned long long u = std::strtoull(digits.c_str(), &end, 10);
            if (errno == 0 && u <= uint64_t(INT64_MAX)) {
                t.t = Tok::Int;
                t.i = int64_t(u);
                return t;
            }
            // Integers beyond INT64_MAX become floats. 9223372036854775808 is flagged as well: it
            // is the one magnitude that fits a signed 64-bit integer only when negated.
            t.min_int = errno == 0 && u == uint64_t(INT64_MAX) + 1;
        }
        t.t = Tok::Float;
        t.f = std::strtod(text.c_str(), nullptr);
        return t;
    }

    // Reads an escape after the backslash; returns false on an invalid one.
    bool escape(char quote, std::string& out, std::string& bad) {
        // The caller has already consumed the backslash. On failure `bad` receives the text to
        // show after it: for `\x4g` that is `x4`, the digits read before the fault.
        char c = peek();
        auto hex = [&](int n) -> bool {
            uint32_t v = 0;
            std::string seen;
            for (int k = 0; k < n; ++k) {
                char h = peek();
                if (!std::isxdigit(static_cast<unsigned char>(h))) {
                    bad = seen;
                    return false;
                }
                seen += h;
                v = v * 16 + uint32_t(std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : std::tolower(h) - 'a' + 10);
                adv();
            }
            // Surrogates and values above 0x10FFFF are not characters and have no valid UTF-8
            // form.
            if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
                bad = seen;
                return false;
            }
            // The digits name a code point, not a byte, also for `\x`. `\xE9` therefore appends
            // two bytes: 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
            std::string tmp;
            char32_t cp = v;
            if (cp < 0x80) tmp += char(cp);
            else if (cp < 0x800) { tmp += char(0xC0 | (cp >> 6)); tmp += char(0x80 | (cp & 0x3F)); }
            else if (cp < 0x10000) { tmp += char(0xE0 | (cp >> 12)); tmp += char(0x80 | ((cp >> 6) & 0x3F)); tmp += char(0x80 | (cp & 0x3F)); }
            else { tmp += char(0xF0 | (cp >> 18)); tmp += char(0x80 | ((cp >> 12) & 0x3F)); tmp += char(0x80 | ((cp >> 6) & 0x3F)); tmp += char(0x80 | (cp & 0x3F)); }
            out += tmp;
            return true;
        };
        switch (c) {
            case '\\': out += '\\'; adv(); return true;
            case 't': out += '\t'; adv(); return true;
            case 'n': out += '\n'; adv(); return true;
            case 'r': out += '\r'; adv(); return true;
            case 'x': adv(); if (!hex(2)) { bad = "x" + bad; return false; } return true;
            case 'u': adv(); if (!hex(4)) { bad = "u" + bad; return false; } return true;
            case 'U': adv(); if (!hex(8)) { bad = "U" + bad; return false; } return true;
            default:
                // Each literal may escape just its own quote: `\"` is valid in a string and `\'`
                // in a character, not the other way round.
                if (c == quote) {
                    out += c;
                    adv();
                    return true;
                }
                bad = std::string(1, c);
                return false;
        }
    }

    Token string(Position p) {
        adv();
        std::string out;
        // Kept for line continuations, which drop indentation up to the column of the opening
        // quote.
        uint32_t open_col = p.column;
        while (true) {
            if (i_ >= s_.size()) return error(p, "BadInput", "Open string is not terminated");
            char c = s_[i_];
            if (c == '"') {
                // A doubled quote stands for one: `"a""b"` holds a"b. The empty string `""` still
                // works because its opening quote was consumed before the loop.
                if (peek(1) == '"') {
                    out += '"';
                    adv();
                    adv();
                    continue;
                }
                adv();
                break;
            }
            if (c == '\n' || (c == '\r' && peek(1) == '\n'))
                return error(p, "BadInput", "Open string is not terminated");
            if (c == '\\') {
                // Taken before the backslash is consumed, so that a bad escape is reported at its
                // own place and not at the start of the string.
                Position ep = pos();
                adv();
                // A backslash before a line break joins the lines. With the opening quote in
                // column 5, a next line indented by 7 blanks loses the first 5 and keeps 2.
                if (peek() == '\n' || (peek() == '\r' && peek(1) == '\n')) {
                    if (peek() == '\r') adv();
                    adv();
                    // skip leading white space up to the column after the opening quote
                    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t') && col_ <= open_col) adv();
                    continue;
                }
                if (i_ >= s_.size()) return error(p, "BadInput", "Open string is not terminated");
                std::string bad;
                if (!escape('"', out, bad))
                    return error(ep, "BadInput", fmt::format("Invalid escape sequence: '\\{}'", bad));
                continue;
            }
            out += c;
            adv();
        }
        Token t;
        t.t = Tok::Str;
        t.pos = p;
        t.text = std::move(out);
        return t;
    }

    Token raw_string(Position p) {
        size_t hashes = 0;
        while (peek() == '#') {
            ++hashes;
            adv();
        }
        adv();  // the quote
        std::string out;
        while (true) {
            if (i_ >= s_.size()) return error(p, "BadInput", "Open string is not terminated");
            if (s_[i_] == '"') {
                // The string ends at a quote followed by as many hashes as opened it. In
                // `##"a"#b"##` the inner quote has one hash, so it stays in the text.
                size_t k = 0;
                while (k < hashes && peek(1 + k) == '#') ++k;
                if (k == hashes) {
                    for (size_t j = 0; j <= hashes; ++j) adv();
                    break;
                }
            }
            // Dropping the `\r` stores a Windows line break as a plain `\n`, so the value does not
            // depend on the line endings of the source.
            if (s_[i_] == '\r' && peek(1) == '\n') {
                adv();
                continue;
            }
            out += s_[i_];
            adv();
        }
        Token t;
        t.t = Tok::Str;
        t.pos = p;
        t.text = std::move(out);
        return t;
    }

    Token backtick(Position p) {
        adv();
        // A line break directly after the opening back-tick is not part of the text, so the
        // content can start on its own line.
        if (peek() == '\n') adv();
        else if (peek() == '\r' && peek(1) == '\n') { adv(); adv(); }
        Token t;
        t.pos = p;
        std::vector<InterpPart> parts;
        InterpPart lit;
        lit.pos = pos();
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == '`') {
                if (peek(1) == '`') {
                    lit.text += '`';
                    adv();
                    adv();
                    continue;
                }
                adv();
                break;
            }
            // This is the one backslash escape in back-tick strings; `\n` stays as a backslash and
            // an n.
            if (c == '\\' && peek(1) == '$' && peek(2) == '{') {
                lit.text += "${";
                adv(); adv(); adv();
                continue;
            }
            if (c == '$' && peek(1) == '{') {
                adv();
                adv();
                // Empty literals are not stored, so `${a}${b}` gives two code parts with nothing
                // between them.
                if (!lit.text.empty()) parts.push_back(std::move(lit));
                lit = InterpPart();
                InterpPart code;
                code.code = true;
                code.pos = pos();
                // Each nested interpolation adds a round of run(), next() and backtick() to the
                // call stack; the limit bounds that recursion.
                if (nest_ >= 64) return error(p, "ExprTooDeep", "Expression exceeds maximum complexity");
                // The nested lexer works on the whole text from the current offset, not on a
                // cut-out piece: where the interpolation ends is known only once its tokens have
                // been read.
                Lexer sub(s_, code.pos);
                sub.i_ = i_;
                sub.nest_ = nest_ + 1;
                bool closed = false;
                code.toks = sub.run(true, closed);
                for (auto& tk : code.toks)
                    if (tk.t == Tok::Error) {
                        // The inner error becomes the result of the whole string, so it keeps its
                        // exact position and message.
                        Token e = tk;
                        i_ = s_.size();
                        return e;
                    }
                if (!closed) return error(p, "BadInput", "Open string is not terminated");
                // Offset, line and column have to be taken over together, or later positions would
                // be wrong.
                i_ = sub.i_;
                line_ = sub.line_;
                col_ = sub.col_;
                parts.push_back(std::move(code));
                lit.pos = pos();
                continue;
            }
            if (c == '\r' && peek(1) == '\n') {
                adv();
                continue;
            }
            lit.text += c;
            adv();
        }
        bool has_code = false;
        for (auto& pt : parts) has_code |= pt.code;
        // Without interpolation the result is a plain string token, the same kind that a quoted
        // string gives.
        if (!has_code) {
            t.t = Tok::Str;
            for (auto& pt : parts) t.text += pt.text;
            t.text += lit.text;
            return t;
        }
        if (!lit.text.empty()) parts.push_back(std::move(lit));
        t.t = Tok::Interp;
        t.parts = std::move(parts);
        return t;
    }

    Token character(Position p) {
        adv();
        std::string out;
        if (i_ >= s_.size() || s_[i_] == '\'' || s_[i_] == '\n')
            return error(p, "BadInput", "Invalid character: ''");
        if (s_[i_] == '\\') {
            adv();
            std::string bad;
            if (!escape('\'', out, bad)) return error(p, "BadInput", fmt::format("Invalid escape sequence: '\\{}'", bad));
        } else {
            // Takes all bytes of one UTF-8 character, so `'é'` counts as a single character.
            int len;
            peek_cp(&len);
            for (int k = 0; k < len && i_ < s_.size(); ++k) {
                out += s_[i_];
                adv();
            }
        }
        if (peek() != '\'') {
            // More than one character stands between the quotes; the rest, up to a quote or line
            // end, is read just for the message.
            std::string rest = out;
            while (i_ < s_.size() && s_[i_] != '\'' && s_[i_] != '\n') {
                rest += s_[i_];
                adv();
            }
            return error(p, "BadInput", fmt::format("Invalid character: '{}'", rest));
        }
        adv();
        Token t;
        t.t = Tok::Char;
        t.pos = p;
        // decode the single character
        unsigned char c0 = out[0];
        char32_t cp = c0;
        int n = c0 < 0x80 ? 1 : (c0 >> 5) == 6 ? 2 : (c0 >> 4) == 14 ? 3 : 4;
        if (n > 1) {
            cp = n == 2 ? c0 & 0x1F : n == 3 ? c0 & 0x0F : c0 & 0x07;
            for (int k = 1; k < n && k < int(out.size()); ++k) cp = (cp << 6) | (out[k] & 0x3F);
        }
        t.c = cp;
        return t;
    }

    std::string_view s_;
    // Byte offset into s_, while col_ counts characters.
    size_t i_ = 0;
    uint32_t line_, col_;
    int nest_ = 0;  // interpolations around this lexer
    // Used by next_token(); run() ends by itself and does not touch it.
    bool finished_ = false;
    Token last_;  // the end or the error once reached
};

}  // namespace

bool is_keyword(std::string_view w) {
    // Built once, on the first call. The views point at string literals, which live as long as the
    // program.
    static const std::unordered_set<std::string_view> words(std::begin(kKeywords), std::end(kKeywords));
    return words.count(w) > 0;
}

bool is_reserved(std::string_view w) {
    static const std::unordered_set<std::string_view> words(std::begin(kReservedWords), std::end(kReservedWords));
    return words.count(w) > 0;
}

// Keeps Lexer, which is local to this file, out of the public class.
struct StreamLexer::Impl {
    Lexer lx;
    explicit Impl(std::string_view text) : lx(text, {1, 1}) {}
};
// The text is not copied: the buffer behind it must stay alive and unchanged as long as tokens are
// drawn.
StreamLexer::StreamLexer(std::string_view text) : impl_(std::make_unique<Impl>(text)) {}
// Defined here because destroying the unique_ptr needs the complete Impl type.
StreamLexer::~StreamLexer() = default;
Token StreamLexer::next() { return impl_->lx.next_token(); }

std::vector<Token> lex(std::string_view text, Position start) {
    Lexer l(text, start);
    // Has meaning for interpolations alone and is ignored here. The result ends with an End token
    // or, after a failure, with the Error token.
    bool closed;
    return l.run(false, closed);
}

}  // namespace qz::script::detail
