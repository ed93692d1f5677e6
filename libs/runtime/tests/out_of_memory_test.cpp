// Memory that runs out in the runtime's own work stops the movie instead of ending the host. Every
// allocation of this test program passes the replacement `operator new` below, which refuses large
// requests while a test asks it to.

#include "movie.h"
#include "world_fixture.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> refuse_from{SIZE_MAX};  // requests of at least this many bytes fail

}  // namespace

void* operator new(std::size_t n) {
    if (n >= refuse_from.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return ::operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace qz::runtime::test {
namespace {

// Requests of at least `bytes` fail while it lives.
struct RefuseLarge {
    explicit RefuseLarge(std::size_t bytes) { refuse_from = bytes; }
    ~RefuseLarge() { refuse_from = SIZE_MAX; }
};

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
