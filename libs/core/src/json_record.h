#pragma once
// The one generic mechanism that maps every document type to its JSON form: a field table per record
// (name, kind, policy for an absent value) and a name table per enum. Reading and writing of records,
// unit enums, lists, fixed arrays, pairs and optionals are written once here; json_model.cpp holds the
// tables and the few enums that carry data.

#include "json_reader.h"
#include "qz/core/model.h"

#include <algorithm>
#include <span>
#include <tuple>
#include <type_traits>

namespace qz::json {

// ---- field tables ----------------------------------------------------------------------------------------

struct Required {};
// Optional without a default: absent in an object gives none, but the array form must reach it.
struct NoneInObject {};
template <class V> struct Default {
    V value;
};

// Kind overrides where the C++ type alone does not say which JSON kind a field has.
struct AsItself {};
struct AsUsize {};  // an unsigned size ("usize" in messages)
struct AsPair {};   // std::array<double, 2> read as a pair of numbers ("a tuple of size 2")

template <class C, class M, class Policy, class Kind = AsItself> struct Field {
    std::string_view name;
    M C::*ptr;
    Policy policy;
};

template <class C, class M> constexpr auto req(std::string_view n, M C::*p) {
    return Field<C, M, Required>{n, p, {}};
}
template <class C, class M, class V> constexpr auto def(std::string_view n, M C::*p, V v) {
    return Field<C, M, Default<M>>{n, p, {M(v)}};
}
template <class C, class M> constexpr auto opt_req(std::string_view n, M C::*p) {
    return Field<C, M, NoneInObject>{n, p, {}};
}
template <class C> constexpr auto req_usize(std::string_view n, std::uint64_t C::*p) {
    return Field<C, std::uint64_t, Required, AsUsize>{n, p, {}};
}
template <class C> constexpr auto def_pair(std::string_view n, std::array<double, 2> C::*p, std::array<double, 2> v) {
    return Field<C, std::array<double, 2>, Default<std::array<double, 2>>, AsPair>{n, p, {v}};
}

// Specialised per record: `head` + `name` is how messages name it ("struct " + "Rgba"); `fields()` the table.
template <class T> struct Record;
// Specialised per unit enum: `names`, in declaration order.
template <class T> struct Enum;

template <class T, class = void> struct HasRecord : std::false_type {};
template <class T> struct HasRecord<T, std::void_t<decltype(Record<T>::fields())>> : std::true_type {};

// Types whose JSON form is hand-written (enums with data).
bool read_custom(Reader& r, PathCmd& v);
bool read_custom(Reader& r, Paint& v);
bool read_custom(Reader& r, Filter& v);
bool read_custom(Reader& r, ElementKind& v);
bool read_custom(Reader& r, AssetKind& v);

class Writer;
void write_custom(Writer& w, const PathCmd& v);
void write_custom(Writer& w, const Paint& v);
void write_custom(Writer& w, const Filter& v);
void write_custom(Writer& w, const ElementKind& v);
void write_custom(Writer& w, const AssetKind& v);

template <class T> bool read(Reader& r, T& v);
template <class U> bool read(Reader& r, std::vector<U>& v);
template <class U, std::size_t N> bool read(Reader& r, std::array<U, N>& v);
template <class U> bool read(Reader& r, std::optional<U>& v);
template <class T> void write(Writer& w, const T& v);
template <class U> void write(Writer& w, const std::vector<U>& v);
template <class U, std::size_t N> void write(Writer& w, const std::array<U, N>& v);
template <class U> void write(Writer& w, const std::optional<U>& v);

// The field table of a record, built once.
template <class T> const auto& fields_of() {
    static const auto fields = Record<T>::fields();
    return fields;
}

// Whether a key or variant name read is `name`: names are short, and most differ in length or first byte.
[[gnu::always_inline]] inline bool same_name(std::string_view name, std::string_view read) {
    if (name.size() != read.size()) return false;
    for (std::size_t k = 0; k < name.size(); ++k)
        if (name[k] != read[k]) return false;
    return true;
}

// ---- reading the shapes of values ------------------------------------------------------------------------

// Finishes an array or object read into the model: its closing bracket is consumed even after a failure, so
// that a type error takes the position where its container ends.
inline bool close_container(Reader& r, bool ok, bool (Reader::*end)()) {
    if (ok) ok = (r.*end)();
    else r.run_keeping_error(end);
    r.fix_position();
    return ok;
}

// Any JSON number, for a field of the named kind.
inline bool read_number(Reader& r, Number& n, std::string_view name) {
    int c = r.ws();
    if (c < 0) return r.peek_error("EOF while parsing a value");
    if (c == '-') {
        r.eat();
        return r.parse_number(false, n);
    }
    if (c >= '0' && c <= '9') return r.parse_number(true, n);
    return r.peek_invalid_type(Exp{name});
}

template <class T> bool read_int(Reader& r, T& v, std::string_view name) {
    Number n;
    if (!read_number(r, n, name)) return false;
    bool ok = true;
    if (n.kind == Number::F64) {
        ok = r.invalid_type_number(n, Exp{name});
    } else if (n.kind == Number::U64) {
        if (n.u > std::uint64_t(std::numeric_limits<T>::max())) ok = r.invalid_value_number(n, Exp{name});
        else v = T(n.u);
    } else {
        if constexpr (std::is_signed_v<T>) {
            if (n.i < std::int64_t(std::numeric_limits<T>::min())) ok = r.invalid_value_number(n, Exp{name});
            else v = T(n.i);
        } else {
            ok = r.invalid_value_number(n, Exp{name});
        }
    }
    r.fix_position();
    return ok;
}

inline bool read_f64(Reader& r, double& v, std::string_view name) {
    Number n;
    if (!read_number(r, n, name)) return false;
    v = n.kind == Number::F64 ? n.f : n.kind == Number::U64 ? double(n.u) : double(n.i);
    return true;
}

inline bool read_bool(Reader& r, bool& v) {
    int c = r.ws();
    if (c < 0) return r.peek_error("EOF while parsing a value");
    if (c == 't') {
        r.eat();
        v = true;
        return r.parse_ident("rue");
    }
    if (c == 'f') {
        r.eat();
        v = false;
        return r.parse_ident("alse");
    }
    return r.peek_invalid_type(Exp{"a boolean"});
}

inline bool read_string(Reader& r, std::string& v) {
    int c = r.ws();
    if (c < 0) return r.peek_error("EOF while parsing a value");
    if (c != '"') return r.peek_invalid_type(Exp{"a string"});
    r.eat();
    return r.parse_str(v);
}

// `null`, as a unit variant's value in the object form of an enum.
inline bool read_unit(Reader& r) {
    int c = r.ws();
    if (c < 0) return r.peek_error("EOF while parsing a value");
    if (c != 'n') return r.peek_invalid_type(Exp{"unit"});
    r.eat();
    return r.parse_ident("ull");
}

// An array of exactly `count` elements read by `elem(i)`, named `exp` in messages.
template <class F> bool read_fixed_seq(Reader& r, std::size_t count, const Exp& exp, const Exp& short_exp, F&& elem) {
    int c = r.ws();
    if (c < 0) return r.peek_error("EOF while parsing a value");
    if (c != '[') return r.peek_invalid_type(exp);
    if (!r.enter()) return false;
    r.eat();
    bool ok = true, first = true;
    for (std::size_t i = 0; i < count && ok; ++i) {
        int e = r.next_element(first);
        if (r.failed()) ok = false;
        else if (e == 0) ok = r.custom("invalid length " + std::to_string(i) + ", expected " + short_exp.str());
        else ok = elem(i);
    }
    r.leave();
    return close_container(r, ok, &Reader::end_seq);
}

// Heap memory a value of the type holds beyond what its own fields' reads pay for (the shared byte buffer an
// asset starts with, and the fix-up's record of asset ids).
template <class U> constexpr std::uint64_t kHiddenHeap = 0;
template <> inline constexpr std::uint64_t kHiddenHeap<Asset> = 256;

template <class U> bool read_vec(Reader& r, std::vector<U>& v) {
    int c = r.ws();
    if (c < 0) return r.peek_error("EOF while parsing a value");
    if (c != '[') return r.peek_invalid_type(Exp{"a sequence"});
    if (!r.enter()) return false;
    r.eat();
    v.clear();
    bool ok = true, first = true;
    std::size_t charged = 0;
    for (;;) {
        int e = r.next_element(first);
        if (r.failed()) {
            ok = false;
            break;
        }
        if (e == 0) break;
        if (!r.grow(v, charged) || (kHiddenHeap<U> && !r.take(kHiddenHeap<U>))) {
            ok = false;
            break;
        }
        v.emplace_back();
        if (!read(r, v.back())) {
            ok = false;
            break;
        }
    }
    r.leave();
    return close_container(r, ok, &Reader::end_seq);
}

template <class U, std::size_t N> bool read_array(Reader& r, std::array<U, N>& v) {
    Exp exp{"an array of length ", {}, (long long)N};
    return read_fixed_seq(r, N, exp, exp, [&](std::size_t i) { return read(r, v[i]); });
}

inline bool read_pair(Reader& r, double& a, double& b) {
    Exp exp{"a tuple of size 2"};
    return read_fixed_seq(r, 2, exp, exp, [&](std::size_t i) { return read_f64(r, i == 0 ? a : b, "f64"); });
}

template <class U> bool read_opt(Reader& r, std::optional<U>& v) {
    if (r.ws() == 'n') {
        r.eat();
        v.reset();
        return r.parse_ident("ull");
    }
    v.emplace();
    return read(r, *v);
}

// The variant name of an enum: a string looked up among `names`.
inline bool read_variant_name(Reader& r, std::span<const std::string_view> names, std::size_t& index) {
    int c = r.ws();
    if (c < 0) return r.peek_error("EOF while parsing a value");
    if (c != '"') return r.peek_invalid_type(Exp{"variant identifier"});
    r.eat();
    std::string_view name;
    if (!r.parse_str_view(r.scratch, name)) return false;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (same_name(names[i], name)) {
            index = i;
            return true;
        }
    if (name.size() > 64 && !r.take(8 * std::uint64_t(name.size()))) return false;  // the message quotes it
    std::string msg = "unknown variant `" + std::string(name) + "`, expected ";
    if (names.size() == 1) {
        msg += "`" + std::string(names[0]) + "`";
    } else if (names.size() == 2) {
        msg += "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
    } else {
        msg += "one of ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) msg += ", ";
            msg += "`" + std::string(names[i]) + "`";
        }
    }
    r.custom(std::move(msg));
    r.fix_position();
    return false;
}

