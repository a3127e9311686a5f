#pragma once
// Allocator for sample and spectrum buffers: the FFT's vector code needs the same
// alignment on every array it runs on as on the arrays it was planned with. Arrays of
// several megabytes (a long room's spectra and its input's) are also put on huge pages
// where the system allows: the audio thread streams through them every period, and on 4 kB
// pages each call walks hundreds of page tables, every one of them cold after the worker
// has swept the caches with a new room.

#include <cstddef>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace nuvarel
{
template <typename T>
class AlignedAllocator
{
public:
    using value_type = T;
    static constexpr std::size_t alignment = 64;
    static constexpr std::size_t hugePage = std::size_t { 2 } << 20;
    static constexpr std::size_t hugeFrom = std::size_t { 4 } << 20; // bytes

    AlignedAllocator() noexcept = default;
    template <typename U>
    AlignedAllocator (const AlignedAllocator<U>&) noexcept
    {
    }

    T* allocate (std::size_t n)
    {
        const auto bytes = n * sizeof (T);
        if (bytes < hugeFrom)
            return static_cast<T*> (::operator new (bytes, std::align_val_t { alignment }));
        const auto whole = (bytes + hugePage - 1) / hugePage * hugePage;
        void* p = ::operator new (whole, std::align_val_t { hugePage });
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        madvise (p, whole, MADV_HUGEPAGE); // a hint: without it the array is as before
#endif
        return static_cast<T*> (p);
    }

    void deallocate (T* p, std::size_t n) noexcept
    {
        ::operator delete (p, std::align_val_t { n * sizeof (T) < hugeFrom ? alignment : hugePage });
    }

    template <typename U>
    bool operator== (const AlignedAllocator<U>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!= (const AlignedAllocator<U>&) const noexcept
    {
        return false;
    }
};
} // namespace nuvarel
