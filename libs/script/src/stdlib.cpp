// The standard library packages every engine starts with.
//
// Sections: helpers · core and conversions · numbers and mathematics · strings · arrays · maps ·
// blobs · ranges · function pointers and timestamps · bit fields.

#include "nodes.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <numbers>

namespace qz::script::detail {

// Fills an engine's table of built-in functions: register_stdlib hands e.add_std a name, a list of
// parameter tags and a lambda per native, and the lambda later runs with the call context and
// pointers to the argument values. Natives report trouble through fail or through helpers given
// c.call_pos, and much of the work that grows with the data is charged before it is done. Script
// callbacks are run through call_fn_ptr, often by way of cb or cb2. Natives that change their
// first argument write through it and are registered with a trailing true; the others leave their
// arguments alone and give back a result.
Value make_fn(Ctx& c, const Value& name, Position pos);

namespace {

using P = Param;
// Short names for the parameter tags, so that a registration reads as a signature: {S, I, C} is a
// string, an integer and a character. Several natives share a name and differ only in this list.
constexpr P::Tag I = P::Int, F = P::Float, B = P::Bool, C = P::Char, S = P::String, A = P::Array, M = P::Map,
                 BL = P::Blob, FN = P::FnPtr, ANY = P::Any, R = P::Range;

// Raises at the position of the call being served. Because it is marked noreturn, callers can end
// a branch with it and need no return value after it, as sort_result does.
[[noreturn]] void fail(Ctx& c, std::string kind, std::string msg) { raise(std::move(kind), std::move(msg), c.call_pos); }

// The work of a native over a string, array, map or blob counts towards the operations limit.
void bytes_touched(Ctx& c, size_t n) { c.charge_bytes(n, c.call_pos); }
void items_touched(Ctx& c, size_t n) { c.charge_items(n, c.call_pos); }
// Comparisons a sort of n elements makes.
size_t sort_work(size_t n) { return n < 2 ? n : n * size_t(std::bit_width(n)); }

// Encodes one character as UTF-8, which lets the overloads that take a character reuse the byte
// searches written for strings.
std::string cstr(char32_t ch) {
    std::string s;
    append_utf8(s, ch);
    return s;
}

// Turns the decoded characters [from, to) back into UTF-8. The bounds are character positions, not
// bytes. An end past the last character is cut to the length, and a start at or past the end gives
// an empty string, so the default arguments mean "all of it".
std::string encode(const std::vector<char32_t>& cps, size_t from = 0, size_t to = SIZE_MAX) {
    std::string s;
    to = std::min(to, cps.size());
    for (size_t i = from; i < to; ++i) append_utf8(s, cps[i]);
    return s;
}

// Character position (negative from the end) clamped to [0, n].
int64_t clamp_pos(int64_t p, int64_t n) {
    // With n = 5, position -2 becomes 3 and -9 becomes 0; a position of 8 is cut to 5. The result
    // may equal n, one past the last element, so callers use it as a boundary and must not index
    // with it unchecked.
    if (p < 0) p = std::max<int64_t>(0, n + p);
    return std::min(p, n);
}

// Character position of `what` in `s` from character position `start` (negative from the end), or -1.
int64_t find_chars(Ctx& c, std::string_view s, std::string_view what, int64_t start) {
    bytes_touched(c, s.size());
    size_t from = 0;
    // The search below works on bytes, so the start has to be turned from characters into a byte
    // offset first. A start of 0 is the same in both units, which saves counting the characters of
    // the whole string.
    if (start != 0) from = utf8_offset(s, size_t(clamp_pos(start, int64_t(utf8_len(s)))));
    size_t k = s.find(what, from);
    // k is a byte offset, and the characters before it are counted to get the position a script
    // expects: in "éa" the "a" is at byte 2 but at character 1.
    return k == std::string_view::npos ? -1 : int64_t(utf8_len(s.substr(0, k)));
}

// Pieces of `text` between the delimiters, from the end: at most `max` of them (0 or less: all),
// the last holding what is left.
Value split_rev(Ctx& c, const Value& text, std::string_view d, int64_t max) {
    bytes_touched(c, text.as_string().size());
    std::string_view s = text.as_string();
    // With an empty delimiter the text comes back whole as the single piece. The forward split
    // with a delimiter differs here: it breaks the text into characters.
    if (d.empty()) return Value(Array{text});
    if (max <= 0) max = INT64_MAX;
    Array out;
    size_t end = s.size();
    // One place is kept back for the remainder pushed after the loop, hence the + 1. The test on
    // end also keeps the unsigned end - d.size() below from wrapping when less text is left than
    // the delimiter is long.
    while (int64_t(out.size()) + 1 < max && end >= d.size()) {
        // Starting the backward search at end - d.size() makes the whole match lie before end, so
        // it cannot overlap the delimiter found last. For "a,b,c" with max 2, k is 3, "c" is
        // pushed and end becomes 3; the limit then stops the loop and the result is ["c", "a,b"].
        size_t k = s.rfind(d, end - d.size());
        if (k == std::string_view::npos) break;
        out.push_back(Value(s.substr(k + d.size(), end - k - d.size())));
        end = k;
    }
    out.push_back(Value(s.substr(0, end)));
    return Value(std::move(out));
}

// Declared parameter count a callback still takes, or -1 when unknown (a native).
int cb_arity(Ctx& c, const FnPtr& f) {
    const FnDef* def = f.def;
    // A pointer that carries no definition is looked up by name in the running script. When the
    // name has several definitions, the first one listed decides the count.
    if (!def && c.ast) {
        auto it = c.ast->by_name.find(f.name());
        if (it != c.ast->by_name.end() && !it->second.empty()) def = it->second.front();
    }
    if (!def) return -1;
    // Curried values already fill some of the parameters: a function of three parameters with one
    // curried value still takes two.
    return int(def->nparams) - int(f.curried().size());
}

// Calls a library callback with the element and optional index; a callback that declares no
// parameter gets the element as `this`.
Value cb(Ctx& c, const FnPtr& f, Value elem, int64_t idx) {
    int ar = cb_arity(c, f);
    if (ar == 0) {
        // The callback gets a pointer to this local value as `this`, so what it assigns to `this`
        // is dropped after the call. for_each does not use cb for that reason, as its callback has
        // to reach the array itself.
        Value self = std::move(elem);
        return call_fn_ptr(c, f, nullptr, 0, &self, c.call_pos);
    }
    if (ar >= 2) {
        Value args[2] = {std::move(elem), Value(idx)};
        return call_fn_ptr(c, f, args, 2, nullptr, c.call_pos);
    }
    // This is also the path for an unknown count: a native callback, with -1, gets the element
    // alone and no index.
    Value args[1] = {std::move(elem)};
    return call_fn_ptr(c, f, args, 1, nullptr, c.call_pos);
}

// Calls a callback with exactly two values, whatever it declares. The comparison callbacks, zip
// and the map natives use it; no index is passed and `this` is not set.
Value cb2(Ctx& c, const FnPtr& f, Value x, Value y) {
    Value args[2] = {std::move(x), std::move(y)};
    return call_fn_ptr(c, f, args, 2, nullptr, c.call_pos);
}

// The first result of f on the elements from `start` on that is not ().
Value find_map(Ctx& c, const Value& array, const Value& f, int64_t start) {
    // arr refers into this local value and not into the caller's variable, so the reference holds
    // while the callback runs, whatever the script assigns to that variable. The other natives
    // that call back into a script keep a value of their own for the same reason.
    Value keep = array;
    const Array& arr = keep.as_array();
    for (size_t i = size_t(clamp_pos(start, int64_t(arr.size()))); i < arr.size(); ++i) {
        Value r = cb(c, f.as_fn_ptr(), arr[i], int64_t(i));
        if (!r.is_unit()) return r;
    }
    return {};
}

// Takes a callback's answer as a condition. Only a real bool will do: 0, () or an empty string
// raise a type error instead of counting as false.
bool truthy(Ctx& c, const Value& v) {
    if (!v.is_bool()) fail(c, "MismatchDataType", fmt::format("Data type incorrect: {} (expecting bool)", type_name(c.eng, v)));
    return v.as_bool();
}

// Writes digits from the lowest up and then reverses them. The value is unsigned, so a negative
// integer cast by the caller shows its two's complement pattern: -1 in base 16 gives sixteen f
// digits, with no minus sign.
std::string to_digits(uint64_t v, int base) {
    // The loop below produces no digit for zero, which would leave an empty string.
    if (v == 0) return "0";
    std::string s;
    while (v) {
        int d = int(v % base);
        s += char(d < 10 ? '0' + d : 'a' + d - 10);
        v /= base;
    }
    std::reverse(s.begin(), s.end());
    return s;
}

// Parses a whole string as a signed integer in a radix from 2 to 36. Blanks around the number and
// one leading sign are accepted; a stray character, a lone sign or an empty string raises an error
// that quotes the text as it was given, untrimmed.
Value parse_int_impl(Ctx& c, std::string_view s0, int64_t radix) {
    if (radix < 2 || radix > 36) fail(c, "Arithmetic", fmt::format("Invalid radix: '{}'", radix));
    std::string s(s0);
    size_t b = s.find_first_not_of(" \t\n\r");
    size_t e = s.find_last_not_of(" \t\n\r");
    std::string t = b == std::string::npos ? "" : s.substr(b, e - b + 1);
    bool neg = false;
    size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        neg = t[i] == '-';
        ++i;
    }
    if (i >= t.size()) fail(c, "Arithmetic", fmt::format("Error parsing integer number '{}': Invalid number", s));
    // The 128-bit accumulator lets overflow be tested after the step. v is at most 2^63 before
    // each digit, and multiplying that by a radix of at most 36 still fits with plenty of room.
    unsigned __int128 v = 0;
    for (; i < t.size(); ++i) {
        char ch = char(std::tolower(static_cast<unsigned char>(t[i])));
        // A character that is neither digit nor letter becomes 99, which is above any allowed
        // radix, so the one test below rejects it together with digits too large for the radix,
        // such as 'g' (16) in base 16.
        int d = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::isalpha(static_cast<unsigned char>(ch)) ? ch - 'a' + 10 : 99;
        if (d >= radix) fail(c, "Arithmetic", fmt::format("Error parsing integer number '{}': Invalid number", s));
        v = v * radix + d;
        // A magnitude of exactly 2^63 has to pass here, because it is valid after a minus sign.
        // The positive case is held to INT64_MAX once the loop is done.
        if (v > (unsigned __int128)INT64_MAX + 1) fail(c, "Arithmetic", fmt::format("Error parsing integer number '{}': Number too large", s));
    }
    if (!neg && v > (unsigned __int128)INT64_MAX) fail(c, "Arithmetic", fmt::format("Error parsing integer number '{}': Number too large", s));
    // The negation is done on unsigned values, since negating 2^63 as a signed integer would
    // overflow. For "-9223372036854775808", v is 2^63, 0 - v wraps to 2^63 again, and the cast
    // gives INT64_MIN.
    return Value(neg ? int64_t(0 - uint64_t(v)) : int64_t(v));
}

// The order behind sort, sort_desc, order and order_desc: negative, zero or positive as a comes
// before, ties with or follows b. Integers and floats may be mixed; other pairs must be of one
// kind, and kinds with no order raise an error.
int cmp_for_sort(Ctx& c, const Value& a, const Value& b) {
    // Two integers are compared as integers. Going through double would make large neighbours such
    // as 2^53 and 2^53 + 1 look equal.
    if (a.is_int() && b.is_int()) return a.as_int() < b.as_int() ? -1 : a.as_int() > b.as_int();
    if ((a.is_int() || a.is_float()) && (b.is_int() || b.is_float())) {
        double x = a.is_int() ? double(a.as_int()) : a.as_float();
        double y = b.is_int() ? double(b.as_int()) : b.as_float();
        // A NaN ranks above every number and ties with another NaN. Without this rule it would
        // seem equal to everything, and the standard sort algorithms need a consistent order.
        if (std::isnan(x) || std::isnan(y)) return std::isnan(x) - std::isnan(y);
        return x < y ? -1 : x > y;
    }
    if (a.is_string() && b.is_string()) {
        // Strings are ordered by their bytes, which for UTF-8 is also the order of the code
        // points. No locale takes part, and "Z" comes before "a".
        int r = a.as_string().compare(b.as_string());
        return r < 0 ? -1 : r > 0;
    }
    if (a.is_char() && b.is_char()) return a.as_char() < b.as_char() ? -1 : a.as_char() > b.as_char();
    if (a.is_bool() && b.is_bool()) return int(a.as_bool()) - int(b.as_bool());
    if (a.is_unit() && b.is_unit()) return 0;
    Value x = a, y = b;
    Value* args[2] = {&x, &y};
    // Reached for pairs without an order, such as a string and an integer or two maps. The error
    // is reported under the name "sort", also when order or sort_desc made the comparison. The
    // copies above exist because the call wants pointers to values that are not const.
    fn_not_found(c, "sort", args, 2, c.call_pos);
}

// Turns a comparison callback's answer into a number. An integer is used as it stands; a bool
// reads as "the first goes before the second", so true becomes -1 and false 1. Anything else
// raises a type error.
int64_t sort_result(Ctx& c, const Value& v) {
    if (v.is_int()) return v.as_int();
    if (v.is_bool()) return v.as_bool() ? -1 : 1;
    fail(c, "MismatchDataType", fmt::format("Data type incorrect: {} (expecting i64)", type_name(c.eng, v)));
}

// Merges runs of width 1, 2, 4 and so on between a and tmp, swapping the two after each pass. Each
// element is moved exactly once in a pass, whatever cmp answers, so contradictory answers can only
// give an odd order; they cannot lose elements or send an index out of bounds.
template <class Cmp> void merge_sort(Array& a, Cmp cmp) {
    // a stable sort that tolerates inconsistent comparators (script callbacks may be anything)
    std::vector<Value> tmp(a.size());
    for (size_t w = 1; w < a.size(); w *= 2) {
        // For 5 elements and w = 2 the pairs of runs are [0,2) with [2,4), then [4,5) with an
        // empty run. The min calls cut the last runs at the end of the array.
        for (size_t lo = 0; lo < a.size(); lo += 2 * w) {
            size_t mid = std::min(lo + w, a.size()), hi = std::min(lo + 2 * w, a.size());
            // i and j walk the left and right run and k the output. The right element is taken
            // only when cmp puts it strictly before the left one; on a tie the left goes first,
            // which is what makes the sort stable.
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) tmp[k++] = cmp(a[j], a[i]) ? std::move(a[j++]) : std::move(a[i++]);
            while (i < mid) tmp[k++] = std::move(a[i++]);
            while (j < hi) tmp[k++] = std::move(a[j++]);
        }
        std::swap(a, tmp);
    }
}

