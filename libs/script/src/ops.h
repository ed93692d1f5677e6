#pragma once
// What the interpreter and the standard library share: errors, reading variables, operators,
// indexing, properties and chains of accesses.

#include "bytecode.h"
#include "nodes.h"

namespace qz::script::detail {

// ---- errors ----
[[noreturn]] void mismatch(Ctx& c, const Value& v, const char* expecting, Position pos);
[[noreturn]] void indexing_type(Ctx& c, const Value& base, const Value& idx, Position pos);
[[noreturn]] [[gnu::cold]] void data_race_on(const std::string& name, Position pos);
[[noreturn]] [[gnu::cold]] void data_race(Position pos);

// A variable's value, read through its cell when a closure shares it.
inline const Value& read_slot(const Value& v, const std::string& name, Position pos) {
    if (v.is_shared()) {
        if (v.shared_borrowed()) [[unlikely]] data_race_on(name, pos);
        return v.shared_inner();
    }
    return v;
}

// ---- operators ----
bool float_cmp(int op, double a, double b);
Value int_op(int op, int64_t a, int64_t b, Position pos);
// `x op= y` with the in-place appends of strings, arrays, blobs and maps; `old` is moved from.
Value apply_op(Ctx& c, int op, Value& old, Value rhs, Position pos);
bool contains(Ctx& c, const Value& container, const Value& x, Position pos);
std::string char_str(char32_t ch);

// + - * / with the integer and float fast paths, else the general operator.
template <int OP> inline Value arith(Ctx& c, const Value& a, const Value& b, Position pos) {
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
Value arith_op(Ctx& c, int op, const Value& a, const Value& b, Position pos);

// ---- map lookups ----
// The value of `key` in map value v, or null, through the site's cache (which also remembers that
// a map has no such key).
inline Map& map_of(const Value& v) { return static_cast<MapObj*>(v.heap_obj())->m; }
Value* cached_find_slow(MapCache& mc, Map& m, const Key& key);
// The value of `key` in m when it sits where the site last found it, else null: maps made by one
// literal (records of one kind) hold their keys at the same places.
inline Value* guessed_entry(const MapCache& mc, Map& m, const Key& key) {
    return mc.guess < m.size() && m.entry(mc.guess).first.same(key) ? &m.entry(mc.guess).second : nullptr;
}
inline Value* cached_find(MapCache& mc, const Value& v, const Key& key) {
    Map& m = map_of(v);
    if (Value* e = guessed_entry(mc, m, key)) [[likely]] return e;
    return cached_find_slow(mc, m, key);
}
// The value of `key` in m, or null.
inline const Value* map_get(const Map& m, const Key& key) {
    uint32_t i = m.index_of(key);
    return i == Map::kNone ? nullptr : &m.entry(i).second;
}
inline const Value* map_get(const Map& m, std::string_view key) {
    uint32_t i = m.index_of(key);
    return i == Map::kNone ? nullptr : &m.entry(i).second;
}
// The elements of a value known to be an array, without the test of as_array.
inline Array& array_of(const Value& v) { return static_cast<ArrObj*>(v.heap_obj())->a; }

// ---- indexing and properties ----
Value index_get(Ctx& c, const Value& base, const Value& idx, Position pos, bool optional);
size_t bounded_index(Ctx& c, const Value& idx, size_t len, Position pos, Kind container);
Key map_key(Ctx& c, const Value& idx, Position pos);
Value& map_slot(Ctx& c, Value& m, const Key& key, Position pos);
Value call_getter(Ctx& c, const Value& base, const std::string& name, SiteCache& sc, Position pos);
void call_setter(Ctx& c, Value& base, const std::string& name, Value v, SiteCache& sc, Position pos, bool is_const);

// ---- chains ----
// The root of a chain as a variable (through its cell, which `cell` then names) or, for an
// expression root, the register holding its value.
Value& root_ref(Ctx& c, const ChainDesc& ch, Value* regs, Value* this_ptr, Value** cell, Position pos);
bool external_const(Ctx& c, const ChainDesc& ch);
// Assigns `op= rhs` (op < 0: plain) through the last step of a chain on its parent value.
void assign_last(Ctx& c, Value& parent, const ChainStep& a, const Value& idx, int op, Value rhs, bool is_const);
Value& element_ref(Ctx& c, Value& b, const Value& idx, Position pos);
bool has_setter(Ctx& c, const std::string& name);

// Walks steps [k, end) from `base` and calls f on the value reached; property steps on non-maps
// read through a getter and write back through the setter afterwards.
template <class F>
void walk(Ctx& c, Value& base, const ChainDesc& ch, size_t k, size_t end, Value* regs, bool is_const, F&& f) {
    if (k == end) {
        f(base);
        return;
    }
    const ChainStep& a = ch.steps[k];
    if (a.optional && base.is_unit()) return;
    if (!a.prop) {
        const Value& idx = regs[a.index_reg];
        if (base.is_array() || base.is_map()) {
            Value& child = element_ref(c, base, idx, a.pos);
            walk(c, child, ch, k + 1, end, regs, is_const, f);
            return;
        }
        Value tmp = index_get(c, base, idx, a.pos, a.optional);
        walk(c, tmp, ch, k + 1, end, regs, is_const, f);
        return;
    }
    if (base.is_map()) {
        Value& child = map_slot(c, base, a.key, a.pos);
        walk(c, child, ch, k + 1, end, regs, is_const, f);
        return;
    }
    Value tmp = call_getter(c, base, a.name, a.get_cache, a.pos);
    walk(c, tmp, ch, k + 1, end, regs, is_const, f);
    if (has_setter(c, a.name)) call_setter(c, base, a.name, std::move(tmp), a.set_cache, a.pos, is_const);
}

}  // namespace qz::script::detail
