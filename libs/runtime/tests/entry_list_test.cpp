// The installed lists against plain vectors that do what the lists promise the slow way: every removal a
// walk over all entries, every look-up a filter, every put-back a binary search. The same random operations
// go to both, and after each the list must hold the same entries in the same order.

#include "qz/runtime/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace qz::runtime {
namespace {

// Entries are told apart by their callback's name ("e" and a serial number).
std::string tag(const HandlerEntry& e) { return e.callback.name(); }
std::string tag(const TimerEntry& e) { return e.callback.name(); }
std::string tag(const TweenEntry& e) { return e.on_done->name(); }

template <class List> auto tags(const List& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(tag(e));
    return out;
}

template <class List, class E> struct Twin {
    List list;
    std::vector<E> ref;

    void push(E e) {
        list.push_back(e);
        ref.push_back(std::move(e));
    }
    // `erase` removes from the list what `match` picks in the reference.
    template <class Match, class Erase> void erase(Match match, Erase erase) {
        std::erase_if(ref, match);
        erase(list);
    }
    void check(int step) const {
        ASSERT_EQ(list.size(), ref.size()) << "step " << step;
        ASSERT_EQ(tags(list), tags(ref)) << "step " << step;
        if (!ref.empty()) ASSERT_EQ(tag(list[ref.size() / 2]), tag(ref[ref.size() / 2])) << "step " << step;
    }
};

// A handful of contexts, two on the root timeline that differ only in the source id (equal there).
std::optional<ScriptContext> context_of(int n) {
    switch (n) {
    case 0: return std::nullopt;
    case 1: return ScriptContext{SourceKind::Root, 1, 1, 10, 0};
    case 2: return ScriptContext{SourceKind::Root, 2, 1, 10, 0};
    case 3: return ScriptContext{SourceKind::Symbol, 5, 2, 11, 0};
    default: return ScriptContext{SourceKind::Symbol, 5, 2, 11, 4};
    }
}

// Random numbers, and operations in runs: mostly pushes in the even thousands of steps and mostly removals
// in the odd ones, so that the lists grow to hundreds of entries, close their gaps and shrink again.
struct Dice {
    std::mt19937 gen{20240611};
    int operator()(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); }
    // One of `ops` removals, or `ops` itself for a push.
    int op(int step, int ops) { return std::min((*this)((step / 1000) % 2 == 0 ? 40 * ops : 2 * ops), ops); }
};

TEST(EntryList, HandlersMatchAWalkOverAllOfThem) {
    const char* keys[] = {"click", "mouse_up", "enter_frame"};
    Twin<HandlerList, HandlerEntry> t;
    Dice dice;
    int serial = 0;
    for (int step = 0; step < 6000; ++step) {
        const std::uint64_t object = 1 + std::uint64_t(dice(12));
        const std::string key = keys[dice(3)];
        const auto context = context_of(dice(5));
        switch (dice.op(step, 4)) {
        case 0:
            if (context) t.erase([&](const HandlerEntry& h) { return same_context(h.context, context); },
                                 [&](HandlerList& l) { l.erase_context(*context); });
            break;
        case 1:
            t.erase([&](const HandlerEntry& h) { return h.object == object; },
                    [&](HandlerList& l) { l.erase_object(object); });
            break;
        case 2:
            t.erase([&](const HandlerEntry& h) { return h.object == object && h.key == key; },
                    [&](HandlerList& l) { l.erase_key(object, key); });
            break;
        case 3: {
            const std::size_t ending = std::size_t(dice(10));
            auto pick = [&](const HandlerEntry& h) { return std::size_t(tag(h).back() - '0') == ending; };
            t.erase(pick, [&](HandlerList& l) { l.erase_if([&](HandlerEntry& h) { return pick(h); }); });
            break;
        }
        default:
            t.push({Callback("e" + std::to_string(serial++)), context, key, nullptr, object});
        }
        t.check(step);
        // The handlers of one event of one object, as a dispatch collects them.
        const std::uint64_t to = 1 + std::uint64_t(dice(12));
        const std::string event = keys[dice(3)];
        std::vector<std::string> found, expected;
        t.list.each_of_key(to, event, [&](const HandlerEntry& h) { found.push_back(tag(h)); });
        for (const HandlerEntry& h : t.ref)
            if (h.object == to && h.key == event) expected.push_back(tag(h));
        ASSERT_EQ(found, expected) << "step " << step;
        ASSERT_EQ(t.list.has_key(to, event), !expected.empty()) << "step " << step;
    }
}

