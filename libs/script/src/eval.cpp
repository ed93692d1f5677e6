// The evaluator: node `eval`s, calls of script functions, natives and function pointers, operators,
// indexing, properties, assignment chains and method dispatch.
//
// Sections: helpers · operators · variables · calls · indexing and properties · chains and
// assignment · method calls · closures · control flow.

#include "lexer.h"
#include "nodes.h"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace qz::script::detail {

// The table is indexed by the operator code, so its order must follow the Op enum exactly. find_op
// also uses these strings as the lookup names for host operators, which means a shifted entry
// would call the wrong function and not merely print the wrong symbol.
const char* op_name(int op) {
    static const char* names[] = {"+", "-", "*", "/", "%", "**", "<<", ">>", "&", "|", "^",
                                  "==", "!=", "<", "<=", ">", ">="};
    return op >= 0 && op < OpCount ? names[op] : "?";
}

void Ctx::stack_overflow(Position pos) { raise("StackOverflow", "Stack overflow", pos); }
void Ctx::too_many_operations(Position pos) { raise("TooManyOperations", "Too many operations", pos); }


// Builds the signature from the types of the actual arguments and raises it both in the message
// and as the "function" detail. Callers pass pointers to their argument values, so those values
// must still be alive at this point.
[[noreturn]] void fn_not_found(Ctx& c, std::string_view name, Value* const* args, uint32_t n, Position pos) {
    std::string sig = signature(c.eng, name, args, n);
    raise("FunctionNotFound", "Function not found: " + sig, pos, {{"function", Value(sig)}});
}

// The pairs at the end are the error's details. When a script catches the error, error_value
// copies them into the map the handler receives, so the key names are visible to scripts.
[[noreturn]] static void mismatch(Ctx& c, const Value& v, const char* expecting, Position pos) {
    std::string actual = type_name(c.eng, v);
    raise("MismatchDataType", fmt::format("Data type incorrect: {} (expecting {})", actual, expecting), pos,
          {{"requested", Value(expecting)}, {"actual", Value(actual)}});
}

[[noreturn]] static void indexing_type(Ctx& c, const Value& base, const Value& idx, Position pos) {
    std::string type = fmt::format("{} [{}]", type_name(c.eng, base), type_name(c.eng, idx));
    raise("IndexingType", "Indexer unavailable: " + type, pos, {{"type", Value(type)}});
}

// A limit of zero switches the check off, here and in the map and array checks. These helpers
// report c.call_pos, the position invoke_native stores for the running native call, because they
// are not given a position of their own.
void check_string_size(Ctx& c, size_t n) {
    if (c.eng.max_string && n > c.eng.max_string) raise("DataTooLarge", "Length of string too large", c.call_pos);
}
// Counts the keys of the union without building it, so a limit can be checked before anything is
// copied. For {a, b} merged with {b, c} it starts at 2, skips b, adds c and returns 3.
size_t merged_size(const Map& a, const Map& b) {
    size_t n = a.size();
    for (const auto& [k, v] : b) n += !a.count(k);
    return n;
}

void check_map_size(Ctx& c, size_t n) {
    if (c.eng.max_map && n > c.eng.max_map) raise("DataTooLarge", "Size of object map too large", c.call_pos);
}
// Returns the entry for writing and inserts a unit value when the key is absent. Only a new key
// can hit the limit: a full map still lets its existing keys be overwritten. The test comes before
// map[key], so a refused key leaves the map as it was.
static Value& map_slot(Ctx& c, Value& m, const std::string& key) {
    Map& map = m.map_mut();
    if (c.eng.max_map && map.size() >= c.eng.max_map && !map.count(key))
        raise("DataTooLarge", "Size of object map too large", c.call_pos);
    return map[key];
}

void check_array_size(Ctx& c, size_t n) {
    if (c.eng.max_array && n > c.eng.max_array) raise("DataTooLarge", "Size of array too large", c.call_pos);
}

[[noreturn]] [[gnu::cold]] static void data_race_on(const std::string& name, Position pos) {
    raise("DataRace", fmt::format("Data race detected on variable '{}'", name), pos, {{"variable", Value(name)}});
}

// Reads a variable without copying it. A plain slot is returned as it is, and a shared one yields
// the value inside its cell. A borrowed cell belongs to a method call in progress on that variable
// (see Borrow in dispatch_method), so reading it then raises DataRace. The reference stays tied to
// the slot or cell.
static inline const Value& read_slot(const Value& v, const std::string& name, Position pos) {
    if (v.is_shared()) {
        if (v.shared_borrowed()) [[unlikely]] data_race_on(name, pos);
        return v.shared_inner();
    }
    return v;
}

// ---- operators ---------------------------------------------------------------------------------

static bool float_cmp(int op, double a, double b) {
    // The difference is scaled by the larger magnitude, which makes the tolerance relative. When
    // the product is zero the scale is 1 and the tolerance is absolute, which also avoids dividing
    // by zero for 0 == 0. For 0.1 + 0.2 against 0.3 the difference is about 5.6e-17, or 1.9e-16
    // after scaling, which is below DBL_EPSILON (2.2e-16), so the two compare equal.
    double m = (a * b == 0) ? 1.0 : std::max(std::fabs(a), std::fabs(b));
    const double eps = DBL_EPSILON;
    switch (op) {
        case OpEq: return std::fabs(a - b) / m <= eps;
        case OpNe: return std::fabs(a - b) / m > eps;
        case OpLt: return (b - a) / m > eps;
        case OpLe: return (b - a) / m > -eps;
        case OpGt: return (a - b) / m > eps;
        case OpGe: return (a - b) / m > -eps;
    }
    return false;
}

// Raises to a power by repeated squaring, multiplying r by base for each set bit of the exponent.
// For 3 ** 5 the bits are 101: r becomes 3, base goes 9 then 81, and r ends as 243. Negative
// exponents are refused because the result would not be an integer.
static Value int_pow(int64_t a, int64_t b, Position pos) {
    if (b < 0) raise("Arithmetic", fmt::format("Integer raised to a negative power: {} ** {}", a, b), pos);
    int64_t r = 1, base = a;
    int64_t e = b;
    while (e > 0) {
        if (e & 1)
            if (__builtin_mul_overflow(r, base, &r)) raise("Arithmetic", fmt::format("Exponential overflow: {} ** {}", a, b), pos);
        e >>= 1;
        // The base is squared only while exponent bits remain. Without the e > 0 test a valid
        // result could be reported as an overflow: 2 ** 62 uses 2^32 as its last base, and one
        // more squaring would exceed 64 bits.
        if (e > 0 && __builtin_mul_overflow(base, base, &base))
            raise("Arithmetic", fmt::format("Exponential overflow: {} ** {}", a, b), pos);
    }
    return Value(r);
}

