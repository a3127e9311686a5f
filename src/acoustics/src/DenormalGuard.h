#pragma once
// Band filters ringing down after the last reflection pass through the subnormal range, and
// a resonant section fed only subnormals can keep cycling there for the rest of a long
// response. Many CPUs take a microcode assist on every subnormal operand or result, which
// made the hardest rooms build tens of times slower on threads left at IEEE defaults.
// Flushing them to zero changes nothing above 2.2e-308.

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <xmmintrin.h>
#define BREVALO_MXCSR 1
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
#include <cstdint>
#define BREVALO_FPCR 1
#endif

namespace brevalo::detail
{
/** For its lifetime, the calling thread flushes subnormal results to zero and reads
    subnormal operands as zero; the thread's previous mode comes back on destruction.
    Elsewhere than x86 (SSE) and aarch64 it does nothing. */
class DenormalGuard
{
public:
    DenormalGuard()
    {
#if defined(BREVALO_MXCSR)
        saved = _mm_getcsr();
        _mm_setcsr (saved | kFlushToZero | kDenormalsAreZero);
#elif defined(BREVALO_FPCR)
        asm volatile("mrs %0, fpcr" : "=r"(saved));
        const std::uint64_t flushing = saved | kFlushToZero;
        asm volatile("msr fpcr, %0" : : "r"(flushing));
#endif
    }

    ~DenormalGuard()
    {
#if defined(BREVALO_MXCSR)
        _mm_setcsr (saved);
#elif defined(BREVALO_FPCR)
        asm volatile("msr fpcr, %0" : : "r"(saved));
#endif
    }

    DenormalGuard (const DenormalGuard&) = delete;
    DenormalGuard& operator= (const DenormalGuard&) = delete;

private:
#if defined(BREVALO_MXCSR)
    static constexpr unsigned int kFlushToZero = 0x8000;      // MXCSR.FTZ
    static constexpr unsigned int kDenormalsAreZero = 0x0040; // MXCSR.DAZ
    unsigned int saved = 0;
#elif defined(BREVALO_FPCR)
    static constexpr std::uint64_t kFlushToZero = std::uint64_t { 1 } << 24; // FPCR.FZ (inputs too)
    std::uint64_t saved = 0;
#endif
};
} // namespace brevalo::detail
