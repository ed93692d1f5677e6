// Value storage, scopes, error texts and the display and debug conversions.

#include "internal.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>
#include <cmath>

namespace qz::script {

using namespace detail;

// Keeps script values as tagged handles to reference-counted heap objects, and turns values and
// errors into text. Constructors fill a heap object and set kind_, heap_ and p_ together; readers
// such as as_array hand out a reference into that object, while the _mut methods first make sure
// no other handle shares it and then drop what was cached about its contents. Text goes through
// TextForms, which asks a TextMeter for budget before copying strings or walking containers and
// stops for good at the first refusal. The display and debug_text overloads differ in whose budget
// that is: a running script's Ctx or the host's.
static const std::string kEmpty;

// Deleting a container releases its elements, which can land here again. Only the outermost call
// on a thread deletes in a loop; nested calls just queue their object, so a chain of a million
// nested arrays uses a fixed amount of stack instead of a million frames.
void Value::destroy(HeapObj* p) noexcept {
    // The pending list is plain memory (trivially destructible), so values destroyed late in a
    // thread's life never touch a destroyed container.
    thread_local bool busy = false;
    thread_local HeapObj** pending = nullptr;
    thread_local size_t len = 0, cap = 0;
    if (busy) {
        if (len == cap) {
            size_t ncap = cap ? cap * 2 : 64;
            auto* grown = static_cast<HeapObj**>(std::realloc(pending, ncap * sizeof(HeapObj*)));
            if (!grown) {  // out of memory: free this one right away instead
                delete p;
                return;
            }
            // pending is replaced only once realloc has succeeded, because on failure the old
            // block is still valid and still holds queued objects.
            pending = grown;
            cap = ncap;
        }
        pending[len++] = p;
        return;
    }
    // The flag must be up before the first delete, so that whatever that delete releases is
    // queued. Each later delete in the loop may queue more; its own slot was given up by --len
    // beforehand, so new entries can overwrite it.
    busy = true;
    delete p;
    while (len > 0) delete pending[--len];
    busy = false;
}
static const Array kEmptyArray;
static const Map kEmptyMap;
static const Blob kEmptyBlob;

Value::Value(std::string_view s) : Value() {
    auto* o = new StrObj;
    o->s.assign(s);
    kind_ = Kind::String;
    heap_ = true;
    p_ = o;
}
Value::Value(std::string&& s) : Value() {
    auto* o = new StrObj;
    o->s = std::move(s);
    kind_ = Kind::String;
    heap_ = true;
    p_ = o;
}
Value::Value(Array a) : Value() {
    auto* o = new ArrObj;
    o->a = std::move(a);
    kind_ = Kind::Array;
    heap_ = true;
    p_ = o;
}
Value::Value(Map m) : Value() {
    auto* o = new MapObj(std::move(m));
    kind_ = Kind::Map;
    heap_ = true;
    p_ = o;
}
Value::Value(FnPtr f) : Value() {
    auto* o = new FnObj;
    o->f = std::move(f);
    kind_ = Kind::FnPtr;
    heap_ = true;
    p_ = o;
}
Value Value::blob(Blob b) {
    Value v;
    auto* o = new BlobObj;
    o->b = std::move(b);
    v.kind_ = Kind::Blob;
    v.heap_ = true;
    v.p_ = o;
    return v;
}
// The bounds are stored as given, and inclusiveness lives only in the kind: 3..5 and 3..=5 both
// hold {3, 5}. Code that uses as_range must look at kind() as well to know whether the end belongs
// to the range.
Value Value::range(int64_t from, int64_t to, bool inclusive) {
    Value v;
    auto* o = new RangeObj;
    o->from = from;
    o->to = to;
    v.kind_ = inclusive ? Kind::RangeInclusive : Kind::Range;
    v.heap_ = true;
    v.p_ = o;
    return v;
}
// The box keeps the payload pointer together with its ops, and the type id goes into aux_ of the
// handle, not into the box.
Value Value::custom_boxed(TypeId type, void* payload, CustomOps ops) {
    Value v;
    auto* o = new BoxObj;
    o->p = payload;
    o->ops = ops;
    v.kind_ = Kind::Custom;
    v.aux_ = type;
    v.heap_ = true;
    v.p_ = o;
    return v;
}
Value Value::make_shared(Value inner) {
    Value v;
    auto* o = new CellObj;
    o->v = std::move(inner);
    v.kind_ = Kind::Shared;
    v.heap_ = true;
    v.p_ = o;
    return v;
}

std::string_view Value::as_string() const noexcept { return kind_ == Kind::String ? obj<StrObj>()->s : kEmpty; }
const std::string& Value::string_ref() const noexcept { return kind_ == Kind::String ? obj<StrObj>()->s : kEmpty; }
// On a value of another kind this yields a static empty container instead of failing, so callers
// can loop over the result without testing the kind. An empty result therefore doesn't prove that
// the value is an array.
const Array& Value::as_array() const noexcept { return kind_ == Kind::Array ? obj<ArrObj>()->a : kEmptyArray; }
const Map& Value::as_map() const noexcept { return kind_ == Kind::Map ? obj<MapObj>()->m : kEmptyMap; }
const Blob& Value::as_blob() const noexcept { return kind_ == Kind::Blob ? obj<BlobObj>()->b : kEmptyBlob; }
std::pair<int64_t, int64_t> Value::as_range() const noexcept {
    if (!is_range()) return {0, 0};
    return {obj<RangeObj>()->from, obj<RangeObj>()->to};
}
// A custom value can also exist without a box (heap_ false); it gives null here, just like a value
// of another kind.
void* Value::custom_box() const noexcept { return kind_ == Kind::Custom && heap_ ? obj<BoxObj>()->p : nullptr; }

// Replaces the handle's object by a copy of its own when kDeepCopies is set, whatever the
// reference count is. The range test relies on String, Array, Map and Blob being the only kinds
// from String to Blob, as the default branch treats whatever is left as a blob.
void Value::unshare() noexcept {
    if (!kDeepCopies || !heap_ || kind_ < Kind::String || kind_ > Kind::Blob) return;
    Value fresh;
    switch (kind_) {
        case Kind::String: fresh = Value(std::string(obj<StrObj>()->s)); break;
        case Kind::Array: fresh = Value(Array(obj<ArrObj>()->a)); break;  // elements copy deeply in turn
        case Kind::Map: fresh = Value(Map(obj<MapObj>()->m)); break;
        default: fresh = Value::blob(Blob(obj<BlobObj>()->b)); break;
    }
    *this = std::move(fresh);
}

// A copy on write costs the run in progress what it copies.
static void charge_copy(uint64_t units) {
    // Outside a run there is nobody to charge, and the copy costs nothing.
    if (Ctx* c = active_run()) c->charge_quietly(units);
}

static void forget_deep(HeapObj* p, Kind k) {
    if (k == Kind::Array) static_cast<ArrObj*>(p)->deep.known = false;
    else static_cast<MapObj*>(p)->deep.known = false;
}

// Gives write access to the text, turning a value of another kind into an empty string first. If
// other handles share the object, this one moves to a copy, so the others keep the old text. The
// reference is meant for immediate use: a handle copied while it is held would share the object
// and see later writes.
std::string& Value::string_mut() {
    if (kind_ != Kind::String) *this = Value(std::string());
    if (p_->rc > 1) {
        // The charge comes before the copy, while p_ still points at the shared object whose size
        // is wanted. Strings and blobs pay per byte, arrays and maps per item.
        charge_copy(obj<StrObj>()->s.size());
        *this = Value(std::string(obj<StrObj>()->s));
    }
    // Zero marks the stored hash as not computed; a kept one would describe the old text.
    obj<StrObj>()->hash = 0;  // the text may change
    return obj<StrObj>()->s;
}
Array& Value::array_mut() {
    if (kind_ != Kind::Array) *this = Value(Array());
    if (p_->rc > 1) {
        charge_copy(obj<ArrObj>()->a.size() * Ctx::kUnitsPerItem);
        *this = Value(Array(obj<ArrObj>()->a));
    }
    // The caller may add, remove or change elements through the reference, so the cached deep size
    // can't be kept. Only this container's cache is cleared here, not that of a container holding
    // it.
    forget_deep(p_, kind_);
    return obj<ArrObj>()->a;
}
Map& Value::map_mut_keep() {
    if (kind_ != Kind::Map) *this = Value(Map());
    if (p_->rc > 1) {
        charge_copy(obj<MapObj>()->m.size() * Ctx::kUnitsPerItem);
        *this = Value(Map(obj<MapObj>()->m));
    }
    forget_deep(p_, kind_);
    return obj<MapObj>()->m;
}
// A map keeps track of its entries coming and going itself (its version).
Map& Value::map_mut() { return map_mut_keep(); }

namespace detail {

// Points at the cache inside the heap object, or is null for anything but an array or map. The
// size in it means something only while known is true.
const DeepCache* deep_cache(const Value& v) {
    if (v.is_array()) return &static_cast<const ArrObj*>(v.heap_obj())->deep;
    if (v.is_map()) return &static_cast<const MapObj*>(v.heap_obj())->deep;
    return nullptr;
}

// Records a size the caller has worked out, without checking it against the contents. It holds
// until array_mut or map_mut_keep clears the mark.
void set_deep_cache(Value& v, DeepSize size) {
    DeepCache* d = v.is_array() ? &static_cast<ArrObj*>(v.heap_obj())->deep
                 : v.is_map() ? &static_cast<MapObj*>(v.heap_obj())->deep
                              : nullptr;
    if (d) *d = {size, true};
}

// Adds but stops at UINT64_MAX. With a = UINT64_MAX - 1, b = 1 still fits exactly, while b = 2
// exceeds the remaining 1 and saturates; testing by subtraction avoids the overflow itself.
static uint64_t sat_add(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// Counts the items of a container and of the containers below it, array items and map entries
// apart. For [[1, 2], [3]] the inner arrays give 2 and 1, and the outer one 2 + 2 + 1 = 5. A
// container held twice counts twice: with a = [1, 2], [a, a] gives 6. Each result is cached in its
// object, so unchanged parts aren't walked again.
DeepSize deep_size(const Value& v) {
    auto cache = [](HeapObj* o, Kind k) -> DeepCache& {
        return k == Kind::Array ? static_cast<ArrObj*>(o)->deep : static_cast<MapObj*>(o)->deep;
    };
    if (!v.is_array() && !v.is_map()) return {};
    if (cache(v.heap_obj(), v.kind()).known) return cache(v.heap_obj(), v.kind()).size;
    // children first, without recursion: containers nest as deep as they like
    std::vector<std::pair<HeapObj*, Kind>> stack{{v.heap_obj(), v.kind()}};
    auto each_child = [](HeapObj* o, Kind k, auto&& f) {
        if (k == Kind::Array) {
            for (const Value& x : static_cast<ArrObj*>(o)->a)
                if (x.is_array() || x.is_map()) f(x);
        } else {
            for (const auto& [key, x] : static_cast<MapObj*>(o)->m)
                if (x.is_array() || x.is_map()) f(x);
        }
    };
    while (!stack.empty()) {
        // Copied out rather than referenced, because pushing children below can reallocate the
        // stack. The cache reference stays good, as it points into the heap object.
        auto [o, k] = stack.back();
        DeepCache& dc = cache(o, k);
        // A container reachable by two paths can be pushed twice before it is worked out; the
        // second visit finds it done and drops it.
        if (dc.known) {
            stack.pop_back();
            continue;
        }
        bool ready = true;
        each_child(o, k, [&](const Value& x) {
            if (!cache(x.heap_obj(), x.kind()).known) {
                stack.emplace_back(x.heap_obj(), x.kind());
                ready = false;
            }
        });
        // The container stays on the stack under its children and is looked at again when they are
        // finished, by which time their sizes are known.
        if (!ready) continue;
        DeepSize size;
        if (k == Kind::Array) size.arrays = static_cast<ArrObj*>(o)->a.size();
        else size.maps = static_cast<MapObj*>(o)->m.size();
        each_child(o, k, [&](const Value& x) {
            const DeepSize& cs = cache(x.heap_obj(), x.kind()).size;
            size.arrays = sat_add(size.arrays, cs.arrays);
            size.maps = sat_add(size.maps, cs.maps);
        });
        dc = {size, true};
        stack.pop_back();
    }
    return cache(v.heap_obj(), v.kind()).size;
}

}  // namespace detail
Blob& Value::blob_mut() {
    if (kind_ != Kind::Blob) *this = Value::blob({});
    if (p_->rc > 1) {
        charge_copy(obj<BlobObj>()->b.size());
        *this = Value::blob(Blob(obj<BlobObj>()->b));
    }
    return obj<BlobObj>()->b;
}

// ---- scope -------------------------------------------------------------------------------------

Scope::~Scope() {
    // The entries are released first, so collect_suspects runs when this scope no longer holds its
    // values. Left to the member's own destructor, they would go only after it.
    entries_.clear();
    collect_suspects();
}


// Searches from the newest entry back, so a variable that shadows an earlier one of the same name
// is found first. The pointer leads into entries_ itself.
Scope::Entry* Scope::find(std::string_view name) {
    for (size_t i = entries_.size(); i-- > 0;)
        if (entries_[i].name == name) return &entries_[i];
    return nullptr;
}
// Returns the value with any shared cell looked through. An absent name gives nullopt, which is
// distinct from a variable that holds unit.
std::optional<Value> Scope::get(std::string_view name) const {
    for (size_t i = entries_.size(); i-- > 0;)
        if (entries_[i].name == name) return entries_[i].value.deref();
    return std::nullopt;
}
void Scope::set(std::string_view name, Value v) {
    if (Entry* e = find(name)) {
        // Assigning through deref_mut changes the content of a shared cell and leaves the cell in
        // place, so others holding that cell see the new value.
        e->value.deref_mut() = std::move(v);
        return;
    }
    push(std::string(name), std::move(v));
}

// ---- errors ------------------------------------------------------------------------------------

static std::string pos_suffix(Position p) {
    if (p.none()) return {};
    return fmt::format(" (line {}, position {})", p.line, p.column);
}

std::string ParseError::to_string() const { return message + pos_suffix(position); }

// Kinds are compared by their text, so the names passed to raise or runtime_error must match these
// spellings exactly. A kind not listed here, including one made up by the host, can be caught.
bool ScriptError::catchable() const {
    return kind != "TooManyOperations" && kind != "StackOverflow" && kind != "DataTooLarge" &&
           kind != "Terminated";
}

std::string ScriptError::to_string() const {
    std::string s = message + pos_suffix(position);
    for (const Frame& f : frames) {
        s += '\n';
        s += f.closure ? std::string("in closure call") : fmt::format("in call to function '{}'", f.function);
        s += pos_suffix(f.call);
    }
    return s;
}

// Builds the error and returns it without throwing and without setting a position, unlike raise.
ScriptError runtime_error(std::string message, std::string kind) {
    ScriptError e;
    e.kind = std::move(kind);
    e.message = std::move(message);
    return e;
}

namespace detail {

void raise(std::string kind, std::string message, Position pos) {
    EvalError err;
    err.e.kind = std::move(kind);
    err.e.message = std::move(message);
    err.e.position = pos;
    throw err;
}

// The detail pairs travel beside the error in EvalError, not inside ScriptError. Their keys are
// plain pointers and must outlive the exception, as string literals do.
void raise(std::string kind, std::string message, Position pos, std::vector<std::pair<const char*, Value>> detail) {
    EvalError err;
    err.e.kind = std::move(kind);
    err.e.message = std::move(message);
    err.e.position = pos;
    err.detail = std::move(detail);
    throw err;
}

void variable_not_found(const std::string& name, Position pos) {
    raise("VariableNotFound", "Variable not found: " + name, pos, {{"variable", Value(name)}});
}

// ---- text --------------------------------------------------------------------------------------

size_t utf8_len(std::string_view s) {
    size_t n = 0;
    for (unsigned char ch : s)
        if ((ch & 0xC0) != 0x80) ++n;
    return n;
}

// Splits the code point into six-bit groups behind a lead byte that tells the length. U+20AC takes
// the three-byte branch: E0 | 2, 80 | 2, 80 | 2C, which is E2 82 AC.
void append_utf8(std::string& s, char32_t c) {
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

// The character at byte i and its length in bytes; a stray byte reads as U+FFFD of length 1, a
// sequence cut off by the end of the text as U+FFFD running to the end.
static char32_t decode_at(std::string_view s, size_t i, size_t& len) {
    unsigned char c = s[i];
    char32_t cp;
    if (c < 0x80) { len = 1; return c; }
    if ((c >> 5) == 6) { cp = c & 0x1F; len = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0F; len = 3; }
    else if ((c >> 3) == 30) { cp = c & 0x07; len = 4; }
    else { len = 1; return 0xFFFD; }
    // For E2 82 at the end of the text the lead byte promises 3 bytes and 2 are left, so len
    // becomes 2 and the caller's next step lands exactly on the end.
    if (i + len > s.size()) {
        len = s.size() - i;
        return 0xFFFD;
    }
    // Each further byte adds six bits: E2 82 AC starts with 2, becomes 2 * 64 + 2 = 130, then 130
    // * 64 + 44 = 8364, or U+20AC.
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    return cp;
}

std::vector<char32_t> utf8_decode(std::string_view s) {
    std::vector<char32_t> out;
    // A character takes at least one byte, so the byte count is an upper bound and the vector
    // doesn't grow in the loop.
    out.reserve(s.size());
    for (size_t i = 0, len = 0; i < s.size(); i += len) out.push_back(decode_at(s, i, len));
    return out;
}

// Past the end the answer is 0, the same as for a NUL character in the text. The index is in bytes
// and should be the start of a character; a continuation byte reads as U+FFFD.
char32_t utf8_char_at(std::string_view s, size_t byte) {
    size_t len;
    return byte < s.size() ? decode_at(s, byte, len) : 0;
}

// Turns a character count into a byte offset by walking from the start, so it takes linear time.
// In "aéb" 2 characters end at byte 3; a count beyond the text gives s.size().
size_t utf8_offset(std::string_view s, size_t chars) {
    size_t i = 0;
    for (size_t len = 0; chars > 0 && i < s.size(); --chars, i += len) decode_at(s, i, len);
    return i;
}

// Without a precision, to_chars writes the fewest digits that read back as the same double. The
// buffer has room for the longest fixed form, which needs over 300 characters.
static std::string shortest(double d, std::chars_format f) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, d, f);
    return std::string(buf, r.ptr);
}

// "1.5e-14" from to_chars's "1.5e-14" / "1e+20" (no plus sign, no leading zeros).
static std::string exp_form(double d) {
    std::string s = shortest(d, std::chars_format::scientific);
    auto e = s.find('e');
    if (e == std::string::npos) return s;
    std::string mant = s.substr(0, e);
    std::string ex = s.substr(e + 1);
    // The sign is noted before it is stripped, so that leading zeros can go too: "1.5e-07" splits
    // into "1.5" and "-07" and comes back as "1.5e-7".
    bool neg = !ex.empty() && ex[0] == '-';
    if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) ex.erase(0, 1);
    while (ex.size() > 1 && ex[0] == '0') ex.erase(0, 1);
    return mant + "e" + (neg ? "-" : "") + ex;
}

static std::string fixed_form(double d) {
    std::string s = shortest(d, std::chars_format::fixed);
    // A whole number gets a fraction so it can't be mistaken for an integer: 3 becomes "3.0".
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

std::string float_display(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    if (d == 0) return "0.0";
    double a = std::fabs(d);
    // The limits are the float roundings of these numbers. double(1e13f) is 9999999827968, just
    // below 1e13, so 1e13 itself already prints as "1e13"; plain 1e13 and 1e-13 would move the
    // borders.
    if (a > double(1e13f) || a < double(1e-13f)) return exp_form(d);
    return fixed_form(d);
}

// Differs from float_display in keeping the sign of zero and in its limits: 0.00001 is "1e-5" here
// but "0.00001" there, and 1e15 is "1000000000000000.0" here but "1e15" there.
std::string float_debug(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
    double a = std::fabs(d);
    if (a >= 1e16 || a < 1e-4) return exp_form(d);
    return fixed_form(d);
}

static void escape_into(std::string& out, std::string_view s) {
    out += '"';
    for (size_t i = 0, len = 0; i < s.size(); i += len) {
        // runs of plain ASCII go over as they are
        size_t j = i;
        while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 && static_cast<unsigned char>(s[j]) < 0x80 &&
               s[j] != '"' && s[j] != '\\')
            ++j;
        if (j > i) {
            out.append(s, i, j - i);
            // The loop advances by len, so it has to cover the whole run just copied.
            len = j - i;
            continue;
        }
        char32_t c = decode_at(s, i, len);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) out += fmt::format("\\u{{{:x}}}", uint32_t(c));
                else append_utf8(out, c);
        }
    }
    out += '"';
}