std::string json_escape(std::string_view s) {
    std::string o = "\"";
    // The loop variable is unsigned so that bytes of multi-byte characters are not negative; as
    // plain char they could pass the test for being below 0x20 and be escaped as control
    // characters.
    for (unsigned char ch : s) {
        switch (ch) {
            case '"': o += "\\\""; break;
            case '\\': o += "\\\\"; break;
            case '\n': o += "\\n"; break;
            case '\r': o += "\\r"; break;
            case '\t': o += "\\t"; break;
            default:
                if (ch < 0x20) o += fmt::format("\\u{:04x}", ch);
                else o += char(ch);
        }
    }
    return o + "\"";
}

// Appends the JSON form of a value to o, recursing into arrays, maps and curried values with depth
// one higher. Sharing one output string spares building and joining a string for each level.
void to_json(Ctx& c, std::string& o, const Value& v0, int depth) {
    const Value& v = v0.deref();
    // Bounds the recursion, so a very deep value ends in a script error and does not use up the
    // native stack.
    if (depth > 256) fail(c, "DataTooLarge", "Nesting too deep");
    // One item is charged per value visited, so the cost of nested containers adds up as the
    // recursion goes, and the text of strings is charged on top.
    items_touched(c, 1);
    if (v.is_string()) bytes_touched(c, v.as_string().size());
    switch (v.kind()) {
        case Kind::Unit: o += "null"; break;
        case Kind::Bool: o += v.as_bool() ? "true" : "false"; break;
        case Kind::Int: o += fmt::format("{}", v.as_int()); break;
        case Kind::Float:
            // JSON has no notation for infinity or NaN, so these are written as null.
            if (std::isfinite(v.as_float())) o += float_debug(v.as_float());
            else o += "null";
            break;
        case Kind::String: o += json_escape(v.as_string()); break;
        case Kind::Char: o += json_escape(cstr(v.as_char())); break;
        case Kind::Array: {
            o += '[';
            bool first = true;
            for (auto& x : v.as_array()) {
                if (!first) o += ',';
                first = false;
                to_json(c, o, x, depth + 1);
            }
            o += ']';
            break;
        }
        case Kind::Map: {
            o += '{';
            bool first = true;
            for (auto& [k, x] : v.as_map()) {
                if (!first) o += ',';
                first = false;
                o += json_escape(k);
                o += ':';
                to_json(c, o, x, depth + 1);
            }
            o += '}';
            break;
        }
        case Kind::FnPtr: {
            // its name, or with curried values the name followed by them
            const FnPtr& f = v.as_fn_ptr();
            // A plain pointer becomes just its name as a string. With curried values 1 and "x", a
            // pointer named f becomes ["f",1,"x"].
            if (f.curried().empty()) {
                o += json_escape(f.name());
                break;
            }
            o += '[';
            o += json_escape(f.name());
            for (const Value& x : f.curried()) {
                o += ',';
                to_json(c, o, x, depth + 1);
            }
            o += ']';
            break;
        }
        // Kinds with no JSON counterpart, such as ranges and timestamps, are written as a string
        // holding their display text.
        default: o += json_escape(display(c, v, c.call_pos)); break;
    }
}

// Reads the steady clock, which does not jump when the system time is set. Its zero point is
// arbitrary, so the number is good for measuring differences, not for telling the date.
int64_t now_nanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// In floating point: a timestamp far in the future or past is no overflow.
double elapsed_seconds(const Value& t) { return (double(now_nanos()) - double(t.as_timestamp())) / 1e9; }

// Builds an array of floats from a up to but not including b, or downwards when step is negative.
// Unlike int_range it produces the elements at once, so the size has to be judged before the loop
// runs.
Value float_range(Ctx& c, double a, double b, double step) {
    if (step == 0 || std::isnan(step)) fail(c, "Arithmetic", "Range step cannot be zero");
    Array out;
    // An infinite or NaN bound gives an empty array.
    if (!std::isfinite(a) || !std::isfinite(b)) return Value(std::move(out));
    // The expected number of steps. It is negative when step leads away from b: from 0 to 5 by -1
    // it is -5, nothing is charged and the loop adds no element. The upper limit is tested while n
    // is still a double, because casting a huge double to size_t is undefined.
    double n = (b - a) / step;
    if (n > 1e7) fail(c, "DataTooLarge", "Size of array too large");
    if (n > 0) {
        check_array_size(c, size_t(n), c.call_pos);
        items_touched(c, size_t(n));
    }
    for (double x = a; step > 0 ? x < b : x > b; x += step) out.push_back(Value(x));
    return Value(std::move(out));
}

// Makes a lazy range that excludes b and writes the step straight into the range object created
// here. No elements are built, so even a very long range costs nothing at this point.
Value int_range(Ctx& c, int64_t a, int64_t b, int64_t step) {
    if (step == 0) fail(c, "Arithmetic", "Range step cannot be zero");
    Value r = Value::range(a, b, false);
    static_cast<RangeObj*>(r.heap_obj())->step = step;
    return r;
}

// Bits [from, to) of a field given by its start (negative counts from the top bit) and its
// length, cut at the top bit.
std::pair<int64_t, int64_t> bit_field(Ctx& c, int64_t start, int64_t n) {
    // A start of -8 with a length of 4 gives bits [56, 60). A start of 60 with a length of 10
    // gives [60, 64), and a negative length gives an empty field. Only the start can be out of
    // bounds; the length is clamped without an error.
    int64_t from = start < 0 ? start + 64 : start;
    if (from < 0 || from >= 64) fail(c, "BitFieldBounds", fmt::format("Bit-field index {} out of bounds: only 64 bits in bit-field", start));
    return {from, from + std::clamp<int64_t>(n, 0, 64 - from)};
}

// Lists the bits lowest first, so element 0 is the bit at `from`: for the value 6 and bits [0, 4)
// the array is false, true, true, false. The shift is done unsigned, so the sign bit is treated
// like the others.
Value bit_array(int64_t v, int64_t from, int64_t to) {
    Array out;
    for (int64_t i = from; i < to; ++i) out.push_back(Value(((uint64_t(v) >> i) & 1) != 0));
    return Value(std::move(out));
}

}  // namespace

// The parameter list of every native below: the call context and an array of pointers to the
// arguments. The attributes silence warnings in natives that use only one of them or neither.
#define FNARGS [[maybe_unused]] Ctx& c, [[maybe_unused]] Value** a
// Stands for the argument itself, not a copy, so assigning to X(0) changes the value passed to the
// native.
#define X(i) (*a[i])

