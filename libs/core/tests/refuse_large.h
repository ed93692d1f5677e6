#pragma once
// Memory that runs out on request, for tests that show a library failing cleanly instead of ending its
// host. This header replaces the global `operator new` and `operator delete`: include it in one source file
// of a test program only. Every allocation of that program then passes here; requests of at least the
// size a `RefuseLarge` names fail while it lives.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace qz::test_support {

inline std::atomic<std::size_t> refuse_from{SIZE_MAX};  // requests of at least this many bytes fail

// Requests of at least `bytes` fail while it lives.
struct RefuseLarge {
    explicit RefuseLarge(std::size_t bytes) { refuse_from = bytes; }
    ~RefuseLarge() { refuse_from = SIZE_MAX; }
};

}  // namespace qz::test_support

void* operator new(std::size_t n) {
    if (n >= qz::test_support::refuse_from.load(std::memory_order_relaxed)) throw std::bad_alloc();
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