std::string_view type_name_of(const Engine::Impl& e, const Value& v0) {
    const Value& v = v0.deref();
    switch (v.kind()) {
        case Kind::Unit: return "()";
        case Kind::Bool: return "bool";
        case Kind::Int: return "i64";
        case Kind::Float: return "f64";
        case Kind::Char: return "char";
        case Kind::String: return "string";
        case Kind::Array: return "array";
        case Kind::Map: return "map";
        case Kind::Blob: return "blob";
        case Kind::Range: return "range";
        case Kind::RangeInclusive: return "range=";
        case Kind::FnPtr: return "Fn";
        case Kind::Timestamp: return "timestamp";
        case Kind::Custom:
            // The type id indexes the engine's table, so an id beyond its end gives "?" rather
            // than an out-of-range read.
            if (v.custom_type() < e.types.size()) return e.types[v.custom_type()].display;
            return "?";
        case Kind::Shared: return "?";
    }
    return "?";
}

std::string type_name(const Engine::Impl& e, const Value& v) { return std::string(type_name_of(e, v)); }

static std::string blob_text(const Blob& b) {
    std::string s = "[";
    for (size_t i = 0; i < b.size(); ++i) {
        // Bytes are grouped by eight: the ten bytes 00 to 09 give "[0001020304050607 0809]".
        if (i && i % 8 == 0) s += ' ';
        s += fmt::format("{:02x}", b[i]);
    }
    return s + "]";
}