// Registers the whole library with one engine. The lambdas capture nothing, so they hold no state
// between calls; what a native needs comes from its arguments and from c. Argument kinds are given
// by the tag lists, which is why the bodies call as_int or as_string without testing first, while
// those taking ANY check the kind where it matters.
void register_stdlib(Engine::Impl& e) {
    // ---- core and conversions ----
    e.add_std("to_string", {ANY}, [](FNARGS) -> Value { return Value(display(c, X(0), c.call_pos)); });
    e.add_std("to_debug", {ANY}, [](FNARGS) -> Value { return Value(debug_text(c, X(0), c.call_pos)); });
    e.add_std("type_of", {ANY}, [](FNARGS) -> Value { return Value(type_name(c.eng, X(0))); });
    // The text goes to the host's print hook when one is set, without a line break; otherwise it
    // is written to standard output with one.
    e.add_std("print", {ANY}, [](FNARGS) -> Value {
        std::string s = display(c, X(0), c.call_pos);
        if (c.eng.print) c.eng.print(s);
        else fmt::print("{}\n", s);
        return {};
    });
    // Differs from print in using the debug form of the value and in telling the hook where the
    // call stands: the source name, when the script has one, and the position.
    e.add_std("debug", {ANY}, [](FNARGS) -> Value {
        std::string s = debug_text(c, X(0), c.call_pos);
        std::optional<std::string_view> src;
        if (c.ast && !c.ast->source.empty()) src = c.ast->source;
        if (c.eng.debug) c.eng.debug(s, src, c.call_pos);
        else fmt::print("{}\n", s);
        return {};
    });
    e.add_std("Fn", {S}, [](FNARGS) -> Value { return make_fn(c, X(0), c.call_pos); });
    // Ends the script by throwing ExitSignal, which carries the value to hand over, () in this
    // form. It is a type of its own and does not go through raise, so it is not a script error.
    e.add_std("exit", {}, [](FNARGS) -> Value { throw ExitSignal{Value()}; });
    e.add_std("exit", {ANY}, [](FNARGS) -> Value { throw ExitSignal{X(0)}; });
    // Moves the value out and leaves () in its place, so the variable gives up its content without
    // a copy being made.
    e.add_std("take", {ANY}, [](FNARGS) -> Value { return std::exchange(X(0), Value()); }, true);
    e.add_std("sleep", {I}, [](FNARGS) -> Value { return {}; });
    e.add_std("sleep", {F}, [](FNARGS) -> Value { return {}; });
    e.add_std("timestamp", {}, [](FNARGS) -> Value { return Value::timestamp(now_nanos()); });
    // Registered for any argument, since the tag list above has none for timestamps, so the kind
    // is checked by hand. The property form reports an unknown property, while the method form
    // below reports that no such function was found.
    e.add_std("get$elapsed", {ANY}, [](FNARGS) -> Value {
        if (X(0).kind() != Kind::Timestamp) fail(c, "DotExpr", "Unknown property 'elapsed'");
        return Value(elapsed_seconds(X(0)));
    });
    e.add_std("elapsed", {ANY}, [](FNARGS) -> Value {
        if (X(0).kind() != Kind::Timestamp) fn_not_found(c, "elapsed", a, 1, c.call_pos);
        return Value(elapsed_seconds(X(0)));
    });
    // Exists so that a script calling eval gets a clear message; it raises whatever the string
    // holds.
    e.add_std("eval", {S}, [](FNARGS) -> Value { fail(c, "Runtime", "eval is not supported"); });

    // ---- numbers ----
    e.add_std("abs", {I}, [](FNARGS) -> Value {
        // INT64_MIN has no positive counterpart in 64 bits, and std::abs on it would be undefined.
        if (X(0).as_int() == INT64_MIN) fail(c, "Arithmetic", fmt::format("Negation overflow: -{}", X(0).as_int()));
        return Value(std::abs(X(0).as_int()));
    });
    e.add_std("abs", {F}, [](FNARGS) -> Value { return Value(std::fabs(X(0).as_float())); });
    // Subtracting the two comparisons gives 1, 0 or -1 without a branch: for -7 it is 0 - 1.
    e.add_std("sign", {I}, [](FNARGS) -> Value { int64_t v = X(0).as_int(); return Value(int64_t(v > 0) - int64_t(v < 0)); });
    e.add_std("sign", {F}, [](FNARGS) -> Value {
        double v = X(0).as_float();
        // Both comparisons are false for NaN, so without this test it would be reported as 0, like
        // a true zero.
        if (std::isnan(v)) fail(c, "Arithmetic", "Sign of NaN");
        return Value(int64_t(v > 0) - int64_t(v < 0));
    });
    e.add_std("min", {I, I}, [](FNARGS) -> Value { return Value(std::min(X(0).as_int(), X(1).as_int())); });
    e.add_std("max", {I, I}, [](FNARGS) -> Value { return Value(std::max(X(0).as_int(), X(1).as_int())); });
    // fmin and fmax ignore a NaN when the other side is a number: the smaller of NaN and 3.0 is
    // 3.0. The mixed overloads below turn the integer into a double first, so their result is a
    // float even when the integer wins.
    e.add_std("min", {F, F}, [](FNARGS) -> Value { return Value(std::fmin(X(0).as_float(), X(1).as_float())); });
    e.add_std("max", {F, F}, [](FNARGS) -> Value { return Value(std::fmax(X(0).as_float(), X(1).as_float())); });
    e.add_std("min", {I, F}, [](FNARGS) -> Value { return Value(std::fmin(double(X(0).as_int()), X(1).as_float())); });
    e.add_std("max", {I, F}, [](FNARGS) -> Value { return Value(std::fmax(double(X(0).as_int()), X(1).as_float())); });
    e.add_std("min", {F, I}, [](FNARGS) -> Value { return Value(std::fmin(X(0).as_float(), double(X(1).as_int()))); });
    e.add_std("max", {F, I}, [](FNARGS) -> Value { return Value(std::fmax(X(0).as_float(), double(X(1).as_int()))); });
    // On a tie the first argument is given back, here and in the three overloads that follow.
    // Strings are compared by their bytes.
    e.add_std("min", {S, S}, [](FNARGS) -> Value { return X(0).as_string() <= X(1).as_string() ? X(0) : X(1); });
    e.add_std("max", {S, S}, [](FNARGS) -> Value { return X(0).as_string() >= X(1).as_string() ? X(0) : X(1); });
    e.add_std("min", {C, C}, [](FNARGS) -> Value { return X(0).as_char() <= X(1).as_char() ? X(0) : X(1); });
    e.add_std("max", {C, C}, [](FNARGS) -> Value { return X(0).as_char() >= X(1).as_char() ? X(0) : X(1); });
    // Here and in the similar loops below one body is registered twice, under the plain name and
    // under the name with get$ in front, so a script can use it as a method or as a property.
    for (const char* n : {"is_zero", "get$is_zero"}) {
        e.add_std(n, {I}, [](FNARGS) -> Value { return Value(X(0).as_int() == 0); });
        e.add_std(n, {F}, [](FNARGS) -> Value { return Value(X(0).as_float() == 0); });
    }
    // Testing the lowest bit also works for negative numbers in two's complement; the remainder of
    // -3 by 2 would be -1 and fail a comparison with 1.
    for (const char* n : {"is_odd", "get$is_odd"}) e.add_std(n, {I}, [](FNARGS) -> Value { return Value((X(0).as_int() & 1) != 0); });
    for (const char* n : {"is_even", "get$is_even"}) e.add_std(n, {I}, [](FNARGS) -> Value { return Value((X(0).as_int() & 1) == 0); });
    e.add_std("to_int", {I}, [](FNARGS) -> Value { return X(0); });
    e.add_std("to_int", {C}, [](FNARGS) -> Value { return Value(int64_t(X(0).as_char())); });
    e.add_std("to_int", {F}, [](FNARGS) -> Value {
        double d = X(0).as_float();
        if (std::isnan(d)) return Value(int64_t(0));
        double t = std::trunc(d);
        // 2^63 is exactly representable as a double while INT64_MAX is not, so the upper test uses
        // >= on 2^63. -2^63 is a valid integer and passes. Infinities are caught here too; the
        // cast below would be undefined for values out of range.
        if (t >= 9223372036854775808.0 || t < -9223372036854775808.0)
            fail(c, "Arithmetic", fmt::format("Integer overflow: to_int({})", fmt::format("{:.0f}", d)));
        return Value(int64_t(t));
    });
    e.add_std("to_float", {I}, [](FNARGS) -> Value { return Value(double(X(0).as_int())); });
    e.add_std("to_float", {F}, [](FNARGS) -> Value { return X(0); });
    e.add_std("parse_int", {S}, [](FNARGS) -> Value { return parse_int_impl(c, X(0).as_string(), 10); });
    e.add_std("parse_int", {S, I}, [](FNARGS) -> Value { return parse_int_impl(c, X(0).as_string(), X(1).as_int()); });
    e.add_std("parse_float", {S}, [](FNARGS) -> Value {
        std::string s(X(0).as_string());
        size_t b = s.find_first_not_of(" \t\n\r"), en = s.find_last_not_of(" \t\n\r");
        std::string t = b == std::string::npos ? "" : s.substr(b, en - b + 1);
        char* end = nullptr;
        // strtod reads as much as it can and reports where it stopped. Requiring that point to be
        // the end of the trimmed text rejects "1.5x", which would otherwise be read as 1.5. The
        // empty text is tested apart, as there the end pointer matches although nothing was read.
        double d = std::strtod(t.c_str(), &end);
        if (t.empty() || end != t.c_str() + t.size()) fail(c, "Arithmetic", fmt::format("Error parsing floating-point number '{}': Invalid number", s));
        return Value(d);
    });
    // Negative numbers appear as their 64-bit pattern, as to_digits works on unsigned values:
    // to_binary of -1 has 64 ones.
    e.add_std("to_hex", {I}, [](FNARGS) -> Value { return Value(to_digits(uint64_t(X(0).as_int()), 16)); });
    e.add_std("to_octal", {I}, [](FNARGS) -> Value { return Value(to_digits(uint64_t(X(0).as_int()), 8)); });
    e.add_std("to_binary", {I}, [](FNARGS) -> Value { return Value(to_digits(uint64_t(X(0).as_int()), 2)); });

    // ---- mathematics (floats only) ----
#define MATH1(name, expr) e.add_std(name, {F}, [](FNARGS) -> Value { double x = X(0).as_float(); return Value(expr); })
    // The macro registers each function for floats alone and puts the argument in x. Arguments
    // outside a function's domain raise no script error: asin of 2.0 gives NaN, as the C library
    // does.
    MATH1("sin", std::sin(x)); MATH1("cos", std::cos(x)); MATH1("tan", std::tan(x));
    MATH1("sinh", std::sinh(x)); MATH1("cosh", std::cosh(x)); MATH1("tanh", std::tanh(x));
    MATH1("asin", std::asin(x)); MATH1("acos", std::acos(x)); MATH1("atan", std::atan(x));
    MATH1("asinh", std::asinh(x)); MATH1("acosh", std::acosh(x)); MATH1("atanh", std::atanh(x));
    // ln is the natural logarithm, while log with one argument has base 10; the form of log with
    // two arguments further down takes the base as its second.
    MATH1("sqrt", std::sqrt(x)); MATH1("exp", std::exp(x)); MATH1("ln", std::log(x)); MATH1("log", std::log10(x));
    MATH1("to_degrees", x * 180.0 / std::numbers::pi); MATH1("to_radians", x * std::numbers::pi / 180.0);
    for (const char* n : {"floor", "get$floor"}) MATH1(n, std::floor(x));
    for (const char* n : {"ceiling", "get$ceiling"}) MATH1(n, std::ceil(x));
    // Halves are rounded away from zero: 2.5 becomes 3.0 and -2.5 becomes -3.0. The result is
    // still a float.
    for (const char* n : {"round", "get$round"}) MATH1(n, std::round(x));
    for (const char* n : {"int", "get$int"}) MATH1(n, std::trunc(x));
    // The fraction keeps the sign of the number: -1.5 gives -0.5.
    for (const char* n : {"fraction", "get$fraction"}) MATH1(n, x - std::trunc(x));
    // The cast to bool matters: it makes the result a script bool in a macro whose other uses give
    // floats.
    for (const char* n : {"is_nan", "get$is_nan"}) MATH1(n, bool(std::isnan(x)));
    for (const char* n : {"is_finite", "get$is_finite"}) MATH1(n, bool(std::isfinite(x)));
    for (const char* n : {"is_infinite", "get$is_infinite"}) MATH1(n, bool(std::isinf(x)));
#undef MATH1
    // The first argument is y and the second x, as atan2 takes them, so the quadrant is kept.
    e.add_std("atan", {F, F}, [](FNARGS) -> Value { return Value(std::atan2(X(0).as_float(), X(1).as_float())); });
    e.add_std("hypot", {F, F}, [](FNARGS) -> Value { return Value(std::hypot(X(0).as_float(), X(1).as_float())); });
    // Changes the base by dividing two natural logarithms: 8.0 with base 2.0 is ln 8 / ln 2, about
    // 3.
    e.add_std("log", {F, F}, [](FNARGS) -> Value { return Value(std::log(X(0).as_float()) / std::log(X(1).as_float())); });
    e.add_std("PI", {}, [](FNARGS) -> Value { return Value(std::numbers::pi); });
    e.add_std("E", {}, [](FNARGS) -> Value { return Value(std::numbers::e); });

    // ---- strings ----
    for (const char* n : {"len", "get$len"}) {
        // The length of a string is its number of characters, which takes a pass over the text and
        // is charged for. The other kinds know their size, so their overloads charge nothing.
        e.add_std(n, {S}, [](FNARGS) -> Value {
            bytes_touched(c, X(0).as_string().size());
            return Value(int64_t(utf8_len(X(0).as_string())));
        });
        e.add_std(n, {A}, [](FNARGS) -> Value { return Value(int64_t(X(0).as_array().size())); });
        e.add_std(n, {BL}, [](FNARGS) -> Value { return Value(int64_t(X(0).as_blob().size())); });
        e.add_std(n, {M}, [](FNARGS) -> Value { return Value(int64_t(X(0).as_map().size())); });
    }
    // The size in UTF-8 bytes, read without a scan: "é" has 2 bytes where len gives 1.
    for (const char* n : {"bytes", "get$bytes"}) e.add_std(n, {S}, [](FNARGS) -> Value { return Value(int64_t(X(0).as_string().size())); });
    for (const char* n : {"is_empty", "get$is_empty"}) {
        e.add_std(n, {S}, [](FNARGS) -> Value { return Value(X(0).as_string().empty()); });
        e.add_std(n, {A}, [](FNARGS) -> Value { return Value(X(0).as_array().empty()); });
        e.add_std(n, {BL}, [](FNARGS) -> Value { return Value(X(0).as_blob().empty()); });
        e.add_std(n, {M}, [](FNARGS) -> Value { return Value(X(0).as_map().empty()); });
        e.add_std(n, {R}, [](FNARGS) -> Value {
            auto [x, y] = X(0).as_range();
            // A range that excludes its end is empty when the bounds meet, one that includes it
            // only when they cross: 3..3 is empty, 3..=3 holds one value.
            return Value(X(0).kind() == Kind::Range ? x >= y : x > y);
        });
    }
    // The index counts characters, so the text is decoded first. -1 is the last character, and an
    // index outside the string gives (), not an error.
    e.add_std("get", {S, I}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        auto cps = utf8_decode(X(0).as_string());
        int64_t i = X(1).as_int(), n = int64_t(cps.size());
        if (i < 0) i += n;
        if (i < 0 || i >= n) return {};
        return Value::character(cps[size_t(i)]);
    });
    // Replaces one character by decoding, changing and encoding the whole text, because the new
    // character may take a different number of bytes. An index outside the string leaves it as it
    // was, silently.
    e.add_std("set", {S, I, C}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        auto cps = utf8_decode(X(0).as_string());
        int64_t i = X(1).as_int(), n = int64_t(cps.size());
        if (i < 0) i += n;
        if (i < 0 || i >= n) return {};
        cps[size_t(i)] = X(2).as_char();
        X(0) = Value(encode(cps));
        return {};
    }, true);
    e.add_std("contains", {S, S}, [](FNARGS) -> Value {
        // Searching raw bytes is enough for text in UTF-8: the encoding of one character cannot
        // begin in the middle of another, so a match of well-formed text falls on character
        // boundaries.
        bytes_touched(c, X(0).as_string().size()); return Value(X(0).as_string().find(X(1).as_string()) != std::string_view::npos); });
    e.add_std("contains", {S, C}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size()); return Value(X(0).as_string().find(cstr(X(1).as_char())) != std::string_view::npos); });
    e.add_std("starts_with", {S, S}, [](FNARGS) -> Value {
        // Only the prefix is charged, as no more bytes than that are compared; ends_with does the
        // same for the suffix.
        bytes_touched(c, X(1).as_string().size());
        return Value(X(0).as_string().starts_with(X(1).as_string()));
    });
    e.add_std("ends_with", {S, S}, [](FNARGS) -> Value {
        bytes_touched(c, X(1).as_string().size());
        return Value(X(0).as_string().ends_with(X(1).as_string()));
    });
    // found by bytes, reported in characters
    e.add_std("index_of", {S, S}, [](FNARGS) -> Value { return Value(find_chars(c, X(0).as_string(), X(1).as_string(), 0)); });
    e.add_std("index_of", {S, C}, [](FNARGS) -> Value { return Value(find_chars(c, X(0).as_string(), cstr(X(1).as_char()), 0)); });
    e.add_std("index_of", {S, S, I}, [](FNARGS) -> Value {
        return Value(find_chars(c, X(0).as_string(), X(1).as_string(), X(2).as_int()));
    });
    e.add_std("index_of", {S, C, I}, [](FNARGS) -> Value {
        return Value(find_chars(c, X(0).as_string(), cstr(X(1).as_char()), X(2).as_int()));
    });
    // Takes the characters from the start to the end of the string. A start before the beginning,
    // such as -9 in a string of five, means the whole string, and one past the end gives an empty
    // string.
    e.add_std("sub_string", {S, I}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        auto cps = utf8_decode(X(0).as_string());
        int64_t st = clamp_pos(X(1).as_int(), int64_t(cps.size()));
        return Value(encode(cps, size_t(st)));
    });
    e.add_std("sub_string", {S, I, I}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        auto cps = utf8_decode(X(0).as_string());
        int64_t st = clamp_pos(X(1).as_int(), int64_t(cps.size()));
        int64_t len = std::max<int64_t>(0, X(2).as_int());
        // The length is compared with what is left before st is added, because st + len could
        // overflow for a huge length. For "hello" with start -3 and length 2, st is 2, end is 4
        // and the result is "ll".
        int64_t end = len > int64_t(cps.size()) - st ? int64_t(cps.size()) : st + len;
        return Value(encode(cps, size_t(st), size_t(end)));
    });
    e.add_std("sub_string", {S, R}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        auto cps = utf8_decode(X(0).as_string());
        // The range is resolved against the number of characters, and the pair is then used as a
        // start and an exclusive end, like the positions in the overloads above.
        auto [x, y] = range_span(X(1), int64_t(cps.size()));
        return Value(encode(cps, size_t(x), size_t(y)));
    });
    // Splits at blanks, counting a run of them as one separator and dropping those at the ends: "
    // a  b " gives ["a", "b"], and a string of blanks gives an empty array. `in` tells whether a
    // word is open.
    e.add_std("split", {S}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        Array out;
        std::string cur;
        bool in = false;
        for (char32_t ch : utf8_decode(X(0).as_string())) {
            bool ws = ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == 0xA0;
            if (ws) {
                if (in) out.push_back(Value(std::move(cur)));
                // A string that has been moved from may hold anything, so it is cleared before the
                // next word is collected.
                cur.clear();
                in = false;
            } else {
                append_utf8(cur, ch);
                in = true;
            }
        }
        if (in) out.push_back(Value(std::move(cur)));
        return Value(std::move(out));
    });
    // Cuts the string in two at a character position. Both pieces are present even when one is
    // empty: at position 0 the first is "", and at or past the end the second is.
    e.add_std("split", {S, I}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        auto cps = utf8_decode(X(0).as_string());
        size_t p = size_t(clamp_pos(X(1).as_int(), int64_t(cps.size())));
        return Value(Array{Value(encode(cps, 0, p)), Value(encode(cps, p))});
    });
