#pragma once
// The pull reader under the document's JSON form. Its grammar, its error texts and the positions they
// report are part of the file format: projects written by other tools and messages users have seen depend
// on them, so the primitives below follow one reading discipline exactly:
//   - `peek_error` reports the column of the byte being looked at, `error` the column of the last byte
//     consumed;
//   - type errors raised by a value's reader ("invalid type", "missing field", ...) carry no position until
//     the innermost enclosing container has closed, and then take the position reached at that point
//     (`fix_position`);
//   - at most 127 arrays and objects may be open at once while values are read into the model; skipped
//     values have no such limit and are skipped without recursion;
//   - with a load budget, every heap block that grows with the input (strings, lists, the skip stack, texts
//     of messages that quote the input) is taken from it before it is allocated, and a take that does not fit
//     fails the read ("memory budget exceeded").

#include "qz/core/arriving_bytes.h"
#include "qz/core/json.h"
#include "qz/core/load_budget.h"
#include "qz/core/text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace qz::json {

// What an error message names as the expected kind: head + optional number + tail.
struct Exp {
    std::string_view head;
    std::string_view tail = {};
    long long n = -1;
    std::string str() const {
        std::string s(head);
        if (n >= 0) s += std::to_string(n);
        s += tail;
        return s;
    }
};

// A number as the grammar delivers it: exact unsigned, exact negative, or a float.
struct Number {
    enum Kind { U64, I64, F64 } kind = U64;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
};

std::string format_f64(double v);
std::string format_f32(float v);

class Reader {
public:
    Reader(std::string_view text, bool validate_utf8, LoadBudget* budget = nullptr)
        : s_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()), validate_(validate_utf8),
          budget_(budget) {}
    // Reads a text while it arrives, taken to be UTF-8 already: where the reader needs a byte that has not
    // arrived yet it waits for it, so that it reads just what it would read in the whole text.
    Reader(ArrivingBytes& arriving, LoadBudget* budget)
        : s_(nullptr), n_(0), validate_(false), budget_(budget), arriving_(&arriving) {}

    // ---- error state -------------------------------------------------------------------------------------
    bool failed() const { return failed_; }
    // The message with " at line L column C".
    std::string message() const;

    bool peek_error(std::string_view msg) {
        (void)have();  // the byte looked at may still be arriving
        return set_error(msg, std::min(n_, i_ + 1));
    }
    bool error(std::string_view msg) { return set_error(msg, i_); }
    // A type error without position yet.
    bool custom(std::string msg) {
        failed_ = true;
        msg_ = std::move(msg);
        has_pos_ = false;
        return false;
    }
    // Runs `step` (a container's closing check) for what it consumes, keeping the error already raised.
    void run_keeping_error(bool (Reader::*step)()) {
        std::string msg = std::move(msg_);
        bool had_pos = has_pos_;
        std::size_t pos = pos_;
        failed_ = false;
        (this->*step)();
        failed_ = true;
        msg_ = std::move(msg);
        has_pos_ = had_pos;
        pos_ = pos;
    }
    void fix_position() {
        if (failed_ && !has_pos_) {
            has_pos_ = true;
            pos_ = i_;
        }
    }

    // ---- memory ------------------------------------------------------------------------------------------
    // Takes `bytes` from the budget (always true without one).
    bool take(std::uint64_t bytes) {
        if (!budget_ || budget_->take(bytes)) return true;
        return error("memory budget exceeded");
    }
    // Makes room for `extra` more bytes in `s`, paying for the larger block first.
    bool grow(std::string& s, std::size_t extra) {
        const std::size_t need = s.size() + extra;
        if (!budget_ || need <= s.capacity()) return true;
        const std::size_t cap = std::max(need, 2 * s.capacity());
        if (!take(LoadBudget::block(cap + 1))) return false;
        if (s.capacity() > std::string().capacity()) budget_->give_back(LoadBudget::block(s.capacity() + 1));
        s.reserve(cap);
        return true;
    }
    // Makes room for one more element in a full `v`, paying for the doubled block first; `charged` is the
    // capacity already paid for.
    template <class V> bool grow(V& v, std::size_t& charged) {
        if (!budget_ || v.size() < v.capacity()) return true;
        const std::size_t cap = v.capacity() ? 2 * v.capacity() : 1;
        constexpr std::size_t size = sizeof(typename V::value_type);
        if (!take(LoadBudget::block(cap * size))) return false;
        if (charged) budget_->give_back(LoadBudget::block(charged * size));
        v.reserve(cap);
        charged = cap;
        return true;
    }

    // ---- bytes -------------------------------------------------------------------------------------------
    // Skips whitespace; returns the next byte or -1 at the end.
    int ws() {
        for (;;) {
            const unsigned char* s = s_;
            std::size_t i = i_;
            const std::size_t n = n_;
            while (i < n) {
                const unsigned char c = s[i];
                if (c == ' ') {
                    ++i;
                    if constexpr (std::endian::native == std::endian::little) {
                        // Indentation comes in long runs of spaces: eight bytes at a time, the first other byte
                        // found by its bit position.
                        while (n - i >= 8) {
                            std::uint64_t w;
                            std::memcpy(&w, s + i, 8);
                            if (const std::uint64_t other = w ^ 0x2020202020202020u) {
                                i += std::size_t(std::countr_zero(other) >> 3);
                                break;
                            }
                            i += 8;
                        }
                    }
                    continue;
                }
                if (c != '\n' && c != '\t' && c != '\r') {
                    i_ = i;
                    return c;
                }
                ++i;
            }
            i_ = i;
            if (!have()) return -1;
        }
    }
    void eat() { ++i_; }
    int peek() { return have() ? s_[i_] : -1; }
    int peek_or_null() { return have() ? s_[i_] : 0; }
    bool at_end() { return !have(); }

    // ---- nesting -----------------------------------------------------------------------------------------
    // Called with the opening bracket peeked, before it is eaten.
    bool enter() {
        if (--depth_left_ == 0) return peek_error("recursion limit exceeded");
        return true;
    }
    void leave() { ++depth_left_; }

    // ---- literals and numbers ----------------------------------------------------------------------------
    bool parse_ident(const char* rest) {
        for (; *rest; ++rest) {
            if (!have()) return error("EOF while parsing a value");
            if (s_[i_++] != static_cast<unsigned char>(*rest)) return error("expected ident");
        }
        return true;
    }

    // Reads a number whose first byte (a digit, or '-' already eaten) is next.
    bool parse_number(bool positive, Number& out);

    // ---- strings -----------------------------------------------------------------------------------------
    // Reads a string body; the opening quote has been eaten.
    bool parse_str(std::string& out) { return scan_str(&out); }
    // Reads a string body as `parse_str` into `buffer` would, with `buffer`'s memory paid for alike, but
    // where the body holds no escape `view` shows it in the text and `buffer` keeps no copy; else `view`
    // shows `buffer`.
    bool parse_str_view(std::string& buffer, std::string_view& view);
    bool ignore_str() { return scan_str(nullptr); }

    // ---- containers --------------------------------------------------------------------------------------
    // Next element of an array: 1 when a value follows, 0 at "]", false on error (check failed()).
    int next_element(bool& first);
    // Next key of an object: 1 with the key read into `key`, 0 at "}".
    int next_key(bool& first, std::string& key, std::string_view& view);
    bool parse_colon();
    bool end_seq();
    bool end_map();

    // Skips one value of any shape, iteratively.
    bool ignore_value();

    // Reports what was found where `exp` was expected, consuming the value's first token.
    bool peek_invalid_type(const Exp& exp);
    bool invalid_type_number(const Number& n, const Exp& exp);
    bool invalid_value_number(const Number& n, const Exp& exp);

    // Top level: only whitespace may follow the document.
    bool end();

    std::string scratch;  // reused key buffer

