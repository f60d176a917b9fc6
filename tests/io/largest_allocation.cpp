/*
 * Backs the global operator new and delete with malloc and free, and records the largest size
 * requested while a LargestAllocation is alive.
 */
#include "largest_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> gTracking{false};
std::atomic<std::size_t> gLargest{0};

void* Allocate(std::size_t n) {
    if (gTracking.load(std::memory_order_relaxed)) {
        std::size_t seen = gLargest.load(std::memory_order_relaxed);
        // A failed exchange reloads seen, so the loop also ends once another thread has stored a
        // size of n or more.
        while (n > seen && !gLargest.compare_exchange_weak(seen, n)) {
        }
    }
    // malloc(0) may return null, which would be thrown as bad_alloc here, so zero asks for one
    // byte.
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace orltest {

LargestAllocation::LargestAllocation() {
    // Cleared before tracking starts, so an earlier object's maximum does not carry over.
    gLargest = 0;
    gTracking = true;
}
LargestAllocation::~LargestAllocation() { gTracking = false; }
std::size_t LargestAllocation::bytes() const { return gLargest.load(); }

}  // namespace orltest