// Looks for a host function of the given name that takes exactly one argument of this very custom
// type, and uses its result if that is a string. If a candidate fails or returns something else,
// the search goes on, and the type name is the last resort.
static std::string custom_text(const Engine::Impl& e, const Engine& eng, const Value& v, const char* fn) {
    auto it = e.host.find(fn);
    if (it != e.host.end()) {
        for (auto& ent : it->second) {
            if (ent->params.size() == 1 && ent->params[0].tag == Param::Custom &&
                ent->params[0].custom == v.custom_type() && ent->fn) {
                // Host functions get pointers to mutable values, so the call works on a handle of
                // its own and can't replace the caller's.
                Value copy = v;
                Value* args[1] = {&copy};
                CallContext cc(eng, nullptr, {});
                auto r = ent->fn(cc, std::span<Value* const>(args, 1));
                if (r && r->is_string()) return std::string(r->as_string());
            }
        }
    }
    return type_name(e, v);
}

// Counts the work of a text form: the values visited and the bytes written. Inside the engine it
// charges the run and ends it at the operations limit; for the host it charges the run in
// progress (or, outside runs, an allowance of the engine's operations limit) and stops writing
// when that is used up.
struct TextMeter {
    Ctx* c = nullptr;
    bool strict = false;
    Position pos;
    uint64_t left = UINT64_MAX;  // in units, when no run is in progress
    bool take(uint64_t units) {
        if (c) {
            if (strict) {
                // In strict mode running out is reported by charge itself, so a return from it
                // means the work may go ahead.
                c->charge(units, pos);
                return true;
            }
            c->charge_quietly(units);
            return !c->out_of_operations();
        }
        if (left < units) {
            // The rest is forfeited too: with 5 left, a request for 10 fails, and a later one for
            // 3 fails as well.
            left = 0;
            return false;
        }
        left -= units;
        return true;
    }
};

