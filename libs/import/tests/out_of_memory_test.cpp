// Memory that runs out during an import fails the import with a message instead of ending the program.
// Every allocation of this test program passes the replacement `operator new` below, which refuses large
// requests while a test asks it to.

#include "swf_movie.h"

#include <qz/import/import.h>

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

namespace qz::import::test {
namespace {

// Requests of at least `bytes` fail while it lives.
struct RefuseLarge {
    explicit RefuseLarge(std::size_t bytes) { refuse_from = bytes; }
    ~RefuseLarge() { refuse_from = SIZE_MAX; }
};

TEST(ImportMemory, RunningOutFailsTheImportWithAMessage) {
    // 64 KB of 2-bit ADPCM codes decode to about 512 KB of samples.
    Bytes codes(1 << 16, 0x5A);
    codes[0] = 0x00;
    MovieWriter m;
    m.add(swf::DefineSound{1, swf::SoundFormat{1, 22050, true, false}, 0xFFFFFFFF, codes});
    m.show_frame();
    const Bytes file = m.fws();
    {
        RefuseLarge refuse(256 << 10);
        auto r = import_file("film.swf", file);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, "Nicht genug Speicher für den Import");
    }
    auto r = import_file("film.swf", file);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->document.assets.size(), 1u);
}

}  // namespace
}  // namespace qz::import::test