// An enum value: a variant name in a string, or an object with the variant name as its only key.
// `variant(index, object_form)` reads the payload (in object form the value after the colon).
template <class F> bool read_enum(Reader& r, std::span<const std::string_view> names, F&& variant) {
    int c = r.ws();
    if (c == '{') {
        if (!r.enter()) return false;
        r.eat();
        std::size_t index = 0;
        bool ok = read_variant_name(r, names, index) && r.parse_colon() && variant(index, true);
        r.leave();
        if (!ok) return false;
        int d = r.ws();
        if (d == '}') {
            r.eat();
            return true;
        }
        if (d < 0) return r.error("EOF while parsing an object");
        return r.error("expected value");
    }
    if (c == '"') {
        std::size_t index = 0;
        return read_variant_name(r, names, index) && variant(index, false);
    }
    if (c < 0) return r.peek_error("EOF while parsing a value");
    return r.peek_error("expected value");
}

// What a variant with data reports when it is given as a bare name.
inline bool unit_variant_given(Reader& r, std::string_view wanted) {
    return r.custom("invalid type: unit variant, expected " + std::string(wanted));
}

template <class T> bool read_unit_enum(Reader& r, T& v) {
    constexpr auto& names = Enum<T>::names;
    return read_enum(r, names, [&](std::size_t index, bool object_form) {
        v = T(index);
        return object_form ? read_unit(r) : true;
    });
}

