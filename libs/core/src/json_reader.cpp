/*
 * Parses JSON text by hand, with i_ as the cursor into the n_ bytes at s_; text that is still
 * arriving is extended through wait_for(). Values are either read into C++ types or passed over by
 * the ignore methods, which check syntax and keep nothing. A container is walked with
 * next_element() or next_key(), with parse_colon() between key and value, and end_seq() or
 * end_map() eats the closing bracket. A method that fails records a message and reports failure to
 * its caller, and message() later adds line and column.
 */
#include "json_reader.h"

#include <vector>

namespace qz::json {

namespace {

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Shortest round-trip digits and the decimal exponent of the first one, from to_chars' scientific form.
template <class F> void shortest_digits(F v, std::string& digits, int& exp10) {
    char buf[64];
    // Without a precision argument to_chars gives the shortest text that reads back as the same F.
    // 1234.5 becomes "1.2345e+03", which leaves digits "12345" and exp10 3.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view s(buf, std::size_t(res.ptr - buf));
    std::size_t e = s.find('e');
    digits.clear();
    for (char c : s.substr(0, e))
        if (c >= '0' && c <= '9') digits += c;
    exp10 = std::stoi(std::string(s.substr(e + 1)));
}

template <class F> std::string format_float(F v, int min_positional, int max_positional) {
    // JSON has no spelling for infinities and NaN, so they come out as 0.0. This also keeps
    // shortest_digits() from meeting a text without an exponent, where its split at 'e' would
    // fail.
    if (!std::isfinite(v)) return "0.0";
    if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
    std::string digits;
    int e = 0;
    shortest_digits(std::fabs(v), digits, e);
    std::string out = std::signbit(v) ? "-" : "";
    const int n = int(digits.size());
    // e is the decimal exponent of the first digit, and both limits are inclusive. With 15 as the
    // upper limit 1e15 is written out in full with ".0", while 1e16 becomes "1e+16".
    if (e >= min_positional && e <= max_positional) {
        if (e >= 0) {
            // The digits end at or before the units place and zeros fill the gap: 1200 has digits
            // "12" and e 3, giving "12", two zeros and ".0".
            if (n <= e + 1) {
                out += digits;
                out.append(std::size_t(e + 1 - n), '0');
                out += ".0";
            } else {
                out.append(digits, 0, std::size_t(e + 1));
                out += '.';
                out.append(digits, std::size_t(e + 1), std::string::npos);
            }
        } else {
            // 0.00125 has digits "125" and e -3, so -e - 1 = 2 zeros go between the point and the
            // digits.
            out += "0.";
            out.append(std::size_t(-e - 1), '0');
            out += digits;
        }
    } else {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'e';
        out += e < 0 ? '-' : '+';
        out += std::to_string(e < 0 ? -e : e);
    }
    return out;
}

}  // namespace

std::string format_f64(double v) { return format_float(v, -5, 15); }
// Works on the float itself so that the digits are the shortest for that type; 0.1f widened to
// double first would print as 0.10000000149011612.
std::string format_f32(float v) { return format_float(v, -6, 12); }

std::string Reader::message() const {
    if (!has_pos_) return msg_;
    std::size_t line = 1, column = 0;
    for (std::size_t k = 0; k < pos_ && k < n_; ++k) {
        if (s_[k] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return msg_ + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// want is a total counted from the start of the text, not from i_, and arriving_ must not be null.
// s_ is replaced by the pointer that comes back, so positions held across a wait have to be
// offsets, as i_ is.
bool Reader::wait_for(std::size_t want) {
    const unsigned char* data = nullptr;
    n_ = arriving_->wait_for(want, data);
    s_ = data;
    if (n_ >= want) return true;
    arriving_ = nullptr;  // the text has ended
    return false;
}

// ---- numbers -----------------------------------------------------------------------------------------------

bool Reader::parse_number(bool positive, Number& out) {
    // The caller has already eaten the '-' when positive is false. finish_float() converts the
    // token from this offset.
    const std::size_t start = positive ? i_ : i_ - 1;  // include the '-'
    if (!have()) return error("EOF while parsing a value");
    unsigned char c = s_[i_++];
    std::uint64_t sig = 0;
    bool too_long = false;
    if (c == '0') {
        if (int p = peek_or_null(); p >= '0' && p <= '9') return peek_error("invalid number");
    } else if (c >= '1' && c <= '9') {
        sig = c - '0';
        const std::size_t from = i_;
        skip_digits();
        for (std::size_t k = from; k < i_ && !too_long; ++k) {
            unsigned digit = s_[k] - '0';
            // Tests before multiplying, so sig cannot wrap. For 18446744073709551615, the largest
            // 64-bit value, the last step passes with digit 5 and would fail with 6. A number that
            // is too long is no error; it becomes a rounded double.
            if (sig > (UINT64_MAX - digit) / 10) too_long = true;
            else sig = sig * 10 + digit;
        }
    } else {
        return error("invalid number");
    }
    int p = peek_or_null();
    bool fraction = false;
    if (p == '.') {
        ++i_;
        const std::size_t from = i_;
        skip_digits();
        const bool any = i_ > from;
        if (!any) return have() ? peek_error("invalid number") : peek_error("EOF while parsing a value");
        fraction = true;
        p = peek_or_null();
        // Short decimals such as 3.14 are settled here. An exponent, an overlong integer part or a
        // refusal by exact_decimal() leads on to finish_float(), which starts again from the first
        // byte of the token.
        if (p != 'e' && p != 'E' && !too_long && exact_decimal(sig, from, positive, out)) return true;
    }
    if (p == 'e' || p == 'E') {
        ++i_;
        if (int q = peek_or_null(); q == '+' || q == '-') ++i_;
        if (!have()) return error("EOF while parsing a value");
        unsigned char d = s_[i_++];
        if (d < '0' || d > '9') return error("invalid number");
        skip_digits();
        return finish_float(positive, start, out);
    }
    if (fraction || too_long) return finish_float(positive, start, out);
    if (positive) {
        out.kind = Number::U64;
        out.u = sig;
    } else if (sig == 0 || sig > std::uint64_t(INT64_MAX) + 1) {
        // -0 and magnitudes beyond the signed range are floats.
        out.kind = Number::F64;
        out.f = -double(sig);
    } else {
        out.kind = Number::I64;
        // The magnitude 2^63 belongs to INT64_MIN but does not fit a positive int64, so it is
        // mapped directly and not converted and negated.
        out.i = sig == std::uint64_t(INT64_MAX) + 1 ? INT64_MIN : -std::int64_t(sig);
    }
    return true;
}

bool Reader::exact_decimal(std::uint64_t integer, std::size_t fraction, bool positive, Number& out) const {
    // Both the digits as an integer and the power of ten are exact doubles, so one division rounds the value
    // correctly, as the full conversion would.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr std::uint64_t kExact = std::uint64_t(1) << 53;
    const std::size_t digits = i_ - fraction;
    if (digits >= std::size(kPowers) || integer > kExact) return false;
    std::uint64_t m = integer;
    for (std::size_t k = fraction; k < i_; ++k) {
        const unsigned digit = s_[k] - '0';
        // Keeps m at or below 2^53, up to which every integer is an exact double. 3.14 gives m =
        // 314 and digits = 2, hence 314 / 100. A refusal leaves out and the cursor untouched.
        if (m > (kExact - digit) / 10) return false;
        m = m * 10 + digit;
    }
    const double v = double(m) / kPowers[digits];
    out.kind = Number::F64;
    out.f = positive ? v : -v;
    return true;
}

bool Reader::finish_float(bool positive, std::size_t start, Number& out) {
    const char* b = reinterpret_cast<const char*>(s_ + start);
    const char* e = reinterpret_cast<const char*>(s_ + i_);
    double v = 0;
    // from_chars accepts the leading '-'. On result_out_of_range it does not set v, so the code
    // below has to work out whether the number was too large or too small.
    auto res = std::from_chars(b, e, v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Tell overflow from underflow by the decimal exponent of the first significant digit.
        std::string_view t(b, std::size_t(e - b));
        // lead counts the digits before the point from the first nonzero one, or drops by one for
        // each zero right after the point. 123e400 gives 3 + 400 > 0 and is an error; 0.0012e-400
        // gives -2 - 400 and becomes a zero that keeps its sign.
        long long lead = 0;
        bool seen_nonzero = false, after_point = false;
        for (char ch : t) {
            if (ch == '.') {
                after_point = true;
            } else if (ch == 'e' || ch == 'E') {
                break;
            } else if (ch >= '0' && ch <= '9') {
                if (!seen_nonzero && ch != '0') seen_nonzero = true;
                if (seen_nonzero && !after_point) ++lead;
                if (!seen_nonzero && after_point) --lead;
            }
        }
        long long expo = 0;
        if (std::size_t k = t.find_first_of("eE"); k != std::string_view::npos) {
            std::string_view x = t.substr(k + 1);
            bool neg = !x.empty() && x[0] == '-';
            if (!x.empty() && (x[0] == '-' || x[0] == '+')) x.remove_prefix(1);
            for (char ch : x) {
                expo = expo * 10 + (ch - '0');
                // Stops early so that a long run of exponent digits cannot overflow expo.
                if (expo > 1'000'000'000) break;
            }
            if (neg) expo = -expo;
        }
        if (seen_nonzero && lead + expo > 0) return error("number out of range");
        v = positive ? 0.0 : -0.0;
    } else if (res.ec != std::errc()) {
        return error("invalid number");
    }
    if (std::isinf(v)) return error("number out of range");
    out.kind = Number::F64;
    out.f = v;
    return true;
}

// ---- strings -----------------------------------------------------------------------------------------------

bool Reader::decode_hex4(std::uint32_t& out) {
    if (!have(4)) {
        // Raises the error with the cursor at the end of the text. A bad digit below likewise
        // skips all four bytes first, whichever of them was wrong.
        i_ = n_;
        return error("EOF while parsing a string");
    }
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
        int h = hex_value(s_[i_ + k]);
        if (h < 0) {
            i_ += 4;
            return error("invalid escape");
        }
        v = (v << 4) | std::uint32_t(h);
    }
    i_ += 4;
    out = v;
    return true;
}

bool Reader::parse_unicode_escape(std::string& out) {
    std::uint32_t n = 0;
    if (!decode_hex4(n)) return false;
    if (n >= 0xDC00 && n <= 0xDFFF) return error("lone leading surrogate in hex escape");
    if (n < 0xD800 || n > 0xDBFF) {
        append_utf8(out, n);
        return true;
    }
    if (!have()) return error("EOF while parsing a string");
    if (s_[i_] != '\\') {
        ++i_;
        return error("unexpected end of hex escape");
    }
    ++i_;
    if (!have()) return error("EOF while parsing a string");
    if (s_[i_] != 'u') {
        ++i_;
        return error("unexpected end of hex escape");
    }
    ++i_;
    std::uint32_t n2 = 0;
    if (!decode_hex4(n2)) return false;
    if (n2 < 0xDC00 || n2 > 0xDFFF) return error("lone leading surrogate in hex escape");
    // Each half carries ten bits. D83D and DE00 give 0x3D << 10 = 0xF400, combined with 0x200 to
    // 0xF600, and adding 0x10000 yields U+1F600.
    append_utf8(out, (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
    return true;
}

bool Reader::parse_escape(std::string& out) {
    if (!have()) return error("EOF while parsing a string");
    switch (s_[i_++]) {
    case '"': out += '"'; return true;
    case '\\': out += '\\'; return true;
    case '/': out += '/'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': return parse_unicode_escape(out);
    default: return error("invalid escape");
    }
}

// Starts just past the opening quote and ends past the closing one. With out null the string is
// checked, UTF-8 test included, but not stored. Plain bytes are copied in runs that end at an
// escape or the closing quote.
bool Reader::scan_str(std::string* out) {
    if (out) out->clear();
    std::size_t begin = i_;
    std::size_t run = i_;  // first byte not yet copied
    for (;;) {
        skip_plain();
        if (!have()) return error("EOF while parsing a string");
        // The scan can also stop where the received bytes end. If have() has brought in more, the
        // byte at i_ may be a plain one.
        if (!is_string_special(s_[i_])) continue;  // more had arrived
        unsigned char c = s_[i_];
        if (c == '"') {
            if (out && !grow(*out, i_ - run)) return false;
            if (out) out->append(reinterpret_cast<const char*>(s_ + run), i_ - run);
            ++i_;
            // Escapes only ever produce valid UTF-8, so checking the raw bytes of the body suffices.
            if (validate_ && !is_valid_utf8(std::string_view(reinterpret_cast<const char*>(s_ + begin),
                                                             i_ - 1 - begin)))
                return error("invalid unicode code point");
            return true;
        }
        if (c == '\\') {
            // An escape yields at most four bytes.
            if (out && !grow(*out, i_ - run + 4)) return false;
            if (out) out->append(reinterpret_cast<const char*>(s_ + run), i_ - run);
            ++i_;
            if (!(out ? parse_escape(*out) : ignore_escape())) return false;
            run = i_;
            continue;
        }
        ++i_;
        return error("control character (\\u0000-\\u001F) found while parsing a string");
    }
}

bool Reader::ignore_escape() {
    if (!have()) return error("EOF while parsing a string");
    switch (s_[i_++]) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': return true;
    case 'u': {
        std::uint32_t dummy;
        return decode_hex4(dummy);
    }
    default: return error("invalid escape");
    }
}

// ---- containers --------------------------------------------------------------------------------------------

// Steps past the comma before the next member of an array or object; returns the member's first byte,
// `close` at the end, or -2 after an error.
int Reader::next_member(bool& first, int close, const char* comma_or_end, const char* eof) {
    int c = ws();
    if (c == close) return close;
    if (c == ',' && !first) {
        eat();
        c = ws();
    } else if (c >= 0) {
        if (!first) return peek_error(comma_or_end), -2;
        first = false;
    } else {
        return peek_error(eof), -2;
    }
    // A closing bracket met at once has already returned above, so this one follows a comma: in
    // [1,] the second call eats the comma and then meets ']'.
    if (c == close) return peek_error("trailing comma"), -2;
    if (c < 0) return peek_error("EOF while parsing a value"), -2;
    return c;
}

int Reader::next_element(bool& first) {
    int c = next_member(first, ']', "expected `,` or `]`", "EOF while parsing a list");
    // 0 stands for the end as well as for an error, so the result alone does not tell them apart.
    // The closing bracket is not eaten.
    return c == ']' || c == -2 ? 0 : 1;
}

namespace {

// Keys and names are short and plain: a byte loop answers before a call would.
bool is_ascii(std::string_view s) {
    // The OR of the bytes reaches 0x80 exactly when one of them has its top bit set. An empty view
    // counts as ASCII.
    unsigned char all = 0;
    for (char c : s) all |= static_cast<unsigned char>(c);
    return all < 0x80;
}

}  // namespace

bool Reader::parse_str_view(std::string& buffer, std::string_view& view) {
    const std::size_t begin = i_;
    do skip_plain();
    while (i_ == n_ && have());
    if (i_ < n_ && s_[i_] == '"') {
        const std::size_t length = i_ - begin;
        buffer.clear();
        if (!grow(buffer, length)) return false;
        ++i_;
        // Without escapes the view points straight into the text; otherwise it points into buffer.
        // It lasts no longer than what it points to, so changing buffer can invalidate it.
        view = std::string_view(reinterpret_cast<const char*>(s_ + begin), length);
        if (validate_ && !is_ascii(view) && !is_valid_utf8(view)) return error("invalid unicode code point");
        return true;
    }
    // An escape, a control character or the end of the text came first: go back to the start and
    // let parse_str() do the full job, error included.
    i_ = begin;
    if (!parse_str(buffer)) return false;
    view = buffer;
    return true;
}

int Reader::next_key(bool& first, std::string& key, std::string_view& view) {
    int c = next_member(first, '}', "expected `,` or `}`", "EOF while parsing an object");
    if (c == '}' || c == -2) return 0;
    if (c != '"') return peek_error("key must be a string");
    eat();
    return parse_str_view(key, view) ? 1 : 0;
}

bool Reader::parse_colon() {
    int c = ws();
    if (c == ':') {
        eat();
        return true;
    }
    if (c < 0) return peek_error("EOF while parsing an object");
    return peek_error("expected `:`");
}

bool Reader::end_seq() {
    int c = ws();
    if (c == ']') {
        eat();
        return true;
    }
    // A comma here means more elements than the caller took, or a trailing comma. With two taken,
    // [1,2,3] reports trailing characters and [1,2,] a trailing comma.
    if (c == ',') {
        eat();
        if (ws() == ']') return peek_error("trailing comma");
        return peek_error("trailing characters");
    }
    if (c < 0) return peek_error("EOF while parsing a list");
    return peek_error("trailing characters");
}

bool Reader::end_map() {
    int c = ws();
    if (c == '}') {
        eat();
        return true;
    }
    if (c == ',') return peek_error("trailing comma");
    if (c < 0) return peek_error("EOF while parsing an object");
    return peek_error("trailing characters");
}

bool Reader::end() {
    if (ws() >= 0) return peek_error("trailing characters");
    return true;
}

bool Reader::ignore_integer() {
    // A sign is already eaten by now, the first digit is not. At the end of the text c is 0 and
    // ends in the invalid number error. The value is not computed, so 1e999 is skipped here
    // although finish_float() would refuse it.
    unsigned char c = have() ? s_[i_++] : 0;
    if (c == '0') {
        if (int p = peek_or_null(); p >= '0' && p <= '9') return peek_error("invalid number");
    } else if (c >= '1' && c <= '9') {
        skip_digits();
    } else {
        return error("invalid number");
    }
    int p = peek_or_null();
    if (p == '.') return ignore_decimal();
    if (p == 'e' || p == 'E') return ignore_exponent();
    return true;
}

bool Reader::ignore_decimal() {
    ++i_;
    const std::size_t from = i_;
    skip_digits();
    const bool any = i_ > from;
    if (!any) return peek_error("invalid number");
    int p = peek_or_null();
    if (p == 'e' || p == 'E') return ignore_exponent();
    return true;
}

bool Reader::ignore_exponent() {
    ++i_;
    if (int p = peek_or_null(); p == '+' || p == '-') ++i_;
    unsigned char c = have() ? s_[i_++] : 0;
    if (c < '0' || c > '9') return error("invalid number");
    skip_digits();
    return true;
}

// Walks one whole value in a loop. A pass reads a scalar or opens a container, the inner loop
// closes what ends there, and inside an object the next key and colon are read before the
// following value. For [1,{}] the stack holds [, then [ and {, then [ again, and the walk ends
// when it is empty.
bool Reader::ignore_value() {
    // Each frame is '[' or '{'; the stack lives on the heap, so depth costs memory, not call stack.
    std::vector<unsigned char> frames;
    frames.reserve(64);
    std::size_t charged = 0;
    for (;;) {
        int c = ws();
        if (c < 0) return peek_error("EOF while parsing a value");
        bool opened = false;
        switch (c) {
        case 'n': eat(); if (!parse_ident("ull")) return false; break;
        case 't': eat(); if (!parse_ident("rue")) return false; break;
        case 'f': eat(); if (!parse_ident("alse")) return false; break;
        case '-': eat(); if (!ignore_integer()) return false; break;
        case '"': eat(); if (!ignore_str()) return false; break;
        case '[': case '{':
            // grow() is asked before push_back() would have to enlarge the stack, so very deep
            // nesting can be refused.
            if (frames.size() == frames.capacity() && !grow(frames, charged)) return false;
            eat();
            frames.push_back(static_cast<unsigned char>(c));
            opened = true;
            break;
        default:
            if (c >= '0' && c <= '9') {
                if (!ignore_integer()) return false;
                break;
            }
            return peek_error("expected value");
        }
        if (frames.empty()) return true;
        // Right after an opening bracket a first member or the closing bracket may follow, but no
        // comma. Once a value is complete, a comma or a closing bracket is required.
        bool accept_comma = !opened;
        // Close every container that ends here; stop at a comma or at the first value of a new one.
        for (;;) {
            unsigned char frame = frames.back();
            int d = ws();
            if (d == ',' && accept_comma) {
                eat();
                break;
            }
            if ((d == ']' && frame == '[') || (d == '}' && frame == '{')) {
                eat();
                frames.pop_back();
                if (frames.empty()) return true;
                accept_comma = true;
                continue;
            }
            if (d < 0) return peek_error(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
            if (accept_comma)
                return peek_error(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
            // Reached for a newly opened container that does not close at once. A stray comma, as
            // in [,1], is left for the outer loop, which reports it as "expected value".
            break;
        }
        if (frames.back() == '{') {
            int k = ws();
            if (k == '"') {
                eat();
            } else if (k < 0) {
                return peek_error("EOF while parsing an object");
            } else {
                return peek_error("key must be a string");
            }
            if (!ignore_str()) return false;
            int colon = ws();
            if (colon == ':') {
                eat();
            } else if (colon < 0) {
                return peek_error("EOF while parsing an object");
            } else {
                return peek_error("expected `:`");
            }
        }
    }
}

// ---- type errors -------------------------------------------------------------------------------------------

std::string describe_string(std::string_view s) {
    std::string out = "\"";
    for (std::size_t k = 0; k < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[k]);
        if (c == '"') out += "\\\"", ++k;
        else if (c == '\\') out += "\\\\", ++k;
        else if (c == '\n') out += "\\n", ++k;
        else if (c == '\r') out += "\\r", ++k;
        else if (c == '\t') out += "\\t", ++k;
        else if (c == 0) out += "\\0", ++k;
        else if (c < 0x20 || c == 0x7F) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u{%x}", c);
            out += buf;
            ++k;
        } else {
            std::size_t from = k;
            char32_t cp = decode_utf8(s, k);
            if (cp >= 0x80 && cp < 0xA0) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "\\u{%x}", unsigned(cp));
                out += buf;
            } else {
                out.append(s.substr(from, k - from));
            }
        }
    }
    out += '"';
    return out;
}

bool Reader::invalid_type_number(const Number& n, const Exp& exp) {
    std::string found;
    switch (n.kind) {
    case Number::U64: found = "integer `" + std::to_string(n.u) + "`"; break;
    case Number::I64: found = "integer `" + std::to_string(n.i) + "`"; break;
    case Number::F64: found = "floating point `" + format_f64(n.f) + "`"; break;
    }
    return custom("invalid type: " + found + ", expected " + exp.str());
}

bool Reader::invalid_value_number(const Number& n, const Exp& exp) {
    // Meant for integer kinds: a kind other than U64 is taken from n.i.
    std::string found = n.kind == Number::U64 ? std::to_string(n.u) : std::to_string(n.i);
    return custom("invalid value: integer `" + found + "`, expected " + exp.str());
}

bool Reader::peek_invalid_type(const Exp& exp) {
    // Returns false on each path; the work lies in naming what was found. Scalars are read in full
    // so that the message can quote them, and a malformed one reports its own syntax error
    // instead. For a list or an object the first byte is enough.
    int c = peek();
    std::string found;
    switch (c) {
    case 'n':
        eat();
        if (!parse_ident("ull")) return false;
        found = "null";
        break;
    case 't':
        eat();
        if (!parse_ident("rue")) return false;
        found = "boolean `true`";
        break;
    case 'f':
        eat();
        if (!parse_ident("alse")) return false;
        found = "boolean `false`";
        break;
    case '"': {
        eat();
        std::string s;
        if (!parse_str(s)) return false;
        // The message quotes the string (escaped, up to six bytes a byte) in several copies on its way out.
        if (s.size() > 64 && !take(32 * std::uint64_t(s.size()))) return false;
        found = "string " + describe_string(s);
        break;
    }
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default:
        if (c == '-' || (c >= '0' && c <= '9')) {
            bool positive = c != '-';
            if (!positive) eat();
            Number n;
            if (!parse_number(positive, n)) return false;
            invalid_type_number(n, exp);
            fix_position();
            return false;
        }
        return peek_error("expected value");
    }
    custom("invalid type: " + found + ", expected " + exp.str());
    // The position is fixed right after the message is built, before the cursor moves any further.
    fix_position();
    return false;
}

}  // namespace qz::json