private:
    bool set_error(std::string_view msg, std::size_t pos) {
        failed_ = true;
        msg_.assign(msg);
        has_pos_ = true;
        pos_ = pos;
        return false;
    }
    // Whether the `count` bytes from the position on are there (waiting for them while the text arrives).
    bool have(std::size_t count = 1) { return n_ - i_ >= count || (arriving_ && wait_for(i_ + count)); }
    bool wait_for(std::size_t want);
    bool scan_str(std::string* out);  // null: skip the body
    // Steps to the next byte that ends a fast scan of a string body (or to the end of what has arrived).
    void skip_plain() {
        const unsigned char* s = s_;
        std::size_t i = i_;
        const std::size_t n = n_;
        while (i < n && !is_string_special(s[i])) ++i;
        i_ = i;
    }
    static constexpr bool is_string_special(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }
    // Steps past decimal digits.
    void skip_digits() {
        do {
            const unsigned char* s = s_;
            std::size_t i = i_;
            const std::size_t n = n_;
            while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
            i_ = i;
        } while (i_ == n_ && have());
    }
    int next_member(bool& first, int close, const char* comma_or_end, const char* eof);
    bool parse_escape(std::string& out);
    bool parse_unicode_escape(std::string& out);
    bool decode_hex4(std::uint32_t& out);
    bool ignore_escape();
    bool ignore_integer();
    bool ignore_decimal();
    bool ignore_exponent();
    bool finish_float(bool positive, std::size_t start, Number& out);
    // The number `integer` "." digits from `fraction` up to the position, where it converts exactly without
    // the full conversion (false: it does not).
    bool exact_decimal(std::uint64_t integer, std::size_t fraction, bool positive, Number& out) const;

    const unsigned char* s_;
    std::size_t n_;
    std::size_t i_ = 0;
    bool validate_;
    LoadBudget* budget_;
    ArrivingBytes* arriving_ = nullptr;  // none once the whole text is there
    int depth_left_ = kJsonMaxNesting + 1;

    bool failed_ = false;
    bool has_pos_ = false;
    std::size_t pos_ = 0;
    std::string msg_;
};

// Describes an unexpected JSON value the way messages print it.
std::string describe_string(std::string_view s);

// Saturating conversion of a read 64-bit float to a 32-bit field (magnitudes beyond the range become
// infinities, as the fix-up expects).
inline float to_f32(double v) {
    constexpr double kRoundsToInf = 340282356779733661637539395458142568448.0;  // FLT_MAX + half an ulp
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    if (v >= kRoundsToInf) return std::numeric_limits<float>::infinity();
    if (v <= -kRoundsToInf) return -std::numeric_limits<float>::infinity();
    if (v > std::numeric_limits<float>::max()) return std::numeric_limits<float>::max();
    if (v < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::max();
    return static_cast<float>(v);
}

}  // namespace qz::json