// ---- records ---------------------------------------------------------------------------------------------

template <class C, class M, class P, class K> bool read_field(Reader& r, C& obj, const Field<C, M, P, K>& f) {
    if constexpr (std::is_same_v<K, AsUsize>) return read_int(r, obj.*f.ptr, "usize");
    else if constexpr (std::is_same_v<K, AsPair>) return read_pair(r, (obj.*f.ptr)[0], (obj.*f.ptr)[1]);
    else return read(r, obj.*f.ptr);
}

template <class F> constexpr bool has_default() {
    return !std::is_same_v<decltype(F::policy), Required> && !std::is_same_v<decltype(F::policy), NoneInObject>;
}

template <class T> std::string record_array_name() {
    constexpr std::size_t n = std::tuple_size_v<decltype(Record<T>::fields())>;
    return std::string(Record<T>::head) + std::string(Record<T>::name) + " with " + std::to_string(n) +
           (n == 1 ? " element" : " elements");
}

template <class T> bool read_record_map(Reader& r, T& out) {
    const auto& fields = fields_of<T>();
    std::uint32_t seen = 0;
    bool first = true;
    std::string key_buffer;
    std::string_view key;
    for (;;) {
        int k = r.next_key(first, key_buffer, key);
        if (r.failed()) return false;
        if (k == 0) break;
        int index = -1;
        std::apply(
            [&](const auto&... f) {
                int i = 0;
                ((index < 0 && same_name(f.name, key) ? index = i : 0, ++i), ...);
            },
            fields);
        if (index < 0) {
            if (!r.parse_colon() || !r.ignore_value()) return false;
            continue;
        }
        if (seen & (1u << index)) return r.custom("duplicate field `" + std::string(key) + "`");
        if (!r.parse_colon()) return false;
        bool ok = true;
        std::apply(
            [&](const auto&... f) {
                int i = 0;
                ((i++ == index ? ok = read_field(r, out, f) : false), ...);
            },
            fields);
        if (!ok) return false;
        seen |= 1u << index;
    }
    bool ok = true;
    std::apply(
        [&](const auto&... f) {
            int i = 0;
            (
                [&](const auto& field) {
                    using F = std::decay_t<decltype(field)>;
                    if (ok && !(seen & (1u << i))) {
                        if constexpr (std::is_same_v<decltype(F::policy), Required>)
                            ok = r.custom("missing field `" + std::string(field.name) + "`");
                        else if constexpr (std::is_same_v<decltype(F::policy), NoneInObject>)
                            (out.*field.ptr).reset();
                        else
                            out.*field.ptr = field.policy.value;
                    }
                    ++i;
                }(f),
                ...);
        },
        fields);
    return ok;
}