// Defines one overload of split with a delimiter. max is the largest number of pieces, 0 or less
// meaning no limit, and the last piece keeps the unsplit rest: "a,b,c" with max 2 gives ["a",
// "b,c"]. Neighbouring delimiters give an empty piece between them. An empty delimiter yields the
// characters one by one, without regard to max; it has to be handled apart, since searching for it
// would match at the same place again and again.
#define SPLIT(params, delim, maxexpr)                                                                     \
    e.add_std("split", params, [](FNARGS) -> Value {                                                      \
        bytes_touched(c, X(0).as_string().size());                                                      \
        std::string d = delim;                                                                            \
        std::string_view s = X(0).as_string();                                                            \
        int64_t max = maxexpr;                                                                            \
        Array out;                                                                                        \
        if (max <= 0) max = INT64_MAX;                                                                    \
        if (d.empty()) {                                                                                  \
            for (char32_t ch : utf8_decode(s)) out.push_back(Value(cstr(ch)));                           \
            return Value(std::move(out));                                                                 \
        }                                                                                                 \
        size_t i = 0;                                                                                     \
        while (int64_t(out.size()) + 1 < max) {                                                           \
            size_t k = s.find(d, i);                                                                      \
            if (k == std::string_view::npos) break;                                                       \
            out.push_back(Value(s.substr(i, k - i)));                                                     \
            i = k + d.size();                                                                             \
        }                                                                                                 \
        out.push_back(Value(s.substr(i)));                                                                \
        return Value(std::move(out));                                                                     \
    })
    // The parentheses around the parameter list keep its commas from being read as separators of
    // macro arguments.
    SPLIT((std::vector<P>{S, S}), std::string(X(1).as_string()), 0);
    SPLIT((std::vector<P>{S, C}), cstr(X(1).as_char()), 0);
    SPLIT((std::vector<P>{S, S, I}), std::string(X(1).as_string()), X(2).as_int());
    SPLIT((std::vector<P>{S, C, I}), cstr(X(1).as_char()), X(2).as_int());
