#pragma once
// A map that keeps its most recently used entries within a count and a total cost, dropping the least
// recently used first. Used for laid-out text and for scaled fonts, so that an animated text cannot grow
// either without end.

#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>

namespace qz::render::detail {

template <class Key, class Value, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>>
class LruCache {
public:
    LruCache(std::size_t max_entries, std::size_t max_cost) : max_entries_(max_entries), max_cost_(max_cost) {}

    // The entry for `key`, now the most recently used; null when there is none.
    Value* find(const Key& key) {
        auto it = map_.find(key);
        if (it == map_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second.position);
        return &it->second.value;
    }

    // Stores `value` under `key` (replacing an entry there) as the most recently used, then drops the least
    // recently used entries past the limits; the new entry always stays.
    Value& insert(Key key, Value value, std::size_t cost) {
        if (auto it = map_.find(key); it != map_.end()) erase(it);
        auto it = map_.try_emplace(std::move(key), Entry{std::move(value), cost, {}}).first;
        order_.push_front(&it->first);
        it->second.position = order_.begin();
        cost_ += cost;
        while (map_.size() > 1 && (map_.size() > max_entries_ || cost_ > max_cost_))
            erase(map_.find(*order_.back()));
        return it->second.value;
    }

    std::size_t size() const { return map_.size(); }
    std::size_t cost() const { return cost_; }

private:
    struct Entry {
        Value value;
        std::size_t cost = 0;
        typename std::list<const Key*>::iterator position;
    };
    using Map = std::unordered_map<Key, Entry, Hash, Equal>;

    void erase(typename Map::iterator it) {
        cost_ -= it->second.cost;
        order_.erase(it->second.position);
        map_.erase(it);
    }

    std::size_t max_entries_, max_cost_;
    std::size_t cost_ = 0;
    Map map_;                      // keys stay put in their nodes, so the order list can point at them
    std::list<const Key*> order_;  // most recently used first
};

}  // namespace qz::render::detail
