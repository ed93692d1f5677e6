#pragma once
// The memory one load may hold at once. The readers of a load (zip entries, the JSON reader building the
// model, the white fills of missing pixels) take what they are about to allocate from it first and give back
// what they free, so that no input, however small its file and however much it inflates to, can make a load
// hold more than the limit.

#include <algorithm>
#include <cstdint>

namespace qz {

class LoadBudget {
public:
    explicit LoadBudget(std::uint64_t limit) : limit_(limit), left_(limit) {}

    // Takes `bytes` before they are allocated. False when they do not fit; the budget then stays exceeded and
    // every later take fails too, so that a load stops at the first allocation past the limit.
    [[nodiscard]] bool take(std::uint64_t bytes) {
        if (exceeded_ || bytes > left_) {
            exceeded_ = true;
            return false;
        }
        left_ -= bytes;
        return true;
    }
    // Returns what was taken once it is freed.
    void give_back(std::uint64_t bytes) { left_ = std::min(limit_, left_ + bytes); }

    bool exceeded() const { return exceeded_; }
    std::uint64_t limit() const { return limit_; }
    std::uint64_t left() const { return left_; }

    // What a heap block of `bytes` costs, with the allocator's own bookkeeping.
    static constexpr std::uint64_t block(std::uint64_t bytes) { return bytes + 16; }

private:
    std::uint64_t limit_;
    std::uint64_t left_;
    bool exceeded_ = false;
};

}  // namespace qz
