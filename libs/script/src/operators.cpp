// Operators on the standard kinds: arithmetic with overflow checks, the comparisons with their
// float rule, string, array, map and blob operators, timestamps, `in`, and the compound
// assignment rules that append in place.

#include "ops.h"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

namespace qz::script::detail {

// The names stand in the order of enum Op and must change with it: OpPow is 5 and names[5] is
// \"**\". The same text is used to look up host operators.
const char* op_name(int op) {
    static const char* names[] = {"+", "-", "*", "/", "%", "**", "<<", ">>", "&", "|", "^",
                                  "==", "!=", "<", "<=", ">", ">="};
    return op >= 0 && op < OpCount ? names[op] : "?";
}

void Ctx::stack_overflow(Position pos) { raise("StackOverflow", "Stack overflow", pos); }
void Ctx::too_many_operations(Position pos) { raise("TooManyOperations", "Too many operations", pos); }


// The arguments are only read, to write their types into the signature, so callers may cast away
// const for this call.
[[noreturn]] void fn_not_found(Ctx& c, std::string_view name, Value* const* args, uint32_t n, Position pos) {
    std::string sig = signature(c.eng, name, args, n);
    raise("FunctionNotFound", "Function not found: " + sig, pos, {{"function", Value(sig)}});
}

[[noreturn]] void mismatch(Ctx& c, const Value& v, const char* expecting, Position pos) {
    std::string actual = type_name(c.eng, v);
    raise("MismatchDataType", fmt::format("Data type incorrect: {} (expecting {})", actual, expecting), pos,
          {{"requested", Value(expecting)}, {"actual", Value(actual)}});
}

[[noreturn]] void indexing_type(Ctx& c, const Value& base, const Value& idx, Position pos) {
    std::string type = fmt::format("{} [{}]", type_name(c.eng, base), type_name(c.eng, idx));
    raise("IndexingType", "Indexer unavailable: " + type, pos, {{"type", Value(type)}});
}

// A limit of 0 means no limit, here and in the checks below, and a size equal to the limit still
// passes.
void check_string_size(Ctx& c, size_t n, Position pos) {
    if (c.eng.max_string && n > c.eng.max_string) raise("DataTooLarge", "Length of string too large", pos);
}
// Counts the keys of the union without building it: {x, y} with {y, z} gives 2 + 1 = 3. This lets
// the limit be tested before a merge.
size_t merged_size(const Map& a, const Map& b) {
    size_t n = a.size();
    for (const auto& [k, v] : b) n += !a.count(k);
    return n;
}

void check_map_size(Ctx& c, size_t n, Position pos) {
    if (c.eng.max_map && n > c.eng.max_map) raise("DataTooLarge", "Size of object map too large", pos);
}
// The limit matters only for a new key, so a full map can still have its existing entries written.
// The test is >= because one more entry is about to come. The reference lasts until the map next
// gains or loses an entry.
Value& map_slot(Ctx& c, Value& m, const Key& key, Position pos) {
    Map& map = m.map_mut();
    uint32_t i = map.index_of(key);
    if (i != Map::kNone) return map.entry(i).second;
    if (c.eng.max_map && map.size() >= c.eng.max_map) raise("DataTooLarge", "Size of object map too large", pos);
    return map.add(key).second;
}

void check_array_size(Ctx& c, size_t n, Position pos) {
    if (c.eng.max_array && n > c.eng.max_array) raise("DataTooLarge", "Size of array too large", pos);
}

// Measures a finished value including what is nested in it. The walk is skipped when neither limit
// is set or the value is no container.
void check_nested(Ctx& c, const Value& v, Position pos) {
    if ((!c.eng.max_array && !c.eng.max_map) || (!v.is_array() && !v.is_map())) return;
    DeepSize d = deep_size(v);
    if (c.eng.max_array && d.arrays > c.eng.max_array) raise("DataTooLarge", "Size of array too large", pos);
    if (c.eng.max_map && d.maps > c.eng.max_map) raise("DataTooLarge", "Size of object map too large", pos);
}

// Stops at the maximum: a sum that wrapped round to a small number would pass the limit checks.
static uint64_t sat_add(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// Works out the deep size a container would have after a change, before the change is made. With
// 10 in it, 3 removed and 5 added the result is 12, and a limit of 11 raises here. Without limits
// nothing is measured and the result is empty.
std::optional<DeepSize> room_for(Ctx& c, const Value& container, DeepSize added, DeepSize removed, Position pos) {
    if (!c.eng.max_array && !c.eng.max_map) return std::nullopt;
    DeepSize d = deep_size(container);
    // The removed part is capped at what is there, as the unsigned difference would otherwise
    // wrap.
    d.arrays = sat_add(d.arrays - std::min(d.arrays, removed.arrays), added.arrays);
    d.maps = sat_add(d.maps - std::min(d.maps, removed.maps), added.maps);
    if (c.eng.max_array && d.arrays > c.eng.max_array) raise("DataTooLarge", "Size of array too large", pos);
    if (c.eng.max_map && d.maps > c.eng.max_map) raise("DataTooLarge", "Size of object map too large", pos);
    return d;
}

// The size a value adds when put into a container: what it holds plus one for itself. A value with
// a deep array count of 2 adds 3 to an array; for a map the one goes to the map count.
DeepSize as_element(const Value& v, bool of_map) {
    DeepSize d = deep_size(v);
    return of_map ? DeepSize{d.arrays, sat_add(d.maps, 1)} : DeepSize{sat_add(d.arrays, 1), d.maps};
}

void data_race(Position pos) { raise("DataRace", "Data race detected on variable", pos); }

void data_race_on(const std::string& name, Position pos) {
    raise("DataRace", fmt::format("Data race detected on variable '{}'", name), pos, {{"variable", Value(name)}});
}

// ---- operators ---------------------------------------------------------------------------------

bool float_cmp(int op, double a, double b) {
    // The difference is measured relative to the larger operand, so 0.1 + 0.2 equals 0.3: about
    // 5.6e-17 / 0.3 is 1.9e-16, below epsilon at 2.2e-16. When the product is zero the divisor is
    // 1 and the test is absolute, so 0.0 equals 1e-17.
    double m = (a * b == 0) ? 1.0 : std::max(std::fabs(a), std::fabs(b));
    const double eps = DBL_EPSILON;
    switch (op) {
        case OpEq: return std::fabs(a - b) / m <= eps;
        case OpNe: return std::fabs(a - b) / m > eps;
        case OpLt: return (b - a) / m > eps;
        // The bound is negative so that <= also holds for values == calls equal, even when a is
        // slightly larger.
        case OpLe: return (b - a) / m > -eps;
        case OpGt: return (a - b) / m > eps;
        case OpGe: return (a - b) / m > -eps;
    }
    return false;
}

// Squares the base for each bit of the exponent and multiplies it in where the bit is set: for b =
// 5, binary 101, r becomes a and then a * a^4. An exponent of 0 gives 1 for any base.
static Value int_pow(int64_t a, int64_t b, Position pos) {
    if (b < 0) raise("Arithmetic", fmt::format("Integer raised to a negative power: {} ** {}", a, b), pos);
    int64_t r = 1, base = a;
    int64_t e = b;
    while (e > 0) {
        if (e & 1)
            if (__builtin_mul_overflow(r, base, &r)) raise("Arithmetic", fmt::format("Exponential overflow: {} ** {}", a, b), pos);
        e >>= 1;
        // No squaring after the last bit: 3 ** 32 fits, but a further step would compute 3^64 and
        // report an overflow for a valid result.
        if (e > 0 && __builtin_mul_overflow(base, base, &base))
            raise("Arithmetic", fmt::format("Exponential overflow: {} ** {}", a, b), pos);
    }
    return Value(r);
}

Value int_op(int op, int64_t a, int64_t b, Position pos) {
    int64_t r;
    switch (op) {
        case OpAdd:
            if (__builtin_add_overflow(a, b, &r)) raise("Arithmetic", fmt::format("Addition overflow: {} + {}", a, b), pos);
            return Value(r);
        case OpSub:
            if (__builtin_sub_overflow(a, b, &r)) raise("Arithmetic", fmt::format("Subtraction overflow: {} - {}", a, b), pos);
            return Value(r);
        case OpMul:
            if (__builtin_mul_overflow(a, b, &r)) raise("Arithmetic", fmt::format("Multiplication overflow: {} * {}", a, b), pos);
            return Value(r);
        case OpDiv:
            if (b == 0) raise("Arithmetic", fmt::format("Division by zero: {} / {}", a, b), pos);
            // The quotient would be 2^63, one more than the largest int64_t, and the C++ division
            // is undefined.
            if (a == INT64_MIN && b == -1) raise("Arithmetic", fmt::format("Division overflow: {} / {}", a, b), pos);
            return Value(a / b);
        case OpMod:
            // The remainder by -1 would be 0, but C++ leaves INT64_MIN % -1 undefined because the
            // quotient does not fit.
            if (b == 0 || (a == INT64_MIN && b == -1))
                raise("Arithmetic", fmt::format("Modulo division by zero or overflow: {} % {}", a, b), pos);
            return Value(a % b);
        case OpPow: return int_pow(a, b, pos);
        case OpShl:
        case OpShr: {
            bool left = op == OpShl;
            int64_t n = b;
            // A negative count shifts the other way: 8 << -2 is 8 >> 2, which is 2. INT64_MIN has
            // no positive counterpart, and 64 stands in for it since counts from 64 up all give
            // the same result.
            if (n < 0) {
                left = !left;
                n = n == INT64_MIN ? 64 : -n;
            }
            // Bits shifted out are dropped without an overflow error, and the unsigned cast keeps
            // a negative operand well defined. Counts of 64 or more are answered directly because
            // C++ does not define them.
            if (left) return Value(n >= 64 ? int64_t(0) : int64_t(uint64_t(a) << n));
            // The sign is kept: -8 >> 1 is -4, and a negative number shifted by 64 or more ends at
            // -1.
            return Value(n >= 64 ? (a < 0 ? int64_t(-1) : int64_t(0)) : (a >> n));
        }
        case OpBitAnd: return Value(a & b);
        case OpBitOr: return Value(a | b);
        case OpBitXor: return Value(a ^ b);
        case OpEq: return Value(a == b);
        case OpNe: return Value(a != b);
        case OpLt: return Value(a < b);
        case OpLe: return Value(a <= b);
        case OpGt: return Value(a > b);
        case OpGe: return Value(a >= b);
    }
    return {};
}

// Nothing here raises: division by zero follows floating-point rules instead of being an error as
// for integers. A unit result tells binary_op that the operator does not exist for floats.
static inline Value float_op(int op, double a, double b) {
    switch (op) {
        case OpAdd: return Value(a + b);
        case OpSub: return Value(a - b);
        case OpMul: return Value(a * b);
        case OpDiv: return Value(a / b);
        case OpMod: return Value(std::fmod(a, b));
        case OpPow: return Value(std::pow(a, b));
        case OpEq: case OpNe: case OpLt: case OpLe: case OpGt: case OpGe: return Value(float_cmp(op, a, b));
    }
    return Value();  // marker: not handled (shifts and bit operators)
}

// Relies on the six comparisons being the last operators in enum Op; an operator added after them
// would count as a comparison.
static bool is_cmp(int op) { return op >= OpEq; }

// c is negative, zero or positive, as from a three-way comparison. The default branch serves OpGe,
// so op must be a comparison.
static Value cmp_result(int op, int c) {
    switch (op) {
        case OpEq: return Value(c == 0);
        case OpNe: return Value(c != 0);
        case OpLt: return Value(c < 0);
        case OpLe: return Value(c <= 0);
        case OpGt: return Value(c > 0);
        default: return Value(c >= 0);
    }
}

std::string char_str(char32_t ch) {
    std::string s;
    append_utf8(s, ch);
    return s;
}

std::string remove_all(std::string_view s, std::string_view what) {
    // An empty pattern is found at each position without moving i on, so the loop below would
    // never end.
    if (what.empty()) return std::string(s);
    std::string out;
    // Works from left to right and does not look at the joined result again: removing \"ab\" from
    // \"aabb\" leaves \"ab\".
    size_t i = 0;
    while (true) {
        size_t k = s.find(what, i);
        if (k == std::string::npos) break;
        out.append(s, i, k - i);
        i = k + what.size();
    }
    out.append(s, i, std::string::npos);
    return out;
}

// Host-registered operator for custom kinds, or null.
static const NativeEntry* find_op(Ctx& c, int op, const Value& a, const Value& b) {
    Value* args[2] = {const_cast<Value*>(&a), const_cast<Value*>(&b)};
    return c.eng.resolve(op_name(op), args, 2);
}

// `t + s` and `t - s` with s in seconds; instants outside what a timestamp holds are an error.
static Value timestamp_shift(Ctx& c, const Value& t, const Value& s, int op, Position pos) {
    // Timestamps count nanoseconds, so 1.5 seconds become 1.5e9.
    double nanos = (s.is_int() ? double(s.as_int()) : s.as_float()) * 1e9;
    if (op == OpSub) nanos = -nanos;
    // This sum in double is only a range test, needed because converting a double outside int64_t
    // is undefined. The result comes from the integer addition, which keeps the nanoseconds a
    // double would round away and is itself checked for overflow.
    double at = double(t.as_timestamp()) + nanos;
    int64_t r;
    // 2^63 is exact as a double; a sum at or past it (or NaN) does not fit
    if (!(std::fabs(nanos) < 9223372036854775808.0) || !(std::fabs(at) < 9223372036854775808.0) ||
        __builtin_add_overflow(t.as_timestamp(), int64_t(nanos), &r))
        raise("Arithmetic", fmt::format("Timestamp overflow: timestamp {} {}", op == OpAdd ? '+' : '-', display(c, s, pos)),
              pos);
    return Value::timestamp(r);
}

// Elements are compared by the same rules as `==` in a script, so 1 equals 1.0 and host operators
// apply. A host operator that returns no bool counts as unequal.
bool values_equal(Ctx& c, const Value& a, const Value& b, Position pos) {
    Value r = binary_op(c, OpEq, a, b, pos);
    return r.is_bool() && r.as_bool();
}

// Tries the cases in a fixed order: two integers, mixed numbers, custom kinds, text, equal kinds,
// different kinds. A case that has no such operator falls through to FunctionNotFound at the end.
Value binary_op(Ctx& c, int op, const Value& a0, const Value& b0, Position pos) {
    // Shared values are looked through first, so the kinds tested below are those of the contents.
    const Value& a = a0.deref();
    const Value& b = b0.deref();
    Kind ka = a.kind(), kb = b.kind();
    if (ka == Kind::Int && kb == Kind::Int) return int_op(op, a.as_int(), b.as_int(), pos);
    // One float is enough to make the operation a float one. Integers beyond 2^53 may be rounded
    // on the way.
    if ((ka == Kind::Int || ka == Kind::Float) && (kb == Kind::Int || kb == Kind::Float)) {
        double x = ka == Kind::Int ? double(a.as_int()) : a.as_float();
        double y = kb == Kind::Int ? double(b.as_int()) : b.as_float();
        Value r = float_op(op, x, y);
        if (!r.is_unit()) return r;
        Value* args[2] = {const_cast<Value*>(&a), const_cast<Value*>(&b)};
        fn_not_found(c, op_name(op), args, 2, pos);
    }
    // A host operator comes before the built-in rules, so it can also replace joining with a
    // string or the default answers for different types.
    if (ka == Kind::Custom || kb == Kind::Custom) {
        if (const NativeEntry* e = find_op(c, op, a, b)) {
            // The native call takes pointers to non-const values, so it gets local ones and the
            // const operands are not handed out.
            Value x = a, y = b;
            Value* args[2] = {&x, &y};
            return invoke_native(c, *e, args, 2, pos);
        }
        if (op == OpAdd && (ka == Kind::String || kb == Kind::String)) {
            std::string s = display(c, a, pos);
            s += display(c, b, pos);
            check_string_size(c, s.size(), pos);
            return Value(std::move(s));
        }
        // Values of different types can be compared without a host operator: they are unequal and
        // no ordering holds. Two values of the same custom type need one, or the call fails.
        if (ka != kb || (ka == Kind::Custom && a.custom_type() != b.custom_type())) {
            if (op == OpEq) return Value(false);
            if (op == OpNe) return Value(true);
            if (is_cmp(op)) return Value(false);
        }
        Value* args[2] = {const_cast<Value*>(&a), const_cast<Value*>(&b)};
        fn_not_found(c, op_name(op), args, 2, pos);
    }
    // strings and chars
    bool sa = ka == Kind::String || ka == Kind::Char, sb = kb == Kind::String || kb == Kind::Char;
    // One string is enough to make `+` join display texts: \"a\" + 1 gives \"a1\". Two chars also
    // give a string, but a char and an integer do not get in here.
    if (op == OpAdd && (ka == Kind::String || kb == Kind::String || (ka == Kind::Char && kb == Kind::Char))) {
        // The bytes of the blob are taken as they are, not its display text. A char never meets a
        // blob here, so the other operand is a string and as_string fits.
        if (ka == Kind::Blob || kb == Kind::Blob) {
            const Blob& bl = ka == Kind::Blob ? a.as_blob() : b.as_blob();
            std::string_view str = ka == Kind::Blob ? b.as_string() : a.as_string();
            c.charge_bytes(bl.size() + str.size(), pos);
            check_string_size(c, bl.size() + str.size(), pos);
            std::string t(bl.begin(), bl.end());
            std::string s = ka == Kind::Blob ? t + std::string(str) : std::string(str) + t;
            return Value(std::move(s));
        }
        // With two strings the final length is known, so cost and limit are settled before
        // anything is built. Other operands have a length only after display, hence the check
        // further down.
        if (ka == Kind::String && kb == Kind::String) {
            c.charge_bytes(a.as_string().size() + b.as_string().size(), pos);
            check_string_size(c, a.as_string().size() + b.as_string().size(), pos);
        }
        std::string s = display(c, a, pos);
        s += display(c, b, pos);
        check_string_size(c, s.size(), pos);
        return Value(std::move(s));
    }
    if (sa && sb) {
        // A char is treated as a string of one character, so both can be compared with each other.
        // These two strings own the bytes that x and y point at and must outlive them.
        std::string xc = ka == Kind::Char ? char_str(a.as_char()) : std::string();
        std::string yc = kb == Kind::Char ? char_str(b.as_char()) : std::string();
        std::string_view x = ka == Kind::Char ? std::string_view(xc) : a.as_string();
        std::string_view y = kb == Kind::Char ? std::string_view(yc) : b.as_string();
        if (op == OpSub && ka == Kind::String) {
            c.charge_bytes(x.size(), pos);
            return Value(remove_all(x, y));
        }
        if (is_cmp(op)) {
            // The comparison reads no further than the shorter text, so only that much is charged.
            c.charge_bytes(std::min(x.size(), y.size()), pos);
            // Bytes are compared without decoding, as UTF-8 sorts bytewise in the order of its
            // code points.
            int k = x.compare(y);
            return cmp_result(op, k < 0 ? -1 : k > 0 ? 1 : 0);
        }
    }
    if (ka == kb || (ka == Kind::Range && kb == Kind::RangeInclusive) || (ka == Kind::RangeInclusive && kb == Kind::Range)) {
        switch (ka) {
            case Kind::Bool:
                if (is_cmp(op)) return cmp_result(op, int(a.as_bool()) - int(b.as_bool()));
                if (op == OpBitAnd) return Value(a.as_bool() && b.as_bool());
                if (op == OpBitOr) return Value(a.as_bool() || b.as_bool());
                if (op == OpBitXor) return Value(a.as_bool() != b.as_bool());
                break;
            case Kind::Unit:
                if (op == OpEq) return Value(true);
                if (is_cmp(op)) return Value(false);
                break;
            case Kind::Array:
                // Elements are compared through values_equal, which comes back here, so nested
                // arrays use up native stack level by level.
                c.check_stack(pos);
                if (op == OpAdd) {
                    c.charge_items(a.as_array().size() + b.as_array().size(), pos);
                    // The plain length is tested before the copy. The nested size is tested on the
                    // joined array, still a local value, so a failure leaves both operands as they
                    // were.
                    check_array_size(c, a.as_array().size() + b.as_array().size(), pos);
                    Array r = a.as_array();
                    r.insert(r.end(), b.as_array().begin(), b.as_array().end());
                    Value joined(std::move(r));
                    check_nested(c, joined, pos);
                    return joined;
                }
                if (op == OpEq || op == OpNe) {
                    const Array &x = a.as_array(), &y = b.as_array();
                    // Different lengths decide the answer without looking at elements, and the
                    // loop stops after the first difference. For [1, 2, 3] and [1, 5, 3] it
                    // compares two pairs and i = 2 is charged.
                    bool eq = x.size() == y.size();
                    size_t i = 0;
                    for (; eq && i < x.size(); ++i) eq = values_equal(c, x[i], y[i], pos);
                    c.charge_items(i, pos);
                    return Value(op == OpEq ? eq : !eq);
                }
                break;
            case Kind::Map:
                c.check_stack(pos);
                if (op == OpAdd) {
                    c.charge_items(a.as_map().size() + b.as_map().size(), pos);
                    check_map_size(c, merged_size(a.as_map(), b.as_map()), pos);
                    Map r = a.as_map();
                    // For a key in both maps the right operand wins: {a: 1, b: 2} + {b: 3} gives
                    // {a: 1, b: 3}.
                    for (const auto& [k, v] : b.as_map()) r[k] = v;
                    Value merged(std::move(r));
                    check_nested(c, merged, pos);
                    return merged;
                }
                if (op == OpEq || op == OpNe) {
                    const Map &x = a.as_map(), &y = b.as_map();
                    bool eq = x.size() == y.size();
                    size_t n = 0;
                    // Both maps iterate in key order, so equal maps show the same key at the same
                    // step and no lookup is needed. The sizes are equal when the loop runs, so
                    // testing one end is enough.
                    for (auto it = x.begin(), jt = y.begin(); eq && it != x.end(); ++it, ++jt, ++n)
                        eq = it->first == jt->first && values_equal(c, it->second, jt->second, pos);
                    c.charge_items(n, pos);
                    return Value(op == OpEq ? eq : !eq);
                }
                break;
            case Kind::Blob:
                if (op == OpAdd) {
                    c.charge_bytes(a.as_blob().size() + b.as_blob().size(), pos);
                    // Blobs are held to the array limit, one byte counting as one element.
                    check_array_size(c, a.as_blob().size() + b.as_blob().size(), pos);
                    Blob r = a.as_blob();
                    r.insert(r.end(), b.as_blob().begin(), b.as_blob().end());
                    return Value::blob(std::move(r));
                }
                if (op == OpEq || op == OpNe) {
                    c.charge_bytes(std::min(a.as_blob().size(), b.as_blob().size()), pos);
                    return Value((a.as_blob() == b.as_blob()) == (op == OpEq));
                }
                break;
            case Kind::Range:
            case Kind::RangeInclusive:
                if (op == OpEq || op == OpNe) {
                    // The two kinds of range are never equal, even where they cover the same
                    // integers, as 0..5 and 0..=4 do.
                    bool eq = ka == kb && a.as_range() == b.as_range();
                    return Value(op == OpEq ? eq : !eq);
                }
                break;
            case Kind::FnPtr:
                if (op == OpEq || op == OpNe) {
                    // Only the names are compared, nothing else the pointers may hold.
                    bool eq = a.as_fn_ptr().name() == b.as_fn_ptr().name();
                    return Value(op == OpEq ? eq : !eq);
                }
                break;
            case Kind::Timestamp:
                if (is_cmp(op)) return cmp_result(op, a.as_timestamp() < b.as_timestamp() ? -1 : a.as_timestamp() > b.as_timestamp());
                if (op == OpSub) {
                    int64_t d;
                    // The difference is taken in integers and rounded once, on conversion to
                    // seconds. Subtracting doubles is left for differences that overflow int64_t.
                    if (!__builtin_sub_overflow(a.as_timestamp(), b.as_timestamp(), &d)) return Value(double(d) / 1e9);
                    return Value((double(a.as_timestamp()) - double(b.as_timestamp())) / 1e9);
                }
                break;
            default: break;
        }
    } else {
        // Only a timestamp on the left can be shifted; a number plus a timestamp ends in
        // FunctionNotFound.
        if (ka == Kind::Timestamp && (kb == Kind::Int || kb == Kind::Float) && (op == OpAdd || op == OpSub))
            return timestamp_shift(c, a, b, op, pos);
        // Comparing different kinds is no error: 1 == \"1\" and 1 < \"1\" are both false, and only
        // != is true.
        if (op == OpEq) return Value(false);
        if (op == OpNe) return Value(true);
        if (is_cmp(op)) return Value(false);
    }
    Value* args[2] = {const_cast<Value*>(&a), const_cast<Value*>(&b)};
    fn_not_found(c, op_name(op), args, 2, pos);
}

// One operand of a binary node: a local slot read in place, a folded constant, or an evaluated expression
// kept in `temp`. Null when evaluating it set a control flag.

bool contains(Ctx& c, const Value& container, const Value& x, Position pos) {
    // A kind of container or element without a built-in rule leaves the switch by break and goes
    // on to a host function named \"contains\".
    const Value& k = container.deref();
    switch (k.kind()) {
        case Kind::Array: {
            const Array& a = k.as_array();
            size_t i = 0;
            while (i < a.size() && !values_equal(c, a[i], x, pos)) ++i;
            c.charge_items(i, pos);
            return i < a.size();
        }
        case Kind::Map:
            // Tests the keys, not the values. A char is looked up as the string of that one
            // character.
            if (x.is_string()) return k.as_map().count(Key(x)) > 0;
            if (x.is_char()) return k.as_map().count(char_str(x.as_char())) > 0;
            break;
        case Kind::String:
            c.charge_bytes(k.as_string().size(), pos);
            if (x.is_string()) return k.as_string().find(x.as_string()) != std::string_view::npos;
            if (x.is_char()) return k.as_string().find(char_str(x.as_char())) != std::string_view::npos;
            break;
        case Kind::Range:
            // The end is left out here and included in the next case, so 5 is in 0..=5 but not in
            // 0..5.
            if (x.is_int()) return x.as_int() >= k.as_range().first && x.as_int() < k.as_range().second;
            break;
        case Kind::RangeInclusive:
            if (x.is_int()) return x.as_int() >= k.as_range().first && x.as_int() <= k.as_range().second;
            break;
        case Kind::Blob:
            // The cast keeps the low 8 bits, so 321 would match a byte of 65; the range test after
            // it rules such numbers out.
            if (x.is_int()) return std::find(k.as_blob().begin(), k.as_blob().end(), uint8_t(x.as_int())) != k.as_blob().end() && x.as_int() >= 0 && x.as_int() < 256;
            break;
        default: break;
    }
    Value a = k, b = x;
    Value* args[2] = {&a, &b};
    const NativeEntry* e = c.eng.resolve("contains", args, 2);
    if (!e) fn_not_found(c, "contains", args, 2, pos);
    Value r = invoke_native(c, *e, args, 2, pos);
    return r.is_bool() && r.as_bool();
}


// Returns the new value for the target and does not store it. On the in-place paths `old` has been
// moved from by then, so the caller must write the result back.
Value apply_op(Ctx& c, int op, Value& old, Value rhs, Position pos) {
    // Plain `=` has op -1 and takes the right side as it is.
    if (op < 0) return rhs;
    if (op == OpAdd) {
        // in-place appends keep building strings and arrays linear
        if (old.is_string() && (rhs.is_string() || rhs.is_char() || (!rhs.is_blob()))) {
            // Only kinds with simple text are appended in place. A string += array, for one, goes
            // on to binary_op, which builds a new string.
            if (rhs.is_string() || rhs.is_char() || rhs.is_int() || rhs.is_float() || rhs.is_bool() || rhs.is_unit()) {
                std::string tail = display(c, rhs, pos);
                check_string_size(c, old.as_string().size() + tail.size(), pos);
                // Moving takes the string out of `old` without making a second holder of it, which
                // lets the append work on the existing text.
                Value v = std::move(old);
                v.string_mut() += tail;
                return v;
            }
        }
        // limits are checked before the target is touched, so a failed append leaves it as it was
        if (old.is_array()) {
            // An array on the right is appended element by element, not nested: [1] += [2, 3] has
            // three elements. Another kind of value adds one.
            size_t add = rhs.is_array() ? rhs.as_array().size() : 1;
            c.charge_items(add, pos);
            check_array_size(c, old.as_array().size() + add, pos);
            // Measured while `old` is still whole, because this can raise. An appended array
            // brings its contents only; a single value also counts itself.
            auto size = room_for(c, old, rhs.is_array() ? deep_size(rhs) : as_element(rhs), {}, pos);
            Value v = std::move(old);
            Array& a = v.array_mut();
            if (rhs.is_array()) a.insert(a.end(), rhs.as_array().begin(), rhs.as_array().end());
            else a.push_back(std::move(rhs));
            // Stores the size already worked out, so the grown array need not be walked again for
            // it. Without limits there is none to store.
            if (size) set_deep_cache(v, *size);
            return v;
        }
        if (old.is_blob()) {
            // A blob takes a number as one byte, or the bytes of a string or blob. Other kinds are
            // refused here, before `old` is moved.
            if (!rhs.is_int() && !rhs.is_string() && !rhs.is_blob()) {
                Value* args[2] = {&old, &rhs};
                fn_not_found(c, "+=", args, 2, pos);
            }
            size_t add = rhs.is_string() ? rhs.as_string().size() : rhs.is_blob() ? rhs.as_blob().size() : 1;
            c.charge_bytes(add, pos);
            check_array_size(c, old.as_blob().size() + add, pos);
            Value v = std::move(old);
            Blob& b = v.blob_mut();
            // Only the low 8 bits of the number are kept, so 257 appends 1.
            if (rhs.is_int()) b.push_back(uint8_t(rhs.as_int()));
            else if (rhs.is_string()) b.insert(b.end(), rhs.as_string().begin(), rhs.as_string().end());
            else b.insert(b.end(), rhs.as_blob().begin(), rhs.as_blob().end());
            return v;
        }
        if (old.is_map() && rhs.is_map()) {
            c.charge_items(rhs.as_map().size(), pos);
            check_map_size(c, merged_size(old.as_map(), rhs.as_map()), pos);
            Value v = std::move(old);
            Map& m = v.map_mut();
            for (auto& [k, x] : rhs.as_map()) m[k] = x;
            check_nested(c, v, pos);
            return v;
        }
    }
    // Everything else makes a new value and only reads `old`, so x -= 1 is worked out as x - 1.
    return binary_op(c, op, old, rhs, pos);
}

// Assigns through the last access of a chain on its parent value.

Value arith_op(Ctx& c, int op, const Value& a, const Value& b, Position pos) {
    // Here the operator is known only at run time while arith takes it as a template argument, so
    // the switch picks the instance. Operators without one go straight to binary_op.
    switch (op) {
        case OpAdd: return arith<OpAdd>(c, a, b, pos);
        case OpSub: return arith<OpSub>(c, a, b, pos);
        case OpMul: return arith<OpMul>(c, a, b, pos);
        case OpDiv: return arith<OpDiv>(c, a, b, pos);
        default: return binary_op(c, op, a, b, pos);
    }
}

}  // namespace qz::script::detail
