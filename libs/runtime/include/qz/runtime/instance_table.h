#pragma once
// `InstanceTable`: the world's instances by id, found without hashing. Ids are handed out in increasing
// order and never again, so the table is a row of pages of 1,024 ids each, indexed by the id's high bits;
// a record stays where it was made until it is removed (pointers to it stay valid until then).
//
// A page that has thinned out (fewer than `kThinPage` live records, and no longer the page new ids go to)
// hands its survivors to a small ordered side table and is freed, and the pages below the first one still
// held are dropped from the row, so that memory follows the live instances, not the ids ever handed out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace qz::runtime {

struct WorldObject;

class InstanceTable {
public:
    static constexpr unsigned kPageBits = 10;
    static constexpr std::size_t kPageSize = std::size_t{1} << kPageBits;
    static constexpr std::uint32_t kThinPage = 16;

    InstanceTable();
    InstanceTable(const InstanceTable& other);
    InstanceTable& operator=(const InstanceTable& other);
    InstanceTable(InstanceTable&&) noexcept;
    InstanceTable& operator=(InstanceTable&&) noexcept;
    ~InstanceTable();

    WorldObject* find(std::uint64_t id) {
        const std::uint64_t page = id >> kPageBits;
        if (page >= first_page_ && page - first_page_ < pages_.size())
            if (Page* p = pages_[page - first_page_].get()) return p->slots[id & (kPageSize - 1)].get();
        return sparse_.empty() ? nullptr : find_sparse(id);
    }
    const WorldObject* find(std::uint64_t id) const { return const_cast<InstanceTable*>(this)->find(id); }
    bool contains(std::uint64_t id) const { return find(id) != nullptr; }
    // Starts fetching the first `lines` cache lines of the record of `id`: walks over many instances ask
    // for the records a few steps ahead, as each record of a big world is most likely not in the cache.
    void prefetch(std::uint64_t id, int lines = 1) const {
        if (const WorldObject* o = find(id))
            for (int i = 0; i < lines; ++i) __builtin_prefetch(reinterpret_cast<const char*>(o) + 64 * i);
    }
    // The record of `id`; the id must be there.
    WorldObject& at(std::uint64_t id) { return *find(id); }
    const WorldObject& at(std::uint64_t id) const { return *find(id); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Adds a record under `object.id`, which is not in the table (the world hands out ever larger ids).
    WorldObject& insert(WorldObject object);
    // Takes the record of `id` out of the table; null when there is none.
    std::unique_ptr<WorldObject> take(std::uint64_t id);

    // Iteration visits every record once, as (id, record) pairs: the side table's first, then the pages'
    // in id order.
    template <class Object> class Iter {
    public:
        using value_type = std::pair<const std::uint64_t, Object&>;
        using reference = value_type&;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::forward_iterator_tag;

        Iter() = default;
        // The pair lives in the iterator: it is good until the iterator moves on.
        reference operator*() const { return *pair_; }
        value_type* operator->() const { return &*pair_; }
        Iter& operator++() {
            step();
            return *this;
        }
        Iter operator++(int) {
            Iter was = *this;
            step();
            return was;
        }
        bool operator==(const Iter& o) const { return current_ == o.current_; }

    private:
        friend class InstanceTable;
        using Table = std::conditional_t<std::is_const_v<Object>, const InstanceTable, InstanceTable>;
        Iter(Table* table, bool at_end) : table_(table) {
            if (at_end) return;
            sparse_ = table->sparse_.begin();
            settle();
        }
        void step() {
            if (in_sparse_) ++sparse_;
            else ++slot_;
            settle();
        }
        // Moves to the next record at or after the cursor; null at the end.
        void settle() {
            if (in_sparse_) {
                if (sparse_ != table_->sparse_.end()) {
                    point(sparse_->second.get());
                    return;
                }
                in_sparse_ = false;
                page_ = 0;
                slot_ = 0;
            }
            for (; page_ < table_->pages_.size(); ++page_, slot_ = 0) {
                const auto& p = table_->pages_[page_];
                if (!p) continue;
                for (; slot_ < kPageSize; ++slot_)
                    if (p->slots[slot_]) {
                        point(p->slots[slot_].get());
                        return;
                    }
            }
            current_ = nullptr;
            pair_.reset();
        }
        void point(Object* o) {
            current_ = o;
            pair_.emplace(o->id, *o);
        }

        Table* table_ = nullptr;
        bool in_sparse_ = true;
        typename std::map<std::uint64_t, std::unique_ptr<WorldObject>>::const_iterator sparse_{};
        std::size_t page_ = 0, slot_ = 0;
        Object* current_ = nullptr;
        mutable std::optional<value_type> pair_;
    };
    using iterator = Iter<WorldObject>;
    using const_iterator = Iter<const WorldObject>;

    iterator begin() { return {this, false}; }
    iterator end() { return {this, true}; }
    const_iterator begin() const { return {this, false}; }
    const_iterator end() const { return {this, true}; }

private:
    struct Page {
        std::array<std::unique_ptr<WorldObject>, kPageSize> slots;
        std::uint32_t live = 0;
    };

    WorldObject* find_sparse(std::uint64_t id) const;
    // Frees a thinned page, its survivors going to the side table, and drops freed pages below the first
    // page still held.
    void release_page(std::size_t index);

    std::vector<std::unique_ptr<Page>> pages_;  // page `first_page_ + i` at i; null when freed
    std::uint64_t first_page_ = 0;
    std::map<std::uint64_t, std::unique_ptr<WorldObject>> sparse_;  // survivors of freed pages
    std::size_t size_ = 0;
};

}  // namespace qz::runtime