TEST(EntryList, TimersAndTweensMatchAWalkAndGoBackInIdOrder) {
    Twin<TimerList, TimerEntry> timers;
    Twin<TweenList, TweenEntry> tweens;
    const char* properties[] = {"x", "y", "alpha"};
    Dice dice;
    std::uint64_t last_id = 0;
    for (int step = 0; step < 6000; ++step) {
        const std::uint64_t object = 1 + std::uint64_t(dice(12));
        const std::string property = properties[dice(3)];
        const auto context = context_of(dice(5));
        const std::uint64_t id = 1 + std::uint64_t(dice(int(last_id) + 1));
        const std::string name = "e" + std::to_string(last_id + 1);
        switch (dice.op(step, 5)) {
        case 0:
            if (context) timers.erase([&](const TimerEntry& e) { return same_context(e.context, context); },
                                      [&](TimerList& l) { l.erase_context(*context); });
            break;
        case 1:
            timers.erase([&](const TimerEntry& e) { return e.owner == object; },
                         [&](TimerList& l) { l.erase_owner(object); });
            tweens.erase([&](const TweenEntry& e) { return e.target == object; },
                         [&](TweenList& l) { l.erase_target(object); });
            break;
        case 2:
            timers.erase([&](const TimerEntry& e) { return e.id == id; }, [&](TimerList& l) { l.erase_id(id); });
            tweens.erase([&](const TweenEntry& e) { return e.id == id; }, [&](TweenList& l) { l.erase_id(id); });
            break;
        case 3:
            tweens.erase([&](const TweenEntry& e) { return e.target == object && e.property == property; },
                         [&](TweenList& l) { l.erase_property(object, property); });
            break;
        case 4: {
            // Taken out in a walk, as a tick takes out what fired or completed, and some put back.
            std::vector<TimerEntry> gone_timers, back_timers;
            std::vector<TweenEntry> gone_tweens, back_tweens;
            const std::uint64_t every = 3 + std::uint64_t(dice(5));
            timers.list.erase_if([&](TimerEntry& e) {
                if (e.id % every != 0) return false;
                gone_timers.push_back(e);
                return true;
            });
            tweens.list.erase_if([&](TweenEntry& e) {
                if (e.id % every != 0) return false;
                gone_tweens.push_back(e);
                return true;
            });
            std::erase_if(timers.ref, [&](const TimerEntry& e) { return e.id % every == 0; });
            std::erase_if(tweens.ref, [&](const TweenEntry& e) { return e.id % every == 0; });
            for (std::size_t i = 0; i < gone_timers.size(); i += 2) back_timers.push_back(gone_timers[i]);
            for (std::size_t i = 0; i < gone_tweens.size(); i += 2) back_tweens.push_back(gone_tweens[i]);
            auto by_id = [](const auto& e, std::uint64_t at) { return e.id < at; };
            for (const TimerEntry& e : back_timers)
                timers.ref.insert(std::lower_bound(timers.ref.begin(), timers.ref.end(), e.id, by_id), e);
            for (const TweenEntry& e : back_tweens)
                tweens.ref.insert(std::lower_bound(tweens.ref.begin(), tweens.ref.end(), e.id, by_id), e);
            timers.list.merge_by_id(std::move(back_timers));
            tweens.list.merge_by_id(std::move(back_tweens));
            break;
        }
        default:
            ++last_id;
            if (dice(2)) timers.push({std::nullopt, Callback(name), context, nullptr, last_id, object, 0});
            else tweens.push({Callback(name), nullptr, context, property, "linear", last_id, object});
        }
        timers.check(step);
        tweens.check(step);
    }
}

TEST(EntryList, AMovedListIsEmptyAndAClearedOneTakesEntriesAgain) {
    HandlerList a;
    for (int i = 0; i < 100; ++i) a.push_back({Callback("e" + std::to_string(i)), std::nullopt, "click", nullptr, 1});
    a.erase_if([](HandlerEntry& h) { return h.callback.name() != "e99"; });
    HandlerList b = std::move(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(tags(b), std::vector<std::string>{"e99"});
    EXPECT_TRUE(b.has_key(1, "click"));
    a.push_back({Callback("neu"), std::nullopt, "click", nullptr, 1});
    EXPECT_EQ(tags(a), std::vector<std::string>{"neu"});
    b.clear();
    EXPECT_TRUE(b.empty());
    EXPECT_FALSE(b.has_key(1, "click"));
    b.push_back({Callback("wieder"), std::nullopt, "click", nullptr, 1});
    EXPECT_TRUE(b.has_key(1, "click"));
}

}  // namespace
}  // namespace qz::runtime