template <class T> bool read_record_seq(Reader& r, T& out) {
    const auto& fields = fields_of<T>();
    bool ok = true, first = true;
    std::apply(
        [&](const auto&... f) {
            std::size_t i = 0;
            (
                [&](const auto& field) {
                    using F = std::decay_t<decltype(field)>;
                    if (ok) {
                        int e = r.next_element(first);
                        if (r.failed()) {
                            ok = false;
                        } else if (e == 0) {
                            if constexpr (has_default<F>())
                                out.*field.ptr = field.policy.value;
                            else
                                ok = r.custom("invalid length " + std::to_string(i) + ", expected " +
                                              record_array_name<T>());
                        } else {
                            ok = read_field(r, out, field);
                        }
                    }
                    ++i;
                }(f),
                ...);
        },
        fields);
    return ok;
}

template <class T> bool read_record(Reader& r, T& out) {
    int c = r.ws();
    if (c < 0) return r.peek_error("EOF while parsing a value");
    if (c == '[') {
        if (!r.enter()) return false;
        r.eat();
        bool ok = read_record_seq(r, out);
        r.leave();
        return close_container(r, ok, &Reader::end_seq);
    }
    if (c == '{') {
        if (!r.enter()) return false;
        r.eat();
        bool ok = read_record_map(r, out);
        r.leave();
        return close_container(r, ok, &Reader::end_map);
    }
    return r.peek_invalid_type(Exp{Record<T>::head, Record<T>::name});
}

template <class T> bool read(Reader& r, T& v) {
    if constexpr (std::is_same_v<T, bool>) return read_bool(r, v);
    else if constexpr (std::is_same_v<T, std::uint8_t>) return read_int(r, v, "u8");
    else if constexpr (std::is_same_v<T, std::uint32_t>) return read_int(r, v, "u32");
    else if constexpr (std::is_same_v<T, std::uint64_t>) return read_int(r, v, "u64");
    else if constexpr (std::is_same_v<T, std::int32_t>) return read_int(r, v, "i32");
    else if constexpr (std::is_same_v<T, double>) return read_f64(r, v, "f64");
    else if constexpr (std::is_same_v<T, float>) {
        double d = 0;
        if (!read_f64(r, d, "f32")) return false;
        v = to_f32(d);
        return true;
    } else if constexpr (std::is_same_v<T, std::string>) return read_string(r, v);
    else if constexpr (std::is_same_v<T, Point>) return read_pair(r, v.x, v.y);
    else if constexpr (std::is_enum_v<T>) return read_unit_enum(r, v);
    else if constexpr (HasRecord<T>::value) return read_record(r, v);
    else return read_custom(r, v);
}

