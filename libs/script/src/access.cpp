// Indexing and properties: bounds and negative positions, string ranges and bit fields, getters
// and setters, and assignment targets and method receivers reached in place through a chain of
// accesses.

#include "ops.h"

#include <fmt/format.h>

#include <algorithm>

namespace qz::script::detail {

// ---- indexing and properties -------------------------------------------------------------------

static int64_t norm_index(int64_t i, size_t len, bool& ok) {
    // The bound is tested before len is added. -(i + 1) is used instead of -i because negating the
    // smallest int64_t would overflow. With len 3, -3 gives 2, which passes and becomes 0, while
    // -4 gives 3 and is refused.
    if (i < 0) {
        if (uint64_t(-(i + 1)) >= len) {
            ok = false;
            return 0;
        }
        i += int64_t(len);
    }
    // Here i is not negative, so the unsigned compare checks the upper bound alone. With len 0 no
    // index passes.
    ok = uint64_t(i) < len;
    return i;
}

// The element `idx` names among `len` items of an array, string or blob (negative counts from the end), or
// the container's bounds error.
size_t bounded_index(Ctx& c, const Value& idx, size_t len, Position pos, Kind container) {
    if (!idx.is_int()) mismatch(c, idx, "i64", pos);
    bool ok;
    int64_t i = norm_index(idx.as_int(), len, ok);
    // The message and the error fields carry the index as the script gave it, not the normalized
    // one, which is 0 after a failed negative index.
    if (!ok) {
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

// Finds key in m, remembering misses by map version. A version changes when an entry comes or goes
// and is unique to its map, so a remembered miss holds until then. The cache entries record no
// key, so one MapCache must serve one key only. The returned pointer lasts until the map's entries
// move.
Value* cached_find_slow(MapCache& mc, Map& m, const Key& key) {
    uint64_t version = m.version();
    for (const MapCache::Entry& e : mc.e)
        if (e.version == version) return e.index == Map::kNone ? nullptr : &m.entry(e.index).second;
    uint32_t i = m.index_of(key);
    if (i == Map::kNone) {
        // Masking with 3 reuses slots 0 to 3 in turn, so the oldest remembered miss is overwritten
        // first.
        mc.e[mc.next++ & 3] = {version, i};
        return nullptr;
    }
    // A hit is kept as a bare position without a version, so by itself it does not prove that the
    // key is still there.
    mc.guess = i;
    return &m.entry(i).second;
}

// The key a string or character index names in a map (a string's own storage).
Key map_key(Ctx& c, const Value& idx, Position pos) {
    if (idx.is_string()) return Key(idx);
    if (idx.is_char()) return Key(char_str(idx.as_char()));
    mismatch(c, idx, "string", pos);
}

// Turns a script range into a half-open span [from, to) within n items, clamping where a single
// index would raise. With n = 5, -3..-1 gives {2, 4} and -3..=-1 gives {2, 5}; a start of 9 gives
// the empty {5, 5}.
std::pair<int64_t, int64_t> range_span(const Value& r, int64_t n) {
    auto [a, b] = r.as_range();
    // INT64_MAX as the end means "to the last item". It skips the adjustments below, so the
    // inclusive ++b cannot overflow, and the clamp then brings it down to n.
    bool open_end = b == INT64_MAX;
    if (a < 0) a = std::max<int64_t>(0, a + n);
    if (!open_end) {
        if (b < 0) b += n;
        if (r.kind() == Kind::RangeInclusive) ++b;
    }
    // a must be capped first: std::clamp needs its lower bound not to exceed its upper one. An end
    // before the start becomes an empty span.
    a = std::min(a, n);
    b = std::clamp<int64_t>(b, a, n);
    return {a, b};
}

[[noreturn]] static void bit_bounds(int64_t i, Position pos) {
    raise("BitFieldBounds", fmt::format("Bit-field index {} out of bounds: only 64 bits in bit-field", i), pos,
          {{"index", Value(i)}, {"length", Value(64)}});
}

// Like range_span for the 64 bits of an integer, but a bad end raises instead of being clamped.
// 60..=63 and an open range from -4 both give {60, 64}. A start of 64 is accepted as an empty
// field, which the bit-field functions must therefore handle.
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

// Ones in bits [from, to): from 4 to 8 gives 0xF shifted by 4, or 0xF0. A width of 64 is a case of
// its own because shifting a 64-bit value by 64 is undefined; an empty span returns 0 without
// shifting.
static uint64_t bit_mask(int64_t from, int64_t to) {
    int64_t n = to - from;
    return n <= 0 ? 0 : (n >= 64 ? ~0ull : ((1ull << n) - 1)) << from;
}

// The early 0 covers the empty field at 64, where the right shift would be undefined. Shifting
// unsigned keeps the sign bit from being smeared into the result: bits 4 to 8 of 0xAB give 0xA.
int64_t get_bit_field(int64_t v, int64_t from, int64_t to) {
    return from >= 64 ? 0 : int64_t((uint64_t(v) & bit_mask(from, to)) >> from);
}

// Bits of the new value that do not fit the field are masked off and spill into no neighbour.
// Writing 0x1C to bits 4 to 8 of 0xAB keeps only 0xC and gives 0xCB.
int64_t set_bit_field(int64_t v, int64_t from, int64_t to, int64_t bits) {
    if (from >= 64) return v;
    uint64_t mask = bit_mask(from, to);
    return int64_t((uint64_t(v) & ~mask) | ((uint64_t(bits) << from) & mask));
}

// Positions count code points, not bytes, so the text is decoded first. A range outside the string
// gives an empty string, not an error.
static Value substring(std::string_view s, const Value& range) {
    auto cps = utf8_decode(s);
    auto [from, to] = range_span(range, int64_t(cps.size()));
    std::string out;
    for (int64_t i = from; i < to; ++i) append_utf8(out, cps[size_t(i)]);
    return Value(std::move(out));
}

// Reads an element as a value of its own, looking through a captured variable's cell first. A key
// missing from a map yields unit, whereas a position outside an array, string, blob or integer
// raises.
Value index_get(Ctx& c, const Value& base0, const Value& idx, Position pos, bool optional) {
    const Value& base = base0.deref();
    switch (base.kind()) {
        case Kind::Array: {
            const Array& a = base.as_array();
            return a[bounded_index(c, idx, a.size(), pos, Kind::Array)];
        }
        case Kind::Map: {
            const Value* v = map_get(base.as_map(), map_key(c, idx, pos));
            return v ? *v : Value();
        }
        case Kind::String: {
            if (idx.is_range()) {
                c.charge_bytes(base.as_string().size(), pos);
                return substring(base.as_string(), idx);
            }
            if (!idx.is_int()) mismatch(c, idx, "i64", pos);
            std::string_view str = base.as_string();
            // Finding a character means walking UTF-8 text, so the string's whole byte size is
            // charged before the walk, whichever position is asked for.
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
            // Negative positions count from the top bit: -1 is bit 63 and -64 is bit 0, while -65
            // stays negative and raises.
            if (i < 0) i += 64;
            if (i < 0 || i >= 64) bit_bounds(idx.as_int(), pos);
            return Value(((bits >> i) & 1) != 0);
        }
        case Kind::Unit:
            if (optional) return {};
            [[fallthrough]];
        default: {
            // Natives take pointers to mutable values, so they get copies here and cannot change
            // the const base or index.
            Value b = base, i = idx;
            Value* args[2] = {&b, &i};
            if (const NativeEntry* e = c.eng.resolve("index$get$", args, 2)) return invoke_native(c, *e, args, 2, pos);
            indexing_type(c, base, idx, pos);
        }
    }
}


// The getter runs on a copy of base, so replacing its argument leaves the caller's value alone.
// Changes to a property have to come back through call_setter.
Value call_getter(Ctx& c, const Value& base, const std::string& name, SiteCache& sc, Position pos) {
    Value b = base;
    Value* args[1] = {&b};
    const NativeEntry* e = c.eng.resolve_cached(sc, "get$" + name, args, 1);
    if (!e)
        raise("DotExpr", fmt::format("Unknown property '{}' - a getter is not registered for type '{}'", name, type_name(c.eng, base)), pos,
              {{"property", Value(name)}});
    return invoke_native(c, *e, args, 1, pos);
}

// Looks at the name alone, whatever type the setter was registered for, so call_setter may still
// find no match for the actual base and raise.
bool has_setter(Ctx& c, const std::string& name) { return c.eng.host.count("set$" + name) > 0; }

void call_setter(Ctx& c, Value& base, const std::string& name, Value v, SiteCache& sc, Position pos, bool is_const) {
    Value* args[2] = {&base, &v};
    const NativeEntry* e = c.eng.resolve_cached(sc, "set$" + name, args, 2);
    if (!e)
        raise("DotExpr", fmt::format("No writable property '{}' - a setter is not registered for type '{}' to handle '{}'", name, type_name(c.eng, base), type_name(c.eng, v)), pos,
              {{"property", Value(name)}});
    // Checked after the lookup, so a property without a matching setter reports that error even on
    // a constant.
    if (is_const) raise("NonPureMethodCallOnConstant", fmt::format("Cannot modify property '{}' of constant", name), pos);
    invoke_native(c, *e, args, 2, pos);
}


// ---- chains and assignment ---------------------------------------------------------------------

Value& root_ref(Ctx& c, const ChainDesc& ch, Value* regs, Value* this_ptr, Value** cell, Position pos) {
    *cell = nullptr;
    // The result refers to the live variable, so writes through it land there. cell stays null
    // unless a local or external variable is held in a shared cell; it then points at the value
    // holding that cell, while the result is the cell's content.
    switch (ch.root) {
        case Chain::Local: {
            Value& s = regs[ch.slot];
            if (s.is_shared()) {
                // A cell that is already borrowed raises instead of giving out a second mutable
                // reference to its content.
                if (s.shared_borrowed()) data_race_on(ch.root_name, pos);
                *cell = &s;
                return s.shared_inner();
            }
            return s;
        }
        case Chain::External: {
            Value* p = c.ext ? c.ext[ch.slot] : nullptr;
            if (!p) variable_not_found(ch.root_name, ch.root_pos.none() ? pos : ch.root_pos);
            if (p->is_shared()) {
                if (p->shared_borrowed()) data_race_on(ch.root_name, pos);
                *cell = p;
                return p->shared_inner();
            }
            return *p;
        }
        case Chain::This:
            if (!this_ptr) raise("UnboundThis", "'this' not bound", pos);
            return this_ptr->deref_mut();
        case Chain::Missing: variable_not_found(ch.root_name, ch.root_pos);
        case Chain::Expr: break;
    }
    return regs[ch.slot];
}

bool external_const(Ctx& c, const ChainDesc& ch) {
    // Externals and their const flags share slot numbers. Without a flag table, no external counts
    // as constant.
    return ch.root == Chain::External && c.ext_const && c.ext_const[ch.slot];
}

// Gives the element in place for writing. Only arrays and maps hold their elements as Values;
// strings, blobs and integers have none to refer to, so assign_last rewrites those itself.
Value& element_ref(Ctx& c, Value& b, const Value& idx, Position pos) {
    switch (b.kind()) {
        case Kind::Array: {
            // Shared storage is copied before the reference is taken; otherwise the write would
            // show in every other value sharing the array.
            Array& a = b.array_mut();
            return a[bounded_index(c, idx, a.size(), pos, Kind::Array)];
        }
        case Kind::Map: {
            return map_slot(c, b, map_key(c, idx, pos), pos);
        }
        default:
            indexing_type(c, b, idx, pos);
    }
}


void assign_last(Ctx& c, Value& parent, const ChainStep& a, const Value& idx, int op, Value rhs, bool is_const) {
    // An optional step on unit drops the assignment silently; rhs has already been evaluated by
    // then.
    if (a.optional && parent.is_unit()) return;
    if (a.prop) {
        // A map's properties are its entries, so they are written directly without a getter or
        // setter.
        if (parent.is_map()) {
            Value& slot = map_slot(c, parent, a.key, a.pos);
            slot = apply_op(c, op, slot, std::move(rhs), a.pos);
            return;
        }
        // A compound assignment, marked by op >= 0, reads through the getter, combines, then
        // writes through the setter, so both must exist for the type.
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
            auto cps = utf8_decode(parent.as_string());
            if (idx.is_range()) {
                // Replaces the span with the display text of rhs, whatever its type, so the length
                // may change: "hello" with 1..3 set to "ipp" becomes "hipplo". An empty span
                // inserts, and one past the end appends.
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
            // parent is replaced only once the new text is complete, so a failed check leaves it
            // as it was, and values sharing the old storage keep their text.
            parent = Value(std::move(out));
            return;
        }
        case Kind::Blob: {
            if (op >= 0) rhs = binary_op(c, op, index_get(c, parent, idx, a.pos, false), rhs, a.pos);
            Blob& b = parent.blob_mut();
            size_t i = bounded_index(c, idx, b.size(), a.pos, Kind::Blob);
            if (!rhs.is_int()) mismatch(c, rhs, "i64", a.pos);
            // Only the low 8 bits are stored: 300 becomes 44 and -1 becomes 255.
            b[i] = uint8_t(rhs.as_int() & 0xFF);
            return;
        }
        case Kind::Int: {
            if (op >= 0) rhs = binary_op(c, op, index_get(c, parent, idx, a.pos, false), rhs, a.pos);
            if (idx.is_range()) {
                auto [from, to] = bit_span(idx, a.pos);
                if (!rhs.is_int()) mismatch(c, rhs, "i64", a.pos);
                parent = Value(set_bit_field(parent.as_int(), from, to, rhs.as_int()));
                return;
            }
            if (!idx.is_int()) mismatch(c, idx, "i64", a.pos);
            int64_t i = idx.as_int();
            if (i < 0) i += 64;
            if (i < 0 || i >= 64) bit_bounds(idx.as_int(), a.pos);
            if (!rhs.is_bool()) mismatch(c, rhs, "bool", a.pos);
            uint64_t bits = uint64_t(parent.as_int());
            if (rhs.as_bool()) bits |= 1ull << i;
            else bits &= ~(1ull << i);
            parent = Value(int64_t(bits));
            return;
        }
        default: {
            // The native receives parent itself, so its changes stay in the container; the index
            // is copied because idx is const.
            Value i = idx;
            Value* args[3] = {&parent, &i, &rhs};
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
}  // namespace qz::script::detail
