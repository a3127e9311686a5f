#pragma once
// Sets flush-to-zero and denormals-are-zero for the scope (x86), so faint input and
// faint tails never take the slow denormal path, whatever the host left in the FPU.

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace nuvarel
{
class ScopedFlushDenormals
{
public:
#if defined(__SSE__)
    ScopedFlushDenormals() noexcept
        : saved (_mm_getcsr())
    {
        _mm_setcsr (saved | 0x8040u);
    }
    ~ScopedFlushDenormals() { _mm_setcsr (saved); }

private:
    unsigned saved;
#endif
};
} // namespace nuvarel
