// The script map: a flat array of entries in key order while small; beyond that, entries in the
// order they came with an open-addressing hash index over them and their key order sorted when
// iterated after a change (only the keys added since are sorted and merged in).

#include <qz/script/value.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <numeric>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#define QZ_SCRIPT_NO_POOL 1  // the address sanitizer sees every block come and go
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_SCRIPT_NO_POOL 1
#endif
#endif

namespace qz::script {

namespace detail {

namespace {
// Blocks come in 16 size classes: class k holds blocks of (k + 1) * 16 bytes, so the largest
// pooled block has 256 bytes.
constexpr size_t kGrain = 16, kMaxPooled = 256, kClasses = kMaxPooled / kGrain;
// The link lies in the free block's own first bytes, so the free lists need no memory of their
// own.
struct FreeBlock {
    FreeBlock* next;
};
struct Pool {
    FreeBlock* free[kClasses];
    void* chunks;  // each chunk starts with a pointer to the one before
};
// Trivially destructible: values freed late in a thread's life still find it. Blocks freed on
// another thread than the one that made them join that thread's lists.
thread_local Pool t_pool;

// Carves a new chunk into blocks of class k and returns them linked in address order, built from
// the back. It does not store the list: pool_alloc does that once it has taken the head. For 40
// bytes, k is 2, blocks are 48 bytes and one chunk gives 8192 / 48 = 170 of them.
[[gnu::noinline]] FreeBlock* refill(size_t k) {
    size_t block = (k + 1) * kGrain, n = 8192 / block;
    // The header is a full grain although it holds just one pointer, so the blocks after it keep
    // their 16-byte alignment.
    char* chunk = static_cast<char*>(::operator new(kGrain + block * n));
    *reinterpret_cast<void**>(chunk) = t_pool.chunks;
    t_pool.chunks = chunk;
    char* first = chunk + kGrain;
    FreeBlock* head = nullptr;
    for (size_t i = n; i-- > 0;) {
        auto* b = reinterpret_cast<FreeBlock*>(first + i * block);
        b->next = head;
        head = b;
    }
    return head;
}
}  // namespace

// Rounds n up to its size class: 1 to 16 bytes give class 0, 17 gives class 1, 256 gives class 15.
// Zero and larger sizes go to operator new. The memory comes back uninitialised.
void* pool_alloc(size_t n) {
#ifdef QZ_SCRIPT_NO_POOL
    return ::operator new(n);
#else
    if (n > kMaxPooled || n == 0) return ::operator new(n);
    size_t k = (n - 1) / kGrain;
    FreeBlock* b = t_pool.free[k];
    if (!b) [[unlikely]] b = refill(k);
    t_pool.free[k] = b->next;
    return b;
#endif
}

// n must be the size given to pool_alloc, because it alone tells which list, or operator delete,
// the block belongs to. No size is stored with the block.
void pool_free(void* p, size_t n) noexcept {
#ifdef QZ_SCRIPT_NO_POOL
    (void)n;
    ::operator delete(p);
#else
    if (n > kMaxPooled || n == 0) {
        ::operator delete(p);
        return;
    }
    size_t k = (n - 1) / kGrain;
    auto* b = static_cast<FreeBlock*>(p);
    b->next = t_pool.free[k];
    t_pool.free[k] = b;
#endif
}

}  // namespace detail

uint32_t Key::hash_of(std::string_view s) noexcept {
    // FNV-1a, then mixed: short property names differ in their last bytes
    uint64_t h = 1469598103934665603ull;
    for (unsigned char ch : s) h = (h ^ ch) * 1099511628211ull;
    // The index takes the low bits of the hash as the starting slot, so these shifts bring the
    // high bits down into them.
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    uint32_t r = uint32_t(h);
    return r ? r : 1;  // 0 means "not worked out yet"
}

// A string value shares its string object with the key, and the raised count is the key's own
// reference. A value of another kind gives the key a new default StrObj.
Key::Key(const Value& v) {
    if (v.is_string()) {
        p_ = static_cast<detail::StrObj*>(v.heap_obj());
        ++p_->rc;
    } else {
        p_ = new detail::StrObj;
    }
}

// Linear probing from a hash to an entry index. At least half of the slots are empty, which is
// what ends the search loops here and in Map. The entries themselves stay in Map's array.
struct Map::Index {
    struct Slot {
        uint32_t idx1 = 0;  // entry index + 1; 0: empty
        // Kept beside the index so that probing can skip most non-matching entries and remove_slot
        // can find a home slot without touching the keys.
        uint32_t hash = 0;
    };
    std::vector<Slot> slots;  // a power of two, at most half full
    // Entry indexes in key order: the first order.size() entries sorted, any later ones not yet.
    std::vector<uint32_t> order;
    bool stale = false;  // an entry went: the order is worked out anew

