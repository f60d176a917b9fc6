// Counts the bytes a program holds through operator new: the bytes live now
// and their peak. Include in one source file of a program only (it replaces
// the global operator new and delete).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace orltest {

inline std::atomic<std::size_t> gLiveBytes{0};
inline std::atomic<std::size_t> gPeakBytes{0};

namespace counting_new {

// Each block carries its size in front of it, so that the bytes freed are
// known without a sized delete.
constexpr std::size_t kHead = 16;

inline void* Take(std::size_t n) {
    void* p = std::malloc(n + kHead);
    if (!p) throw std::bad_alloc();
    *static_cast<std::size_t*>(p) = n;
    const std::size_t live = gLiveBytes.fetch_add(n) + n;
    std::size_t peak = gPeakBytes.load();
    while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(p) + kHead;
}

inline void Give(void* q) noexcept {
    if (!q) return;
    void* p = static_cast<char*>(q) - kHead;
    gLiveBytes.fetch_sub(*static_cast<std::size_t*>(p));
    std::free(p);
}

}  // namespace counting_new
}  // namespace orltest

void* operator new(std::size_t n) { return orltest::counting_new::Take(n); }
void* operator new[](std::size_t n) { return orltest::counting_new::Take(n); }
void operator delete(void* p) noexcept { orltest::counting_new::Give(p); }
void operator delete[](void* p) noexcept { orltest::counting_new::Give(p); }
void operator delete(void* p, std::size_t) noexcept { orltest::counting_new::Give(p); }
void operator delete[](void* p, std::size_t) noexcept { orltest::counting_new::Give(p); }
// The nothrow forms (std::stable_sort's temporary buffer) carry the same
// head, so that the deletes above free what they took.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return orltest::counting_new::Take(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return ::operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { orltest::counting_new::Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { orltest::counting_new::Give(p); }
