/*
 * Turns a built response into the figures shown beside it, and gives the one-call entry to a
 * build. energyDecayCurve reduces the samples to a backward-integrated energy curve at
 * kDecayCurvePoints instants. figuresFor combines that curve with the room's Eyring band times,
 * the room's length and the level law's gain. sameFigures compares two sets bit by bit, so figures
 * not yet measured (NaN) still match. buildRoomResponse runs a temporary RoomResponseBuilder, so
 * no engine memory outlives the call.
 */
#include "RoomResponse.h"
#include "RoomResponseBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nuvarel
{
std::array<float, kDecayCurvePoints> energyDecayCurve (const std::vector<float>& samples)
{
    auto curve = silentDecayCurve();
    if (samples.empty())
        return curve;

    // The energy from each sample to the end, summed from the end backwards; only the
    // instants the curve shows are kept, so a 20 s response needs no second buffer.
    const auto last = samples.size() - 1;
    // Point k lands on sample k * last / 255, rounded down. With 1000 samples (last 999), point 1
    // is sample 3 and point 255 is sample 999. The mapping never decreases with k.
    const auto sampleAt = [last] (std::size_t k) { return k * last / (kDecayCurvePoints - 1); };
    std::array<double, kDecayCurvePoints> remaining {};
    double sum = 0.0;
    auto k = kDecayCurvePoints;
    for (auto i = samples.size(); i-- > 0;)
    {
        sum += static_cast<double> (samples[i]) * samples[i];
        // A while, not an if: with fewer samples than points, several points share one sample.
        // With 10 samples, points 0 to 28 all map to sample 0. Points are filled from the highest
        // down, matching the backward walk.
        while (k > 0 && sampleAt (k - 1) == i)
            remaining[--k] = sum;
    }
    // The negated test also catches a NaN sum, not only silence; either way the curve stays at the
    // floor.
    if (! (sum > 0.0))
        return curve;

    // At the -100 dB floor the ratio is 1e-10. Clipping to it keeps log10 away from zero. Point 0
    // holds sum / sum, so it is always 0 dB.
    const auto floorRatio = std::pow (10.0, kDecayFloorDb / 10.0);
    for (std::size_t p = 0; p < kDecayCurvePoints; ++p)
        curve[p] = static_cast<float> (10.0 * std::log10 (std::max (remaining[p] / sum, floorRatio)));
    return curve;
}

namespace
{
/** Bitwise, so that equal NaNs compare equal; arrays of one arithmetic type hold no padding. */
template <typename T>
bool sameBits (const T& a, const T& b) noexcept
{
    // Because the comparison is bitwise, -0.0 and 0.0 count as different.
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}
} // namespace

bool sameFigures (const ResponseFigures& a, const ResponseFigures& b) noexcept
{
    const auto& x = a.acoustics;
    const auto& y = b.acoustics;
    return sameBits (a.lengthSeconds, b.lengthSeconds) && sameBits (a.t60Seconds, b.t60Seconds)
           && sameBits (a.bandRt60, b.bandRt60) && sameBits (a.decayDb, b.decayDb) && sameBits (x.edt, y.edt)
           && sameBits (x.t20, y.t20) && sameBits (x.t30, y.t30) && sameBits (x.c50, y.c50) && sameBits (x.c80, y.c80)
           && sameBits (x.d50, y.d50) && sameBits (x.ts, y.ts) && sameBits (x.iaccEarly, y.iaccEarly)
           && sameBits (x.iaccLate, y.iaccLate) && x.pair == y.pair && x.measured == y.measured
           && a.responseLevel == b.responseLevel && sameBits (a.wetGainDb, b.wetGainDb);
}

ResponseFigures figuresFor (const brevalo::Room& room, std::size_t roomLength, const std::vector<float>& samples,
                            const ResponseLevel& level)
{
    ResponseFigures figures;
    // The length comes from roomLength, not samples.size(), so samples added after the room's own
    // response do not lengthen it.
    figures.lengthSeconds = static_cast<double> (roomLength) / room.sampleRate;
    double sum = 0.0;
    for (std::size_t b = 0; b < brevalo::kOctaveBands.size(); ++b)
    {
        figures.bandRt60[b] = room.rt60_eyring (brevalo::kOctaveBands[b]);
        sum += figures.bandRt60[b];
    }
    // Multiplying by 0.125 gives the mean over the kOctaveBands entries only while there are eight
    // of them.
    figures.t60Seconds = sum * 0.125;
    figures.decayDb = energyDecayCurve (samples);
    figures.wetGainDb = level.gainDb;
    figures.responseLevel = static_cast<std::int64_t> (level.law);
    return figures;
}

RoomResponse buildRoomResponse (const RoomSettings& settings, double sampleRate)
{
    return RoomResponseBuilder().build (settings, sampleRate);
}
} // namespace nuvarel
