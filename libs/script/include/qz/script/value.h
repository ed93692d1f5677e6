#pragma once
// Script values: a 16-byte tagged union. Unit, bool, integer, float, char, timestamp and small custom
// payloads live inline; strings, arrays, maps, blobs, ranges, function pointers and boxed custom
// payloads are intrusive reference-counted heap objects shared copy-on-write, so copying a value is
// cheap and still behaves as a copy.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qz::script {

enum class Kind : uint8_t {
    Unit, Bool, Int, Float, Char, Timestamp, Custom,  // inline
    String, Array, Map, Blob, Range, RangeInclusive, FnPtr,
    Shared,  // internal: a variable captured by a closure; never handed to natives
};

using TypeId = uint32_t;

class Value;
class Key;
class Map;
using Array = std::vector<Value>;
using Blob = std::vector<uint8_t>;

namespace detail {
struct AstImpl;
struct FnDef;

// Small blocks from per-thread free lists, carved from chunks the thread keeps: values built and
// dropped by the thousand reuse their memory without a trip through malloc or its block headers.
void* pool_alloc(size_t n);
void pool_free(void* p, size_t n) noexcept;

struct HeapObj {
    uint32_t rc = 1;
    virtual ~HeapObj() = default;
    static void* operator new(size_t n) { return pool_alloc(n); }
    static void operator delete(void* p, size_t n) noexcept { pool_free(p, n); }
};
struct StrObj final : HeapObj {
    uint32_t hash = 0;  // of s once asked for, 0 before; a string that is a map key never changes
    std::string s;
};
}  // namespace detail

// How the engine copies and destroys a custom payload that does not fit inline.
struct CustomOps {
    void* (*copy)(const void*) = nullptr;
    void (*destroy)(void*) = nullptr;
};

class FnPtr;

class Value {
public:
    // A test build of the engine defines QZ_SCRIPT_DEEP_COPY: every copy of a string, array, map or
    // blob then gets storage of its own at once, the plain meaning of a value that sharing must give
    // too. Tests run the same programs on both builds and compare.
#ifdef QZ_SCRIPT_DEEP_COPY
    static constexpr bool kDeepCopies = true;
#else
    static constexpr bool kDeepCopies = false;
#endif