struct TextForms {
    const Engine::Impl& e;
    const Engine& eng;
    TextMeter& meter;
    std::string& out;

    // Containers nest at most this deep in text forms; deeper levels print as an ellipsis.
    static constexpr int kMaxDepth = 256;

    // Shows a value as print would: a string, character or float at the top level has a form of
    // its own, and unit is empty. Whatever goes on to debug is shown in debug form all the way
    // down, so 0.00001 alone is "0.00001" but inside an array "[1e-5]".
    void display(const Value& v0) {
        const Value& v = v0.deref();
        switch (v.kind()) {
            case Kind::Unit: break;
            case Kind::String:
                if (!meter.take(v.as_string().size())) return cut();
                out += v.as_string();
                break;
            case Kind::Char: append_utf8(out, v.as_char()); break;
            case Kind::Float: out += float_display(v.as_float()); break;
            case Kind::Custom: out += custom_text(e, eng, v, "to_string"); break;
            default: debug(v, 0); break;
        }
    }

    void debug(const Value& v0, int depth) {
        const Value& v = v0.deref();
        // Bounds the recursion and with it the native stack. Containers at depth 256 are still
        // written; one at 257 ends the text.
        if (depth > kMaxDepth && (v.is_array() || v.is_map())) return cut();
        if (!meter.take(Ctx::kUnitsPerItem)) return cut();
        switch (v.kind()) {
            case Kind::Unit: out += "()"; break;
            case Kind::Bool: out += v.as_bool() ? "true" : "false"; break;
            case Kind::Int: fmt::format_to(std::back_inserter(out), "{}", v.as_int()); break;
            case Kind::Float: out += float_debug(v.as_float()); break;
            case Kind::Char: append_utf8(out, v.as_char()); break;
            case Kind::String:
                if (!meter.take(v.as_string().size())) return cut();
                escape_into(out, v.as_string());
                break;
            case Kind::Array: {
                out += '[';
                bool first = true;
                for (const Value& x : v.as_array()) {
                    if (!first) out += ", ";
                    first = false;
                    debug(x, depth + 1);
                    // After a cut, nothing more is written at any level, so the text ends in "..."
                    // with its brackets left open. Each loop has to test this right after its
                    // nested call.
                    if (stopped) return;
                }
                out += ']';
                break;
            }
            case Kind::Map: {
                out += "#{";
                bool first = true;
                for (const auto& [k, x] : v.as_map()) {
                    if (!first) out += ", ";
                    first = false;
                    // The key is paid for here; the value pays for itself in the nested call.
                    if (!meter.take(k.size())) return cut();
                    escape_into(out, k);
                    out += ": ";
                    debug(x, depth + 1);
                    if (stopped) return;
                }
                out += '}';
                break;
            }
            case Kind::Blob:
                if (!meter.take(v.as_blob().size() * 2)) return cut();
                out += blob_text(v.as_blob());
                break;
            case Kind::Range: out += fmt::format("{}..{}", v.as_range().first, v.as_range().second); break;
            case Kind::RangeInclusive: out += fmt::format("{}..={}", v.as_range().first, v.as_range().second); break;
            case Kind::FnPtr: out += "Fn(" + v.as_fn_ptr().name() + ")"; break;
            case Kind::Timestamp: out += "<timestamp>"; break;
            case Kind::Custom: out += custom_text(e, eng, v, "to_debug"); break;
            case Kind::Shared: break;
        }
    }