#undef SPLIT
    // The pieces come last first, so "a,b" gives ["b", "a"]. In the overloads taking a character,
    // the temporary string lives until split_rev has returned, long enough for the view passed in.
    e.add_std("split_rev", {S, S}, [](FNARGS) -> Value { return split_rev(c, X(0), X(1).as_string(), 0); });
    e.add_std("split_rev", {S, C}, [](FNARGS) -> Value { return split_rev(c, X(0), cstr(X(1).as_char()), 0); });
    e.add_std("split_rev", {S, S, I}, [](FNARGS) -> Value { return split_rev(c, X(0), X(1).as_string(), X(2).as_int()); });
    e.add_std("split_rev", {S, C, I}, [](FNARGS) -> Value { return split_rev(c, X(0), cstr(X(1).as_char()), X(2).as_int()); });
    e.add_std("to_upper", {S}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        std::string s(X(0).as_string());
        // Only ASCII letters change case. Bytes from 0x80 up belong to multi-byte characters and
        // are left alone, so the text keeps its length and its encoding, and "é" stays as it is.
        for (char& ch : s)
            if (static_cast<unsigned char>(ch) < 0x80) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        return Value(std::move(s));
    });
    e.add_std("to_lower", {S}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        std::string s(X(0).as_string());
        for (char& ch : s)
            if (static_cast<unsigned char>(ch) < 0x80) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        return Value(std::move(s));
    });
    // The test also keeps toupper within its valid input, as it is undefined for most values
    // beyond an unsigned char.
    e.add_std("to_upper", {C}, [](FNARGS) -> Value { char32_t ch = X(0).as_char(); return Value::character(ch < 0x80 ? char32_t(std::toupper(int(ch))) : ch); });
    e.add_std("to_lower", {C}, [](FNARGS) -> Value { char32_t ch = X(0).as_char(); return Value::character(ch < 0x80 ? char32_t(std::tolower(int(ch))) : ch); });
    // Changes the string in place, where to_upper gives back a new one. ASCII case mapping keeps
    // each byte where it is, so nothing has to be decoded.
    e.add_std("make_upper", {S}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        for (char& ch : X(0).string_mut())
            if (static_cast<unsigned char>(ch) < 0x80) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        return {};
    }, true);
    e.add_std("make_lower", {S}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        for (char& ch : X(0).string_mut())
            if (static_cast<unsigned char>(ch) < 0x80) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        return {};
    }, true);
    for (const char* n : {"to_chars", "chars"})
        e.add_std(n, {S}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
            Array out;
            for (char32_t ch : utf8_decode(X(0).as_string())) out.push_back(Value::character(ch));
            return Value(std::move(out));
        });
    // The blob holds the UTF-8 bytes of the text, so its length matches `bytes` and not `len`.
    e.add_std("to_blob", {S}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        std::string_view s = X(0).as_string();
        return Value::blob(Blob(s.begin(), s.end()));
    });
    e.add_std("trim", {S}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        std::string s(X(0).as_string());
        size_t b = s.find_first_not_of(" \t\n\r\v\f"), en = s.find_last_not_of(" \t\n\r\v\f");
        // When nothing but blanks is found, b is npos and substr would throw, so the empty string
        // is chosen explicitly.
        X(0) = Value(b == std::string::npos ? std::string() : s.substr(b, en - b + 1));
        return {};
    }, true);
    e.add_std("replace", {S, S, S}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        std::string s(X(0).as_string()), from(X(1).as_string()), to(X(2).as_string());
        // An empty search text would match at i again and again without i moving on, so the loop
        // below would not end.
        if (from.empty()) return {};
        std::string out;
        size_t i = 0;
        while (true) {
            size_t k = s.find(from, i);
            if (k == std::string::npos) break;
            out.append(s, i, k - i);
            out += to;
            // The search goes on after the match in the source, so text that was put in is not
            // searched again: replacing "a" by "aa" in "aba" gives "aabaa" and stops. Matches do
            // not overlap; "aa" is found once in "aaa".
            i = k + from.size();
        }
        out.append(s, i, std::string::npos);
        // The result is checked before it is stored, so when the limit is exceeded the script's
        // string still has its old value.
        check_string_size(c, out.size(), c.call_pos);
        X(0) = Value(std::move(out));
        return {};
    }, true);
    e.add_std("replace", {S, C, C}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        auto cps = utf8_decode(X(0).as_string());
        for (auto& ch : cps)
            if (ch == X(1).as_char()) ch = X(2).as_char();
        X(0) = Value(encode(cps));
        return {};
    }, true);
    // Lengthens the string to n characters by adding the given one at the end. A string that is
    // long enough already is left alone, and so is any string when n is negative.
    e.add_std("pad", {S, I, C}, [](FNARGS) -> Value {
        if (X(1).as_int() > 0) bytes_touched(c, size_t(std::min<int64_t>(X(1).as_int(), 100'000'000)));
        int64_t n = X(1).as_int();
        size_t len = utf8_len(X(0).as_string());
        if (n <= int64_t(len)) return {};
        // A UTF-8 character takes at most four bytes, so this checks the largest size the padded
        // part can reach. The product can wrap for an enormous n; the fixed cap on the next line
        // stops those before any memory is taken.
        check_string_size(c, size_t(n) * 4, c.call_pos);
        if (n > 100'000'000) fail(c, "DataTooLarge", "Length of string too large");
        std::string ch = cstr(X(2).as_char());
        std::string& s = X(0).string_mut();
        // A character of one byte can be filled in with a single call; longer ones are appended
        // piece by piece until the count of characters reaches n.
        if (ch.size() == 1) s.append(size_t(n) - len, ch[0]);
        else
            for (int64_t i = int64_t(len); i < n; ++i) s += ch;
        return {};
    }, true);
    e.add_std("truncate", {S, I}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        auto cps = utf8_decode(X(0).as_string());
        int64_t n = std::max<int64_t>(0, X(1).as_int());
        // Keeps the first n characters. The string is rebuilt only when there is something to cut
        // off.
        if (n < int64_t(cps.size())) X(0) = Value(encode(cps, 0, size_t(n)));
        return {};
    }, true);
    e.add_std("crop", {S, I}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        auto cps = utf8_decode(X(0).as_string());
        // Keeps the part from the given position on, so -3 keeps the last three characters. It
        // selects like sub_string but changes the string itself.
        X(0) = Value(encode(cps, size_t(clamp_pos(X(1).as_int(), int64_t(cps.size())))));
        return {};
    }, true);
    e.add_std("crop", {S, I, I}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        auto cps = utf8_decode(X(0).as_string());
        size_t st = size_t(clamp_pos(X(1).as_int(), int64_t(cps.size())));
        int64_t len = std::max<int64_t>(0, X(2).as_int());
        // st is at most the length, so the subtraction cannot wrap, and comparing with what is
        // left avoids overflow in st + len.
        size_t en = len > int64_t(cps.size() - st) ? cps.size() : st + size_t(len);
        X(0) = Value(encode(cps, st, en));
        return {};
    }, true);
    e.add_std("crop", {S, R}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        auto cps = utf8_decode(X(0).as_string());
        auto [x, y] = range_span(X(1), int64_t(cps.size()));
        X(0) = Value(encode(cps, size_t(x), size_t(y)));
        return {};
    }, true);
    e.add_std("remove", {S, S}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        // With nothing to remove the string stays as it is.
        if (X(1).as_string().empty()) return {};
        X(0) = Value(remove_all(X(0).as_string(), X(1).as_string()));
        return {};
    }, true);
    // Takes out every occurrence of the character, not just the first.
    e.add_std("remove", {S, C}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        auto cps = utf8_decode(X(0).as_string());
        std::erase(cps, X(1).as_char());
        X(0) = Value(encode(cps));
        return {};
    }, true);
    e.add_std("clear", {S}, [](FNARGS) -> Value { X(0) = Value(std::string()); return {}; }, true);
    e.add_std("append", {S, ANY}, [](FNARGS) -> Value {
        // The value is turned into text before the string is touched. That text is a separate
        // string, so appending a string to itself works: "ab" becomes "abab".
        std::string t = display(c, X(1), c.call_pos);
        check_string_size(c, X(0).as_string().size() + t.size(), c.call_pos);
        X(0).string_mut() += t;
        return {};
    }, true);
    // Removes and gives back the last character, however many bytes it takes; an empty string
    // gives ().
    e.add_std("pop", {S}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        auto cps = utf8_decode(X(0).as_string());
        if (cps.empty()) return {};
        char32_t last = cps.back();
        cps.pop_back();
        X(0) = Value(encode(cps));
        return Value::character(last);
    }, true);
    e.add_std("pop", {S, I}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_string().size());
        auto cps = utf8_decode(X(0).as_string());
        // The count is clamped between 0 and the length, so asking for too many takes the whole
        // string. The tail keeps its order: taking 2 from "hello" gives "lo" and leaves "hel".
        size_t n = size_t(std::clamp<int64_t>(X(1).as_int(), 0, int64_t(cps.size())));
        std::string tail = encode(cps, cps.size() - n);
        X(0) = Value(encode(cps, 0, cps.size() - n));
        return Value(std::move(tail));
    }, true);

    // ---- arrays ----
    e.add_std("get", {A, I}, [](FNARGS) -> Value {
        const Array& arr = X(0).as_array();
        int64_t i = X(1).as_int(), n = int64_t(arr.size());
        // Adding n once lets -n to -1 count from the end. An index still out of bounds gives (),
        // which a script cannot tell from a stored ().
        if (i < 0) i += n;
        if (i < 0 || i >= n) return {};
        return arr[size_t(i)];
    });
    e.add_std("set", {A, I, ANY}, [](FNARGS) -> Value {
        int64_t i = X(1).as_int(), n = int64_t(X(0).as_array().size());
        if (i < 0) i += n;
        if (i < 0 || i >= n) return {};
        // Asked before the write, because the size of the old element is needed and that element
        // is about to be replaced. When a size comes back it is recorded only after the write, so
        // the cached figure belongs to the changed array.
        auto size = room_for(c, X(0), as_element(X(2)), as_element(X(0).as_array()[size_t(i)]), c.call_pos);
        X(0).array_mut()[size_t(i)] = X(2);
        if (size) set_deep_cache(X(0), *size);
        return {};
    }, true);
    e.add_std("contains", {A, ANY}, [](FNARGS) -> Value {
        // The whole length is charged in advance, though the search may stop at an early match.
        items_touched(c, X(0).as_array().size());
        for (const Value& v : X(0).as_array())
            if (values_equal(c, v, X(1), c.call_pos)) return Value(true);
        return Value(false);
    });
    e.add_std("index_of", {A, ANY}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_array().size());
        const Array& arr = X(0).as_array();
        for (size_t i = 0; i < arr.size(); ++i)
            if (values_equal(c, arr[i], X(1), c.call_pos)) return Value(int64_t(i));
        return Value(int64_t(-1));
    });
    // Searches from a position that may be negative, but the index given back counts from the
    // beginning of the array. A start at or past the end gives -1.
    e.add_std("index_of", {A, ANY, I}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_array().size());
        Value keep = X(0);
        const Array& arr = keep.as_array();
        for (size_t i = size_t(clamp_pos(X(2).as_int(), int64_t(arr.size()))); i < arr.size(); ++i)
            if (values_equal(c, arr[i], X(1), c.call_pos)) return Value(int64_t(i));
        return Value(int64_t(-1));
    });
    // With a function pointer the first element the callback accepts is looked for, in place of an
    // equal one. The callback has to answer with a bool, or truthy raises.
    e.add_std("index_of", {A, FN}, [](FNARGS) -> Value {
        Value keep = X(0), f = X(1);
        const Array& arr = keep.as_array();
        for (size_t i = 0; i < arr.size(); ++i)
            if (truthy(c, cb(c, f.as_fn_ptr(), arr[i], int64_t(i)))) return Value(int64_t(i));
        return Value(int64_t(-1));
    });
    e.add_std("push", {A, ANY}, [](FNARGS) -> Value {
        // The checks of length and of nested size come before the push, so a call refused by
        // either leaves the array as it was.
        check_array_size(c, X(0).as_array().size() + 1, c.call_pos);
        auto size = room_for(c, X(0), as_element(X(1)), {}, c.call_pos);
        X(0).array_mut().push_back(X(1));
        if (size) set_deep_cache(X(0), *size);
        return {};
    }, true);
    e.add_std("append", {A, A}, [](FNARGS) -> Value {
        items_touched(c, X(1).as_array().size());
        // The source gets a value of its own before the target is changed, so the inserted range
        // is not read through the variable being grown. Inserting a vector's own range into itself
        // would be undefined.
        Value other = X(1);
        check_array_size(c, X(0).as_array().size() + other.as_array().size(), c.call_pos);
        auto size = room_for(c, X(0), deep_size(other), {}, c.call_pos);
        Array& arr = X(0).array_mut();
        arr.insert(arr.end(), other.as_array().begin(), other.as_array().end());
        if (size) set_deep_cache(X(0), *size);
        return {};
    }, true);
    e.add_std("insert", {A, I, ANY}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_array().size());
        check_array_size(c, X(0).as_array().size() + 1, c.call_pos);
        auto size = room_for(c, X(0), as_element(X(2)), {}, c.call_pos);
        Array& arr = X(0).array_mut();
        int64_t i = X(1).as_int(), n = int64_t(arr.size());
        // A negative position counts from the end and stops at 0; one past the end appends. For
        // [1, 2, 3] position -1 becomes 2, so the new element goes before the 3 and not after it.
        if (i < 0) i = std::max<int64_t>(0, i + n);
        i = std::min(i, n);
        arr.insert(arr.begin() + i, X(2));
        if (size) set_deep_cache(X(0), *size);
        return {};
    }, true);
    e.add_std("clear", {A}, [](FNARGS) -> Value { X(0).array_mut().clear(); return {}; }, true);
    e.add_std("truncate", {A, I}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_array().size());
        Array& arr = X(0).array_mut();
        // Keeps the first n elements; a negative n empties the array, and an n at or above the
        // length changes nothing.
        int64_t n = std::max<int64_t>(0, X(1).as_int());
        if (n < int64_t(arr.size())) arr.resize(size_t(n));
        return {};
    }, true);
    e.add_std("chop", {A, I}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_array().size());
        Array& arr = X(0).array_mut();
        int64_t n = std::max<int64_t>(0, X(1).as_int());
        // Keeps the last n elements, the counterpart of truncate: [1, 2, 3, 4, 5] with n = 2 loses
        // its first three and becomes [4, 5]. Nothing has to go when n equals the length, so >=
        // would be one step too many there.
        if (n >= int64_t(arr.size())) arr.clear();
        else arr.erase(arr.begin(), arr.begin() + (int64_t(arr.size()) - n));
        return {};
    }, true);
    e.add_std("pad", {A, I, ANY}, [](FNARGS) -> Value {
        // The charge is capped at the same 100 million that the native refuses to go beyond, and a
        // negative n is kept from becoming a huge unsigned count.
        if (X(1).as_int() > 0) items_touched(c, size_t(std::min<int64_t>(X(1).as_int(), 100'000'000)));
        int64_t n = X(1).as_int();
        if (n <= int64_t(X(0).as_array().size())) return {};
        check_array_size(c, size_t(n), c.call_pos);
        if (n > 100'000'000) fail(c, "DataTooLarge", "Size of array too large");
        Value v = X(2);
        DeepSize one = as_element(v);
        // n is greater than the length by now, so the unsigned subtraction cannot wrap. The nested
        // size of one fill element is multiplied by this number, which gives the growth without
        // visiting the new elements.
        uint64_t more = uint64_t(n) - X(0).as_array().size();
        auto size = room_for(c, X(0), {one.arrays * more, one.maps * more}, {}, c.call_pos);
        X(0).array_mut().resize(size_t(n), v);
        if (size) set_deep_cache(X(0), *size);
        return {};
    }, true);
    e.add_std("reverse", {A}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_array().size());
        Array& arr = X(0).array_mut();
        std::reverse(arr.begin(), arr.end());
        return {};
    }, true);
    // Sorts a copy in ascending order and stores it back at the end, so when elements cannot be
    // compared the error leaves the script's array as it was.
    e.add_std("sort", {A}, [](FNARGS) -> Value {
        items_touched(c, sort_work(X(0).as_array().size()));
        Array arr = X(0).as_array();
        // Compares each element of a different kind with the first before sorting, so a mixed
        // array fails up front. Integers and floats may stand side by side.
        for (size_t i = 1; i < arr.size(); ++i)
            if (arr[i].kind() != arr[0].kind() && !((arr[i].is_int() || arr[i].is_float()) && (arr[0].is_int() || arr[0].is_float())))
                cmp_for_sort(c, arr[0], arr[i]);
        // An array of one element would be sorted without a single comparison; comparing the first
        // with itself makes [#{}] fail just as a longer array of maps does.
        if (!arr.empty()) cmp_for_sort(c, arr[0], arr[0]);
        std::stable_sort(arr.begin(), arr.end(), [&](const Value& x, const Value& y) { return cmp_for_sort(c, x, y) < 0; });
        X(0) = Value(std::move(arr));
        return {};
    }, true);
    e.add_std("sort_desc", {A}, [](FNARGS) -> Value {
        items_touched(c, sort_work(X(0).as_array().size()));
        Array arr = X(0).as_array();
        if (!arr.empty()) cmp_for_sort(c, arr[0], arr[0]);
        // Swapping the test to > 0 sorts downwards and still leaves equal elements in their old
        // order, which reversing an ascending result would not.
        std::stable_sort(arr.begin(), arr.end(), [&](const Value& x, const Value& y) { return cmp_for_sort(c, x, y) > 0; });
        X(0) = Value(std::move(arr));
        return {};
    }, true);
    e.add_std("sort", {A, FN}, [](FNARGS) -> Value {
        items_touched(c, sort_work(X(0).as_array().size()));
        Value f = X(1);
        Array arr = X(0).as_array();
        // merge_sort is used because the order comes from a script: std::stable_sort has undefined
        // behaviour when its comparison contradicts itself. An error raised in the callback leaves
        // the script's array alone, since arr is a copy.
        merge_sort(arr, [&](const Value& x, const Value& y) { return sort_result(c, cb2(c, f.as_fn_ptr(), x, y)) < 0; });
        X(0) = Value(std::move(arr));
        return {};
    }, true);
    // Removes only neighbouring duplicates: [1, 1, 2, 1] becomes [1, 2, 1]. To get rid of all of
    // them the array has to be sorted first.
    e.add_std("dedup", {A}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_array().size());
        Array arr = X(0).as_array(), out;
        for (auto& v : arr)
            if (out.empty() || !values_equal(c, out.back(), v, c.call_pos)) out.push_back(v);
        X(0) = Value(std::move(out));
        return {};
    }, true);
    // The callback gets the last element kept and the next candidate, and true drops the
    // candidate. With "differ by less than 2" on [1, 2, 3], 2 is dropped, then 3 is compared with
    // 1 and stays, giving [1, 3].
    e.add_std("dedup", {A, FN}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_array().size());
        Value f = X(1);
        Array arr = X(0).as_array(), out;
        for (auto& v : arr)
            if (out.empty() || !truthy(c, cb2(c, f.as_fn_ptr(), out.back(), v))) out.push_back(v);
        X(0) = Value(std::move(out));
        return {};
    }, true);
    // Replaces len elements from a position with those of another array, which may be longer or
    // shorter: [1, 2, 3, 4] at 1 with length 2 and [9] becomes [1, 9, 4]. A length of 0 is a plain
    // insertion.
    e.add_std("splice", {A, I, I, A}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_array().size());
        Array& arr = X(0).array_mut();
        int64_t n = int64_t(arr.size());
        int64_t st = clamp_pos(X(1).as_int(), n);
        // The length is cut to what follows st and cannot be negative, so both iterators of the
        // erase below stay inside the array.
        int64_t len = std::clamp<int64_t>(X(2).as_int(), 0, n - st);
        Value rep = X(3);
        arr.erase(arr.begin() + st, arr.begin() + st + len);
        arr.insert(arr.begin() + st, rep.as_array().begin(), rep.as_array().end());
        check_array_size(c, arr.size(), c.call_pos);
        check_nested(c, X(0), c.call_pos);
        return {};
    }, true);
    e.add_std("splice", {A, R, A}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_array().size());
        Array& arr = X(0).array_mut();
        auto [x, y] = range_span(X(1), int64_t(arr.size()));
        Value rep = X(2);
        arr.erase(arr.begin() + x, arr.begin() + y);
        arr.insert(arr.begin() + x, rep.as_array().begin(), rep.as_array().end());
        check_array_size(c, arr.size(), c.call_pos);
        check_nested(c, X(0), c.call_pos);
        return {};
    }, true);
    e.add_std("pop", {A}, [](FNARGS) -> Value {
        Array& arr = X(0).array_mut();
        if (arr.empty()) return {};
        // The element is moved out before the slot is removed. An empty array gives () and is not
        // an error.
        Value v = std::move(arr.back());
        arr.pop_back();
        return v;
    }, true);
    e.add_std("shift", {A}, [](FNARGS) -> Value {
        // Taking the first element moves all the others down by one, so the whole length is
        // charged; pop works at the end and charges nothing.
        items_touched(c, X(0).as_array().size());
        Array& arr = X(0).array_mut();
        if (arr.empty()) return {};
        Value v = std::move(arr.front());
        arr.erase(arr.begin());
        return v;
    }, true);
    e.add_std("remove", {A, I}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_array().size());
        Array& arr = X(0).array_mut();
        int64_t i = X(1).as_int(), n = int64_t(arr.size());
        if (i < 0) i += n;
        if (i < 0 || i >= n) return {};
        // The value has to leave the slot before the erase, which overwrites it with the element
        // after it.
        Value v = std::move(arr[size_t(i)]);
        arr.erase(arr.begin() + i);
        return v;
    }, true);
    // Takes out the elements the callback accepts and gives them back, both groups in their old
    // order. The array is replaced only after the last callback, so an error half way leaves it
    // whole.
    e.add_std("drain", {A, FN}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_array().size());
        Value f = X(1);
        Array arr = X(0).as_array(), keep, out;
        for (size_t i = 0; i < arr.size(); ++i)
            (truthy(c, cb(c, f.as_fn_ptr(), arr[i], int64_t(i))) ? out : keep).push_back(arr[i]);
        X(0) = Value(std::move(keep));
        return Value(std::move(out));
    }, true);
    // The mirror image of drain: accepted elements stay, and the rejected ones are given back.
    e.add_std("retain", {A, FN}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_array().size());
        Value f = X(1);
        Array arr = X(0).as_array(), keep, out;
        for (size_t i = 0; i < arr.size(); ++i)
            (truthy(c, cb(c, f.as_fn_ptr(), arr[i], int64_t(i))) ? keep : out).push_back(arr[i]);
        X(0) = Value(std::move(keep));
        return Value(std::move(out));
    }, true);
    e.add_std("drain", {A, I, I}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_array().size());
        Array& arr = X(0).array_mut();
        int64_t n = int64_t(arr.size()), st = clamp_pos(X(1).as_int(), n);
        int64_t len = std::clamp<int64_t>(X(2).as_int(), 0, n - st);
        // The part is copied before the erase, as the erase invalidates iterators from st on.
        Array out(arr.begin() + st, arr.begin() + st + len);
        arr.erase(arr.begin() + st, arr.begin() + st + len);
        return Value(std::move(out));
    }, true);
    e.add_std("retain", {A, I, I}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_array().size());
        Array& arr = X(0).array_mut();
        int64_t n = int64_t(arr.size()), st = clamp_pos(X(1).as_int(), n);
        int64_t len = std::clamp<int64_t>(X(2).as_int(), 0, n - st);
        // Both results are built before arr is overwritten, since they read from it. For [1, 2, 3,
        // 4, 5] with start 1 and length 2, the array becomes [2, 3] and [1, 4, 5] is given back.
        Array keep(arr.begin() + st, arr.begin() + st + len), out(arr.begin(), arr.begin() + st);
        out.insert(out.end(), arr.begin() + st + len, arr.end());
        arr = std::move(keep);
        return Value(std::move(out));
    }, true);
    e.add_std("split", {A, I}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_array().size());
        Array& arr = X(0).array_mut();
        int64_t p = clamp_pos(X(1).as_int(), int64_t(arr.size()));
        // The array keeps its first p elements and the rest is given back; the tail must be copied
        // before the resize destroys it.
        Array out(arr.begin() + p, arr.end());
        arr.resize(size_t(p));
        return Value(std::move(out));
    }, true);
    // Copies a part and leaves the array alone, where drain and split also remove what they give
    // back.
    e.add_std("extract", {A, I}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_array().size());
        const Array& arr = X(0).as_array();
        int64_t p = clamp_pos(X(1).as_int(), int64_t(arr.size()));
        return Value(Array(arr.begin() + p, arr.end()));
    });
    e.add_std("extract", {A, I, I}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_array().size());
        const Array& arr = X(0).as_array();
        int64_t n = int64_t(arr.size()), st = clamp_pos(X(1).as_int(), n);
        int64_t len = std::clamp<int64_t>(X(2).as_int(), 0, n - st);
        return Value(Array(arr.begin() + st, arr.begin() + st + len));
    });
    e.add_std("extract", {A, R}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_array().size());
        const Array& arr = X(0).as_array();
        auto [x, y] = range_span(X(1), int64_t(arr.size()));
        return Value(Array(arr.begin() + x, arr.begin() + y));
    });
    // The result has one element for each input element, in the same order. The callback may also
    // take the index, as cb decides.
    e.add_std("map", {A, FN}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_array().size());
        Value keep = X(0), f = X(1);
        const Array& arr = keep.as_array();
        Array out;
        out.reserve(arr.size());
        for (size_t i = 0; i < arr.size(); ++i) out.push_back(cb(c, f.as_fn_ptr(), arr[i], int64_t(i)));
        return Value(std::move(out));
    });
    // Copies the accepted elements into a new array; retain does the same selection on the array
    // itself.
    e.add_std("filter", {A, FN}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_array().size());
        Value keep = X(0), f = X(1);
        const Array& arr = keep.as_array();
        Array out;
        for (size_t i = 0; i < arr.size(); ++i)
            if (truthy(c, cb(c, f.as_fn_ptr(), arr[i], int64_t(i)))) out.push_back(arr[i]);
        return Value(std::move(out));
    });
    // Stops at the end of the shorter array, so surplus elements of the longer one are ignored:
    // three and five elements make three calls.
    e.add_std("zip", {A, A, FN}, [](FNARGS) -> Value {
        items_touched(c, std::min(X(0).as_array().size(), X(1).as_array().size()));
        Value x = X(0), y = X(1), f = X(2);
        Array out;
        size_t n = std::min(x.as_array().size(), y.as_array().size());
        for (size_t i = 0; i < n; ++i) out.push_back(cb2(c, f.as_fn_ptr(), x.as_array()[i], y.as_array()[i]));
        return Value(std::move(out));
    });
    // Like sort, but gives back the sorted copy and leaves the array in its old order. Elements
    // that cannot be compared raise an error.
    e.add_std("order", {A}, [](FNARGS) -> Value {
        items_touched(c, sort_work(X(0).as_array().size()));
        Array arr = X(0).as_array();
        if (!arr.empty()) cmp_for_sort(c, arr[0], arr[0]);
        std::stable_sort(arr.begin(), arr.end(), [&](const Value& x, const Value& y) { return cmp_for_sort(c, x, y) < 0; });
        return Value(std::move(arr));
    });
    e.add_std("order_desc", {A}, [](FNARGS) -> Value {
        items_touched(c, sort_work(X(0).as_array().size()));
        Array arr = X(0).as_array();
        if (!arr.empty()) cmp_for_sort(c, arr[0], arr[0]);
        std::stable_sort(arr.begin(), arr.end(), [&](const Value& x, const Value& y) { return cmp_for_sort(c, x, y) > 0; });
        return Value(std::move(arr));
    });
    e.add_std("order_by", {A, FN}, [](FNARGS) -> Value {
        items_touched(c, sort_work(X(0).as_array().size()));
        Value f = X(1);
        Array arr = X(0).as_array();
        // The callback decides the order as in sort with a function, by number or by bool, and may
        // be inconsistent without harm to the elements.
        merge_sort(arr, [&](const Value& x, const Value& y) { return sort_result(c, cb2(c, f.as_fn_ptr(), x, y)) < 0; });
        return Value(std::move(arr));
    });
