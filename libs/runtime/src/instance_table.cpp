// The instance table's pages and side table.

#include "qz/runtime/instance_table.h"

#include "qz/runtime/world.h"

namespace qz::runtime {

InstanceTable::InstanceTable() = default;
InstanceTable::InstanceTable(InstanceTable&&) noexcept = default;
InstanceTable& InstanceTable::operator=(InstanceTable&&) noexcept = default;
InstanceTable::~InstanceTable() = default;

InstanceTable::InstanceTable(const InstanceTable& other) : first_page_(other.first_page_), size_(other.size_) {
    pages_.reserve(other.pages_.size());
    for (const auto& p : other.pages_) {
        if (!p) {
            pages_.emplace_back();
            continue;
        }
        auto& copy = pages_.emplace_back(std::make_unique<Page>());
        copy->live = p->live;
        for (std::size_t i = 0; i < kPageSize; ++i)
            if (p->slots[i]) copy->slots[i] = std::make_unique<WorldObject>(*p->slots[i]);
    }
    for (const auto& [id, o] : other.sparse_) sparse_.emplace(id, std::make_unique<WorldObject>(*o));
}

InstanceTable& InstanceTable::operator=(const InstanceTable& other) {
    if (this != &other) *this = InstanceTable(other);
    return *this;
}

WorldObject* InstanceTable::find_sparse(std::uint64_t id) const {
    auto it = sparse_.find(id);
    return it == sparse_.end() ? nullptr : it->second.get();
}

WorldObject& InstanceTable::insert(WorldObject object) {
    const std::uint64_t id = object.id;
    const std::uint64_t page = id >> kPageBits;
    if (pages_.empty()) first_page_ = page;
    // Ids only grow, so the page is the last one or a new one after it; an older id, which the world never
    // hands out, goes to the side table unless its page is still held.
    if (page < first_page_ || (page + 1 < first_page_ + pages_.size() && !pages_[page - first_page_])) {
        ++size_;
        return *(sparse_[id] = std::make_unique<WorldObject>(std::move(object)));
    }
    while (first_page_ + pages_.size() <= page) pages_.emplace_back();
    auto& p = pages_[page - first_page_];
    if (!p) p = std::make_unique<Page>();
    auto& slot = p->slots[id & (kPageSize - 1)];
    slot = std::make_unique<WorldObject>(std::move(object));
    ++p->live;
    ++size_;
    return *slot;
}

std::unique_ptr<WorldObject> InstanceTable::take(std::uint64_t id) {
    const std::uint64_t page = id >> kPageBits;
    const std::size_t index = page - first_page_;
    if (Page* p = page >= first_page_ && index < pages_.size() ? pages_[index].get() : nullptr) {
        if (!p->slots[id & (kPageSize - 1)]) return nullptr;
        std::unique_ptr<WorldObject> taken = std::move(p->slots[id & (kPageSize - 1)]);
        --p->live;
        --size_;
        // The last page still receives new ids.
        if (p->live < kThinPage && index + 1 < pages_.size()) release_page(index);
        return taken;
    }
    auto it = sparse_.find(id);
    if (it == sparse_.end()) return nullptr;
    std::unique_ptr<WorldObject> taken = std::move(it->second);
    sparse_.erase(it);
    --size_;
    return taken;
}

void InstanceTable::release_page(std::size_t index) {
    std::unique_ptr<Page> p = std::move(pages_[index]);
    for (auto& slot : p->slots)
        if (slot) {
            const std::uint64_t id = slot->id;
            sparse_.emplace(id, std::move(slot));
        }
    std::size_t leading = 0;
    while (leading + 1 < pages_.size() && !pages_[leading]) ++leading;
    // Dropped once they are half the row, so that the row is not moved on every freed page.
    if (leading > 0 && 2 * leading >= pages_.size()) {
        pages_.erase(pages_.begin(), pages_.begin() + std::ptrdiff_t(leading));
        first_page_ += leading;
    }
}

}  // namespace qz::runtime