// The complete integer operator set, with each overflow turned into an Arithmetic error that shows
// both operands. BinNode and arith try their own inline versions first and come here when those
// fail, so this is where the message for an overflow is produced.
static inline Value int_op(int op, int64_t a, int64_t b, Position pos) {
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
            // INT64_MIN / -1 is 2^63, which does not fit, and the division itself is undefined
            // behaviour in C++. It has to be excluded before a / b runs, and the same holds for
            // the remainder below.
            if (a == INT64_MIN && b == -1) raise("Arithmetic", fmt::format("Division overflow: {} / {}", a, b), pos);
            return Value(a / b);
        case OpMod:
            if (b == 0 || (a == INT64_MIN && b == -1))
                raise("Arithmetic", fmt::format("Modulo division by zero or overflow: {} % {}", a, b), pos);
            return Value(a % b);
        case OpPow: return int_pow(a, b, pos);
        case OpShl:
        case OpShr: {
            bool left = op == OpShl;
            int64_t n = b;
            // A negative count shifts the other way, so 8 << -2 becomes 8 >> 2 and gives 2.
            // INT64_MIN cannot be negated, so it is replaced by 64, which the lines below treat
            // like any count that moves every bit out.
            if (n < 0) {
                left = !left;
                n = n == INT64_MIN ? 64 : -n;
            }
            // Shifting by 64 or more is undefined in C++, so those counts are answered directly:
            // zero to the left, and to the right zero or -1 depending on the sign. The left shift
            // goes through uint64_t so that bits can move through the sign position.
            if (left) return Value(n >= 64 ? int64_t(0) : int64_t(uint64_t(a) << n));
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

// Arithmetic follows the floating-point rules, so division by zero raises nothing here.
// Comparisons go through float_cmp and carry its tolerance. A unit result tells binary_op that the
// operator does not exist for floats.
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

// Relies on the enum listing all comparisons from OpEq onwards, after the arithmetic and bit
// operators. BinNode makes the same assumption when it selects its float path.
static bool is_cmp(int op) { return op >= OpEq; }

// Translates a three-way result (negative, zero, positive) into the answer for one comparison
// operator. The default branch is OpGe, so callers must have checked is_cmp first.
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

static std::string char_str(char32_t ch) {
    std::string s;
    append_utf8(s, ch);
    return s;
}

static std::string remove_all(std::string s, std::string_view what) {
    // An empty pattern is found at every position without advancing i, so the loop below would not
    // end. For "banana" without "an" the loop keeps "b", jumps from 1 to 3, finds the next match
    // right there, jumps to 5 and appends the final "a", giving "ba".
    if (what.empty()) return s;
    std::string out;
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
    // The offset is worked out in double nanoseconds, so fractional seconds are allowed: 1.5
    // becomes 1500000000. The range tests on nanos and on the approximate sum run before the cast
    // to int64_t, because converting an out-of-range double is undefined. The exact integer
    // addition then decides the cases near the limit.
    double nanos = (s.is_int() ? double(s.as_int()) : s.as_float()) * 1e9;
    if (op == OpSub) nanos = -nanos;
    double at = double(t.as_timestamp()) + nanos;
    int64_t r;
    // 2^63 is exact as a double; a sum at or past it (or NaN) does not fit
    if (!(std::fabs(nanos) < 9223372036854775808.0) || !(std::fabs(at) < 9223372036854775808.0) ||
        __builtin_add_overflow(t.as_timestamp(), int64_t(nanos), &r))
        raise("Arithmetic", fmt::format("Timestamp overflow: timestamp {} {}", op == OpAdd ? '+' : '-', display(c, s, pos)),
              pos);
    return Value::timestamp(r);
}

// Equality as the operator == sees it, including host-registered versions. A result that is not a
// bool counts as unequal. Arrays and maps call this for their elements and so recurse through
// binary_op, which is why binary_op checks the stack for those kinds.
bool values_equal(Ctx& c, const Value& a, const Value& b, Position pos) {
    Value r = binary_op(c, OpEq, a, b, pos);
    return r.is_bool() && r.as_bool();
}

// The general operator path, tried in a fixed order: integers, mixed numbers, custom kinds,
// strings and chars, equal kinds, then different kinds. Each stage returns only for the operators
// it knows, and whatever is left raises FunctionNotFound with both operand types. Shared operands
// are unwrapped first, so the kinds tested below are those of the inner values.
Value binary_op(Ctx& c, int op, const Value& a0, const Value& b0, Position pos) {
    const Value& a = a0.deref();
    const Value& b = b0.deref();
    Kind ka = a.kind(), kb = b.kind();
    if (ka == Kind::Int && kb == Kind::Int) return int_op(op, a.as_int(), b.as_int(), pos);
    if ((ka == Kind::Int || ka == Kind::Float) && (kb == Kind::Int || kb == Kind::Float)) {
        // An integer next to a float is converted to double, so 1 + 0.5 gives 1.5. Shifts and bit
        // operators come back from float_op as unit and are reported as an unknown function for
        // these types.
        double x = ka == Kind::Int ? double(a.as_int()) : a.as_float();
        double y = kb == Kind::Int ? double(b.as_int()) : b.as_float();
        Value r = float_op(op, x, y);
        if (!r.is_unit()) return r;
        Value* args[2] = {const_cast<Value*>(&a), const_cast<Value*>(&b)};
        fn_not_found(c, op_name(op), args, 2, pos);
    }
    if (ka == Kind::Custom || kb == Kind::Custom) {
        // A host operator takes precedence over the built-in rules as soon as one side is custom.
        // It receives copies, since native functions take mutable pointers and a change there must
        // not reach the operands.
        if (const NativeEntry* e = find_op(c, op, a, b)) {
            Value x = a, y = b;
            Value* args[2] = {&x, &y};
            return invoke_native(c, *e, args, 2, pos);
        }
        if (op == OpAdd && (ka == Kind::String || kb == Kind::String)) {
            std::string s = display(c, a, pos);
            s += display(c, b, pos);
            check_string_size(c, s.size());
            return Value(std::move(s));
        }
        // Without a registered operator, values of different types still compare: they are
        // unequal, and every ordering is false. Two values of the same custom type have no such
        // default and raise FunctionNotFound.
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
    if (op == OpAdd && (ka == Kind::String || kb == Kind::String || (ka == Kind::Char && kb == Kind::Char))) {
        // The enclosing test requires a string somewhere in the pair, so when one side is a blob
        // the other is certain to be a string and as_string is valid. The blob's bytes are joined
        // unchanged and in operand order.
        if (ka == Kind::Blob || kb == Kind::Blob) {
            const Blob& bl = ka == Kind::Blob ? a.as_blob() : b.as_blob();
            std::string_view str = ka == Kind::Blob ? b.as_string() : a.as_string();
            c.charge_bytes(bl.size() + str.size(), pos);
            check_string_size(c, bl.size() + str.size());
            std::string t(bl.begin(), bl.end());
            std::string s = ka == Kind::Blob ? t + std::string(str) : std::string(str) + t;
            return Value(std::move(s));
        }
        if (ka == Kind::String && kb == Kind::String) {
            // With two strings the final length is known in advance, so the cost is charged and
            // the limit checked before any text is built. For other operands the length is only
            // known after display, and the check follows the concatenation.
            c.charge_bytes(a.as_string().size() + b.as_string().size(), pos);
            check_string_size(c, a.as_string().size() + b.as_string().size());
        }
        std::string s = display(c, a, pos);
        s += display(c, b, pos);
        check_string_size(c, s.size());
        return Value(std::move(s));
    }
    if (sa && sb) {
        // A char is encoded into a local string so that both sides can be handled as string_views.
        // xc and yc own that text and must outlive x and y.
        std::string xc = ka == Kind::Char ? char_str(a.as_char()) : std::string();
        std::string yc = kb == Kind::Char ? char_str(b.as_char()) : std::string();
        std::string_view x = ka == Kind::Char ? std::string_view(xc) : a.as_string();
        std::string_view y = kb == Kind::Char ? std::string_view(yc) : b.as_string();
        if (op == OpSub && ka == Kind::String) {
            c.charge_bytes(x.size(), pos);
            return Value(remove_all(std::string(x), y));
        }
        if (is_cmp(op)) {
            c.charge_bytes(std::min(x.size(), y.size()), pos);
            // string_view compares the bytes as unsigned values, and for UTF-8 that order equals
            // the order of the code points, so no decoding is needed. The result is reduced to -1,
            // 0 or 1 for cmp_result.
            int k = x.compare(y);
            return cmp_result(op, k < 0 ? -1 : k > 0 ? 1 : 0);
        }
    }
    // The two range kinds are let in together so that ranges follow one rule: == and != work and
    // are unequal across the two kinds, while an ordering such as < raises. Left to the branch for
    // different kinds, such an ordering would quietly return false.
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
                c.check_stack(pos);
                if (op == OpAdd) {
                    c.charge_items(a.as_array().size() + b.as_array().size(), pos);
                    check_array_size(c, a.as_array().size() + b.as_array().size());
                    Array r = a.as_array();
                    r.insert(r.end(), b.as_array().begin(), b.as_array().end());
                    check_array_size(c, r.size());
                    return Value(std::move(r));
                }
                if (op == OpEq || op == OpNe) {
                    const Array &x = a.as_array(), &y = b.as_array();
                    bool eq = x.size() == y.size();
                    size_t i = 0;
                    // i ends as the number of element pairs actually compared, and that is what
                    // gets charged. For [1, 2, 3] == [1, 9, 3] the second pair differs, the loop
                    // stops with i at 2, and the third elements are not looked at.
                    for (; eq && i < x.size(); ++i) eq = values_equal(c, x[i], y[i], pos);
                    c.charge_items(i, pos);
                    return Value(op == OpEq ? eq : !eq);
                }
                break;
            case Kind::Map:
                c.check_stack(pos);
                if (op == OpAdd) {
                    c.charge_items(a.as_map().size() + b.as_map().size(), pos);
                    // The limit applies to the merged size, so a key present on both sides counts
                    // once. In the copy below the right-hand value replaces the left-hand one for
                    // such keys.
                    check_map_size(c, merged_size(a.as_map(), b.as_map()));
                    Map r = a.as_map();
                    for (auto& [k, v] : b.as_map()) r[k] = v;
                    return Value(std::move(r));
                }
                if (op == OpEq || op == OpNe) {
                    const Map &x = a.as_map(), &y = b.as_map();
                    bool eq = x.size() == y.size();
                    size_t n = 0;
                    // Walks both maps in step, which needs a Map type that visits equal key sets
                    // in the same order. The size comparison above also protects jt: with equal
                    // sizes it cannot run past the end before it does.
                    for (auto it = x.begin(), jt = y.begin(); eq && it != x.end(); ++it, ++jt, ++n)
                        eq = it->first == jt->first && values_equal(c, it->second, jt->second, pos);
                    c.charge_items(n, pos);
                    return Value(op == OpEq ? eq : !eq);
                }
                break;
            case Kind::Blob:
                if (op == OpAdd) {
                    c.charge_bytes(a.as_blob().size() + b.as_blob().size(), pos);
                    check_array_size(c, a.as_blob().size() + b.as_blob().size());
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
                    bool eq = ka == kb && a.as_range() == b.as_range();
                    return Value(op == OpEq ? eq : !eq);
                }
                break;
            case Kind::FnPtr:
                if (op == OpEq || op == OpNe) {
                    bool eq = a.as_fn_ptr().name() == b.as_fn_ptr().name();
                    return Value(op == OpEq ? eq : !eq);
                }
                break;
            case Kind::Timestamp:
                if (is_cmp(op)) return cmp_result(op, a.as_timestamp() < b.as_timestamp() ? -1 : a.as_timestamp() > b.as_timestamp());
                if (op == OpSub) {
                    int64_t d;
                    // The difference is in nanoseconds and is returned as seconds in a float, so
                    // 2500000000 becomes 2.5. If the exact subtraction overflows, the next line
                    // subtracts the two values as doubles and accepts the rounding.
                    if (!__builtin_sub_overflow(a.as_timestamp(), b.as_timestamp(), &d)) return Value(double(d) / 1e9);
                    return Value((double(a.as_timestamp()) - double(b.as_timestamp())) / 1e9);
                }
                break;
            default: break;
        }
    } else {
        if (ka == Kind::Timestamp && (kb == Kind::Int || kb == Kind::Float) && (op == OpAdd || op == OpSub))
            return timestamp_shift(c, a, b, op, pos);
        if (op == OpEq) return Value(false);
        if (op == OpNe) return Value(true);
        if (is_cmp(op)) return Value(false);
    }
    Value* args[2] = {const_cast<Value*>(&a), const_cast<Value*>(&b)};
    fn_not_found(c, op_name(op), args, 2, pos);
}

// One operand of a binary node: a local slot read in place, a folded constant, or an evaluated expression
// kept in `temp`. Null when evaluating it set a control flag.
template <int K>
[[gnu::always_inline]] inline const Value* bin_operand(Ctx& c, std::uint32_t slot, const NodeP& node,
                                                        const Value& constant, Value& temp) {
    // The kind of operand is fixed at compile time, so a local or a constant costs neither a
    // virtual call nor a copy. The returned pointer refers to the slot, the node's constant or
    // temp, and is valid only while those remain unchanged.
    if constexpr (K == LocalOperand) {
        const Value& s = c.slots[slot];
        return s.is_shared() ? &read_slot(s, static_cast<const LocalNode*>(node.get())->name, node->pos) : &s;
    } else if constexpr (K == ConstOperand) {
        return &constant;
    } else {
        temp = node->eval(c);
        if (c.ctrl) [[unlikely]] return nullptr;
        return &temp;
    }
}

// Evaluates left before right and handles integer pairs inline. The left operand may point
// straight at a local slot, so the combinations instantiated below pair a local on the left only
// with a local or a constant on the right. An arbitrary expression there could assign the variable
// between the two reads.
template <int OP, int LK, int RK> Value BinNode<OP, LK, RK>::eval(Ctx& c) const {
    Value ta, tb;
    const Value* pa = bin_operand<LK>(c, lslot, l, lc, ta);
    if (!pa) [[unlikely]] return {};
    const Value* pb = bin_operand<RK>(c, rslot, r, rc, tb);
    if (!pb) [[unlikely]] return {};
    const Value& a = *pa;
    const Value& b = *pb;
    if (a.kind() == Kind::Int && b.kind() == Kind::Int) [[likely]] {
        int64_t x = a.as_int(), y = b.as_int(), res;
        if constexpr (OP == OpAdd) {
            if (!__builtin_add_overflow(x, y, &res)) return Value(res);
        } else if constexpr (OP == OpSub) {
            if (!__builtin_sub_overflow(x, y, &res)) return Value(res);
        } else if constexpr (OP == OpMul) {
            if (!__builtin_mul_overflow(x, y, &res)) return Value(res);
        } else if constexpr (OP == OpDiv) {
            if (y != 0 && !(x == INT64_MIN && y == -1)) return Value(x / y);
        } else if constexpr (OP == OpMod) {
            if (y != 0 && !(x == INT64_MIN && y == -1)) return Value(x % y);
        } else if constexpr (OP == OpLt) {
            return Value(x < y);
        } else if constexpr (OP == OpLe) {
            return Value(x <= y);
        } else if constexpr (OP == OpGt) {
            return Value(x > y);
        } else if constexpr (OP == OpGe) {
            return Value(x >= y);
        } else if constexpr (OP == OpEq) {
            return Value(x == y);
        } else if constexpr (OP == OpNe) {
            return Value(x != y);
        } else if constexpr (OP == OpBitAnd) {
            return Value(x & y);
        } else if constexpr (OP == OpBitOr) {
            return Value(x | y);
        } else if constexpr (OP == OpBitXor) {
            return Value(x ^ y);
        }
        // Reached when an inline case above refused the operands, and for the power and shift
        // operators, which have no inline case. int_op repeats the work and raises the exact
        // error, so the fast cases need no error code.
        return int_op(OP, x, y, pos);
    }
    // Depends on the enum order: OpAdd to OpDiv come first and the comparisons last. Remainder and
    // power on floats, and the bit operators, are left to binary_op. Two integers cannot reach
    // this block, so at least one side is a float.
    if constexpr (OP <= OpDiv || OP >= OpEq) {
        Kind ka = a.kind(), kb = b.kind();
        if ((ka == Kind::Float || ka == Kind::Int) && (kb == Kind::Float || kb == Kind::Int)) {
            double x = ka == Kind::Float ? a.as_float() : double(a.as_int());
            double y = kb == Kind::Float ? b.as_float() : double(b.as_int());
            if constexpr (OP == OpAdd) return Value(x + y);
            else if constexpr (OP == OpSub) return Value(x - y);
            else if constexpr (OP == OpMul) return Value(x * y);
            else if constexpr (OP == OpDiv) return Value(x / y);
            else return Value(float_cmp(OP, x, y));
        }
    }
    return binary_op(c, OP, a, b, pos);
}

// The same inline arithmetic as BinNode, for operands that are already at hand. It is instantiated
// only for + - * and /, so the final else in the float block can only mean division. Integer
// division has no inline case and goes directly to int_op, which checks for zero.
template <int OP> static inline Value arith(Ctx& c, const Value& a, const Value& b, Position pos) {
    if (a.kind() == Kind::Int && b.kind() == Kind::Int) {
        int64_t x = a.as_int(), y = b.as_int(), r;
        if constexpr (OP == OpAdd) {
            if (!__builtin_add_overflow(x, y, &r)) return Value(r);
        } else if constexpr (OP == OpSub) {
            if (!__builtin_sub_overflow(x, y, &r)) return Value(r);
        } else if constexpr (OP == OpMul) {
            if (!__builtin_mul_overflow(x, y, &r)) return Value(r);
        }
        return int_op(OP, x, y, pos);
    }
    Kind ka = a.kind(), kb = b.kind();
    if ((ka == Kind::Float || ka == Kind::Int) && (kb == Kind::Float || kb == Kind::Int)) {
        double x = ka == Kind::Float ? a.as_float() : double(a.as_int());
        double y = kb == Kind::Float ? b.as_float() : double(b.as_int());
        if constexpr (OP == OpAdd) return Value(x + y);
        else if constexpr (OP == OpSub) return Value(x - y);
        else if constexpr (OP == OpMul) return Value(x * y);
        else return Value(x / y);
    }
    return binary_op(c, OP, a, b, pos);
}

// Evaluates (local OP2 k2) OP k in a single node, so x * 2 + 1 uses OpMul with 2 and then OpAdd
// with 1. The inner step reports errors at its own position, as two separate nodes would. The
// variable's name is taken from the kept inner node and is needed only for the data race message.
template <int OP, int OP2> Value FusedNode<OP, OP2>::eval(Ctx& c) const {
    const Value& s = c.slots[slot];
    const Value& v = s.is_shared() ? read_slot(s, static_cast<const LocalNode*>(inner.get())->name, inner->pos) : s;
    Value t = arith<OP2>(c, v, k2, inner_pos);
    return arith<OP>(c, t, k, pos);
}

// The eval templates are defined in this source file, so each combination that the rest of the
// program creates has to be instantiated here or it will not link. This macro pairs one outer
// operator with the four inner ones; the four uses below cover all sixteen pairs.
#define QZ_FUSED(OP) \
    template struct FusedNode<OP, OpAdd>; \
    template struct FusedNode<OP, OpSub>; \
    template struct FusedNode<OP, OpMul>; \
    template struct FusedNode<OP, OpDiv>;
QZ_FUSED(OpAdd)
QZ_FUSED(OpSub)
QZ_FUSED(OpMul)
QZ_FUSED(OpDiv)
#undef QZ_FUSED

#define QZ_BIN_KINDS(OP)                                      \
    template struct BinNode<OP, AnyOperand, AnyOperand>;      \
    template struct BinNode<OP, AnyOperand, LocalOperand>;    \
    template struct BinNode<OP, AnyOperand, ConstOperand>;    \
    template struct BinNode<OP, LocalOperand, LocalOperand>;  \
    template struct BinNode<OP, LocalOperand, ConstOperand>;  \
    template struct BinNode<OP, ConstOperand, AnyOperand>;    \
    template struct BinNode<OP, ConstOperand, LocalOperand>;
QZ_BIN_KINDS(OpAdd)
QZ_BIN_KINDS(OpSub)
QZ_BIN_KINDS(OpMul)
QZ_BIN_KINDS(OpDiv)
QZ_BIN_KINDS(OpMod)
QZ_BIN_KINDS(OpPow)
QZ_BIN_KINDS(OpShl)
QZ_BIN_KINDS(OpShr)
QZ_BIN_KINDS(OpBitAnd)
QZ_BIN_KINDS(OpBitOr)
QZ_BIN_KINDS(OpBitXor)
QZ_BIN_KINDS(OpEq)
QZ_BIN_KINDS(OpNe)
QZ_BIN_KINDS(OpLt)
QZ_BIN_KINDS(OpLe)
QZ_BIN_KINDS(OpGt)
QZ_BIN_KINDS(OpGe)
#undef QZ_BIN_KINDS

Value UnaryNode::eval(Ctx& c) const {
    Value v = e->eval(c);
    if (c.ctrl) return {};
    if (op == '-') {
        if (v.is_int()) {
            // The magnitude of INT64_MIN is one more than INT64_MAX, so this is the single integer
            // that cannot be negated.
            if (v.as_int() == INT64_MIN) raise("Arithmetic", fmt::format("Negation overflow: -{}", v.as_int()), pos);
            return Value(-v.as_int());
        }
        if (v.is_float()) return Value(-v.as_float());
    } else if (op == '+') {
        if (v.is_int() || v.is_float()) return v;
    } else {
        // Any operator other than - and + is treated as logical not, and only on a bool. An
        // operand that fits no branch falls through to FunctionNotFound with its type in the
        // signature.
        if (v.is_bool()) return Value(!v.as_bool());
    }
    Value* args[1] = {&v};
    fn_not_found(c, std::string(1, op), args, 1, pos);
}

Value AndOrNode::eval(Ctx& c) const {
    Value a = l->eval(c);
    if (c.ctrl) return {};
    if (!a.is_bool()) mismatch(c, a, "bool", l->pos);
    // The right side is not evaluated once the left side decides the result: false for and, true
    // for or. Its side effects are then skipped, and its type is not checked either.
    if (is_and ? !a.as_bool() : a.as_bool()) return a;
    Value b = r->eval(c);
    if (c.ctrl) return {};
    if (!b.is_bool()) mismatch(c, b, "bool", r->pos);
    return b;
}

Value CoalesceNode::eval(Ctx& c) const {
    Value a = l->eval(c);
    if (c.ctrl) return {};
    // Only unit counts as absent. Values such as false, 0 and the empty string are returned as
    // they are, without evaluating the right side.
    if (!a.is_unit()) return a;
    return r->eval(c);
}

// The test behind `in`. Built-in containers are answered here when the item has a suitable type. A
// combination that is not handled breaks out of the switch and is offered to a host function named
// "contains", called with copies of both values.
static bool contains(Ctx& c, const Value& container, const Value& x, Position pos) {
    const Value& k = container.deref();
    switch (k.kind()) {
        case Kind::Array: {
            const Array& a = k.as_array();
            size_t i = 0;
            while (i < a.size() && !values_equal(c, a[i], x, pos)) ++i;
            // i is the position of the match, or the full length if there was none, so the charge
            // follows how far the search got.
            c.charge_items(i, pos);
            return i < a.size();
        }
        case Kind::Map:
            if (x.is_string()) return k.as_map().count(x.as_string()) > 0;
            if (x.is_char()) return k.as_map().count(char_str(x.as_char())) > 0;
            break;
        case Kind::String:
            c.charge_bytes(k.as_string().size(), pos);
            if (x.is_string()) return k.as_string().find(x.as_string()) != std::string_view::npos;
            if (x.is_char()) return k.as_string().find(char_str(x.as_char())) != std::string_view::npos;
            break;
        case Kind::Range:
            if (x.is_int()) return x.as_int() >= k.as_range().first && x.as_int() < k.as_range().second;
            break;
        case Kind::RangeInclusive:
            if (x.is_int()) return x.as_int() >= k.as_range().first && x.as_int() <= k.as_range().second;
            break;
        case Kind::Blob:
            // The search uses the item's low eight bits, and the range test afterwards rejects
            // numbers that only look like a byte. 261 is searched as 5, and even if 5 is present
            // the answer is false because 261 is not below 256.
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

Value InNode::eval(Ctx& c) const {
    // The item on the left is evaluated before the container on the right, although contains takes
    // them the other way round.
    Value a = l->eval(c);
    if (c.ctrl) return {};
    Value b = r->eval(c);
    if (c.ctrl) return {};
    bool res = contains(c, b, a, pos);
    return Value(negate ? !res : res);
}

Value RangeNode::eval(Ctx& c) const {
    // A missing start becomes 0 and a missing end becomes INT64_MAX. range_span and bit_span
    // recognise INT64_MAX as the open end, so the two places must agree on that value.
    Value a = l ? l->eval(c) : Value(int64_t(0));
    if (c.ctrl) return {};
    Value b = r ? r->eval(c) : Value(int64_t(INT64_MAX));
    if (c.ctrl) return {};
    if (!a.is_int() || !b.is_int()) {
        Value* args[2] = {&a, &b};
        fn_not_found(c, inclusive ? "..=" : "..", args, 2, pos);
    }
    return Value::range(a.as_int(), b.as_int(), inclusive);
}

// ---- variables ---------------------------------------------------------------------------------

Value LocalNode::eval(Ctx& c) const { return read_slot(c.slots[slot], name, pos); }

Value ExternalNode::eval(Ctx& c) const {
    // c.ext holds one pointer per host variable the script refers to, and an empty entry means the
    // host has no such variable. The name may then still be a script function, in which case the
    // result is a pointer to it. The pointer carries the script's AST so that call_fn_ptr can find
    // the function when another script is running.
    Value* p = c.ext ? c.ext[idx] : nullptr;
    if (!p) {
        if (c.ast && c.ast->has_name(name)) {
            FnPtr f(name);
            f.ast = c.ast_sp;
            return Value(std::move(f));
        }
        variable_not_found(name, pos);
    }
    return read_slot(*p, name, pos);
}

Value ThisNode::eval(Ctx& c) const {
    if (!c.this_ptr) raise("UnboundThis", "'this' not bound", pos);
    return c.this_ptr->deref();
}

Value FnRefNode::eval(Ctx& c) const {
    if (c.ast && c.ast->has_name(name)) {
        FnPtr f(name);
        f.ast = c.ast_sp;
        return Value(std::move(f));
    }
    variable_not_found(name, pos);
}

Value GlobalConstNode::eval(Ctx& c) const {
    // Searches from the newest entry backwards so that a later definition hides an earlier one.
    // Constants set by this run come first, then the host scope's constants, then the literal
    // constants stored with the AST. A scope variable that is not constant is passed over even if
    // its name matches.
    for (size_t i = c.top_consts.size(); i-- > 0;)
        if (c.top_consts[i].first == name) return c.top_consts[i].second.deref();
    if (c.scope)
        for (size_t i = c.scope->entries().size(); i-- > 0;) {
            auto& e = c.scope->entries()[i];
            if (e.name == name && e.is_const) return e.value.deref();
        }
    if (c.ast)
        for (size_t i = c.ast->literal_consts.size(); i-- > 0;)
            if (c.ast->literal_consts[i].first == name) return c.ast->literal_consts[i].second;
    variable_not_found("global::" + name, pos);
}

Value LetNode::eval(Ctx& c) const {
    exec(c);
    return {};
}

void LetNode::exec(Ctx& c) const {
    Value v = init ? init->eval(c) : Value();
    if (c.ctrl) return;
    // Replaces the slot itself and does not write into a shared cell it may hold. When a let runs
    // again, for example in a loop, closures made earlier keep the old cell and the variable
    // starts afresh. Compare LocalAssignNode, which writes through the cell.
    c.slots[slot] = std::move(v);
    if (top_name) {
        c.top_lets.push_back({slot, top_name, is_const});
        // v was moved into the slot above, so the constant is copied back out of the slot.
        // GlobalConstNode reads this list to find constants by name.
        if (is_const) c.top_consts.emplace_back(*top_name, c.slots[slot]);
    }
}

Value IsSharedNode::eval(Ctx& c) const {
    // Looks at the slot directly, because evaluating the variable would already unwrap the shared
    // cell and hide the answer. For any other expression there is no variable to inspect, so the
    // result is false.
    if (root == Chain::Local) return Value(c.slots[slot].is_shared());
    if (root == Chain::External) {
        Value* p = c.ext ? c.ext[slot] : nullptr;
        return Value(p && p->is_shared());
    }
    Value v = e->eval(c);
    return Value(false);
}

Value IsDefVarNode::eval(Ctx& c) const {
    Value v = e->eval(c);
    if (c.ctrl) return {};
    if (!v.is_string()) mismatch(c, v, "string", e->pos);
    // Names visible at this point of the script are stored in the node and tried first. The host
    // scope is searched only when external variables are bound for this run.
    for (auto& n : visible)
        if (n == v.as_string()) return Value(true);
    if (c.scope && c.ext)
        for (auto& en : c.scope->entries())
            if (en.name == v.as_string()) return Value(true);
    return Value(false);
}

Value ImportNode::eval(Ctx& c) const {
    Value v = e->eval(c);
    if (c.ctrl) return {};
    std::string name = display(c, v, pos);
    raise("ModuleNotFound", "Module not found: " + name, pos, {{"module", Value(name)}});
}

// ---- calls -------------------------------------------------------------------------------------

namespace {

// Destroys a frame's slots (placement-constructed in alloca'd storage).
struct SlotsGuard {
    // The guard must be created only after all n slots have been constructed, since it runs the
    // destructor on each of them. alloca'd memory lasts until the function returns, so the guard
    // has to live in the same function that allocated it.
    Value* s;
    uint32_t n;
    [[gnu::always_inline]] ~SlotsGuard() {
        for (uint32_t i = 0; i < n; ++i) s[i].~Value();
    }
};

struct CtxFrame {
    Ctx& c;
    Value* saved_slots;
    Value* saved_this;
    // Installs the callee's slots and `this` and counts one more call level. The destructor puts
    // everything back on a normal return and on an exception, so code that catches an error
    // further up finds the caller's state in place.
    CtxFrame(Ctx& cc, Value* s, Value* this_ptr) : c(cc), saved_slots(cc.slots), saved_this(cc.this_ptr) {
        c.slots = s;
        c.this_ptr = this_ptr;
        ++c.depth;
    }
    ~CtxFrame() {
        c.slots = saved_slots;
        c.this_ptr = saved_this;
        --c.depth;
        // The call boundary absorbs any pending jump. Without this a `return` in the callee would
        // still be set when the caller continues, and would end the caller as well.
        c.ctrl = Ctx::None;
    }
};

Value run_body(Ctx& c, const FnDef& f, Value* slots, Value* this_ptr, Position pos) {
    try {
        CtxFrame g(c, slots, this_ptr);
        Value v = f.body->eval(c);
        // A `return` leaves its value in c.ret, while a body that runs to its end yields v. The
        // value has to be picked up before the frame guard is destroyed, because that destructor
        // clears c.ctrl.
        if (c.ctrl == Ctx::Return) v = std::move(c.ret);
        return v;
    } catch (EvalError& e) {
        // Each script call the error passes through adds itself, so frames runs from the innermost
        // call to the outermost, and error_value reads the outermost with back(). Errors that
        // cannot be caught record no frames. Their position is overwritten at each level and ends
        // up at the outermost call.
        if (e.e.catchable()) e.e.frames.push_back({f.name, f.closure, pos});
        else e.e.position = pos;
        throw;
    }
}

}  // namespace

// Calls a script function with arguments the caller has already evaluated. The arguments are moved
// out, so the caller must not use them afterwards. n is expected to match the function's
// parameters, as arg_slots is read for every argument.
Value call_script(Ctx& c, const FnDef& f, Value* args, uint32_t n, Value* this_ptr, Position pos) {
    if (c.depth >= c.max_depth) raise("StackOverflow", "Stack overflow", pos);
    c.tick(pos);
    c.check_stack(pos);
    // nslots covers the parameters and the locals; taking the larger of it and n leaves room for
    // each argument. When argument i belongs in slot i the values are constructed in place.
    // Otherwise all slots must exist first, since the second loop assigns to them through
    // arg_slots.
    uint32_t ns = std::max(f.nslots, n);
    Value* slots = static_cast<Value*>(__builtin_alloca(sizeof(Value) * ns));
    if (f.identity_args) {
        for (uint32_t i = 0; i < n; ++i) new (&slots[i]) Value(std::move(args[i]));
        for (uint32_t i = n; i < ns; ++i) new (&slots[i]) Value();
    } else {
        for (uint32_t i = 0; i < ns; ++i) new (&slots[i]) Value();
        for (uint32_t i = 0; i < n; ++i) slots[f.arg_slots[i]] = std::move(args[i]);
    }
    SlotsGuard sg{slots, ns};
    return run_body(c, f, slots, this_ptr, pos);
}

Value invoke_native(Ctx& c, const NativeEntry& e, Value** args, uint32_t n, Position pos) {
    // Every native call counts as an operation and as one level of depth. call_pos gives the size
    // checks a position to report, and the guard restores the outer one, so a native that calls
    // back into a script does not lose its own.
    c.tick(pos);
    struct Up {
        Ctx& c;
        Position saved;
        ~Up() {
            --c.depth;
            c.call_pos = saved;
        }
    } up{c, c.call_pos};
    ++c.depth;
    c.call_pos = pos;
    // Raw entries work on the context directly and report failure by throwing. The others get a
    // CallContext and return either a value or an error, which is converted below into the
    // exception the evaluator uses.
    if (e.raw) return e.raw(c, args);
    CallContext cc(c.engine, &c, pos);
    auto r = e.fn(cc, std::span<Value* const>(args, n));
    // the host's text conversions count towards the run without unwinding through the host
    if (c.out_of_operations()) [[unlikely]] Ctx::too_many_operations(pos);
    if (!r) {
        ScriptError err = std::move(r.error());
        // An error that already has a position keeps it; only one without a position is placed at
        // the call.
        if (err.position.none()) err.position = pos;
        throw EvalError{std::move(err)};
    }
    return std::move(*r);
}

// Calls a script function with the curried values and then the arguments, building its frame
// in place.
static Value call_with_curried(Ctx& c, const FnDef& f, const std::vector<Value>& curried, Value* args, uint32_t n,
                               Value* this_ptr, Position pos) {
    if (c.depth >= c.max_depth) raise("StackOverflow", "Stack overflow", pos);
    c.tick(pos);
    c.check_stack(pos);
    // Curried values fill the first parameters and the call's own arguments follow. With two
    // curried values and one argument in the plain layout, they go to slots 0, 1 and 2. The
    // curried values are copied because the function pointer may be called again, while the
    // arguments are moved.
    uint32_t nc = uint32_t(curried.size());
    uint32_t ns = std::max(f.nslots, nc + n);
    Value* slots = static_cast<Value*>(__builtin_alloca(sizeof(Value) * ns));
    for (uint32_t i = 0; i < ns; ++i) new (&slots[i]) Value();
    SlotsGuard sg{slots, ns};
    // argument slots still hold unit, so they are constructed over rather than assigned
    const uint32_t* where = f.identity_args ? nullptr : f.arg_slots.data();
    for (uint32_t i = 0; i < nc; ++i) new (&slots[where ? where[i] : i]) Value(curried[i]);
    for (uint32_t i = 0; i < n; ++i) new (&slots[where ? where[nc + i] : nc + i]) Value(std::move(args[i]));
    return run_body(c, f, slots, this_ptr, pos);
}

// Resolves a function pointer by name and total argument count, with curried values included. A
// closure carries its definition; a pointer made from a name is looked up in the running script
// first and then in the script it came from. If no script function fits, the name is tried as a
// native function.
Value call_fn_ptr(Ctx& c, const FnPtr& f, Value* args, uint32_t n, Value* this_ptr, Position pos) {
    uint32_t total = uint32_t(f.curried().size()) + n;
    const FnDef* def = nullptr;
    const std::shared_ptr<const AstImpl>* owner = nullptr;
    if (f.def) {
        // A closure called with the wrong number of arguments leaves def empty and ends in the
        // native lookup, which raises FunctionNotFound unless the host happens to have a function
        // with that name.
        if (f.def->nparams == total) {
            def = f.def;
            owner = &f.ast;
        }
    } else {
        if (c.ast) def = c.ast->find(f.name(), total);
        if (def) owner = &c.ast_sp;
        else if (f.ast) {
            def = f.ast->find(f.name(), total);
            owner = &f.ast;
        }
    }
    if (def) {
        // A function from another script must run with that script's AST as the current one, or
        // the names in its body would be looked up in the wrong place. The previous AST is kept in
        // saved_sp, and Restore puts it back on return or exception. saved_sp is declared first
        // because the guard holds a reference to it.
        if (*owner && owner->get() != c.ast) {
            const AstImpl* saved = c.ast;
            std::shared_ptr<const AstImpl> saved_sp = std::move(c.ast_sp);
            c.ast = owner->get();
            c.ast_sp = *owner;
            struct Restore {
                Ctx& c;
                const AstImpl* a;
                std::shared_ptr<const AstImpl>& sp;
                ~Restore() {
                    c.ast = a;
                    c.ast_sp = std::move(sp);
                }
            } r{c, saved, saved_sp};
            return call_with_curried(c, *def, f.curried(), args, n, this_ptr, pos);
        }
        return call_with_curried(c, *def, f.curried(), args, n, this_ptr, pos);
    }
    // For a native, a bound `this` becomes the first argument, followed by the curried values and
    // then the call's own. The pointers are collected only after all is complete, since a growing
    // vector moves its elements and would leave earlier pointers dangling.
    std::vector<Value> all(f.curried().begin(), f.curried().end());
    for (uint32_t i = 0; i < n; ++i) all.push_back(std::move(args[i]));
    std::vector<Value*> ptrs;
    if (this_ptr) ptrs.push_back(this_ptr);
    for (auto& v : all) ptrs.push_back(&v);
    if (const NativeEntry* e = c.eng.resolve(f.name(), ptrs.data(), uint32_t(ptrs.size())))
        return invoke_native(c, *e, ptrs.data(), uint32_t(ptrs.size()), pos);
    fn_not_found(c, f.name(), ptrs.data(), uint32_t(ptrs.size()), pos);
}

static bool valid_fn_name(std::string_view s) {
    if (s.empty()) return false;
    // A name may start with any number of underscores, but the first character after them must be
    // a letter. So "_a1" is accepted, while "__" and "1a" are refused.
    size_t k = s.find_first_not_of('_');
    if (k == std::string_view::npos || !std::isalpha(static_cast<unsigned char>(s[k]))) return false;
    for (char ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') return false;
    return true;
}

Value make_fn(Ctx& c, const Value& name, Position pos);
Value make_fn(Ctx& c, const Value& name, Position pos) {
    if (!name.is_string()) mismatch(c, name, "string", pos);
    std::string n(name.as_string());
    // Only the form of the name is checked, not whether such a function exists; that is decided
    // when the pointer is called. Keywords and reserved words are refused because no function can
    // be reached through them.
    if (!valid_fn_name(n) || is_keyword(n) || is_reserved(n))
        raise("FunctionNotFound", "Function not found: " + n, pos, {{"function", Value(n)}});
    FnPtr f(n);
    f.ast = c.ast_sp;
    return Value(std::move(f));
}

static Value do_print(Ctx& c, const Value& v, Position pos) {
    std::string s = display(c, v, pos);
    if (c.eng.print) c.eng.print(s);
    else fmt::print("{}\n", s);
    return {};
}

static Value do_debug(Ctx& c, const Value& v, Position pos) {
    std::string s = debug_text(c, v, pos);
    std::optional<std::string_view> src;
    // The host's debug callback receives the script's source name only if there is one, so it can
    // tell an unnamed script from a named one. The view points into the AST and lasts as long as
    // that does.
    if (c.ast && !c.ast->source.empty()) src = c.ast->source;
    if (c.eng.debug) c.eng.debug(s, src, pos);
    else fmt::print("{}\n", s);
    return {};
}

// Evaluates arguments into `vals`; returns false when a jump left an argument.
[[gnu::always_inline]] static inline bool eval_args(Ctx& c, const std::vector<NodeP>& args, Value* vals, size_t from = 0) {
    for (size_t i = from; i < args.size(); ++i) {
        vals[i] = args[i]->eval(c);
        if (c.ctrl) [[unlikely]] return false;
    }
    return true;
}

// Takes one of three routes. A script function known in advance (sfn) is entered directly, a
// built-in such as print is handled in the switch, and anything else is resolved as a native from
// its argument types.
Value CallNode::eval(Ctx& c) const {
    uint32_t n = uint32_t(args.size());
    // Argument i is written to slot i of the new frame, so sfn may only be set for functions whose
    // parameters use that layout. c.slots still points at the caller's frame during this loop,
    // which lets the argument expressions read the caller's variables. Only run_body switches
    // frames.
    if (sfn) {
        // arguments go straight into the callee's frame
        const FnDef& f = *sfn;
        uint32_t ns = std::max(f.nslots, n);
        Value* slots = static_cast<Value*>(__builtin_alloca(sizeof(Value) * ns));
        for (uint32_t i = 0; i < ns; ++i) new (&slots[i]) Value();
        SlotsGuard sg{slots, ns};
        for (uint32_t i = 0; i < n; ++i) {
            slots[i] = args[i]->eval(c);
            if (c.ctrl) [[unlikely]] return {};
        }
        if (c.depth >= c.max_depth) raise("StackOverflow", "Stack overflow", pos);
        c.tick(pos);
        c.check_stack(pos);
        return run_body(c, f, slots, nullptr, pos);
    }
    Value* vals = static_cast<Value*>(__builtin_alloca(sizeof(Value) * (n ? n : 1)));
    for (uint32_t i = 0; i < n; ++i) new (&vals[i]) Value();
    SlotsGuard vg{vals, n};
    if (kw != None) {
        if (!eval_args(c, args, vals)) return {};
        // A built-in called with the wrong number or type of arguments leaves the switch and is
        // reported below as an unknown function with the types it was given.
        switch (kw) {
            case Print:
                if (n == 1) return do_print(c, vals[0], pos);
                break;
            case Debug:
                if (n == 1) return do_debug(c, vals[0], pos);
                break;
            case TypeOf:
                if (n == 1) return Value(type_name(c.eng, vals[0]));
                break;
            case MakeFn:
                if (n == 1) return make_fn(c, vals[0], pos);
                break;
            case Call:
                if (n >= 1 && vals[0].is_fn_ptr()) {
                    // The pointer is copied out first, so the function object stays alive for the
                    // whole call.
                    Value f = vals[0];
                    return call_fn_ptr(c, f.as_fn_ptr(), vals + 1, n - 1, nullptr, pos);
                }
                break;
            case Curry:
                if (n >= 1 && vals[0].is_fn_ptr()) {
                    // Works on a copy, so the original function pointer keeps its own list of
                    // curried values and can be extended in several ways.
                    FnPtr f = vals[0].as_fn_ptr();
                    for (uint32_t i = 1; i < n; ++i) f.curried_mut().push_back(vals[i]);
                    return Value(std::move(f));
                }
                break;
            case IsDefFn:
                // With two arguments they are the name and the parameter count. With three, the
                // first is the type of `this` the function is declared for, followed by the name
                // and the count.
                if (n == 2 && vals[0].is_string() && vals[1].is_int())
                    return Value(c.ast && c.ast->find(vals[0].as_string(), uint32_t(vals[1].as_int())) != nullptr);
                if (n == 3 && vals[0].is_string() && vals[1].is_string() && vals[2].is_int())
                    return Value(c.ast && c.ast->find(vals[1].as_string(), uint32_t(vals[2].as_int()), vals[0].as_string()) != nullptr);
                break;
            case Eval:
                raise("Runtime", "eval is not supported", pos);
            default: break;
        }
        Value* ptrs[6];
        std::vector<Value*> bigp;
        Value** pp = ptrs;
        if (n > 6) {
            bigp.resize(n);
            pp = bigp.data();
        }
        for (uint32_t i = 0; i < n; ++i) pp[i] = &vals[i];
        fn_not_found(c, name, pp, n, pos);
    }
    // Up to six argument pointers fit on the stack; only longer calls pay for a heap allocation.
    Value* ptrs[6];
    std::vector<Value*> bigp;
    Value** pp = ptrs;
    if (n > 6) {
        bigp.resize(n);
        pp = bigp.data();
    }
    size_t from = 0;
    // When the first argument is a plain variable, the native receives the slot itself and can
    // modify the variable in place. A shared variable is read into vals[0] instead, which also
    // applies the data race check. In both cases evaluation continues with the second argument.
    if (ref_first) {
        Value& s = c.slots[first_slot];
        if (s.is_shared()) {
            vals[0] = read_slot(s, static_cast<const LocalNode*>(args[0].get())->name, args[0]->pos);
            pp[0] = &vals[0];
        } else {
            pp[0] = &s;
        }
        from = 1;
    } else if (ref_this && c.this_ptr) {
        pp[0] = &c.this_ptr->deref_mut();
        from = 1;
    }
    if (!eval_args(c, args, vals, from)) return {};
    for (uint32_t i = uint32_t(from); i < n; ++i) pp[i] = &vals[i];
    const NativeEntry* e = c.eng.resolve_cached(cache, name, pp, n);
    if (!e) {
        // The arguments are unwrapped so that the message names the types of the inner values and
        // not of the shared cells around them.
        for (uint32_t i = 0; i < n; ++i) pp[i] = &const_cast<Value&>(pp[i]->deref());
        fn_not_found(c, name, pp, n, pos);
    }
    return invoke_native(c, *e, pp, n, pos);
}

// ---- indexing and properties -------------------------------------------------------------------

static int64_t norm_index(int64_t i, size_t len, bool& ok) {
    // Converts a negative index into one from the front: with three items, -1 becomes 2 and -4 is
    // out of bounds. The test uses -(i + 1) because negating INT64_MIN directly would overflow.
    if (i < 0) {
        if (uint64_t(-(i + 1)) >= len) {
            ok = false;
            return 0;
        }
        i += int64_t(len);
    }
    ok = uint64_t(i) < len;
    return i;
}

// The element `idx` names among `len` items of an array, string or blob (negative counts from the end), or
// the container's bounds error.
static size_t bounded_index(Ctx& c, const Value& idx, size_t len, Position pos, Kind container) {
    if (!idx.is_int()) mismatch(c, idx, "i64", pos);
    bool ok;
    int64_t i = norm_index(idx.as_int(), len, ok);
    if (!ok) {
        // The wording and the error kind depend on the container. Strings raise StringBounds,
        // while arrays and blobs share ArrayBounds. The message shows the index as the script
        // wrote it, before negative values were converted.
        const char* name = container == Kind::String ? "String" : container == Kind::Blob ? "Blob" : "Array";
        const char* noun = container == Kind::String ? "character" : container == Kind::Blob ? "byte" : "element";
        const char* lower = container == Kind::String ? "string" : container == Kind::Blob ? "blob" : "array";
        raise(container == Kind::String ? "StringBounds" : "ArrayBounds",
              fmt::format("{} index {} out of bounds: only {} {}{} in {}", name, idx.as_int(), len, noun,
                          len == 1 ? "" : "s", lower),
              pos, {{"index", idx}, {"length", Value(int64_t(len))}});
    }
    return size_t(i);
}

// The key a string or character index names in a map.
static std::string map_key(Ctx& c, const Value& idx, Position pos) {
    if (idx.is_string()) return std::string(idx.as_string());
    if (idx.is_char()) return char_str(idx.as_char());
    mismatch(c, idx, "string", pos);
    return {};
}

// Turns a range value into a half-open span within n items, clamping instead of raising. With n =
// 5, -3..-1 gives {2, 4} and 1..=3 gives {1, 4}. A range that ends before it starts becomes empty
// at its start.
std::pair<int64_t, int64_t> range_span(const Value& r, int64_t n) {
    auto [a, b] = r.as_range();
    // An open end must skip the adjustments below, because adding one to INT64_MAX for an
    // inclusive range would overflow. The clamp turns it into n.
    bool open_end = b == INT64_MAX;
    if (a < 0) a = std::max<int64_t>(0, a + n);
    if (!open_end) {
        if (b < 0) b += n;
        if (r.kind() == Kind::RangeInclusive) ++b;
    }
    // a is limited first because std::clamp requires its lower bound not to exceed the upper one.
    a = std::min(a, n);
    b = std::clamp<int64_t>(b, a, n);
    return {a, b};
}

[[noreturn]] static void bit_bounds(int64_t i, Position pos) {
    raise("BitFieldBounds", fmt::format("Bit-field index {} out of bounds: only 64 bits in bit-field", i), pos,
          {{"index", Value(i)}, {"length", Value(64)}});
}

// The counterpart of range_span for the 64 bits of an integer, but it raises instead of clamping.
// Negative positions count from the top, so -8.. gives {56, 64}, the highest byte. An empty span
// is allowed, even at 64, and errors show the number the script used.
std::pair<int64_t, int64_t> bit_span(const Value& r, Position pos) {
    auto [a, b] = r.as_range();
    int64_t from = a < 0 ? a + 64 : a;
    if (from < 0 || from > 64) bit_bounds(a, pos);
    int64_t to = 64;
    if (b != INT64_MAX) {
        to = b < 0 ? b + 64 : b;
        if (r.kind() == Kind::RangeInclusive) ++to;
        if (to < from || to > 64) bit_bounds(b, pos);
    }
    return {from, to};
}

static uint64_t bit_mask(int64_t from, int64_t to) {
    int64_t n = to - from;
    // Sets the bits from `from` up to but not including `to`: 4 to 8 gives 0xF shifted by 4, or
    // 0xF0. A full 64-bit span is handled separately because 1ull << 64 is undefined.
    return n <= 0 ? 0 : (n >= 64 ? ~0ull : ((1ull << n) - 1)) << from;
}

int64_t get_bit_field(int64_t v, int64_t from, int64_t to) {
    // An empty span may start at 64, and shifting by 64 is undefined, so that case is answered
    // without a shift. For example, bits 4 to 8 of 0xAB are 0xA.
    return from >= 64 ? 0 : int64_t((uint64_t(v) & bit_mask(from, to)) >> from);
}

int64_t set_bit_field(int64_t v, int64_t from, int64_t to, int64_t bits) {
    if (from >= 64) return v;
    // Clears the field and inserts the new bits, cutting off whatever does not fit. Writing 0x5 to
    // bits 4 to 8 of 0xAB keeps 0x0B, adds 0x50 and returns 0x5B.
    uint64_t mask = bit_mask(from, to);
    return int64_t((uint64_t(v) & ~mask) | ((uint64_t(bits) << from) & mask));
}

static Value substring(std::string_view s, const Value& range) {
    // Ranges on strings count characters, not bytes. The text is decoded first so that a span
    // cannot cut through a multi-byte character.
    auto cps = utf8_decode(s);
    auto [from, to] = range_span(range, int64_t(cps.size()));
    std::string out;
    for (int64_t i = from; i < to; ++i) append_utf8(out, cps[size_t(i)]);
    return Value(std::move(out));
}

// Reads one element or span and returns it by value. Arrays, strings and blobs raise when the
// index is out of bounds, whereas a missing map key gives unit. On an integer, an index reads a
// single bit as a bool and a range reads a bit field as a number.
Value index_get(Ctx& c, const Value& base0, const Value& idx, Position pos, bool optional) {
    const Value& base = base0.deref();
    switch (base.kind()) {
        case Kind::Array: {
            const Array& a = base.as_array();
            return a[bounded_index(c, idx, a.size(), pos, Kind::Array)];
        }
        case Kind::Map: {
            auto it = base.as_map().find(map_key(c, idx, pos));
            return it == base.as_map().end() ? Value() : it->second;
        }
        case Kind::String: {
            if (idx.is_range()) {
                c.charge_bytes(base.as_string().size(), pos);
                return substring(base.as_string(), idx);
            }
            if (!idx.is_int()) mismatch(c, idx, "i64", pos);
            std::string_view str = base.as_string();
            // Characters vary in width, so both the length and the position have to be found by
            // scanning. The cost is therefore charged by the size of the whole string and not as a
            // single step.
            c.charge_bytes(str.size(), pos);
            size_t k = bounded_index(c, idx, utf8_len(str), pos, Kind::String);
            return Value::character(utf8_char_at(str, utf8_offset(str, k)));
        }
        case Kind::Blob: {
            const Blob& b = base.as_blob();
            return Value(int64_t(b[bounded_index(c, idx, b.size(), pos, Kind::Blob)]));
        }
        case Kind::Int: {
            uint64_t bits = uint64_t(base.as_int());
            if (idx.is_range()) {
                auto [from, to] = bit_span(idx, pos);
                return Value(get_bit_field(int64_t(bits), from, to));
            }
            if (!idx.is_int()) mismatch(c, idx, "i64", pos);
            int64_t i = idx.as_int();
            // Bit -1 is bit 63, the sign bit. The error reports the original index, not the
            // adjusted one.
            if (i < 0) i += 64;
            if (i < 0 || i >= 64) bit_bounds(idx.as_int(), pos);
            return Value(((bits >> i) & 1) != 0);
        }
        case Kind::Unit:
            if (optional) return {};
            // Without the optional form, unit is treated like any type with no built-in indexing:
            // a host function named "index$get$" may handle it, and otherwise the error names both
            // types.
            [[fallthrough]];
        default: {
            Value b = base, i = idx;
            Value* args[2] = {&b, &i};
            if (const NativeEntry* e = c.eng.resolve("index$get$", args, 2)) return invoke_native(c, *e, args, 2, pos);
            indexing_type(c, base, idx, pos);
        }
    }
}

Value IndexNode::eval(Ctx& c) const {
    if (base->nk == NK::Local && (idx->nk == NK::Local || idx->nk == NK::Const)) {
        // `xs[i]` reads the element in place: the index cannot change the array
        const auto* l = static_cast<const LocalNode*>(base.get());
        Value i = idx->eval(c);
        const Value& b = read_slot(c.slots[l->slot], l->name, base->pos);
        if (b.is_array() && i.is_int()) {
            // The common case returns just the element, so the array itself is not copied.
            // Negative and out-of-range indexes are left to index_get, which also produces the
            // error.
            const Array& a = b.as_array();
            int64_t k = i.as_int();
            if (k >= 0 && uint64_t(k) < a.size()) return a[size_t(k)];
        }
        Value copy = b;
        return index_get(c, copy, i, pos, optional);
    }
    Value b = base->eval(c);
    if (c.ctrl) return {};
    // Tested before the index is evaluated, so in the optional form an index expression with side
    // effects does not run when the base is unit.
    if (optional && b.is_unit()) return {};
    Value i = idx->eval(c);
    if (c.ctrl) return {};
    return index_get(c, b, i, pos, optional);
}

static Value call_getter(Ctx& c, const Value& base, const std::string& name, SiteCache& sc, Position pos) {
    // The getter gets a copy of the base, so it cannot modify the object being read. walk depends
    // on an explicit setter call for changes to reach the owner.
    Value b = base;
    Value* args[1] = {&b};
    std::string fn = "get$" + name;
    const NativeEntry* e = c.eng.resolve_cached(sc, fn, args, 1);
    if (!e)
        raise("DotExpr", fmt::format("Unknown property '{}' - a getter is not registered for type '{}'", name, type_name(c.eng, base)), pos,
              {{"property", Value(name)}});
    return invoke_native(c, *e, args, 1, pos);
}

// Looks only at the name, not at the type the setter was registered for. walk uses it to decide
// whether a property it has read should be written back.
static bool has_setter(Ctx& c, const std::string& name) { return c.eng.host.count("set$" + name) > 0; }

static void call_setter(Ctx& c, Value& base, const std::string& name, Value v, SiteCache& sc, Position pos, bool is_const) {
    // Unlike the getter, the setter receives the object itself and changes it in place. A missing
    // setter is reported before the constant check, so an unknown property of a constant raises
    // DotExpr.
    Value* args[2] = {&base, &v};
    std::string fn = "set$" + name;
    const NativeEntry* e = c.eng.resolve_cached(sc, fn, args, 2);
    if (!e)
        raise("DotExpr", fmt::format("No writable property '{}' - a setter is not registered for type '{}' to handle '{}'", name, type_name(c.eng, base), type_name(c.eng, v)), pos,
              {{"property", Value(name)}});
    if (is_const) raise("NonPureMethodCallOnConstant", fmt::format("Cannot modify property '{}' of constant", name), pos);
    invoke_native(c, *e, args, 2, pos);
}

Value PropNode::eval(Ctx& c) const {
    Value b = base->eval(c);
    if (c.ctrl) return {};
    if (b.is_map()) {
        auto it = b.as_map().find(name);
        // A map treats a missing property as unit, with or without the optional form. Only other
        // types need a registered getter.
        return it == b.as_map().end() ? Value() : it->second;
    }
    if (optional && b.is_unit()) return {};
    return call_getter(c, b, name, cache, pos);
}

Value ArrayNode::eval(Ctx& c) const {
    Array a;
    a.reserve(elems.size());
    for (auto& e : elems) {
        a.push_back(e->eval(c));
        if (c.ctrl) return {};
    }
    return Value(std::move(a));
}

Value MapNode::eval(Ctx& c) const {
    Map m;
    for (size_t i = 0; i < keys.size(); ++i) {
        Value v = vals[i]->eval(c);
        if (c.ctrl) return {};
        // If a key appears twice in the literal, both expressions are evaluated in order and the
        // later value stays.
        m[keys[i]] = std::move(v);
    }
    return Value(std::move(m));
}

Value InterpNode::eval(Ctx& c) const {
    std::string s;
    for (auto& p : parts) {
        Value v = p->eval(c);
        if (c.ctrl) return {};
        s += display(c, v, pos);
    }
    check_string_size(c, s.size());
    return Value(std::move(s));
}

// ---- chains and assignment ---------------------------------------------------------------------

static Value& root_ref(Ctx& c, const Chain& ch, Value& temp, Value** cell, Position pos) {
    *cell = nullptr;
    // Finds the storage a chain starts from and returns a reference into it. For a shared
    // variable, cell is set to the slot so that the caller can mark it as borrowed. Callers
    // evaluate indexes and arguments first, since those may replace the variable or turn it into a
    // shared one and make an earlier reference stale.
    switch (ch.root) {
        case Chain::Local: {
            Value& s = c.slots[ch.slot];
            if (s.is_shared()) {
                if (s.shared_borrowed())
                    data_race_on(ch.root_name, pos);
                *cell = &s;
                return s.shared_inner();
            }
            return s;
        }
        case Chain::External: {
            Value* p = c.ext ? c.ext[ch.slot] : nullptr;
            if (!p) variable_not_found(ch.root_name, ch.root_expr ? ch.root_expr->pos : pos);
            if (p->is_shared()) {
                if (p->shared_borrowed())
                    data_race_on(ch.root_name, pos);
                *cell = p;
                return p->shared_inner();
            }
            return *p;
        }
        case Chain::This:
            if (!c.this_ptr) raise("UnboundThis", "'this' not bound", pos);
            return c.this_ptr->deref_mut();
        case Chain::Expr:
            // The value of an expression root lives in the caller's temp, which must outlast the
            // use of the returned reference.
            temp = ch.root_expr->eval(c);
            return temp;
        case Chain::Missing: variable_not_found(ch.root_name, ch.root_expr->pos);
    }
    return temp;
}

static bool external_const(Ctx& c, const Chain& ch) {
    // ext_const runs parallel to ext and is indexed by the same slot. The table is optional;
    // without it no external variable counts as constant.
    return ch.root == Chain::External && c.ext_const && c.ext_const[ch.slot];
}

static Value& element_ref(Ctx& c, Value& b, const Value& idx, Position pos) {
    switch (b.kind()) {
        case Kind::Array: {
            // Gives a writable reference for assignment. An array index must already exist, while
            // a missing map key is created with a unit value, subject to the map size limit.
            Array& a = b.array_mut();
            return a[bounded_index(c, idx, a.size(), pos, Kind::Array)];
        }
        case Kind::Map: {
            return map_slot(c, b, map_key(c, idx, pos));
        }
        default:
            indexing_type(c, b, idx, pos);
    }
}

static Value apply_op(Ctx& c, int op, Value& old, Value rhs, Position pos) {
    // Computes the new value for `old op= rhs`, where a negative op means plain assignment. The
    // append cases move old out and return it extended, so the caller must store the result back
    // into the same place. Otherwise the target would remain in its moved-from state.
    if (op < 0) return rhs;
    if (op == OpAdd) {
        // in-place appends keep building strings and arrays linear
        if (old.is_string() && (rhs.is_string() || rhs.is_char() || (!rhs.is_blob()))) {
            if (rhs.is_string() || rhs.is_char() || rhs.is_int() || rhs.is_float() || rhs.is_bool() || rhs.is_unit()) {
                std::string tail = display(c, rhs, pos);
                check_string_size(c, old.as_string().size() + tail.size());
                // Moving the string out avoids copying it for each append. Limits and conversions
                // that can raise come before this line, while old is still whole.
                Value v = std::move(old);
                v.string_mut() += tail;
                return v;
            }
        }
        // limits are checked before the target is touched, so a failed append leaves it as it was
        if (old.is_array()) {
            // An array on the right is joined element by element and any other value is added as
            // one element: [1] += [2, 3] gives three elements, [1] += 2 gives two.
            size_t add = rhs.is_array() ? rhs.as_array().size() : 1;
            c.charge_items(add, pos);
            check_array_size(c, old.as_array().size() + add);
            Value v = std::move(old);
            Array& a = v.array_mut();
            if (rhs.is_array()) a.insert(a.end(), rhs.as_array().begin(), rhs.as_array().end());
            else a.push_back(std::move(rhs));
            return v;
        }
        if (old.is_blob()) {
            if (!rhs.is_int() && !rhs.is_string() && !rhs.is_blob()) {
                Value* args[2] = {&old, &rhs};
                fn_not_found(c, "+=", args, 2, pos);
            }
            size_t add = rhs.is_string() ? rhs.as_string().size() : rhs.is_blob() ? rhs.as_blob().size() : 1;
            c.charge_bytes(add, pos);
            check_array_size(c, old.as_blob().size() + add);
            Value v = std::move(old);
            Blob& b = v.blob_mut();
            if (rhs.is_int()) b.push_back(uint8_t(rhs.as_int()));
            else if (rhs.is_string()) b.insert(b.end(), rhs.as_string().begin(), rhs.as_string().end());
            else b.insert(b.end(), rhs.as_blob().begin(), rhs.as_blob().end());
            return v;
        }
        if (old.is_map() && rhs.is_map()) {
            c.charge_items(rhs.as_map().size(), pos);
            // Keys found in both maps count once towards the limit, and the right-hand value
            // replaces the existing one.
            check_map_size(c, merged_size(old.as_map(), rhs.as_map()));
            Value v = std::move(old);
            Map& m = v.map_mut();
            for (auto& [k, x] : rhs.as_map()) m[k] = x;
            return v;
        }
    }
    return binary_op(c, op, old, rhs, pos);
}

// Assigns through the last access of a chain on its parent value.
static void assign_last(Ctx& c, Value& parent, const Access& a, const Value& idx, int op, Value rhs, bool is_const) {
    // For an optional access on unit the assignment is dropped. The right-hand side has already
    // been evaluated by the caller, so its side effects remain.
    if (a.optional && parent.is_unit()) return;
    if (a.prop) {
        if (parent.is_map()) {
            Value& slot = map_slot(c, parent, a.name);
            slot = apply_op(c, op, slot, std::move(rhs), a.pos);
            return;
        }
        // A compound assignment to a property reads through the getter, combines the values and
        // stores the result through the setter, because there is no direct reference to a host
        // property.
        if (op >= 0) {
            Value old = call_getter(c, parent, a.name, a.get_cache, a.pos);
            rhs = binary_op(c, op, old, rhs, a.pos);
        }
        call_setter(c, parent, a.name, std::move(rhs), a.set_cache, a.pos, is_const);
        return;
    }
    switch (parent.kind()) {
        case Kind::Array:
        case Kind::Map: {
            Value& el = element_ref(c, parent, idx, a.pos);
            el = apply_op(c, op, el, std::move(rhs), a.pos);
            return;
        }
        case Kind::String: {
            if (op >= 0) rhs = binary_op(c, op, index_get(c, parent, idx, a.pos, false), rhs, a.pos);
            c.charge_bytes(parent.as_string().size(), a.pos);
            // Replacing a character can change the number of bytes, so the text is decoded, edited
            // as code points and encoded again.
            auto cps = utf8_decode(parent.as_string());
            if (idx.is_range()) {
                // The selected span is replaced by the text of the value, which may be longer or
                // shorter. Assigning "XYZ" to 1..3 of "hello" keeps "h" and "lo" around it and
                // gives "hXYZlo".
                auto [from, to] = range_span(idx, int64_t(cps.size()));
                int64_t n = int64_t(cps.size());
                std::string out;
                for (int64_t i = 0; i < from; ++i) append_utf8(out, cps[size_t(i)]);
                out += display(c, rhs, a.pos);
                for (int64_t i = to; i < n; ++i) append_utf8(out, cps[size_t(i)]);
                parent = Value(std::move(out));
                return;
            }
            size_t i = bounded_index(c, idx, cps.size(), a.pos, Kind::String);
            if (!rhs.is_char()) mismatch(c, rhs, "char", a.pos);
            cps[i] = rhs.as_char();
            std::string out;
            for (char32_t ch : cps) append_utf8(out, ch);
            parent = Value(std::move(out));
            return;
        }
        case Kind::Blob: {
            if (op >= 0) rhs = binary_op(c, op, index_get(c, parent, idx, a.pos, false), rhs, a.pos);
            Blob& b = parent.blob_mut();
            size_t i = bounded_index(c, idx, b.size(), a.pos, Kind::Blob);
            if (!rhs.is_int()) mismatch(c, rhs, "i64", a.pos);
            // Only the low eight bits are stored, so 300 becomes 44.
            b[i] = uint8_t(rhs.as_int() & 0xFF);
            return;
        }
        case Kind::Int: {
            if (op >= 0) rhs = binary_op(c, op, index_get(c, parent, idx, a.pos, false), rhs, a.pos);
            if (idx.is_range()) {
                auto [from, to] = bit_span(idx, a.pos);
                if (!rhs.is_int()) mismatch(c, rhs, "i64", a.pos);
                // An integer is replaced as a whole with the new field inserted; bits of the value
                // beyond the width of the span are discarded.
                parent = Value(set_bit_field(parent.as_int(), from, to, rhs.as_int()));
                return;
            }
            if (!idx.is_int()) mismatch(c, idx, "i64", a.pos);
            int64_t i = idx.as_int();
            if (i < 0) i += 64;
            if (i < 0 || i >= 64) bit_bounds(idx.as_int(), a.pos);
            if (!rhs.is_bool()) mismatch(c, rhs, "bool", a.pos);
            // A single index sets or clears one bit from a bool. Starting from 0, assigning true
            // at index 3 gives 8. The work is done on uint64_t so that bit 63 can be handled like
            // the others.
            uint64_t bits = uint64_t(parent.as_int());
            if (rhs.as_bool()) bits |= 1ull << i;
            else bits &= ~(1ull << i);
            parent = Value(int64_t(bits));
            return;
        }
        default: {
            Value i = idx;
            Value* args[3] = {&parent, &i, &rhs};
            // Other types may provide "index$set$". It receives the parent itself, so the host
            // function changes it in place.
            if (const NativeEntry* e = c.eng.resolve("index$set$", args, 3)) {
                invoke_native(c, *e, args, 3, a.pos);
                return;
            }
            indexing_type(c, parent, idx, a.pos);
        }
    }
}

// Walks the accesses [k, end) of a chain from `base`, then calls f on the reached value. Property
// steps on non-maps go through a getter and write back through the setter.
template <class F>
static void walk(Ctx& c, Value& base, const Chain& ch, size_t k, size_t end, const Value* idx, bool is_const, F&& f) {
    // Each step passes a reference to the next level down, so f works on the stored value wherever
    // the path consists of arrays and maps. idx must hold the evaluated index for each position k
    // that is an index access.
    if (k == end) {
        f(base);
        return;
    }
    const Access& a = ch.acc[k];
    // Unit in front of an optional access ends the walk without calling f. A method call then
    // yields unit, and an assignment does nothing.
    if (a.optional && base.is_unit()) return;
    if (!a.prop) {
        if (base.is_array() || base.is_map()) {
            Value& child = element_ref(c, base, idx[k], a.pos);
            walk(c, child, ch, k + 1, end, idx, is_const, f);
            return;
        }
        Value tmp = index_get(c, base, idx[k], a.pos, a.optional);
        walk(c, tmp, ch, k + 1, end, idx, is_const, f);
        return;
    }
    if (base.is_map()) {
        Value& child = map_slot(c, base, a.name);
        walk(c, child, ch, k + 1, end, idx, is_const, f);
        return;
    }
    // A host property can only be read as a copy. The rest of the path runs on tmp, and the setter
    // then stores the changed copy in its owner. Because the write follows the recursive call,
    // nested properties are written back from the innermost outwards. A property with no setter is
    // used for reading only.
    Value tmp = call_getter(c, base, a.name, a.get_cache, a.pos);
    walk(c, tmp, ch, k + 1, end, idx, is_const, f);
    if (has_setter(c, a.name)) call_setter(c, base, a.name, std::move(tmp), a.set_cache, a.pos, is_const);
}

Value AssignNode::eval(Ctx& c) const {
    exec(c);
    return {};
}

void AssignNode::exec(Ctx& c) const {
    size_t n = target.acc.size();
    if (n == 1 && target.root == Chain::Local && !target.acc[0].prop && !target.acc[0].optional) {
        // `xs[i] = v` and `xs[i] op= v` on an array held by a local
        Value i = target.acc[0].index->eval(c);
        if (c.ctrl) return;
        Value v = rhs->eval(c);
        if (c.ctrl) return;
        Value temp;
        Value* cell;
        Value& root = root_ref(c, target, temp, &cell, pos);
        if (root.is_array() && i.is_int()) {
            Array& a = root.array_mut();
            int64_t k = i.as_int();
            if (k >= 0 && uint64_t(k) < a.size()) {
                Value& el = a[size_t(k)];
                if (op < 0) el = std::move(v);
                else if (el.is_float() && v.is_float() && op <= OpMul) {
                    double x = el.as_float(), y = v.as_float();
                    el.set_float(op == OpAdd ? x + y : op == OpSub ? x - y : x * y);
                } else {
                    el = apply_op(c, op, el, std::move(v), pos);
                }
                return;
            }
        }
        // Maps, strings, negative indexes and out-of-range indexes end up here. The root is a
        // local variable, which is why the constant flag is simply false.
        assign_last(c, root, target.acc[0], i, op, std::move(v), false);
        return;
    }
    Value* idx = static_cast<Value*>(__builtin_alloca(sizeof(Value) * (n ? n : 1)));
    for (size_t k = 0; k < n; ++k) new (&idx[k]) Value();
    SlotsGuard ig{idx, uint32_t(n)};
    Value temp;
    // The order of evaluation is root expression, then indexes from left to right, then the
    // right-hand side. The root's value is kept in temp and used again below, so that root_ref
    // does not evaluate the expression a second time.
    if (target.root == Chain::Expr) {
        temp = target.root_expr->eval(c);
        if (c.ctrl) return;
    }
    for (size_t k = 0; k < n; ++k)
        if (target.acc[k].index) {
            idx[k] = target.acc[k].index->eval(c);
            if (c.ctrl) return;
        }
    Value v = rhs->eval(c);
    if (c.ctrl) return;
    Value* cell;
    Value& root = target.root == Chain::Expr ? temp : root_ref(c, target, temp, &cell, pos);
    bool is_const = external_const(c, target);
    if (n == 0) {
        if (is_const) raise("AssignmentToConstant", "Cannot modify constant " + target.root_name, pos);
        root = apply_op(c, op, root, std::move(v), pos);
        return;
    }
    // walk goes as far as the parent of the last access, and assign_last performs the final write
    // there. The callback runs at most once, which is what makes moving v inside it possible.
    walk(c, root, target, 0, n - 1, idx, is_const, [&](Value& parent) {
        assign_last(c, parent, target.acc[n - 1], idx[n - 1], op, std::move(v), is_const);
    });
    return;
}

Value LocalAssignNode::eval(Ctx& c) const {
    exec(c);
    return {};
}

[[noreturn]] [[gnu::cold]] static void data_race(Position pos) { raise("DataRace", "Data race detected on variable", pos); }

void LocalAssignNode::exec(Ctx& c) const {
    Value v = rhs->eval(c);
    if (c.ctrl) [[unlikely]] return;
    // The slot is looked up after the right-hand side has run, since that may contain a closure
    // that turns this variable into a shared cell. The assignment then writes into the cell, and
    // the closures that captured it see the new value.
    Value& s = c.slots[slot];
    Value* tp = &s;
    if (s.is_shared()) [[unlikely]] {
        if (s.shared_borrowed()) data_race(pos);
        tp = &s.shared_inner();
    }
    Value& t = *tp;
    Kind kv = v.kind();
    if (op < 0) {
        if (kv == Kind::Int) t.set_int(v.as_int());
        else if (kv == Kind::Float) t.set_float(v.as_float());
        else t = std::move(v);
        return;
    }
    Kind kt = t.kind();
    if (kt == Kind::Int && kv == Kind::Int) {
        // If the addition or subtraction overflows, t is left unchanged and control reaches
        // apply_op at the end, which raises the error with its message. Multiplication of integers
        // takes that route as well.
        int64_t r;
        int64_t a = t.as_int(), b = v.as_int();
        if (op == OpAdd && !__builtin_add_overflow(a, b, &r)) {
            t.set_int(r);
            return;
        }
        if (op == OpSub && !__builtin_sub_overflow(a, b, &r)) {
            t.set_int(r);
            return;
        }
    } else if (kt == Kind::Float && kv == Kind::Float) {
        if (op == OpAdd) { t.set_float(t.as_float() + v.as_float()); return; }
        if (op == OpSub) { t.set_float(t.as_float() - v.as_float()); return; }
        if (op == OpMul) { t.set_float(t.as_float() * v.as_float()); return; }
    }
    t = apply_op(c, op, t, std::move(v), pos);
}

// ---- method calls ------------------------------------------------------------------------------

static Value dispatch_method(Ctx& c, const MethodNode& m, Value& r, Value* cell, bool is_const, Value* vals, uint32_t n) {
    // Candidates are tried in a fixed order: operations on a function pointer, `call` with the
    // receiver as `this`, a function stored in a map, script functions, two built-in queries, and
    // finally natives. An earlier match hides a later one, so a function stored under a map key
    // wins over a native method of the same name.
    const Position pos = m.pos;
    if (m.optional && r.is_unit()) return {};
    const std::string& name = m.name;
    if (m.special == MethodNode::Call && r.is_fn_ptr()) {
        // The pointer is copied so that it stays alive even if the called function assigns the
        // variable that held it.
        Value f = r;
        return call_fn_ptr(c, f.as_fn_ptr(), vals, n, nullptr, pos);
    }
    if (m.special == MethodNode::Curry && r.is_fn_ptr()) {
        FnPtr f = r.as_fn_ptr();
        for (uint32_t i = 0; i < n; ++i) f.curried_mut().push_back(vals[i]);
        return Value(std::move(f));
    }
    // Marks the receiver's shared cell for the length of the call. The callee holds a direct
    // reference to the value inside, so reaching the same variable by another path, such as a
    // captured name, raises DataRace in read_slot or root_ref. The destructor clears the mark on
    // exceptions too.
    struct Borrow {
        Value* cell;
        Borrow(Value* c) : cell(c) {
            if (cell) cell->shared_borrowed() = true;
        }
        ~Borrow() {
            if (cell) cell->shared_borrowed() = false;
        }
    };
    // Here the receiver is not the function but the object it runs on: x.call(f, 1) calls f with 1
    // and binds `this` to x.
    if (m.special == MethodNode::Call && n >= 1 && vals[0].is_fn_ptr()) {
        Value f = vals[0];
        Borrow b(cell);
        return call_fn_ptr(c, f.as_fn_ptr(), vals + 1, n - 1, &r, pos);
    }
    if (r.is_map()) {
        auto it = r.as_map().find(name);
        if (it != r.as_map().end() && it->second.is_fn_ptr()) {
            Value f = it->second;
            Borrow b(cell);
            return call_fn_ptr(c, f.as_fn_ptr(), vals, n, &r, pos);
        }
    }
    if (m.script_named && c.ast) {
        // A function declared for the receiver's type is preferred over one with the same name and
        // parameter count that applies to any type. The receiver is passed as `this` by reference
        // and is not counted in n.
        const FnDef* def = c.ast->find(name, n, type_name(c.eng, r));
        if (!def) def = c.ast->find(name, n);
        if (def) {
            Borrow b(cell);
            return call_script(c, *def, vals, n, &r, pos);
        }
    }
    if (name == "type_of" && n == 0) return Value(type_name(c.eng, r));
    if (name == "is_shared" && n == 0) return Value(cell != nullptr);
    Value* ptrs[7];
    std::vector<Value*> bigp;
    Value** pp = ptrs;
    // The receiver takes one place in the array, so up to six arguments are handled without a heap
    // allocation.
    if (n + 1 > 7) {
        bigp.resize(n + 1);
        pp = bigp.data();
    }
    pp[0] = &r;
    for (uint32_t i = 0; i < n; ++i) pp[i + 1] = &vals[i];
    const NativeEntry* e = c.eng.resolve_cached(m.cache, name, pp, n + 1);
    if (!e) fn_not_found(c, name, pp, n + 1, pos);
    // Whether a method may modify its receiver is known only after it has been resolved, so
    // constants are rejected here and not at the start.
    if (e->mutates && is_const)
        raise("NonPureMethodCallOnConstant", fmt::format("Non-pure method '{}' cannot be called on constant", name), pos);
    Borrow b(cell);
    return invoke_native(c, *e, pp, n + 1, pos);
}

Value MethodNode::eval(Ctx& c) const {
    uint32_t n = uint32_t(args.size());
    if (special == Call && chain && chain->root == Chain::Local && chain->acc.empty()) {
        // `f.call(…)` on a variable holding a function pointer
        const Value& r = read_slot(c.slots[chain->slot], chain->root_name, pos);
        if (r.is_fn_ptr()) {
            Value* vals = static_cast<Value*>(__builtin_alloca(sizeof(Value) * (n ? n : 1)));
            for (uint32_t i = 0; i < n; ++i) new (&vals[i]) Value();
            SlotsGuard vg{vals, n};
            if (!eval_args(c, args, vals)) return {};
            // The variable is read again because evaluating the arguments may have assigned it.
            // The copy also keeps the function object alive during the call, as fp refers into it.
            Value f = read_slot(c.slots[chain->slot], chain->root_name, pos);
            if (f.is_fn_ptr()) {
                const FnPtr& fp = static_cast<const FnObj*>(f.heap_obj())->f;
                // If the closure belongs to the running script and the argument count fits, it can
                // be entered at once. Everything else goes through call_fn_ptr, which searches by
                // name or switches the AST.
                if (fp.def && fp.ast.get() == c.ast && fp.def->nparams == fp.curried().size() + n)
                    return call_with_curried(c, *fp.def, fp.curried(), vals, n, nullptr, pos);
                return call_fn_ptr(c, fp, vals, n, nullptr, pos);
            }
            // the arguments changed the variable: dispatch on what it holds now
            Value temp;
            Value* cell = nullptr;
            Value& root = root_ref(c, *chain, temp, &cell, pos);
            if (chain->root_const) {
                Value copy = root;
                return dispatch_method(c, *this, copy, nullptr, true, vals, n);
            }
            return dispatch_method(c, *this, root, cell, false, vals, n);
        }
    }
    Value* vals = static_cast<Value*>(__builtin_alloca(sizeof(Value) * (n ? n : 1)));
    for (uint32_t i = 0; i < n; ++i) new (&vals[i]) Value();
    SlotsGuard vg{vals, n};
    if (!chain) {
        // A receiver that is not a variable path is evaluated before the arguments into a
        // temporary, and changes the method makes to it end with the call.
        Value r = recv->eval(c);
        if (c.ctrl) return {};
        if (!eval_args(c, args, vals)) return {};
        return dispatch_method(c, *this, r, nullptr, false, vals, n);
    }
    uint32_t na = uint32_t(chain->acc.size());
    Value* idx = static_cast<Value*>(__builtin_alloca(sizeof(Value) * (na ? na : 1)));
    for (uint32_t i = 0; i < na; ++i) new (&idx[i]) Value();
    SlotsGuard ig{idx, na};
    // For a variable path the indexes are evaluated first, then the arguments, and the variable
    // itself is looked up last. Method arguments that modify the variable are therefore visible to
    // the method.
    for (size_t k = 0; k < na; ++k)
        if (chain->acc[k].index) {
            idx[k] = chain->acc[k].index->eval(c);
            if (c.ctrl) return {};
        }
    if (!eval_args(c, args, vals)) return {};
    Value temp;
    Value* cell = nullptr;
    Value& root = root_ref(c, *chain, temp, &cell, pos);
    bool is_const = chain->root_const || external_const(c, *chain);
    if (na == 0) {
        if (is_const) {
            // The method works on a copy, so even a script function that assigns to `this` leaves
            // the constant unchanged.
            Value copy = root;
            Value res = dispatch_method(c, *this, copy, nullptr, true, vals, n);
            return res;
        }
        return dispatch_method(c, *this, root, cell, false, vals, n);
    }
    Value result;
    // The whole path below the root is in use during the walk, so the borrow mark is set here for
    // all of it. The inner dispatch gets no cell, because marking and clearing it there would end
    // the borrow before the walk has finished writing back.
    if (cell) cell->shared_borrowed() = true;
    struct Unborrow {
        Value* cell;
        ~Unborrow() {
            if (cell) cell->shared_borrowed() = false;
        }
    } ub{cell};
    walk(c, root, *chain, 0, na, idx, is_const, [&](Value& r) {
        if (is_const) {
            Value copy = r;
            result = dispatch_method(c, *this, copy, nullptr, true, vals, n);
        } else {
            result = dispatch_method(c, *this, r, nullptr, false, vals, n);
        }
    });
    return result;
}

// ---- closures ----------------------------------------------------------------------------------

Value ClosureNode::eval(Ctx& c) const {
    FnPtr f(def->name);
    f.def = def;
    f.ast = c.ast_sp;
    // Captured variables become the first curried values, so the definition's parameters start
    // with them. A closure that captures x and takes y has two parameters and is called with one
    // argument, which matches the total that call_fn_ptr computes.
    f.curried_mut().reserve(caps.size());
    for (const CaptureSrc& cs : caps) {
        Value* slot = nullptr;
        if (cs.kind == CaptureSrc::Local) slot = &c.slots[cs.index];
        else if (cs.kind == CaptureSrc::External) slot = c.ext ? c.ext[cs.index] : nullptr;
        if (!slot) {
            // A captured name with no variable behind it may be a script function. It is captured
            // as a function pointer, in the same position in the list, so that the parameters stay
            // aligned.
            if (c.ast && c.ast->has_name(cs.name)) {
                FnPtr g(cs.name);
                g.ast = c.ast_sp;
                f.curried_mut().push_back(Value(std::move(g)));
                continue;
            }
            variable_not_found(cs.name, cs.first_use);
        }
        // The variable is turned into a shared cell in place on its first capture, and the closure
        // gets a second handle to the same cell. From then on an assignment on either side is seen
        // by the other.
        if (!slot->is_shared()) *slot = Value::make_shared(std::move(*slot));
        f.curried_mut().push_back(*slot);
    }
    Value made(std::move(f));
    note_new_cells();
    return made;
}

// ---- control flow ------------------------------------------------------------------------------

Value BlockNode::eval(Ctx& c) const {
    c.check_stack(pos);
    size_t n = stmts.size();
    if (n == 0) return {};
    // The last statement is handled apart because its value is the value of the block; the ones
    // before it are only executed. Each statement is counted against the operation limit before it
    // runs, and a pending jump ends the block at once.
    for (size_t i = 0; i + 1 < n; ++i) {
        c.tick(stmts[i]->pos);
        stmts[i]->exec(c);
        if (c.ctrl) [[unlikely]] return {};
    }
    c.tick(stmts[n - 1]->pos);
    Value v = stmts[n - 1]->eval(c);
    if (c.ctrl) [[unlikely]] return {};
    return v;
}

void BlockNode::exec(Ctx& c) const {
    c.check_stack(pos);
    for (const NodeP& s : stmts) {
        c.tick(s->pos);
        s->exec(c);
        if (c.ctrl) [[unlikely]] return;
    }
}

static bool eval_cond(Ctx& c, const NodeP& n) {
    Value v = n->eval(c);
    // An expression that ended in a jump returns unit, so looking at c.ctrl only when the value is
    // not a bool is enough. The false returned in that case means nothing, and callers must test
    // c.ctrl before using the result.
    if (!v.is_bool()) {
        if (c.ctrl) return false;
        mismatch(c, v, "bool", n->pos);
    }
    return v.as_bool();
}

Value IfNode::eval(Ctx& c) const {
    bool b = eval_cond(c, this->cond);
    if (c.ctrl) return {};
    if (b) return then->eval(c);
    if (els) return els->eval(c);
    return {};
}

void IfNode::exec(Ctx& c) const {
    bool b = eval_cond(c, this->cond);
    if (c.ctrl) return;
    if (b) then->exec(c);
    else if (els) els->exec(c);
}

Value SwitchNode::eval(Ctx& c) const {
    Value v = value->eval(c);
    if (c.ctrl) return {};
    // Cases are tried in source order and the first one that matches and passes its guard supplies
    // the value. A guard that is false moves on to the next case, not to the default.
    for (const Case& cs : cases) {
        bool match = false;
        if (cs.is_range) {
            double x;
            if (v.is_int()) x = double(v.as_int());
            else if (v.is_float()) x = v.as_float();
            else continue;
            // Integers are compared as integers, because above 2^53 a double can no longer
            // represent each of them. Only float values are compared with the bounds converted to
            // double.
            if (v.is_int()) {
                int64_t i = v.as_int();
                match = i >= cs.lo && (cs.inclusive ? i <= cs.hi : i < cs.hi);
            } else {
                match = x >= double(cs.lo) && (cs.inclusive ? x <= double(cs.hi) : x < double(cs.hi));
            }
        } else {
            for (const Value& e : cs.exact) {
                // Both kinds must be equal before the values are compared, so a case for 1 does
                // not match 1.0 even though the == operator treats them as equal.
                if (e.kind() == v.kind() && values_equal(c, e, v, pos)) {
                    match = true;
                    break;
                }
            }
        }
        if (!match) continue;
        if (cs.guard) {
            bool g = eval_cond(c, cs.guard);
            if (c.ctrl) return {};
            if (!g) continue;
        }
        return cs.body->eval(c);
    }
    if (def) return def->eval(c);
    return {};
}

// Loop bodies: returns true when the loop must end (break, return).
static inline bool loop_step(Ctx& c, const NodeP& body, Value& result) {
    body->exec(c);
    if (c.ctrl) [[unlikely]] {
        // `continue` and `break` end here and are cleared, and the value of a `break` becomes the
        // result of the loop. A `return` stays set, so the statements and blocks around the loop
        // also stop until run_body collects it.
        if (c.ctrl == Ctx::Continue) {
            c.ctrl = Ctx::None;
            return false;
        }
        if (c.ctrl == Ctx::Break) {
            c.ctrl = Ctx::None;
            result = std::move(c.ret);
            return true;
        }
        return true;
    }
    return false;
}

Value WhileNode::eval(Ctx& c) const {
    Value result;
    while (true) {
        c.tick(pos);
        bool b = eval_cond(c, this->cond);
        // A jump inside the condition is not cleared here, since it does not belong to this loop's
        // body. A loop that ends because its condition is false yields unit.
        if (c.ctrl) return {};
        if (!b) break;
        if (loop_step(c, body, result)) break;
    }
    return result;
}

Value DoNode::eval(Ctx& c) const {
    Value result;
    while (true) {
        c.tick(pos);
        if (loop_step(c, body, result)) break;
        bool b = eval_cond(c, this->cond);
        if (c.ctrl) return {};
        // One node serves both forms: `until` stops when the condition is true, `while` when it is
        // false. After a `continue` in the body the condition is still tested.
        if (until ? b : !b) break;
    }
    return result;
}

Value LoopNode::eval(Ctx& c) const {
    Value result;
    while (true) {
        c.tick(pos);
        if (loop_step(c, body, result)) break;
    }
    return result;
}

static inline void set_loop_var(Value& s, Value v) {
    // If the body captured the variable, the new value goes into the existing cell, so closures
    // created in different iterations share one loop variable.
    if (s.is_shared()) s.shared_inner() = std::move(v);
    else s = std::move(v);
}

Value ForNode::eval(Ctx& c) const {
    Value it = iter->eval(c);
    if (c.ctrl) return {};
    const Value& src = it.deref();
    Value result;
    // Both slots are replaced before the loop starts, which detaches them from cells captured in
    // an earlier run of the same loop.
    c.slots[var_slot] = Value();
    if (idx_slot >= 0) c.slots[idx_slot] = Value();
    int64_t counter = 0;
    // Does one iteration for all sources except the fast range path: count the operation, set the
    // variables, run the body. It returns true when the loop must stop.
    auto step = [&](Value v) -> bool {
        c.tick(pos);
        set_loop_var(c.slots[var_slot], std::move(v));
        if (idx_slot >= 0) set_loop_var(c.slots[idx_slot], Value(counter));
        ++counter;
        return loop_step(c, body, result);
    };
    switch (src.kind()) {
        case Kind::Range:
        case Kind::RangeInclusive: {
            auto* ro = static_cast<RangeObj*>(src.heap_obj());
            int64_t a = ro->from, b = ro->to;
            if (ro->step == 1 && src.kind() == Kind::Range && idx_slot < 0 && body->nk == NK::Block) {
                // the common `for i in a..b { … }`: statements run in place, the counter is
                // written straight into its slot
                const auto& stmts = static_cast<const BlockNode*>(body.get())->stmts;
                // Counts what the ordinary path would count one by one: one for the iteration and
                // one for each statement, so 4 for a body of three statements. The whole amount is
                // added in advance, even if the body leaves early.
                const uint64_t per_iteration = stmts.size() + 1;
                for (int64_t i = a; i < b; ++i) {
                    c.ops += per_iteration;
                    if (c.ops > c.max_ops) [[unlikely]] Ctx::too_many_operations(pos);
                    // The slot is checked in each iteration because a closure in the body can turn
                    // it into a shared cell at any time.
                    Value& slot = c.slots[var_slot];
                    if (slot.is_shared()) slot.shared_inner() = Value(i);
                    else slot.set_int(i);
                    for (const NodeP& st : stmts) {
                        st->exec(c);
                        if (c.ctrl) [[unlikely]] break;
                    }
                    if (c.ctrl) [[unlikely]] {
                        if (c.ctrl == Ctx::Continue) {
                            c.ctrl = Ctx::None;
                            continue;
                        }
                        // A `break` is cleared and its value taken. A `return` is not cleared, and
                        // both leave the loop through the break below.
                        if (c.ctrl == Ctx::Break) {
                            c.ctrl = Ctx::None;
                            result = std::move(c.ret);
                        }
                        break;
                    }
                }
                break;
            }
            if (ro->step != 1) {
                int64_t st = ro->step;
                // The end is exclusive in both directions: from 10 to 0 with a step of -3 the
                // values are 10, 7, 4 and 1. If adding the step overflows, there is no further
                // value and the loop ends.
                for (int64_t i = a; st > 0 ? i < b : i > b;) {
                    if (step(Value(i))) break;
                    if (__builtin_add_overflow(i, st, &i)) break;
                }
            } else if (src.kind() == Kind::Range) {
                for (int64_t i = a; i < b; ++i)
                    if (step(Value(i))) break;
            } else if (a <= b) {
                // The end is tested after the body and before the increment. A condition of i <= b
                // could not become false for b = INT64_MAX, and the increment would overflow.
                for (int64_t i = a;; ++i) {
                    if (step(Value(i))) break;
                    if (i == b) break;
                }
            }
            break;
        }
        case Kind::Array: {
            // The loop holds its own value of the array, so the body may modify or replace the
            // variable it came from without disturbing the iteration.
            Value keep = src;
            const Array& a = keep.as_array();
            for (size_t i = 0; i < a.size(); ++i)
                if (step(a[i])) break;
            break;
        }
        case Kind::String: {
            auto cps = utf8_decode(src.as_string());
            for (char32_t ch : cps)
                if (step(Value::character(ch))) break;
            break;
        }
        case Kind::Blob: {
            Blob b = src.as_blob();
            for (uint8_t x : b)
                if (step(Value(int64_t(x)))) break;
            break;
        }
        default: raise("For", "For loop expects iterable type", iter->pos);
    }
    return result;
}

static bool is_throw(const ScriptError& e) {
    // Recognises errors made by ThrowNode, which sets this kind and begins its message with this
    // text. Changing one without the other would make caught values arrive as plain messages.
    return e.kind == "Runtime" && e.message.rfind("Runtime error", 0) == 0;
}

static Value error_value(const ScriptError& e, const std::vector<std::pair<const char*, Value>>& detail) {
    // Decides what the catch variable holds. A thrown value is returned unchanged, and other
    // runtime errors become their message text. All remaining errors become a map: one naming the
    // called function if the error left a script call, and otherwise one with the error's own
    // details.
    if (is_throw(e)) return e.thrown;
    if (e.kind == "Runtime") return Value(e.message);
    Map m;
    if (!e.frames.empty()) {
        m["error"] = Value("ErrorInFunctionCall");
        // The last frame is the outermost call, the one written inside this try block. Its name
        // and call position are therefore what the handler sees, not those of the innermost
        // function.
        m["function"] = Value(e.frames.back().function);
        m["message"] = Value(e.to_string());
        if (!e.frames.back().call.none()) {
            m["line"] = Value(int64_t(e.frames.back().call.line));
            m["position"] = Value(int64_t(e.frames.back().call.column));
        }
        return Value(std::move(m));
    }
    // Details go in first, so the standard entries written afterwards win if a detail uses the
    // same key. The kind gets a prefix, for example "ErrorArithmetic".
    for (const auto& [key, v] : detail) m[key] = v;
    m["error"] = Value("Error" + e.kind);
    m["message"] = Value(e.message);
    if (!e.position.none()) {
        m["line"] = Value(int64_t(e.position.line));
        m["position"] = Value(int64_t(e.position.column));
    }
    return Value(std::move(m));
}

Value TryNode::eval(Ctx& c) const {
    // Records the evaluator state so that the handler runs in the same frame, call depth and AST
    // as the try block, wherever the error came from.
    Value* saved_slots = c.slots;
    Value* saved_this = c.this_ptr;
    uint32_t saved_depth = c.depth;
    const AstImpl* saved_ast = c.ast;
    auto saved_sp = c.ast_sp;
    ScriptError caught;
    std::vector<std::pair<const char*, Value>> detail;
    try {
        // Without an error the value of the body is the value of the whole statement. Jumps are
        // not exceptions, so a `return` or `break` inside the body passes through here with c.ctrl
        // set.
        return body->eval(c);
    } catch (EvalError& e) {
        // Errors marked as uncatchable continue outwards, so a script cannot hold them up with a
        // handler. For the others the data is moved out and the handler runs after the catch block
        // has ended, so an error raised in the handler is an ordinary new exception.
        if (!e.e.catchable()) throw;
        caught = std::move(e.e);
        detail = std::move(e.detail);
    }
    c.slots = saved_slots;
    c.this_ptr = saved_this;
    c.depth = saved_depth;
    c.ast = saved_ast;
    c.ast_sp = saved_sp;
    c.ctrl = Ctx::None;
    // a thrown value travels as is, also through function calls
    if (is_throw(caught)) caught.frames.clear();
    if (catch_slot >= 0) c.slots[catch_slot] = error_value(caught, detail);
    // ThrowNode uses the top of this stack for a rethrow, so nested handlers each see their own
    // error. Pop removes the entry on every way out, including when the handler itself throws.
    c.caught.push_back(caught);
    struct Pop {
        Ctx& c;
        ~Pop() { c.caught.pop_back(); }
    } pop{c};
    // The handler's value is dropped and the statement yields unit, but a jump made in the handler
    // remains set for the enclosing code.
    handler->eval(c);
    return {};
}

Value ReturnNode::eval(Ctx& c) const {
    Value v = e ? e->eval(c) : Value();
    if (c.ctrl) return {};
    // The value is stored only after the expression has finished, because calls inside it use
    // c.ret and clear c.ctrl when they return. Setting the flag makes the enclosing nodes stop,
    // and run_body then takes the value.
    c.ret = std::move(v);
    c.ctrl = Ctx::Return;
    return {};
}

Value BreakNode::eval(Ctx& c) const {
    if (is_continue) {
        c.ctrl = Ctx::Continue;
        return {};
    }
    Value v = e ? e->eval(c) : Value();
    if (c.ctrl) return {};
    // The value travels to loop_step through c.ret, the same field `return` uses. The flag tells
    // the two apart. `break` without an expression stores unit.
    c.ret = std::move(v);
    c.ctrl = Ctx::Break;
    return {};
}

Value ThrowNode::eval(Ctx& c) const {
    // A rethrow raises the innermost error currently being handled, with its original kind and
    // position. If no handler is active, the statement is treated as an ordinary throw.
    if (rethrow && !c.caught.empty()) throw EvalError{c.caught.back()};
    Value v = e ? e->eval(c) : Value();
    if (c.ctrl) return {};
    EvalError err;
    err.e.kind = "Runtime";
    std::string text = display(c, v, pos);
    // Both forms begin with the text that is_throw looks for. The value itself is kept in thrown,
    // so the message is only for display and a catch gets back exactly what was thrown.
    err.e.message = text.empty() ? "Runtime error" : "Runtime error: " + text;
    err.e.thrown = std::move(v);
    err.e.position = pos;
    throw err;
}

}  // namespace qz::script::detail