// Defines one overload of reduce. The result of each call becomes the first argument of the next;
// a callback declaring three or more parameters also gets the index, while a native, whose count
// is unknown, gets two arguments. Backwards, i is the real position: with three elements k = 0
// gives i = 2. An empty array gives back the initial value.
#define REDUCE(name, params, init, rev)                                                          \
    e.add_std(name, params, [](FNARGS) -> Value {                                                \
        Value keep = X(0), f = X(1);                                                             \
        const Array& arr = keep.as_array();                                                      \
        const FnPtr& fp = f.as_fn_ptr();                                                         \
        int ar = cb_arity(c, fp);                                                                \
        Value acc = init;                                                                        \
        for (size_t k = 0; k < arr.size(); ++k) {                                                \
            size_t i = rev ? arr.size() - 1 - k : k;                                             \
            if (ar >= 3) {                                                                       \
                Value args[3] = {std::move(acc), arr[i], Value(int64_t(i))};                     \
                acc = call_fn_ptr(c, fp, args, 3, nullptr, c.call_pos);                          \
            } else {                                                                             \
                Value args[2] = {std::move(acc), arr[i]};                                        \
                acc = call_fn_ptr(c, fp, args, 2, nullptr, c.call_pos);                          \
            }                                                                                    \
        }                                                                                        \
        return acc;                                                                              \
    })
    // Without an initial value the first call gets () as the accumulator, not the first element,
    // so the callback must be ready for it.
    REDUCE("reduce", (std::vector<P>{A, FN}), Value(), false);
    REDUCE("reduce", (std::vector<P>{A, FN, ANY}), X(2), false);
    REDUCE("reduce_rev", (std::vector<P>{A, FN}), Value(), true);
    REDUCE("reduce_rev", (std::vector<P>{A, FN, ANY}), X(2), true);
