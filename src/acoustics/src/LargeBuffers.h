#pragma once
// Buffers that can reach tens of megabytes. Mapping fresh memory one 4 KiB page fault at
// a time is slow, and under virtualisation it can cost more than all the arithmetic of a
// build; where the system allows it, such buffers ask for transparent huge pages and are
// mapped in one call before their first touch. Both are hints: if refused, the buffer
// simply faults in page by page.

#include <cstddef>
#include <vector>

#if defined(__linux__)
#include <cstdint>
#include <sys/mman.h>
#endif

namespace brevalo::detail
{
inline void prepareFreshMemory ([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes)
{
#if defined(__linux__)
    const auto inside = [data, bytes] (std::uintptr_t unit, auto&& use)
    {
        const auto first = (reinterpret_cast<std::uintptr_t> (data) + unit - 1) & ~(unit - 1);
        const auto last = (reinterpret_cast<std::uintptr_t> (data) + bytes) & ~(unit - 1);
        if (last > first)
            use (reinterpret_cast<void*> (first), last - first);
    };
#if defined(MADV_HUGEPAGE)
    inside (std::uintptr_t { 1 } << 21, [] (void* p, std::size_t n) { madvise (p, n, MADV_HUGEPAGE); });
#endif
#if defined(MADV_POPULATE_WRITE)
    inside (std::uintptr_t { 1 } << 12, [] (void* p, std::size_t n) { madvise (p, n, MADV_POPULATE_WRITE); });
#endif
#endif
}

/** Makes `v` hold `size` value-initialised elements. Memory it already has is reused;
    only a vector that must grow gets fresh memory, prepared as above. */
template <typename T>
void resizeLarge (std::vector<T>& v, std::size_t size)
{
    v.clear();
    if (size > v.capacity())
    {
        std::vector<T>().swap (v); // nothing to keep: the old elements need not be copied over
        v.reserve (size);
        if (size * sizeof (T) >= (std::size_t { 64 } << 10))
            prepareFreshMemory (v.data(), size * sizeof (T));
    }
    v.resize (size);
}
} // namespace brevalo::detail