    Value() noexcept : kind_(Kind::Unit), heap_(false), aux_(0), i_(0) {}
    Value(bool b) noexcept : kind_(Kind::Bool), heap_(false), aux_(0), i_(0) { b_ = b; }
    Value(int64_t i) noexcept : kind_(Kind::Int), heap_(false), aux_(0), i_(i) {}
    Value(int i) noexcept : Value(int64_t(i)) {}
    // Other integer types (size_t, uint32_t, …) become a script integer; characters and bools do not.
    template <class T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                 !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t> &&
                 !std::is_same_v<T, wchar_t> && !std::is_same_v<T, int> && !std::is_same_v<T, int64_t>)
    Value(T i) noexcept : Value(int64_t(i)) {}
    Value(double d) noexcept : kind_(Kind::Float), heap_(false), aux_(0), i_(0) { d_ = d; }
    Value(std::string_view s);
    Value(const std::string& s) : Value(std::string_view(s)) {}
    Value(std::string&& s);
    Value(const char* s) : Value(std::string_view(s)) {}
    Value(Array a);
    Value(Map m);
    // The key's text as a string value, sharing its storage.
    Value(const Key& k) noexcept;
    Value(FnPtr f);
    static Value character(char32_t c) noexcept {
        Value v;
        v.kind_ = Kind::Char;
        v.c_ = c;
        return v;
    }
    static Value blob(Blob b);
    static Value range(int64_t from, int64_t to, bool inclusive);
    static Value timestamp(int64_t nanos) noexcept {
        Value v;
        v.kind_ = Kind::Timestamp;
        v.i_ = nanos;
        return v;
    }
    // A custom value whose payload is at most 8 trivially copyable bytes, stored inline.
    template <class T> static Value custom(TypeId type, const T& payload) noexcept {
        static_assert(sizeof(T) <= 8 && std::is_trivially_copyable_v<T>);
        Value v;
        v.kind_ = Kind::Custom;
        v.aux_ = type;
        std::memcpy(&v.i_, &payload, sizeof(T));
        return v;
    }
    // A custom value with a boxed payload owned by the value (copied and destroyed through `ops`).
    static Value custom_boxed(TypeId type, void* payload, CustomOps ops);

    // Copies move the value as two 8-byte words (the head: kind, heap flag, aux; then the payload),
    // which the processor forwards from the stores that made it without a stall.
    [[gnu::always_inline]] Value(const Value& o) noexcept : i_(o.i_) {
        set_head(o.head());
        if (heap_) {
            ++p_->rc;
            if constexpr (kDeepCopies) unshare();
        }
    }
    [[gnu::always_inline]] Value(Value&& o) noexcept : i_(o.i_) {
        set_head(o.head());
        o.set_head(kUnitHead);
    }
    [[gnu::always_inline]] Value& operator=(const Value& o) noexcept {
        if (o.heap_) ++o.p_->rc;
        release();
        set_head(o.head());
        i_ = o.i_;
        if constexpr (kDeepCopies) if (heap_) unshare();
        return *this;
    }
    [[gnu::always_inline]] Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            release();
            set_head(o.head());
            i_ = o.i_;
            o.set_head(kUnitHead);
        }
        return *this;
    }
    [[gnu::always_inline]] ~Value() { release(); }

    // Makes the value the integer i (cheaper than assigning a new Value).
    [[gnu::always_inline]] void set_int(int64_t i) noexcept {
        release();
        set_head(uint64_t(Kind::Int));
        i_ = i;
    }
    [[gnu::always_inline]] void set_float(double d) noexcept {
        release();
        set_head(uint64_t(Kind::Float));
        d_ = d;
    }
    // Internal: as set_int / set_float, for a value that is an integer / a float already (only the
    // number is written: no release, no new head).
    [[gnu::always_inline]] void reset_int(int64_t i) noexcept { i_ = i; }
    [[gnu::always_inline]] void reset_float(double d) noexcept { d_ = d; }

    Kind kind() const noexcept { return kind_; }
    bool is_unit() const noexcept { return kind_ == Kind::Unit; }
    bool is_bool() const noexcept { return kind_ == Kind::Bool; }
    bool is_int() const noexcept { return kind_ == Kind::Int; }
    bool is_float() const noexcept { return kind_ == Kind::Float; }
    bool is_char() const noexcept { return kind_ == Kind::Char; }
    bool is_string() const noexcept { return kind_ == Kind::String; }
    bool is_array() const noexcept { return kind_ == Kind::Array; }
    bool is_map() const noexcept { return kind_ == Kind::Map; }
    bool is_blob() const noexcept { return kind_ == Kind::Blob; }
    bool is_fn_ptr() const noexcept { return kind_ == Kind::FnPtr; }
    bool is_custom() const noexcept { return kind_ == Kind::Custom; }
    bool is_range() const noexcept { return kind_ == Kind::Range || kind_ == Kind::RangeInclusive; }

    bool as_bool() const noexcept { return b_; }
    int64_t as_int() const noexcept { return i_; }
    double as_float() const noexcept { return d_; }
    char32_t as_char() const noexcept { return c_; }
    int64_t as_timestamp() const noexcept { return i_; }
    std::string_view as_string() const noexcept;
    const std::string& string_ref() const noexcept;
    const Array& as_array() const noexcept;
    const Map& as_map() const noexcept;
    const Blob& as_blob() const noexcept;
    const FnPtr& as_fn_ptr() const noexcept;
    // Internal: as as_fn_ptr for a value known to hold a function pointer, without the test.
    const FnPtr& fn_ptr_unchecked() const noexcept;
    std::pair<int64_t, int64_t> as_range() const noexcept;
    TypeId custom_type() const noexcept { return aux_; }
    // The payload of an inline custom value (T as given to `custom`).
    template <class T> T custom_payload() const noexcept {
        T t;
        std::memcpy(&t, &i_, sizeof(T));
        return t;
    }
    template <class T> void set_custom_payload(const T& t) noexcept { std::memcpy(&i_, &t, sizeof(T)); }
    // The payload of a boxed custom value.
    void* custom_box() const noexcept;

    // Mutable access, copying shared storage first (copy-on-write).
    std::string& string_mut();
    Array& array_mut();
    Map& map_mut();
    // Internal: as map_mut, for changes that keep every entry where it is (values written, keys added).
    Map& map_mut_keep();
    Blob& blob_mut();


    // Makes the value unit.
    [[gnu::always_inline]] void reset() noexcept {
        release();
        set_head(kUnitHead);
    }

    // Internal: drops a reference the engine held for a while (a frame's copy of a captured
    // cell) without counting it as one lost for good; the value becomes unit.
    void release_quietly() noexcept {
        if (heap_ && --p_->rc == 0) destroy(p_);
        set_head(kUnitHead);
    }

    // Internal: shared cells of captured variables.
    static Value make_shared(Value inner);
    bool is_shared() const noexcept { return kind_ == Kind::Shared; }
    Value& shared_inner() const noexcept;
    bool& shared_borrowed() const noexcept;
    // The value itself, or the content of its shared cell.
    const Value& deref() const noexcept { return kind_ == Kind::Shared ? shared_inner() : *this; }
    Value& deref_mut() noexcept { return kind_ == Kind::Shared ? shared_inner() : *this; }

    detail::HeapObj* heap_obj() const noexcept { return heap_ ? p_ : nullptr; }
    bool same_object(const Value& o) const noexcept { return heap_ && o.heap_ && p_ == o.p_; }

