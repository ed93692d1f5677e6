// The shared runtime records: request order, context and key equality.

#include "qz/runtime/records.h"

#include <gtest/gtest.h>

using namespace qz::runtime;

namespace {

// Checks the ordering and equality rules of the runtime's records. ScriptState keeps a separate
// queue for each kind of request, and queue stamps each request with a running seq, so the call
// order across the queues can be rebuilt. ScriptContext and ScriptKey compare by their fields,
// except that the source id is ignored on the root timeline.
TEST(ScriptState, RequestsKeepTheirCallOrderAcrossQueues) {
    ScriptState s;
    s.queue(TweenRequest{"x", "linear", s.new_id(), 2, 10, 1, std::nullopt});
    s.queue(RemovalRequest{2, std::nullopt});
    s.queue(HandlerRequest{"click", 2, Callback("f")});
    s.queue(CancelRequest{1});
    s.queue(TimerRequest{true, 0.5, s.new_id(), 2, 0.5, Callback("g")});
    EXPECT_FALSE(s.empty());
    EXPECT_EQ(s.tween_requests[0].seq, 1u);
    EXPECT_EQ(s.removal_requests[0].seq, 2u);
    EXPECT_EQ(s.handler_requests[0].seq, 3u);
    EXPECT_EQ(s.cancel_requests[0].seq, 4u);
    EXPECT_EQ(s.timer_requests[0].seq, 5u);
    EXPECT_EQ(s.timer_requests[0].id, 2u);  // timers and tweens share one id counter
    EXPECT_EQ(s.last_id, 2u);
}

TEST(ScriptContext, Equality) {
    ScriptContext root{SourceKind::Root, 7, 1, 2, 3};
    ScriptContext root_other_id = root;
    root_other_id.source_id = 8;
    EXPECT_TRUE(root == root_other_id);  // the source id does not count on the root timeline
    // Equal contexts must hash alike, or a hash table would keep them as two entries.
    EXPECT_EQ(context_hash(root), context_hash(root_other_id));
    ScriptContext sym{SourceKind::Symbol, 7, 1, 2, 3};
    ScriptContext sym_other = sym;
    sym_other.source_id = 8;
    EXPECT_FALSE(sym == sym_other);
    EXPECT_FALSE(sym == root);
    ScriptContext other_instance = sym;
    other_instance.instance = 9;
    EXPECT_FALSE(sym == other_instance);
    EXPECT_TRUE(same_context(sym, sym));
    // Two absent contexts are not the same: a missing context matches nothing.
    EXPECT_FALSE(same_context(std::nullopt, std::nullopt));
    EXPECT_FALSE(same_context(sym, std::nullopt));
}

TEST(ScriptKey, SharedAcrossInstancesAndOrdered) {
    std::map<ScriptKey, int> cache;
    cache[ScriptKey{SourceKind::Root, 1, 5, 0}] = 1;
    cache[ScriptKey{SourceKind::Root, 2, 5, 0}] = 2;  // same key on the root timeline
    cache[ScriptKey{SourceKind::Symbol, 1, 5, 0}] = 3;
    cache[ScriptKey{SourceKind::Symbol, 2, 5, 0}] = 4;
    EXPECT_EQ(cache.size(), 3u);
    // Source id 9 was never written, yet it finds the root entry, whose 1 the second write
    // replaced with 2.
    EXPECT_EQ(cache.at(ScriptKey{SourceKind::Root, 9, 5, 0}), 2);
}

}  // namespace
