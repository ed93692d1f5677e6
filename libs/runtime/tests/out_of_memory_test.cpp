// Memory that runs out in the runtime's own work stops the movie instead of ending the host. Every
// allocation of this test program passes the replacement `operator new` of refuse_large.h, which refuses
// large requests while a test asks it to.

#include "movie.h"
#include "world_fixture.h"

#include "refuse_large.h"

namespace qz::runtime::test {
namespace {

using qz::test_support::RefuseLarge;

void expect_stopped(Runtime& rt) {
    EXPECT_TRUE(rt.stopped);
    ASSERT_TRUE(rt.world);
    ASSERT_FALSE(rt.world->log_lines.empty());
    EXPECT_EQ(rt.world->log_lines.back(), "Film angehalten: nicht genug Speicher");
    EXPECT_TRUE(rt.handlers.empty() && rt.timers.empty() && rt.tweens.empty());
    // The host keeps calling the tick and drawing the last frame; the movie stays where it stopped.
    std::uint64_t ticks = rt.tick_count;
    tick(rt);
    EXPECT_EQ(rt.tick_count, ticks);
    rt.world->render_list();
}

TEST(OutOfMemory, ATickStopsTheMovie) {
    // Each tick installs 2,000 more timers; the list outgrows what the allocator gives after a few ticks,
    // in the runtime's own bookkeeping rather than inside a script run.
    DocBuilder b;
    b.main("on_enter_frame(|| { for i in 0..2000 { after(1000.0, || {}); } });");
    Runtime rt = create_runtime(b.doc);
    {
        RefuseLarge refuse(std::size_t{1} << 20);
        for (int i = 0; i < 50 && !rt.stopped; ++i) tick(rt);
    }
    expect_stopped(rt);
    EXPECT_GT(rt.tick_count, 1u);
}

TEST(OutOfMemory, BuildingTheRuntimeStopsTheMovie) {
    DocBuilder b;
    Keyframe& k = b.main("trace(\"nie\");");
    for (int i = 0; i < 20000; ++i) k.elements.push_back(shape_el(b.next(), rect_shape(0, 0, 1, 1)));
    Runtime rt = [&] {
        RefuseLarge refuse(std::size_t{1} << 20);
        return create_runtime(std::move(b.doc));
    }();
    expect_stopped(rt);
    EXPECT_EQ(rt.world->log_lines.size(), 1u);  // the frame script never ran
}

}  // namespace
}  // namespace qz::runtime::test