private:
    [[gnu::always_inline]] void release() noexcept {
        if (heap_) {
            if (--p_->rc == 0) destroy(p_);
            else if (kind_ >= Kind::FnPtr) [[unlikely]] suspect(p_, kind_);
        }
    }
    // Deep-copy builds: gives a string, array, map or blob storage of its own (its elements copied).
    void unshare() noexcept;
    // Remembers a cell (or the cells a function pointer captured) that lost a reference but lives
    // on: it may now be kept alive by a cycle only.
    static void suspect(detail::HeapObj* p, Kind k) noexcept;
    // Frees a heap object; nested containers are freed iteratively, never by deep recursion.
    static void destroy(detail::HeapObj* p) noexcept;
    template <class T> T* obj() const noexcept { return static_cast<T*>(p_); }
    // The first word: kind_, heap_, pad_ and aux_ together.
    static constexpr uint64_t kUnitHead = uint64_t(Kind::Unit);
    [[gnu::always_inline]] uint64_t head() const noexcept {
        uint64_t h;
        std::memcpy(&h, static_cast<const void*>(this), sizeof h);
        return h;
    }
    [[gnu::always_inline]] void set_head(uint64_t h) noexcept { std::memcpy(static_cast<void*>(this), &h, sizeof h); }

    Kind kind_;
    bool heap_;
    uint16_t pad_ = 0;
    uint32_t aux_;
    union {
        int64_t i_;
        double d_;
        bool b_;
        char32_t c_;
        detail::HeapObj* p_;
    };
};
static_assert(sizeof(Value) == 16);

// A function name plus curried values; closures point at their hidden function directly.
class FnPtr {
public:
    FnPtr() = default;
    explicit FnPtr(std::string name) : name_(std::move(name)) {}

    const std::string& name() const noexcept { return name_; }
    const std::vector<Value>& curried() const noexcept { return curried_; }
    std::vector<Value>& curried_mut() noexcept { return curried_; }
    bool is_anonymous() const noexcept { return name_.find('$') != std::string::npos; }

    // Internal link to the script that made the pointer (closures and script-function references).
    std::shared_ptr<const detail::AstImpl> ast;
    const detail::FnDef* def = nullptr;

private:
    std::string name_;
    std::vector<Value> curried_;
};

namespace detail {
struct FnObj final : HeapObj {
    FnPtr f;
};
// Cells are the only objects that can close a reference cycle (values are copied, never aliased,
// except through the cells closures capture), so the cycle collector keeps them in a list.
struct CellObj final : HeapObj {
    Value v;
    bool borrowed = false;
    uint32_t suspect = 0;  // position + 1 among the collector's suspects, 0 when not one
    CellObj* prev = nullptr;
    CellObj* next = nullptr;
    CellObj();
    ~CellObj() override;
};
}  // namespace detail

inline Value& Value::shared_inner() const noexcept { return static_cast<detail::CellObj*>(p_)->v; }
inline bool& Value::shared_borrowed() const noexcept { return static_cast<detail::CellObj*>(p_)->borrowed; }
inline const FnPtr& Value::as_fn_ptr() const noexcept {
    static const FnPtr none;
    return kind_ == Kind::FnPtr ? fn_ptr_unchecked() : none;
}
inline const FnPtr& Value::fn_ptr_unchecked() const noexcept { return static_cast<detail::FnObj*>(p_)->f; }

