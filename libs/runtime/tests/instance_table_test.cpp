// The instance table: records found by id through pages that fill, thin out and are freed, with the
// survivors of freed pages still found, iterated and copied.

#include <qz/runtime/world.h>

#include <gtest/gtest.h>

#include <set>

namespace qz::runtime {
namespace {

WorldObject record(std::uint64_t id) {
    WorldObject o;
    o.id = id;
    o.name = "o" + std::to_string(id);
    return o;
}

std::set<std::uint64_t> ids_of(const InstanceTable& t) {
    std::set<std::uint64_t> ids;
    for (const auto& [id, o] : t) {
        EXPECT_EQ(id, o.id);
        EXPECT_TRUE(ids.insert(id).second) << "visited twice: " << id;
    }
    return ids;
}

TEST(InstanceTable, FindsWhatIsLeftWhilePagesThinOutAndGo) {
    InstanceTable t;
    std::set<std::uint64_t> live;
    const std::uint64_t n = 20 * InstanceTable::kPageSize;
    for (std::uint64_t id = 1; id <= n; ++id) {
        t.insert(record(id));
        live.insert(id);
    }
    // Every id but each 100th and the last page's goes: the older pages thin out and are freed.
    for (std::uint64_t id = 1; id <= n - InstanceTable::kPageSize; ++id)
        if (id % 100 != 0) {
            ASSERT_TRUE(t.take(id)) << id;
            live.erase(id);
        }
    EXPECT_FALSE(t.take(5));
    EXPECT_EQ(t.size(), live.size());
    EXPECT_EQ(ids_of(t), live);
    for (std::uint64_t id = 1; id <= n + 10; ++id) {
        const WorldObject* o = t.find(id);
        ASSERT_EQ(o != nullptr, live.contains(id)) << id;
        if (o) {
            EXPECT_EQ(o->name, "o" + std::to_string(id));
        }
    }
    // Pointers stay good while records come and go around them.
    WorldObject* kept = t.find(n);
    for (std::uint64_t id = n + 1; id <= n + 3 * InstanceTable::kPageSize; ++id) t.insert(record(id));
    EXPECT_EQ(t.find(n), kept);

    InstanceTable copy = t;
    EXPECT_EQ(ids_of(copy), ids_of(t));
    EXPECT_NE(copy.find(n), kept);
    EXPECT_EQ(copy.at(200).name, "o200");
    // Ids already taken or in freed pages go to the side table if they come again.
    copy.insert(record(7));
    EXPECT_EQ(copy.at(7).name, "o7");
    EXPECT_FALSE(t.contains(7));
}

}  // namespace
}  // namespace qz::runtime
