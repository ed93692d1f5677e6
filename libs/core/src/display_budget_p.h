#pragma once
// The work budget of display-list walks (see `kDisplayWorkBudget`).

#include "qz/core/display.h"
#include "qz/core/render_item.h"

#include <cstdint>
#include <vector>

namespace qz::detail {

// The work left to the walk in progress on this thread, or null outside a walk.
extern thread_local std::uint64_t* t_display_budget;

// Joins the budget of the walk in progress on this thread, or starts one of `units`. The outermost entry
// point owns it; walks started from visitor hooks join it, so that one call and everything its hooks start
// share one bound. Tests start a walk inside a smaller scope to reach the bound quickly.
class ScopedDisplayBudget {
public:
    explicit ScopedDisplayBudget(std::uint64_t units = kDisplayWorkBudget) {
        if (!t_display_budget) {
            own_ = units;
            t_display_budget = &own_;
            owner_ = true;
        }
    }
    ~ScopedDisplayBudget() {
        if (owner_) t_display_budget = nullptr;
    }
    ScopedDisplayBudget(const ScopedDisplayBudget&) = delete;
    ScopedDisplayBudget& operator=(const ScopedDisplayBudget&) = delete;

    // Takes one unit of work; false when none is left.
    bool spend() {
        if (*t_display_budget == 0) return false;
        --*t_display_budget;
        return true;
    }
    bool exhausted() const { return *t_display_budget == 0; }
    std::uint64_t left() const { return *t_display_budget; }

    bool push(std::vector<RenderItem>& items, RenderItem item) {
        if (!spend()) return false;
        items.push_back(std::move(item));
        return true;
    }

private:
    std::uint64_t own_ = 0;
    bool owner_ = false;
};

}  // namespace qz::detail
