#pragma once
// Tokens of the script language. The lexer turns the whole text into tokens up front; the first
// lexical error becomes an Error token that ends the list, so the parser reports it in text order.

#include <qz/script/engine.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qz::script::detail {

enum class Tok : uint8_t { Int, Float, Str, Interp, Char, Ident, Punct, Underscore, End, Error };

struct Token;
struct InterpPart {
    bool code = false;
    std::string text;         // literal text
    std::vector<Token> toks;  // code, ending with an End token
    Position pos;
};

struct Token {
    Tok t = Tok::End;
    Position pos;
    std::string text;  // identifier, punctuation, string value, error message
    int64_t i = 0;
    double f = 0;
    char32_t c = 0;
    bool min_int = false;  // decimal literal 9223372036854775808 (valid after a minus)
    std::string err_kind;  // for Error tokens
    std::vector<InterpPart> parts;
};

// Lexes `text` as if it started at `start`.
std::vector<Token> lex(std::string_view text, Position start = {1, 1});

// Tokens of a whole text one at a time, so that a big script never holds all of them; after the
// end (or the first lexical error) that token comes again.
class StreamLexer {
public:
    explicit StreamLexer(std::string_view text);
    ~StreamLexer();
    Token next();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

bool is_keyword(std::string_view w);
bool is_reserved(std::string_view w);  // words that are always an error

}  // namespace qz::script::detail