    size_t mask() const { return slots.size() - 1; }
    // Takes the first empty slot from the home slot on and does not look for duplicates, so the
    // entry must not be in the table yet.
    void put(uint32_t hash, uint32_t idx) {
        size_t j = hash & mask();
        while (slots[j].idx1) j = (j + 1) & mask();
        slots[j] = {idx + 1, hash};
    }
    // Searches by entry index, not by key, and has no exit for a missing entry: the pair must have
    // been put before.
    size_t find_slot(uint32_t hash, uint32_t idx) const {
        size_t j = hash & mask();
        while (slots[j].idx1 != idx + 1) j = (j + 1) & mask();
        return j;
    }
    // Backward-shift deletion keeps every probe sequence unbroken.
    void remove_slot(size_t i) {
        size_t j = i;
        for (;;) {
            j = (j + 1) & mask();
            if (!slots[j].idx1) break;
            size_t home = slots[j].hash & mask();
            // The entry at j may fill the hole at i only if its home is not cyclically after i and
            // up to j. With i = 3 and j = 5, home 2 moves, but home 4 stays, since a search from 4
            // would never look at slot 3. The second form is for j having wrapped past the end.
            bool movable = j > i ? (home <= i || home > j) : (home <= i && home > j);
            if (movable) {
                slots[i] = slots[j];
                i = j;
            }
        }
        slots[i] = {};
    }
};

namespace {

// Entry arrays of small maps (1, 2, 4 or 8 entries) come from the pool too.
MapEntry* alloc_entries(uint32_t cap) { return static_cast<MapEntry*>(detail::pool_alloc(sizeof(MapEntry) * cap)); }
// cap must be the capacity the array was allocated with, since the pool finds the block's class
// from the byte size. Null is accepted.
void free_entries(MapEntry* e, uint32_t cap) noexcept {
    if (e) detail::pool_free(e, sizeof(MapEntry) * cap);
}

// Doubles up to 8, then grows by half: 0, 1, 2, 4, 8, 12, 18, 27.
uint32_t next_cap(uint32_t cap) { return cap < 8 ? (cap ? cap * 2 : 1) : cap + cap / 2; }

}  // namespace

// The shared counter is touched once per thread. The first thread then hands out 2^40 + 1, 2^40 +
// 2 and so on, the second starts above 2^41.
uint64_t Map::next_version() noexcept {
    // Each thread counts in a range of its own, so no two maps of the process share a version.
    static std::atomic<uint64_t> threads{0};
    thread_local uint64_t next = (threads.fetch_add(1, std::memory_order_relaxed) + 1) << 40;
    return ++next;
}

// Goes through emplace, so of two pairs with the same key the first one stays.
Map::Map(std::initializer_list<std::pair<std::string_view, Value>> init) : Map() {
    for (const auto& [k, v] : init) emplace(k, v);
}

// Entries are copied to the same indexes, which is why the hash index can be copied as it stands.
// The source's version is not taken over.
Map::Map(const Map& o) : Map() {
    if (o.n_ == 0) return;
    grow(o.n_);
    for (uint32_t i = 0; i < o.n_; ++i) {
        new (&e_[i]) MapEntry(o.e_[i]);
        // Counted one by one: if a later step throws, the destructor runs, as Map() has completed,
        // and destroys just the entries that exist.
        ++n_;
    }
    if (o.ix_) ix_ = new Index(*o.ix_);
    hashes_ = o.hashes_;
}

Map::Map(Map&& o) noexcept : e_(o.e_), n_(o.n_), cap_(o.cap_), ix_(o.ix_), version_(o.version_), hashes_(o.hashes_) {
    // the entries keep their places, so what was remembered under the version still holds
    o.e_ = nullptr;
    o.n_ = o.cap_ = 0;
    o.ix_ = nullptr;
    o.hashes_ = 0;
    // The source is empty now, so it must not keep the version that describes the entries it gave
    // away.
    o.version_ = next_version();
}

Map& Map::operator=(const Map& o) {
    // The copy is finished before the old entries are freed, so a copy that throws leaves this map
    // unchanged.
    if (this != &o) *this = Map(o);
    return *this;
}

Map& Map::operator=(Map&& o) noexcept {
    // Without this test a self-move would destroy the entries it is about to take.
    if (this != &o) {
        free_storage();
        e_ = o.e_;
        n_ = o.n_;
        cap_ = o.cap_;
        ix_ = o.ix_;
        version_ = o.version_;
        hashes_ = o.hashes_;
        o.e_ = nullptr;
        o.n_ = o.cap_ = 0;
        o.ix_ = nullptr;
        o.hashes_ = 0;
        o.version_ = next_version();
    }
    return *this;
}

Map::~Map() { free_storage(); }

// Leaves an empty map that can be used again, but does not touch version_: callers that keep the
// map must set it.
void Map::free_storage() noexcept {
    for (uint32_t i = 0; i < n_; ++i) e_[i].~MapEntry();
    free_entries(e_, cap_);
    delete ix_;
    e_ = nullptr;
    n_ = cap_ = 0;
    ix_ = nullptr;
    hashes_ = 0;
}

void Map::clear() noexcept {
    free_storage();
    version_ = next_version();
}

void Map::reserve(size_t n) {
    if (n > cap_) grow(uint32_t(n));
}

// cap must be at least n_. Without an index it is rounded up to a power of two, 5 to 8 for
// example. Entry indexes stay the same while addresses change, so references into the old array
// end here and version_ does not move.
void Map::grow(uint32_t cap) {
    if (!ix_ && cap <= kSmall) {  // small maps use the pooled sizes
        uint32_t c = 1;
        while (c < cap) c *= 2;
        cap = c;
    }
    MapEntry* e = alloc_entries(cap);
    // Ownership travels with the bytes, so the old entries must not be destroyed, only their
    // memory freed.
    if (n_) std::memcpy(static_cast<void*>(e), static_cast<const void*>(e_), sizeof(MapEntry) * n_);  // relocated
    free_entries(e_, cap_);
    e_ = e;
    cap_ = cap;
}

Map::iterator Map::begin_indexed() noexcept {
    // Position 0 exists in an indexed map, as remove_at drops the index once n_ falls to kSmall /
    // 2.
    sort_order();
    return {this, &in_order(0), 0};
}
Map::const_iterator Map::begin_indexed() const noexcept {
    sort_order();
    return {this, &in_order(0), 0};
}

// pos counts in key order and is not an entry index. With an index, sort_order must have run since
// the last change.
MapEntry& Map::in_order(uint32_t pos) const noexcept { return ix_ ? e_[ix_->order[pos]] : e_[pos]; }

// Const, yet it writes to the index object, so the first iteration after a change is not a pure
// read.
void Map::sort_order() const {
    if (!ix_) return;
    std::vector<uint32_t>& o = ix_->order;
    if (ix_->stale) {
        o.clear();
        ix_->stale = false;
    }
    // Additions append at index n_ and leave earlier indexes valid, so the sorted part can be
    // kept. With 40 sorted and 3 added, 40, 41 and 42 are appended, sorted among themselves and
    // merged in.
    size_t sorted = o.size();
    if (sorted == n_) return;
    o.resize(n_);
    std::iota(o.begin() + ptrdiff_t(sorted), o.end(), uint32_t(sorted));
    auto less = [this](uint32_t a, uint32_t b) { return e_[a].first.view() < e_[b].first.view(); };
    std::sort(o.begin() + ptrdiff_t(sorted), o.end(), less);
    std::inplace_merge(o.begin(), o.begin() + ptrdiff_t(sorted), o.end(), less);
}

// Turns an entry index into its place in key order. Keys are unique, so the binary search lands on
// the entry itself.
uint32_t Map::position_of(uint32_t i) const noexcept {
    if (!ix_) return i;
    sort_order();
    std::string_view k = e_[i].first.view();
    auto it = std::lower_bound(ix_->order.begin(), ix_->order.end(), k,
                               [this](uint32_t a, std::string_view x) { return e_[a].first.view() < x; });
    return uint32_t(it - ix_->order.begin());
}

// Compares hashes before texts. In the index an empty slot proves the key absent, because
// remove_slot leaves no gaps in a probe sequence.
uint32_t Map::index_of_slow(const Key& k) const noexcept {
    uint32_t h = k.hash();
    if (!ix_) {
        for (uint32_t i = 0; i < n_; ++i)
            if (e_[i].first.hash() == h && e_[i].first.str() == k.str()) return i;
        return kNone;
    }
    for (size_t j = h & ix_->mask();; j = (j + 1) & ix_->mask()) {
        const Index::Slot& s = ix_->slots[j];
        if (!s.idx1) return kNone;
        if (s.hash == h && (e_[s.idx1 - 1].first.same(k) || e_[s.idx1 - 1].first.str() == k.str())) return s.idx1 - 1;
    }
}

// A flat map is searched by text alone, so no hash is worked out for it.
uint32_t Map::index_of(std::string_view k) const noexcept {
    if (!ix_) {
        for (uint32_t i = 0; i < n_; ++i)
            if (e_[i].first.view() == k) return i;
        return kNone;
    }
    uint32_t h = Key::hash_of(k);
    for (size_t j = h & ix_->mask();; j = (j + 1) & ix_->mask()) {
        const Index::Slot& s = ix_->slots[j];
        if (!s.idx1) return kNone;
        if (s.hash == h && e_[s.idx1 - 1].first.view() == k) return s.idx1 - 1;
    }
}

// A new entry holds a default Value for the caller to fill. The reference lasts until the next
// addition or removal, and fresh may be null.
MapEntry& Map::slot(const Key& k, bool* fresh) {
    uint32_t i = index_of(k);
    if (fresh) *fresh = i == kNone;
    return i == kNone ? add(k) : e_[i];
}

// The key must be absent, as nothing here checks for it. A flat map inserts in key order, an
// indexed one appends.
MapEntry& Map::add(const Key& k) {
    version_ = next_version();
    if (!ix_ && n_ == kSmall) {
        // the entries are in key order now: that is the order to start from
        auto* x = new Index;
        x->slots.resize(kSmall * 4);
        x->order.resize(n_);
        std::iota(x->order.begin(), x->order.end(), 0u);
        for (uint32_t i = 0; i < n_; ++i) x->put(e_[i].first.hash(), i);
        ix_ = x;
    }
    if (n_ == cap_) grow(next_cap(cap_));
    if (!ix_) {
        std::string_view kv = k.view();
        uint32_t p = n_;
        while (p > 0 && kv < e_[p - 1].first.view()) --p;
        // Adding b to a, c stops at p = 1 and moves c to place 2. The bytes left at p belong to
        // the moved entry, so the new one is constructed over them without a destructor call.
        if (p < n_) std::memmove(static_cast<void*>(e_ + p + 1), static_cast<const void*>(e_ + p), sizeof(MapEntry) * (n_ - p));
        new (&e_[p]) MapEntry{k, Value()};
        ++n_;
        // hashes_ is kept up only while the map is flat. Changing to an index stops the updates,
        // and remove_at rebuilds it on the way back.
        hashes_ |= hash_bit(k.hash());
        return e_[p];
    }
    new (&e_[n_]) MapEntry{k, Value()};
    ix_->put(k.hash(), n_);
    ++n_;
    // With 32 slots the 17th entry makes 34 > 32, so the table doubles to 64 and is filled anew,
    // the new entry included. The order needs no change: sort_order sees that it is shorter than
    // n_.
    if (size_t(n_) * 2 > ix_->slots.size()) {
        ix_->slots.assign(ix_->slots.size() * 2, {});
        for (uint32_t i = 0; i < n_; ++i) ix_->put(e_[i].first.hash(), i);
    }
    return e_[n_ - 1];
}

// Several keys may share a bit, so a removal cannot clear one and the set is gathered again.
void Map::rehash_bits() noexcept {
    hashes_ = 0;
    for (uint32_t i = 0; i < n_; ++i) hashes_ |= hash_bit(e_[i].first.hash());
}

// A flat map closes the gap to stay in key order. An indexed one moves its last entry into the
// gap, so entry indexes held from before may now mean another key or none.
void Map::remove_at(uint32_t i) noexcept {
    version_ = next_version();
    if (!ix_) {
        e_[i].~MapEntry();
        if (i + 1 < n_) std::memmove(static_cast<void*>(e_ + i), static_cast<const void*>(e_ + i + 1), sizeof(MapEntry) * (n_ - i - 1));
        --n_;
        rehash_bits();
        return;
    }
    uint32_t last = n_ - 1;
    // Must come before the destructor, because the hash is read from the key.
    ix_->remove_slot(ix_->find_slot(e_[i].first.hash(), i));
    e_[i].~MapEntry();
    if (i != last) {
        // The last entry keeps its hash and thus its slot; only the index in it changes. It is
        // looked up under its old index, before the entry moves.
        ix_->slots[ix_->find_slot(e_[last].first.hash(), last)].idx1 = i + 1;
        std::memcpy(static_cast<void*>(e_ + i), static_cast<const void*>(e_ + last), sizeof(MapEntry));  // relocated
    }
    --n_;
    // The order still names the index `last`, and index i now has another key, so merging in new
    // entries would not be enough.
    ix_->stale = true;
    // The index comes at more than kSmall entries and goes at half of that, so adding and removing
    // around one size does not convert the map each time.
    if (n_ <= kSmall / 2) {
        // small again: a flat array in key order
        std::sort(e_, e_ + n_, [](const MapEntry& a, const MapEntry& b) { return a.first.view() < b.first.view(); });
        delete ix_;
        ix_ = nullptr;
        rehash_bits();
        if (cap_ > kSmall) {  // back to a pooled size
            uint32_t c = 1;
            while (c < n_) c *= 2;
            MapEntry* e = alloc_entries(c);
            std::memcpy(static_cast<void*>(e), static_cast<const void*>(e_), sizeof(MapEntry) * n_);  // relocated
            free_entries(e_, cap_);
            e_ = e;
            cap_ = c;
        }
    }
}

Value& Map::at(std::string_view k) {
    uint32_t i = index_of(k);
    if (i == kNone) throw std::out_of_range("no such key in the map");
    return e_[i].second;
}
const Value& Map::at(std::string_view k) const {
    uint32_t i = index_of(k);
    if (i == kNone) throw std::out_of_range("no such key in the map");
    return e_[i].second;
}

// A missing key is added with a default Value, unlike at(), which throws. Only that addition
// changes version_.
Value& Map::operator[](std::string_view k) {
    uint32_t i = index_of(k);
    return i == kNone ? add(Key(k)).second : e_[i].second;
}

// An existing entry keeps its value and v is dropped.
std::pair<Map::iterator, bool> Map::emplace(const Key& k, Value v) {
    uint32_t i = index_of(k);
    if (i != kNone) return {at_index(i), false};
    MapEntry& e = add(k);
    e.second = std::move(v);
    // The entry may have landed in the middle and the array may have moved, so its index is taken
    // from the address after add.
    return {at_index(uint32_t(&e - e_)), true};
}
std::pair<Map::iterator, bool> Map::emplace(std::string_view k, Value v) {
    uint32_t i = index_of(k);
    if (i != kNone) return {at_index(i), false};
    MapEntry& e = add(Key(k));
    e.second = std::move(v);
    return {at_index(uint32_t(&e - e_)), true};
}
// Overwriting a value leaves version_ alone, since no entry comes, goes or changes place. The bool
// is true for a new key.
std::pair<Map::iterator, bool> Map::insert_or_assign(const Key& k, Value v) {
    bool fresh;
    MapEntry& e = slot(k, &fresh);
    e.second = std::move(v);
    return {at_index(uint32_t(&e - e_)), fresh};
}
std::pair<Map::iterator, bool> Map::insert_or_assign(std::string_view k, Value v) {
    uint32_t i = index_of(k);
    bool fresh = i == kNone;
    MapEntry& e = fresh ? add(Key(k)) : e_[i];
    e.second = std::move(v);
    return {at_index(uint32_t(&e - e_)), fresh};
}

// The index comes from the entry's address, so the iterator must belong to this map's current
// array. It is not valid afterwards.
void Map::erase(const_iterator it) noexcept { remove_at(uint32_t(it.e_ - e_)); }
size_t Map::erase(std::string_view k) noexcept {
    uint32_t i = index_of(k);
    if (i == kNone) return 0;
    remove_at(i);
    return 1;
}
size_t Map::erase(const Key& k) noexcept {
    uint32_t i = index_of(k);
    if (i == kNone) return 0;
    remove_at(i);
    return 1;
}

}  // namespace qz::script