// A map key: an immutable string with its hash, shared by reference count. A script's property
// names and map literal keys are one key per text, made when it compiles, so a lookup by such a
// key mostly compares pointers; keys made at run time share the storage of the string they came
// from. Keys of equal text made apart compare equal all the same.
class Key {
public:
    // No key: a place for one, to be assigned (like a moved-from key, it is only assigned or destroyed).
    Key() noexcept = default;
    explicit Key(std::string_view s) : p_(new detail::StrObj) { p_->s.assign(s); }
    explicit Key(std::string&& s) : p_(new detail::StrObj) { p_->s = std::move(s); }
    explicit Key(const char* s) : Key(std::string_view(s)) {}
    explicit Key(const std::string& s) : Key(std::string_view(s)) {}
    // Shares the storage of a string value (the empty key for any other value).
    explicit Key(const Value& string_value);
    Key(const Key& o) noexcept : p_(o.p_) {
        if (p_) ++p_->rc;
    }
    Key(Key&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }  // a moved-from key is only destroyed or assigned
    Key& operator=(const Key& o) noexcept {
        if (o.p_) ++o.p_->rc;
        drop();
        p_ = o.p_;
        return *this;
    }
    Key& operator=(Key&& o) noexcept {
        if (this != &o) {
            drop();
            p_ = o.p_;
            o.p_ = nullptr;
        }
        return *this;
    }
    ~Key() { drop(); }

    const std::string& str() const noexcept { return p_->s; }
    std::string_view view() const noexcept { return p_->s; }
    operator std::string_view() const noexcept { return p_->s; }
    const char* data() const noexcept { return p_->s.data(); }
    size_t size() const noexcept { return p_->s.size(); }
    bool empty() const noexcept { return p_->s.empty(); }
    uint32_t hash() const noexcept { return p_->hash ? p_->hash : rehash(); }
    // The same storage: equal text at the cost of a pointer compare.
    bool same(const Key& o) const noexcept { return p_ == o.p_; }
    const detail::StrObj* obj() const noexcept { return p_; }

    friend bool operator==(const Key& a, const Key& b) noexcept {
        return a.p_ == b.p_ || (a.hash() == b.hash() && a.p_->s == b.p_->s);
    }
    friend bool operator==(const Key& a, std::string_view b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const Key& a, const Key& b) noexcept { return a.view() <=> b.view(); }
    friend std::strong_ordering operator<=>(const Key& a, std::string_view b) noexcept { return a.view() <=> b; }

    static uint32_t hash_of(std::string_view s) noexcept;

private:
    void drop() noexcept {
        if (p_ && --p_->rc == 0) delete p_;
    }
    uint32_t rehash() const noexcept { return p_->hash = hash_of(p_->s); }
    detail::StrObj* p_ = nullptr;
};

struct MapEntry {
    Key first;
    Value second;
};

// The language's map: keys in byte order wherever they show (iteration, keys(), display), values
// found by key. A map of up to kSmall entries is a flat array in key order, searched by key
// pointer first; a bigger one keeps its entries in the order they came, with a hash index over
// them and their key order worked out when iterated after a change. The interface is that of the
// std::map it replaced; an insert or erase moves entries, like a vector's.
class Map {
    template <bool C> class It;

public:
    using key_type = Key;
    using mapped_type = Value;
    using value_type = MapEntry;
    using size_type = size_t;
    using iterator = It<false>;
    using const_iterator = It<true>;
    static constexpr uint32_t kSmall = 8;
    static constexpr uint32_t kNone = UINT32_MAX;

    Map() noexcept : version_(next_version()) {}
    Map(std::initializer_list<std::pair<std::string_view, Value>> init);
    Map(const Map& o);
    Map(Map&& o) noexcept;
    Map& operator=(const Map& o);
    Map& operator=(Map&& o) noexcept;
    ~Map();

    size_t size() const noexcept { return n_; }
    bool empty() const noexcept { return n_ == 0; }
    void clear() noexcept;
    void reserve(size_t n);

