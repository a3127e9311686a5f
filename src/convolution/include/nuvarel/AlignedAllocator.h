#pragma once
// Allocator for sample and spectrum buffers: the FFT's vector code needs the same
// alignment on every array it runs on as on the arrays it was planned with.

#include <cstddef>
#include <new>

namespace nuvarel
{
template <typename T>
class AlignedAllocator
{
public:
    using value_type = T;
    static constexpr std::size_t alignment = 64;

    AlignedAllocator() noexcept = default;
    template <typename U>
    AlignedAllocator (const AlignedAllocator<U>&) noexcept
    {
    }

    T* allocate (std::size_t n)
    {
        return static_cast<T*> (::operator new (n * sizeof (T), std::align_val_t { alignment }));
    }

    void deallocate (T* p, std::size_t) noexcept { ::operator delete (p, std::align_val_t { alignment }); }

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