template <class U> bool read(Reader& r, std::vector<U>& v) { return read_vec(r, v); }
template <class U, std::size_t N> bool read(Reader& r, std::array<U, N>& v) { return read_array(r, v); }
template <class U> bool read(Reader& r, std::optional<U>& v) { return read_opt(r, v); }

// ---- writing ---------------------------------------------------------------------------------------------

// The pretty layout: two spaces per level, one value per line, "[]" for an empty list, no final newline.
class Writer {
public:
    std::string out;

    void begin(char bracket) {
        out += bracket;
        max_depth_ = std::max(max_depth_, ++depth_);
        first_ = true;
    }
    // Before each member of the open object or array; `key` is empty for array elements.
    void item(std::string_view key = {}, bool is_key = false) {
        out += first_ ? "\n" : ",\n";
        first_ = false;
        out.append(std::size_t(depth_) * 2, ' ');
        if (is_key) {
            string(key);
            out += ": ";
        }
    }
    void key(std::string_view k) { item(k, true); }
    void end(char bracket, bool had_items) {
        --depth_;
        if (had_items) {
            out += '\n';
            out.append(std::size_t(depth_) * 2, ' ');
        }
        out += bracket;
        first_ = false;
    }
    void string(std::string_view s);
    void raw(std::string_view s) { out += s; }
    // The most arrays and objects open at once so far.
    int max_depth() const { return max_depth_; }

private:
    int depth_ = 0;
    int max_depth_ = 0;
    bool first_ = true;
};

inline void write_f64(Writer& w, double v, double fallback = 0) { w.raw(format_f64(std::isfinite(v) ? v : fallback)); }
inline void write_f32(Writer& w, float v, float fallback = 0) { w.raw(format_f32(std::isfinite(v) ? v : fallback)); }

// Writes the object {"name": <payload>} of a variant with data.
template <class F> void write_variant(Writer& w, std::string_view name, F&& payload) {
    w.begin('{');
    w.key(name);
    payload();
    w.end('}', true);
}

template <class C, class M, class P, class K> void write_field(Writer& w, const C& obj, const Field<C, M, P, K>& f) {
    const M& value = obj.*f.ptr;
    if constexpr (std::is_same_v<K, AsPair>) {
        w.begin('[');
        w.item();
        write_f64(w, value[0]);
        w.item();
        write_f64(w, value[1]);
        w.end(']', true);
    } else if constexpr (std::is_same_v<M, float> && has_default<Field<C, M, P, K>>()) {
        write_f32(w, value, f.policy.value);
    } else if constexpr (std::is_same_v<M, double> && has_default<Field<C, M, P, K>>()) {
        write_f64(w, value, f.policy.value);
    } else {
        write(w, value);
    }
}

template <class T> void write_record(Writer& w, const T& v) {
    w.begin('{');
    std::apply(
        [&](const auto&... f) {
            (
                [&](const auto& field) {
                    w.key(field.name);
                    write_field(w, v, field);
                }(f),
                ...);
        },
        fields_of<T>());
    w.end('}', true);
}

template <class T> void write(Writer& w, const T& v) {
    if constexpr (std::is_same_v<T, bool>) w.raw(v ? "true" : "false");
    else if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint32_t> ||
                       std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::int32_t>)
        w.raw(std::to_string(v));
    else if constexpr (std::is_same_v<T, double>) write_f64(w, v);
    else if constexpr (std::is_same_v<T, float>) write_f32(w, v);
    else if constexpr (std::is_same_v<T, std::string>) w.string(v);
    else if constexpr (std::is_same_v<T, Point>) {
        w.begin('[');
        w.item();
        write_f64(w, v.x);
        w.item();
        write_f64(w, v.y);
        w.end(']', true);
    } else if constexpr (std::is_enum_v<T>) {
        w.string(Enum<T>::names[std::size_t(v)]);
    } else if constexpr (HasRecord<T>::value) {
        write_record(w, v);
    } else {
        write_custom(w, v);
    }
}

template <class U> void write(Writer& w, const std::vector<U>& v) {
    w.begin('[');
    for (const U& x : v) {
        w.item();
        write(w, x);
    }
    w.end(']', !v.empty());
}

template <class U, std::size_t N> void write(Writer& w, const std::array<U, N>& v) {
    w.begin('[');
    for (const U& x : v) {
        w.item();
        write(w, x);
    }
    w.end(']', N > 0);
}

template <class U> void write(Writer& w, const std::optional<U>& v) {
    if (v) write(w, *v);
    else w.raw("null");
}

}  // namespace qz::json