    iterator begin() noexcept { return ix_ ? begin_indexed() : iterator{this, n_ ? e_ : nullptr, 0}; }
    iterator end() noexcept { return {this, nullptr, 0}; }
    const_iterator begin() const noexcept { return ix_ ? begin_indexed() : const_iterator{this, n_ ? e_ : nullptr, 0}; }
    const_iterator end() const noexcept { return {this, nullptr, 0}; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    iterator find(const Key& k) noexcept { return at_index(index_of(k)); }
    iterator find(std::string_view k) noexcept { return at_index(index_of(k)); }
    const_iterator find(const Key& k) const noexcept { return at_index(index_of(k)); }
    const_iterator find(std::string_view k) const noexcept { return at_index(index_of(k)); }
    size_t count(std::string_view k) const noexcept { return index_of(k) != kNone; }
    size_t count(const Key& k) const noexcept { return index_of(k) != kNone; }
    bool contains(std::string_view k) const noexcept { return index_of(k) != kNone; }
    bool contains(const Key& k) const noexcept { return index_of(k) != kNone; }
    Value& at(std::string_view k);
    const Value& at(std::string_view k) const;
    Value& operator[](const Key& k) { return slot(k).second; }
    Value& operator[](std::string_view k);

    std::pair<iterator, bool> emplace(const Key& k, Value v);
    std::pair<iterator, bool> emplace(std::string_view k, Value v);
    std::pair<iterator, bool> try_emplace(const Key& k, Value v = {}) { return emplace(k, std::move(v)); }
    std::pair<iterator, bool> try_emplace(std::string_view k, Value v = {}) { return emplace(k, std::move(v)); }
    std::pair<iterator, bool> insert_or_assign(const Key& k, Value v);
    std::pair<iterator, bool> insert_or_assign(std::string_view k, Value v);
    void erase(const_iterator it) noexcept;
    size_t erase(std::string_view k) noexcept;
    size_t erase(const Key& k) noexcept;

    // ---- for the engine ----
    // Changes whenever an entry comes or goes (entries then move) and differs from every other
    // map's: a place remembered in a map holds while its version does.
    uint64_t version() const noexcept { return version_; }
    // The place of k among the entries as stored (not key order), or kNone.
    uint32_t index_of(const Key& k) const noexcept {
        if (!ix_) {
            for (uint32_t i = 0; i < n_; ++i)
                if (e_[i].first.same(k)) return i;
            if (!(hashes_ & hash_bit(k.hash()))) return kNone;  // most keys a map lacks end here
        }
        return index_of_slow(k);
    }
    uint32_t index_of(std::string_view k) const noexcept;
    MapEntry& entry(uint32_t i) noexcept { return e_[i]; }
    const MapEntry& entry(uint32_t i) const noexcept { return e_[i]; }
    // The entry of k, added with a unit value when missing (`fresh` then true).
    MapEntry& slot(const Key& k, bool* fresh = nullptr);
    // Adds k, which the map does not hold.
    MapEntry& add(const Key& k);

private:
    struct Index;
    template <bool C> class It {
        using M = std::conditional_t<C, const Map, Map>;
        using E = std::conditional_t<C, const MapEntry, MapEntry>;

    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = MapEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = E*;
        using reference = E&;
        It() = default;
        It(M* m, E* e, uint32_t pos) : m_(m), e_(e), pos_(pos) {}
        operator It<true>() const noexcept { return {m_, e_, pos_}; }
        E& operator*() const noexcept { return *e_; }
        E* operator->() const noexcept { return e_; }
        It& operator++() noexcept {
            if (!m_->ix_) {  // small: the entries are in key order
                ++e_;
                if (e_ == m_->e_ + m_->n_) e_ = nullptr;
                return *this;
            }
            if (pos_ == kNone) pos_ = m_->position_of(uint32_t(e_ - m_->e_));
            ++pos_;
            e_ = pos_ < m_->n_ ? &m_->in_order(pos_) : nullptr;
            return *this;
        }
        It operator++(int) noexcept {
            It t = *this;
            ++*this;
            return t;
        }
        friend bool operator==(const It& a, const It& b) noexcept { return a.e_ == b.e_; }

    private:
        friend class Map;
        M* m_ = nullptr;
        E* e_ = nullptr;
        uint32_t pos_ = 0;  // in key order; kNone when not worked out yet (an iterator from find)
    };

    static uint64_t next_version() noexcept;
    iterator begin_indexed() noexcept;
    const_iterator begin_indexed() const noexcept;
    uint32_t index_of_slow(const Key& k) const noexcept;
    iterator at_index(uint32_t i) noexcept { return {this, i == kNone ? nullptr : e_ + i, ix_ ? kNone : i}; }
    const_iterator at_index(uint32_t i) const noexcept { return {this, i == kNone ? nullptr : e_ + i, ix_ ? kNone : i}; }
    MapEntry& in_order(uint32_t pos) const noexcept;
    uint32_t position_of(uint32_t i) const noexcept;
    void sort_order() const;
    void grow(uint32_t cap);
    void remove_at(uint32_t i) noexcept;
    void rehash_bits() noexcept;
    void free_storage() noexcept;

    static uint64_t hash_bit(uint32_t h) noexcept { return uint64_t(1) << (h >> 26); }

    MapEntry* e_ = nullptr;
    uint32_t n_ = 0, cap_ = 0;
    Index* ix_ = nullptr;  // beyond kSmall entries
    uint64_t version_;
    uint64_t hashes_ = 0;  // small maps: a bit for each key's hash (its top 6 bits)
};

inline Value::Value(const Key& k) noexcept : Value() {
    kind_ = Kind::String;
    heap_ = true;
    p_ = const_cast<detail::StrObj*>(k.obj());
    ++p_->rc;
    if constexpr (kDeepCopies) unshare();
}

}  // namespace qz::script
