#pragma once
// `EntryList`: installed entries (handlers, timers, tweens) in installation order, found and removed by the
// keys that name them in time proportional to what is found, not to what is installed.
//
// A removed entry leaves a gap that iteration skips; once the gaps outnumber the entries, the list closes
// them and indexes what is left anew. Each index chains the entries of one key in list order, through the
// entries' slots, from a small open-addressing table of keys. An entry removed through another index or a
// walk stays in its chains until a look-up of that key or the next closing unlinks it, and a key whose
// entries are all gone keeps its place until then, so that the context of a keyframe script that runs again
// finds its key where it left it.
//
// A round of calls that holds references into entries pins the list: while it is pinned, a removed entry
// is kept aside, whole, and goes only with the last pin, so that what a call removes stays valid for the
// calls after it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace qz::runtime {

// `Keys` names the indexes of a list: `Keys::count` of them, and `Keys::of(e)` the entry's key in each
// (none: not in that index). A key is a hash: look-ups compare the entries they find themselves.
template <class E, class Keys> class EntryList {
    static constexpr std::size_t kIndexes = Keys::count;
    static constexpr std::uint32_t kEnd = UINT32_MAX;       // no entry: the end of a chain
    static constexpr std::uint32_t kFree = UINT32_MAX - 1;  // a table cell without key

    struct Slot {
        std::optional<E> entry;  // none: removed
        std::array<std::uint32_t, kIndexes> next;
    };

public:
    EntryList() = default;
    // A copy holds the entries, not what the original keeps aside while pinned.
    EntryList(const EntryList& o) : slots_(o.slots_), tables_(o.tables_), live_(o.live_) {}
    EntryList& operator=(const EntryList& o) {
        if (this != &o) {
            slots_ = o.slots_;
            tables_ = o.tables_;
            live_ = o.live_;
        }
        return *this;
    }
    // A list moved from is empty.
    EntryList(EntryList&& o) noexcept
        : slots_(std::move(o.slots_)), tables_(std::move(o.tables_)), live_(std::exchange(o.live_, 0)) {
        o.clear();
    }
    EntryList& operator=(EntryList&& o) noexcept {
        if (this != &o) {
            slots_ = std::move(o.slots_);
            tables_ = std::move(o.tables_);
            live_ = std::exchange(o.live_, 0);
            o.clear();
        }
        return *this;
    }

    template <class S> class Iter {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = E;
        using difference_type = std::ptrdiff_t;
        using pointer = const E*;
        using reference = const E&;
        Iter() = default;
        Iter(S* at, S* end) : at_(at), end_(end) { skip(); }
        const E& operator*() const { return *at_->entry; }
        const E* operator->() const { return &*at_->entry; }
        Iter& operator++() {
            ++at_;
            skip();
            return *this;
        }
        Iter operator++(int) {
            Iter was = *this;
            ++*this;
            return was;
        }
        bool operator==(const Iter& o) const { return at_ == o.at_; }

    private:
        void skip() {
            while (at_ != end_ && !at_->entry) ++at_;
        }
        S* at_ = nullptr;
        S* end_ = nullptr;
    };
    using const_iterator = Iter<const Slot>;

    const_iterator begin() const { return {slots_.data(), slots_.data() + slots_.size()}; }
    const_iterator end() const { return {slots_.data() + slots_.size(), slots_.data() + slots_.size()}; }
    std::size_t size() const { return live_; }
    bool empty() const { return live_ == 0; }
    // The i-th entry; a walk while the list has gaps.
    const E& operator[](std::size_t i) const {
        if (live_ == slots_.size()) return *slots_[i].entry;
        return *std::next(begin(), std::ptrdiff_t(i));
    }

    // Appends an entry. After an allocation failure the list is fit only for `clear`.
    void push_back(E e) {
        const auto keys = Keys::of(e);
        Slot& slot = slots_.emplace_back(Slot{std::move(e), {}});
        slot.next.fill(kEnd);
        ++live_;
        const auto at = std::uint32_t(slots_.size() - 1);
        for (std::size_t i = 0; i < kIndexes; ++i)
            if (keys[i]) link(i, *keys[i], at);
    }

    // Removes, in one walk over the list, every entry for which `pred` (which may change the entries'
    // other fields, never their keys) answers true.
    template <class Pred> std::size_t erase_if(Pred pred) {
        std::size_t removed = 0;
        for (Slot& slot : slots_)
            if (slot.entry && pred(*slot.entry)) {
                drop(slot);
                ++removed;
            }
        live_ -= removed;
        settle();
        return removed;
    }

    // Puts entries back into a list ordered by `less`, each where a binary search would insert it: before
    // the first entry that does not come before it. `items` are in that order too.
    template <class Less> void merge(std::vector<E> items, Less less) {
        if (items.empty()) return;
        std::vector<Slot> out;
        out.reserve(live_ + items.size());
        std::size_t next = 0;
        auto place = [&] { out.push_back(Slot{std::move(items[next++]), {}}); };
        for (Slot& slot : slots_) {
            if (!slot.entry) continue;
            while (next < items.size() && !less(*slot.entry, items[next])) place();
            out.push_back(std::move(slot));
        }
        while (next < items.size()) place();
        slots_ = std::move(out);
        live_ = slots_.size();
        reindex();
    }

    // Drops every entry and the memory the list holds.
    void clear() {
        slots_ = {};
        tables_ = {};
        kept_ = {};
        live_ = 0;
    }

    // Keeps removed entries alive (see above) while it lives.
    class Pin {
    public:
        explicit Pin(EntryList& l) : l_(l) { ++l_.pinned_; }
        Pin(const Pin&) = delete;
        Pin& operator=(const Pin&) = delete;
        ~Pin() {
            if (--l_.pinned_ == 0) l_.kept_.clear();
        }

    private:
        EntryList& l_;
    };
    [[nodiscard]] Pin pin() { return Pin(*this); }

protected:
    // Calls `f` with every entry under `key` in index `index`, in list order; `f` must not change the list.
    template <class F> void each(std::size_t index, std::uint64_t key, F f) {
        walk(index, key, [&](const E& e) {
            f(e);
            return false;
        });
    }

    // Removes every entry under `key` in index `index` for which `match` answers true.
    template <class Match> std::size_t erase(std::size_t index, std::uint64_t key, Match match) {
        const std::size_t removed = walk(index, key, match);
        live_ -= removed;
        settle();
        return removed;
    }

private:
    // One key of an index: the first and last entry of its chain.
    struct Cell {
        std::uint64_t key = 0;
        std::uint32_t head = kFree;
        std::uint32_t tail = kEnd;
    };

    // Keys by linear probing in a power-of-two table at most three quarters full. Keys leave only when the
    // list indexes anew, so a table never needs marks for deleted keys.
    struct Table {
        std::vector<Cell> cells;
        std::size_t used = 0;

        std::size_t home(std::uint64_t key) const {
            return std::size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & (cells.size() - 1);
        }
        Cell* find(std::uint64_t key) {
            if (cells.empty()) return nullptr;
            for (std::size_t i = home(key);; i = (i + 1) & (cells.size() - 1)) {
                Cell& c = cells[i];
                if (c.head == kFree) return nullptr;
                if (c.key == key) return &c;
            }
        }
        Cell& find_or_add(std::uint64_t key) {
            if ((used + 1) * 4 > cells.size() * 3) grow();
            for (std::size_t i = home(key);; i = (i + 1) & (cells.size() - 1)) {
                Cell& c = cells[i];
                if (c.head == kFree) {
                    c = Cell{key, kEnd, kEnd};
                    ++used;
                    return c;
                }
                if (c.key == key) return c;
            }
        }
        void grow() {
            std::vector<Cell> old = std::exchange(cells, std::vector<Cell>(std::max<std::size_t>(16, cells.size() * 2)));
            for (const Cell& c : old)
                if (c.head != kFree)
                    for (std::size_t i = home(c.key);; i = (i + 1) & (cells.size() - 1))
                        if (cells[i].head == kFree) {
                            cells[i] = c;
                            break;
                        }
        }
    };

    // Appends the entry at `at` to the chain of `key`.
    void link(std::size_t index, std::uint64_t key, std::uint32_t at) {
        Cell& c = tables_[index].find_or_add(key);
        if (c.head == kEnd) c.head = at;
        else slots_[c.tail].next[index] = at;
        c.tail = at;
    }

    // Walks the chain of `key`, unlinking removed entries and removing those for which `pred` answers
    // true; answers how many it removed.
    template <class Pred> std::size_t walk(std::size_t index, std::uint64_t key, Pred pred) {
        Cell* c = tables_[index].find(key);
        if (!c) return 0;
        std::size_t removed = 0;
        std::uint32_t last = kEnd;
        for (std::uint32_t at = c->head; at != kEnd;) {
            Slot& slot = slots_[at];
            const std::uint32_t next = slot.next[index];
            bool keep = slot.entry.has_value();
            if (keep && pred(std::as_const(*slot.entry))) {
                drop(slot);
                ++removed;
                keep = false;
            }
            if (keep) {
                if (last == kEnd) c->head = at;
                else slots_[last].next[index] = at;
                last = at;
            }
            at = next;
        }
        if (last == kEnd) c->head = kEnd;
        else slots_[last].next[index] = kEnd;
        c->tail = last;
        return removed;
    }

    // Removes the entry of a slot; a pinned list keeps it aside.
    void drop(Slot& slot) {
        if (pinned_) kept_.push_back(std::move(*slot.entry));
        slot.entry.reset();
    }

    // Closes the gaps once they outnumber the entries, and gives back memory once the list has shrunk.
    void settle() {
        const std::size_t gaps = slots_.size() - live_;
        if (gaps < kMinGaps || gaps <= live_) return;
        std::erase_if(slots_, [](const Slot& s) { return !s.entry; });
        if (slots_.capacity() > 4 * slots_.size() + kMinGaps) slots_.shrink_to_fit();
        reindex();
    }

    // Chains every entry anew, in list order. Each table starts sized for the keys it held, among which
    // are those of the entries left, and grows if more come: a key shared by many entries (the script
    // that installed them all) takes one cell, and a small table stays in the cache.
    void reindex() {
        if (slots_.empty()) {
            tables_ = {};
            return;
        }
        for (Table& t : tables_) {
            const std::size_t keys = std::min(t.used, slots_.size());
            std::size_t cells = 16;
            while (cells * 3 < keys * 4) cells *= 2;
            t = Table{std::vector<Cell>(cells), 0};
        }
        for (std::size_t at = 0; at < slots_.size(); ++at) {
            const auto keys = Keys::of(*slots_[at].entry);
            slots_[at].next.fill(kEnd);
            for (std::size_t i = 0; i < kIndexes; ++i)
                if (keys[i]) link(i, *keys[i], std::uint32_t(at));
        }
    }

    // Gaps the list keeps before it closes them, so that a short list does not close on every removal.
    static constexpr std::size_t kMinGaps = 64;

    std::vector<Slot> slots_;
    std::array<Table, kIndexes> tables_;
    std::size_t live_ = 0;
    std::vector<E> kept_;      // removed while pinned
    std::uint32_t pinned_ = 0;  // pins alive; stays with the list when it is moved
};

}  // namespace qz::runtime
