#pragma once
// One SOFA file's head-related impulse responses, read by libmysofa and checked before use.

#include <memory>
#include <string>
#include <vector>

struct MYSOFA_HRTF;
struct MYSOFA_LOOKUP;
struct MYSOFA_NEIGHBORHOOD;

namespace nuvarel
{
/** A validated SimpleFreeFieldHRIR set at one sample rate, with libmysofa's nearest-
    direction lookup and its interpolation between neighbouring measurements. Either all of
    it is in place or none of it (`valid()` false, `problem()` says why in one line).
    Lookups use scratch memory of their own: one thread at a time. */
class SofaHrirs
{
public:
    /** Fewer measured directions than this cannot place a sound around a head. */
    static constexpr unsigned kMinDirections = 12;
    static constexpr unsigned kMaxTaps = 16384;

    SofaHrirs();
    ~SofaHrirs();
    SofaHrirs (SofaHrirs&&) noexcept;
    SofaHrirs& operator= (SofaHrirs&&) noexcept;

    /** Reads the file at `path`, checks it and resamples it to `sampleRate`. (libmysofa
        1.3's reader from memory runs past the end of a truncated file; its reader from a
        file stops there, so the set is always read from a path.) */
    static SofaHrirs read (const std::string& path, double sampleRate);

    bool valid() const { return hrtf != nullptr; }
    const std::string& problem() const { return why; }

    int taps() const { return numTaps; }
    double sampleRate() const { return rate; }
    unsigned directions() const;

    /** The measured direction i as a unit vector (x ahead, y left, z up). */
    void measuredDirection (unsigned i, float& x, float& y, float& z) const;

    /** Impulse responses of the left and right ear for the direction (x ahead, y left,
        z up; any length but zero), interpolated between the nearest measurements, each
        `taps()` long, and each ear's delay in samples (0 for sets that keep the delay in
        the responses). */
    void filters (float x, float y, float z, float* left, float* right, float& delayLeft, float& delayRight);

private:
    MYSOFA_HRTF* hrtf = nullptr;
    MYSOFA_LOOKUP* lookup = nullptr;
    MYSOFA_NEIGHBORHOOD* neighbourhood = nullptr;
    std::vector<float> scratch;
    int numTaps = 0;
    double rate = 0.0;
    bool leftFirst = true; // receiver 0 is the left ear
    float radius = 1.0f;
    std::string why;

    void release();
};
} // namespace nuvarel