#undef REDUCE
    // Stops at the first accepted element; an empty array gives false. `all` below stops at the
    // first refusal and gives true for an empty array.
    e.add_std("some", {A, FN}, [](FNARGS) -> Value {
        Value keep = X(0), f = X(1);
        const Array& arr = keep.as_array();
        for (size_t i = 0; i < arr.size(); ++i)
            if (truthy(c, cb(c, f.as_fn_ptr(), arr[i], int64_t(i)))) return Value(true);
        return Value(false);
    });
    e.add_std("all", {A, FN}, [](FNARGS) -> Value {
        Value keep = X(0), f = X(1);
        const Array& arr = keep.as_array();
        for (size_t i = 0; i < arr.size(); ++i)
            if (!truthy(c, cb(c, f.as_fn_ptr(), arr[i], int64_t(i)))) return Value(false);
        return Value(true);
    });
    // Gives back the element itself, where index_of with a callback gives its position. No match
    // gives (), the same as a match on a stored ().
    e.add_std("find", {A, FN}, [](FNARGS) -> Value {
        Value keep = X(0), f = X(1);
        const Array& arr = keep.as_array();
        for (size_t i = 0; i < arr.size(); ++i)
            if (truthy(c, cb(c, f.as_fn_ptr(), arr[i], int64_t(i)))) return arr[i];
        return {};
    });
    e.add_std("find", {A, FN, I}, [](FNARGS) -> Value {
        Value keep = X(0), f = X(1);
        const Array& arr = keep.as_array();
        for (size_t i = size_t(clamp_pos(X(2).as_int(), int64_t(arr.size()))); i < arr.size(); ++i)
            if (truthy(c, cb(c, f.as_fn_ptr(), arr[i], int64_t(i)))) return arr[i];
        return {};
    });
    // Unlike find, this gives back what the callback answered and not the element, and it needs no
    // bool: any answer other than () ends the search.
    e.add_std("find_map", {A, FN}, [](FNARGS) -> Value { return find_map(c, X(0), X(1), 0); });
    e.add_std("find_map", {A, FN, I}, [](FNARGS) -> Value { return find_map(c, X(0), X(1), X(2).as_int()); });
    // `this` is each element in place, so the callback changes the array; an index goes to a
    // callback that declares a parameter
    e.add_std("for_each", {A, FN}, [](FNARGS) -> Value {
        Value f = X(1);
        const FnPtr& fp = f.as_fn_ptr();
        bool with_index = cb_arity(c, fp) >= 1;
        // The length and the address of the element are fetched again in every round. An address
        // kept from an earlier round could dangle if the array's storage had been replaced in the
        // meantime.
        for (size_t i = 0; i < X(0).as_array().size(); ++i) {
            Value* self = &X(0).array_mut()[i];
            Value idx = Value(int64_t(i));
            call_fn_ptr(c, fp, with_index ? &idx : nullptr, with_index ? 1 : 0, self, c.call_pos);
        }
        return {};
    }, true);

    // ---- maps ----
    e.add_std("get", {M, S}, [](FNARGS) -> Value {
        const Map& m = X(0).as_map();
        uint32_t i = m.index_of(Key(X(1)));
        // A missing key gives (), so a script needs contains to tell it from a key that holds ().
        return i == Map::kNone ? Value() : m.entry(i).second;
    });
    e.add_std("set", {M, S, ANY}, [](FNARGS) -> Value {
        Key k(X(1));
        auto old = X(0).as_map().find(k);
        bool fresh = old == X(0).as_map().end();
        // The limit concerns new keys only; replacing a value does not make the map larger. A
        // maximum of 0 switches this check off.
        if (c.eng.max_map && fresh && X(0).as_map().size() >= c.eng.max_map) fail(c, "DataTooLarge", "Size of object map too large");
        // old is read here, before the write, and only when the key was found, as the end iterator
        // must not be dereferenced. A new key has no former size to take off.
        auto size = room_for(c, X(0), as_element(X(2), true), fresh ? DeepSize{} : as_element(old->second, true), c.call_pos);
        X(0).map_mut()[k] = X(2);
        if (size) set_deep_cache(X(0), *size);
        return {};
    }, true);
    e.add_std("contains", {M, S}, [](FNARGS) -> Value { return Value(X(0).as_map().count(Key(X(1))) > 0); });
    e.add_std("remove", {M, S}, [](FNARGS) -> Value {
        Map& m = X(0).map_mut();
        auto it = m.find(Key(X(1)));
        if (it == m.end()) return {};
        // The value is moved out before the entry that holds it is erased. A missing key gives ().
        Value v = std::move(it->second);
        m.erase(it);
        return v;
    }, true);
    e.add_std("clear", {M}, [](FNARGS) -> Value { X(0).map_mut().clear(); return {}; }, true);
    e.add_std("keys", {M}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_map().size());
        Array out;
        // keys and values walk the map in the same order, so the entries of the two arrays belong
        // together by index as long as the map is not changed in between.
        for (auto& [k, v] : X(0).as_map()) out.push_back(Value(k));
        return Value(std::move(out));
    });
    e.add_std("values", {M}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_map().size());
        Array out;
        for (auto& [k, v] : X(0).as_map()) out.push_back(v);
        return Value(std::move(out));
    });
    e.add_std("mixin", {M, M}, [](FNARGS) -> Value {
        items_touched(c, X(1).as_map().size());
        // The size after merging is checked before anything is copied; keys present in both maps
        // are what merged_size has to look at both for.
        check_map_size(c, merged_size(X(0).as_map(), X(1).as_map()), c.call_pos);
        Value o = X(1);
        Map& m = X(0).map_mut();
        // Values of the other map win: #{a: 1, b: 2} mixed with #{b: 3} becomes #{a: 1, b: 3}.
        for (auto& [k, v] : o.as_map()) m[k] = v;
        check_nested(c, X(0), c.call_pos);
        return {};
    }, true);
    e.add_std("fill_with", {M, M}, [](FNARGS) -> Value {
        items_touched(c, X(1).as_map().size());
        check_map_size(c, merged_size(X(0).as_map(), X(1).as_map()), c.call_pos);
        Value o = X(1);
        Map& m = X(0).map_mut();
        // emplace does nothing when the key exists, so the map's own values win and only missing
        // keys are added: #{a: 1} filled with #{a: 5, b: 2} becomes #{a: 1, b: 2}.
        for (auto& [k, v] : o.as_map()) m.emplace(k, v);
        check_nested(c, X(0), c.call_pos);
        return {};
    }, true);
    e.add_std("filter", {M, FN}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_map().size());
        Value keep = X(0), f = X(1);
        Map out;
        for (auto& [k, v] : keep.as_map())
            if (truthy(c, cb2(c, f.as_fn_ptr(), Value(k), v))) out[k] = v;
        return Value(std::move(out));
    });
    e.add_std("drain", {M, FN}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_map().size());
        Value keep = X(0), f = X(1);
        Map stay, out;
        // Each entry goes to one of two new maps, chosen by the callback. The script's map is
        // replaced only after the loop, so an error in the callback leaves it complete.
        for (auto& [k, v] : keep.as_map()) (truthy(c, cb2(c, f.as_fn_ptr(), Value(k), v)) ? out : stay)[k] = v;
        X(0) = Value(std::move(stay));
        return Value(std::move(out));
    }, true);
    e.add_std("retain", {M, FN}, [](FNARGS) -> Value {
        items_touched(c, X(0).as_map().size());
        Value keep = X(0), f = X(1);
        Map stay, out;
        for (auto& [k, v] : keep.as_map()) (truthy(c, cb2(c, f.as_fn_ptr(), Value(k), v)) ? stay : out)[k] = v;
        X(0) = Value(std::move(stay));
        return Value(std::move(out));
    }, true);
    // Registered for maps alone, so the outermost JSON value is an object; other kinds can appear
    // inside it.
    e.add_std("to_json", {M}, [](FNARGS) -> Value {
        std::string o;
        to_json(c, o, X(0), 0);
        return Value(std::move(o));
    });

    // ---- blobs ----
    e.add_std("blob", {}, [](FNARGS) -> Value { return Value::blob({}); });
    e.add_std("blob", {I}, [](FNARGS) -> Value {
        if (X(0).as_int() > 0) bytes_touched(c, size_t(std::min<int64_t>(X(0).as_int(), 100'000'000)));
        // A negative length counts as 0 and gives an empty blob. Clamping comes before the cast to
        // size_t, which would turn -1 into an enormous length.
        int64_t n = std::max<int64_t>(0, X(0).as_int());
        check_array_size(c, size_t(n), c.call_pos);
        if (n > 100'000'000) fail(c, "DataTooLarge", "Size of blob too large");
        return Value::blob(Blob(size_t(n), 0));
    });
    e.add_std("blob", {I, I}, [](FNARGS) -> Value {
        if (X(0).as_int() > 0) bytes_touched(c, size_t(std::min<int64_t>(X(0).as_int(), 100'000'000)));
        int64_t n = std::max<int64_t>(0, X(0).as_int());
        check_array_size(c, size_t(n), c.call_pos);
        if (n > 100'000'000) fail(c, "DataTooLarge", "Size of blob too large");
        // The fill value keeps its lowest eight bits: 300 becomes 44 and -1 becomes 255. set, push
        // and insert on blobs cut their values the same way.
        return Value::blob(Blob(size_t(n), uint8_t(X(1).as_int())));
    });
    e.add_std("get", {BL, I}, [](FNARGS) -> Value {
        const Blob& b = X(0).as_blob();
        int64_t i = X(1).as_int(), n = int64_t(b.size());
        if (i < 0) i += n;
        // Reading outside a blob gives 0, where arrays and strings give (), so the result is an
        // integer in either case.
        if (i < 0 || i >= n) return Value(int64_t(0));
        return Value(int64_t(b[size_t(i)]));
    });
    e.add_std("set", {BL, I, I}, [](FNARGS) -> Value {
        int64_t i = X(1).as_int(), n = int64_t(X(0).as_blob().size());
        if (i < 0) i += n;
        // Writing outside the blob is ignored without an error, as for arrays.
        if (i < 0 || i >= n) return {};
        X(0).blob_mut()[size_t(i)] = uint8_t(X(2).as_int());
        return {};
    }, true);
    e.add_std("push", {BL, I}, [](FNARGS) -> Value {
        check_array_size(c, X(0).as_blob().size() + 1, c.call_pos);
        X(0).blob_mut().push_back(uint8_t(X(1).as_int()));
        return {};
    }, true);
    e.add_std("append", {BL, BL}, [](FNARGS) -> Value {
        bytes_touched(c, X(1).as_blob().size());
        check_array_size(c, X(0).as_blob().size() + X(1).as_blob().size(), c.call_pos);
        // As when appending arrays, the source is held in a value of its own while the target
        // grows.
        Value o = X(1);
        Blob& b = X(0).blob_mut();
        b.insert(b.end(), o.as_blob().begin(), o.as_blob().end());
        return {};
    }, true);
    // Adds the UTF-8 bytes of the string, so "é" makes the blob two bytes longer. The check counts
    // bytes as well.
    e.add_std("append", {BL, S}, [](FNARGS) -> Value {
        bytes_touched(c, X(1).as_string().size());
        check_array_size(c, X(0).as_blob().size() + X(1).as_string().size(), c.call_pos);
        Value o = X(1);
        Blob& b = X(0).blob_mut();
        b.insert(b.end(), o.as_string().begin(), o.as_string().end());
        return {};
    }, true);
    e.add_std("insert", {BL, I, I}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_blob().size());
        Blob& b = X(0).blob_mut();
        int64_t i = X(1).as_int(), n = int64_t(b.size());
        // The same rule as for arrays: negative positions count from the end and stop at 0, and
        // positions past the end append.
        if (i < 0) i = std::max<int64_t>(0, i + n);
        i = std::min(i, n);
        b.insert(b.begin() + i, uint8_t(X(2).as_int()));
        return {};
    }, true);
    e.add_std("pop", {BL}, [](FNARGS) -> Value {
        Blob& b = X(0).blob_mut();
        // An empty blob gives 0, which looks the same as a removed zero byte; a script that cares
        // must test is_empty first. shift behaves alike.
        if (b.empty()) return Value(int64_t(0));
        int64_t v = b.back();
        b.pop_back();
        return Value(v);
    }, true);
    e.add_std("shift", {BL}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_blob().size());
        Blob& b = X(0).blob_mut();
        if (b.empty()) return Value(int64_t(0));
        int64_t v = b.front();
        b.erase(b.begin());
        return Value(v);
    }, true);
    e.add_std("remove", {BL, I}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_blob().size());
        Blob& b = X(0).blob_mut();
        int64_t i = X(1).as_int(), n = int64_t(b.size());
        if (i < 0) i += n;
        // Out of bounds nothing is removed and 0 is given back.
        if (i < 0 || i >= n) return Value(int64_t(0));
        int64_t v = b[size_t(i)];
        b.erase(b.begin() + i);
        return Value(v);
    }, true);
    e.add_std("clear", {BL}, [](FNARGS) -> Value { X(0).blob_mut().clear(); return {}; }, true);
    e.add_std("truncate", {BL, I}, [](FNARGS) -> Value {
        Blob& b = X(0).blob_mut();
        int64_t n = std::max<int64_t>(0, X(1).as_int());
        if (n < int64_t(b.size())) b.resize(size_t(n));
        return {};
    }, true);
    e.add_std("extract", {BL, I, I}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_blob().size());
        const Blob& b = X(0).as_blob();
        int64_t n = int64_t(b.size()), st = clamp_pos(X(1).as_int(), n);
        // Start and length are cut to the blob, so a part reaching past the end is shorter than
        // asked for and raises no error.
        int64_t len = std::clamp<int64_t>(X(2).as_int(), 0, n - st);
        return Value::blob(Blob(b.begin() + st, b.begin() + st + len));
    });
    e.add_std("to_array", {BL}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_blob().size());
        Array out;
        // Each byte becomes an integer from 0 to 255; converting first to int64_t keeps it from
        // being taken for a character.
        for (uint8_t x : X(0).as_blob()) out.push_back(Value(int64_t(x)));
        return Value(std::move(out));
    });
    e.add_std("as_string", {BL}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_blob().size());
        const Blob& b = X(0).as_blob();
        return Value(std::string(b.begin(), b.end()));
    });
    e.add_std("contains", {BL, I}, [](FNARGS) -> Value {
        bytes_touched(c, X(0).as_blob().size());
        int64_t v = X(1).as_int();
        const Blob& b = X(0).as_blob();
        // The limits on v come first because the cast drops the higher bits: without them 321
        // would be cut to 65 and be found in a blob that holds 65.
        return Value(v >= 0 && v < 256 && std::find(b.begin(), b.end(), uint8_t(v)) != b.end());
    });

    // ---- ranges ----
    e.add_std("range", {I, I}, [](FNARGS) -> Value { return Value::range(X(0).as_int(), X(1).as_int(), false); });
    e.add_std("range", {I, I, I}, [](FNARGS) -> Value { return int_range(c, X(0).as_int(), X(1).as_int(), X(2).as_int()); });
    e.add_std("range", {R, I}, [](FNARGS) -> Value {
        auto [x, y] = X(0).as_range();
        // int_range makes ranges that exclude their end, so an inclusive end moves up by one:
        // 1..=5 becomes 1 up to but not including 6. The test keeps the increment from overflowing
        // at INT64_MAX.
        if (X(0).kind() == Kind::RangeInclusive && y < INT64_MAX) ++y;
        return int_range(c, x, y, X(1).as_int());
    });
    // Ranges of floats are arrays built at once, with a step of 1.0 when none is given: from 0.0
    // to 3.0 they hold 0.0, 1.0 and 2.0.
    e.add_std("range", {F, F}, [](FNARGS) -> Value { return float_range(c, X(0).as_float(), X(1).as_float(), 1.0); });
    e.add_std("range", {F, F, F}, [](FNARGS) -> Value { return float_range(c, X(0).as_float(), X(1).as_float(), X(2).as_float()); });
    for (const char* n : {"start", "get$start"}) e.add_std(n, {R}, [](FNARGS) -> Value { return Value(X(0).as_range().first); });
    // The end as the range stores it, whether or not it belongs to the range; is_inclusive tells
    // which.
    for (const char* n : {"end", "get$end"}) e.add_std(n, {R}, [](FNARGS) -> Value { return Value(X(0).as_range().second); });
    for (const char* n : {"is_inclusive", "get$is_inclusive"}) e.add_std(n, {R}, [](FNARGS) -> Value { return Value(X(0).kind() == Kind::RangeInclusive); });
    for (const char* n : {"is_exclusive", "get$is_exclusive"}) e.add_std(n, {R}, [](FNARGS) -> Value { return Value(X(0).kind() == Kind::Range); });
    e.add_std("contains", {R, I}, [](FNARGS) -> Value {
        auto [x, y] = X(0).as_range();
        int64_t v = X(1).as_int();
        // The lower bound belongs to either kind of range and the upper one only to an inclusive
        // range: 5 is in 1..=5 but not in 1..5.
        return Value(v >= x && (X(0).kind() == Kind::Range ? v < y : v <= y));
    });

    // ---- function pointers ----
    for (const char* n : {"name", "get$name"}) e.add_std(n, {FN}, [](FNARGS) -> Value { return Value(X(0).as_fn_ptr().name()); });
    for (const char* n : {"is_anonymous", "get$is_anonymous"}) e.add_std(n, {FN}, [](FNARGS) -> Value { return Value(X(0).as_fn_ptr().is_anonymous()); });

    // ---- bit fields ----
    e.add_std("get_bit", {I, I}, [](FNARGS) -> Value {
        // Bit 0 is the lowest and -1 the highest, as -1 + 64 is 63. Numbers outside -64 to 63
        // raise an error that shows the index as the script wrote it.
        int64_t i = X(1).as_int() < 0 ? X(1).as_int() + 64 : X(1).as_int();
        if (i < 0 || i >= 64) fail(c, "BitFieldBounds", fmt::format("Bit-field index {} out of bounds: only 64 bits in bit-field", X(1).as_int()));
        return Value(((uint64_t(X(0).as_int()) >> i) & 1) != 0);
    });
    e.add_std("set_bit", {I, I, B}, [](FNARGS) -> Value {
        int64_t i = X(1).as_int() < 0 ? X(1).as_int() + 64 : X(1).as_int();
        if (i < 0 || i >= 64) fail(c, "BitFieldBounds", fmt::format("Bit-field index {} out of bounds: only 64 bits in bit-field", X(1).as_int()));
        uint64_t v = uint64_t(X(0).as_int());
        // The mask is built from an unsigned 64-bit 1: a plain int would be too narrow for bits
        // from 32 up, and shifting a signed 1 into bit 63 is best avoided. Setting works with or,
        // clearing with the inverted mask, and the other bits stay as they are.
        v = X(2).as_bool() ? v | (1ull << i) : v & ~(1ull << i);
        X(0) = Value(int64_t(v));
        return {};
    }, true);
    // a field is a start bit (negative counts from the top bit) and a count, or a range
    e.add_std("get_bits", {I, I, I}, [](FNARGS) -> Value {
        auto [from, to] = bit_field(c, X(1).as_int(), X(2).as_int());
        return Value(get_bit_field(X(0).as_int(), from, to));
    });
    e.add_std("get_bits", {I, R}, [](FNARGS) -> Value {
        // A field given as a range is resolved by bit_span instead of bit_field; both deliver the
        // first bit and the bit after the last.
        auto [from, to] = bit_span(X(1), c.call_pos);
        return Value(get_bit_field(X(0).as_int(), from, to));
    });
    e.add_std("set_bits", {I, I, I, I}, [](FNARGS) -> Value {
        auto [from, to] = bit_field(c, X(1).as_int(), X(2).as_int());
        // The integer argument itself is replaced with the changed number, so the call alters the
        // script's variable and gives back ().
        X(0) = Value(set_bit_field(X(0).as_int(), from, to, X(3).as_int()));
        return {};
    }, true);
    e.add_std("set_bits", {I, R, I}, [](FNARGS) -> Value {
        auto [from, to] = bit_span(X(1), c.call_pos);
        X(0) = Value(set_bit_field(X(0).as_int(), from, to, X(2).as_int()));
        return {};
    }, true);
    e.add_std("bits", {I}, [](FNARGS) -> Value { return bit_array(X(0).as_int(), 0, 64); });
    e.add_std("bits", {I, I}, [](FNARGS) -> Value {
        // A length of 64 is more than can follow any start but 0, and bit_field cuts it at the top
        // bit, so the field runs from the start to bit 63: a start of -4 gives four values.
        auto [from, to] = bit_field(c, X(1).as_int(), 64);
        return bit_array(X(0).as_int(), from, to);
    });
    e.add_std("bits", {I, I, I}, [](FNARGS) -> Value {
        auto [from, to] = bit_field(c, X(1).as_int(), X(2).as_int());
        return bit_array(X(0).as_int(), from, to);
    });
    e.add_std("bits", {I, R}, [](FNARGS) -> Value {
        auto [from, to] = bit_span(X(1), c.call_pos);
        return bit_array(X(0).as_int(), from, to);
    });
}

}  // namespace qz::script::detail
