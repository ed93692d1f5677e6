#pragma once
// The work budget of display-list walks (see `kDisplayWorkBudget`).

#include "qz/core/display.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace qz::detail {

// The walk in progress on this thread.
struct DisplayWork {
    double left = 0;    // units
    double weight = 1;  // how often what is added now gets drawn: the replays of the enclosing filters
    bool cut = false;   // something was left out

    // The image asset with an id (the first of repeated ids), looked up through an index made on first use, so
    // that a million bitmap items do not search the asset list each.
    const AssetKind::Image* image(const Document& document, std::uint64_t id) {
        if (images_of_ != &document) {
            images_.clear();
            for (const Asset& a : document.assets) images_.try_emplace(a.id, a.image());
            images_of_ = &document;
        }
        auto it = images_.find(id);
        return it == images_.end() ? nullptr : it->second;
    }

    // The symbol with an id (the first of repeated ids), as `Document::find_symbol` finds it; a library of
    // more than a few symbols is looked up through an index made on first use, as every instance asks.
    const Symbol* symbol(const Document& document, std::uint64_t id) {
        if (document.symbols.size() <= 16) return document.find_symbol(id);
        if (symbols_of_ != &document) {
            symbols_.clear();
            for (const Symbol& s : document.symbols) symbols_.try_emplace(s.id, &s);
            symbols_of_ = &document;
        }
        auto it = symbols_.find(id);
        return it == symbols_.end() ? nullptr : it->second;
    }

private:
    const Document* images_of_ = nullptr;
    std::unordered_map<std::uint64_t, const AssetKind::Image*> images_;
    const Document* symbols_of_ = nullptr;
    std::unordered_map<std::uint64_t, const Symbol*> symbols_;
};

extern thread_local DisplayWork* t_display_work;

// Joins the budget of the walk in progress on this thread, or starts one of `units`. The outermost entry
// point owns it; walks started from visitor hooks join it, so that one call and everything its hooks start
// share one bound. When the owner ends a walk that was cut, it warns (once per document). Tests start a walk
// inside a smaller scope to reach the bound quickly.
class ScopedDisplayBudget {
public:
    explicit ScopedDisplayBudget(const Document& document, std::uint64_t units = kDisplayWorkBudget);
    ~ScopedDisplayBudget();
    ScopedDisplayBudget(const ScopedDisplayBudget&) = delete;
    ScopedDisplayBudget& operator=(const ScopedDisplayBudget&) = delete;

    // Takes `units` of work, times the replays of the enclosing filters; false when they do not fit, and
    // from then on nothing is left.
    bool spend(double units = 1) {
        const double cost = units * t_display_work->weight;
        if (!(cost <= t_display_work->left)) {
            t_display_work->left = 0;
            t_display_work->cut = true;
            return false;
        }
        t_display_work->left -= cost;
        return true;
    }
    bool exhausted() const { return t_display_work->left <= 0; }
    const AssetKind::Image* image(const Document& document, std::uint64_t id) {
        return t_display_work->image(document, id);
    }
    const Symbol* symbol(const Document& document, std::uint64_t id) {
        return t_display_work->symbol(document, id);
    }
    std::uint64_t left() const { return std::uint64_t(t_display_work->left); }

private:
    std::optional<DisplayWork> own_;  // the owner's only: joining a walk costs nothing
    const Document& document_;
    std::uint64_t units_;
    bool owner_ = false;
};

// Lets its scope spend at most `units` of what is left (the content of a mask, which only contributes its
// clip). Running out inside it leaves the rest of the walk its budget; `ran_out` tells whether it did.
class ScopedWorkLimit {
public:
    explicit ScopedWorkLimit(double units)
        : saved_left_(t_display_work->left), saved_cut_(t_display_work->cut), limit_(std::fmin(units, saved_left_)) {
        t_display_work->left = limit_;
        t_display_work->cut = false;
    }
    ~ScopedWorkLimit() {
        t_display_work->left = saved_left_ - (limit_ - t_display_work->left);
        t_display_work->cut = saved_cut_ || (t_display_work->cut && limit_ == saved_left_);
    }
    ScopedWorkLimit(const ScopedWorkLimit&) = delete;
    ScopedWorkLimit& operator=(const ScopedWorkLimit&) = delete;
    bool ran_out() const { return t_display_work->cut; }

private:
    double saved_left_;
    bool saved_cut_;
    double limit_;
};

// Everything spent in its scope counts `replays` times over: the content of a filtered group.
class ScopedReplays {
public:
    explicit ScopedReplays(double replays) : saved_(t_display_work->weight) { t_display_work->weight *= replays; }
    ~ScopedReplays() { t_display_work->weight = saved_; }
    ScopedReplays(const ScopedReplays&) = delete;
    ScopedReplays& operator=(const ScopedReplays&) = delete;

private:
    double saved_;
};

}  // namespace qz::detail