    // Stands after the four references so that TextForms{e, eng, m, s} can leave it at its
    // default.
    bool stopped = false;
    void cut() {
        if (!stopped) out += "...";
        stopped = true;
    }
};

// A max_ops of zero means no limit and leaves the allowance at UINT64_MAX. Otherwise operations
// are converted to units, and the division tests beforehand whether the product would overflow.
static TextMeter host_meter(const Engine::Impl& e) {
    TextMeter m;
    m.c = active_run();
    if (!m.c && e.max_ops) m.left = e.max_ops > UINT64_MAX / Ctx::kUnitsPerOp ? UINT64_MAX : e.max_ops * Ctx::kUnitsPerOp;
    return m;
}

std::string display(const Engine::Impl& e, const Engine& eng, const Value& v) {
    std::string s;
    TextMeter m = host_meter(e);
    TextForms{e, eng, m, s}.display(v);
    return s;
}
std::string debug_text(const Engine::Impl& e, const Engine& eng, const Value& v) {
    std::string s;
    TextMeter m = host_meter(e);
    TextForms{e, eng, m, s}.debug(v, 0);
    return s;
}
// Running out of operations ends the run at pos instead of shortening the text, so only the depth
// limit can cut this form.
std::string display(Ctx& c, const Value& v, Position pos) {
    std::string s;
    TextMeter m{&c, true, pos};
    TextForms{c.eng, c.engine, m, s}.display(v);
    return s;
}
std::string debug_text(Ctx& c, const Value& v, Position pos) {
    std::string s;
    TextMeter m{&c, true, pos};
    TextForms{c.eng, c.engine, m, s}.debug(v, 0);
    return s;
}

// Describes a call for error texts, such as "f (i64, array)", or "f ()" without arguments. A
// string argument is written as the three string types joined by bars, not as the "string" that
// type_name gives.
std::string signature(const Engine::Impl& e, std::string_view name, Value* const* args, uint32_t n) {
    std::string s(name);
    s += " (";
    for (uint32_t i = 0; i < n; ++i) {
        if (i) s += ", ";
        if (args[i]->deref().is_string()) s += "&str | ImmutableString | String";
        else s += type_name(e, *args[i]);
    }
    return s + ")";
}

}  // namespace detail
}  // namespace qz::script
