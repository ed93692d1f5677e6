// The script map against std::map: the same entries in the same (byte) order through inserts,
// erases, copies and moves, small and past the size where it takes a hash index.

#include <qz/script/value.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

using qz::script::Key;
using qz::script::Map;
using qz::script::Value;

namespace {

using Ref = std::map<std::string, int64_t>;

void expect_same(const Map& m, const Ref& ref, const std::string& where) {
    ASSERT_EQ(m.size(), ref.size()) << where;
    auto it = ref.begin();
    for (const auto& [k, v] : m) {
        ASSERT_NE(it, ref.end()) << where;
        EXPECT_EQ(k.str(), it->first) << where;
        EXPECT_EQ(v.as_int(), it->second) << where;
        ++it;
    }
    for (const auto& [k, v] : ref) {
        ASSERT_TRUE(m.contains(k)) << where << ": " << k;
        EXPECT_EQ(m.at(k).as_int(), v) << where;
        EXPECT_EQ(m.count(Key(k)), 1u) << where;  // a key of the same text made apart
    }
}

}  // namespace

TEST(ScriptMap, FollowsAnOrderedMapThroughInsertsErasesAndCopies) {
    std::mt19937 rng(39);
    // key pools of a few sizes: small maps stay flat, the bigger ones grow an index and shrink back
    for (int universe : {3, 9, 40, 3000}) {
        Map m;
        Ref ref;
        std::vector<std::string> names;
        for (int i = 0; i < universe; ++i) names.push_back((i % 3 ? "k" : "") + std::to_string(i * 7919 % 10007));
        names.push_back("");       // the empty key
        names.push_back("\xc3\xa4");  // bytes above 127 order after ASCII
        for (int step = 0; step < 6000; ++step) {
            const std::string& k = names[rng() % names.size()];
            int64_t v = int64_t(rng() % 1000);
            switch (rng() % 10) {
                case 0: case 1: case 2:
                    m.insert_or_assign(k, Value(v));
                    ref[k] = v;
                    break;
                case 3: {
                    Key shared{Value(k)};  // a key sharing a string value's storage
                    m[shared] = Value(v);
                    ref[k] = v;
                    break;
                }
                case 4: {
                    bool fresh = m.emplace(k, Value(v)).second;
                    EXPECT_EQ(fresh, ref.emplace(k, v).second);
                    break;
                }
                case 5: case 6:
                    EXPECT_EQ(m.erase(k), ref.erase(k));
                    break;
                case 7: {
                    auto it = m.find(k);
                    ASSERT_EQ(it == m.end(), !ref.count(k));
                    if (it != m.end()) {
                        // the iterator find gives walks on in key order
                        auto next = it;
                        ++next;
                        auto rnext = std::next(ref.find(k));
                        ASSERT_EQ(next == m.end(), rnext == ref.end());
                        if (rnext != ref.end()) EXPECT_EQ(next->first.str(), rnext->first);
                        m.erase(it);
                        ref.erase(k);
                    }
                    break;
                }
                case 8: {
                    Map copy = m;
                    expect_same(copy, ref, "copy");
                    copy.insert_or_assign("zz-copy-only", Value(1));  // the original stays as it was
                    Map moved = std::move(copy);
                    EXPECT_TRUE(moved.contains("zz-copy-only"));
                    break;
                }
                default:
                    if (step % 500 == 9) expect_same(m, ref, "step " + std::to_string(step));
                    break;
            }
        }
        expect_same(m, ref, "universe " + std::to_string(universe));
        // every key out, in key order and then against it: the map ends empty and usable
        std::vector<std::string> order;
        for (const auto& [k, v] : ref) order.push_back(k);
        for (size_t i = 0; i < order.size(); i += 2) m.erase(order[i]), ref.erase(order[i]);
        expect_same(m, ref, "half out");
        for (auto it = order.rbegin(); it != order.rend(); ++it) m.erase(*it), ref.erase(*it);
        EXPECT_TRUE(m.empty());
        m["again"] = Value(int64_t(1));
        EXPECT_EQ(m.at("again").as_int(), 1);
    }
}

TEST(ScriptMap, VersionChangesWhenEntriesComeOrGoOnly) {
    Map m{{"b", Value(1)}, {"a", Value(2)}};
    EXPECT_EQ(m.begin()->first.str(), "a");
    uint64_t v = m.version();
    m["a"] = Value(3);  // a value written in place
    EXPECT_EQ(m.version(), v);
    m["c"] = Value(4);
    EXPECT_NE(m.version(), v);
    v = m.version();
    m.erase("c");
    EXPECT_NE(m.version(), v);
    Map copy = m;
    EXPECT_NE(copy.version(), m.version());  // a copy is another map
    v = m.version();
    Map moved = std::move(m);
    EXPECT_EQ(moved.version(), v);  // the same entries in the same places
    EXPECT_NE(m.version(), v);
    EXPECT_THROW(moved.at("zzz"), std::out_of_range);
}
