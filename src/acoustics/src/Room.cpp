/*
 * Estimates a box room's reverberation time in one band from the absorptions of its six walls,
 * each weighted by its area, plus the air's attenuation, all through Eyring's formula.
 */
#include "brevalo/Room.h"
#include "brevalo/Materials.h"

#include <algorithm>
#include <cmath>

namespace brevalo
{
double Room::rt60_eyring (int band) const
{
    const double aFloor = absorption (floor, band);
    const double aCeiling = absorption (ceiling, band);
    const double aFront = absorption (front, band);
    const double aBack = absorption (back, band);
    const double aLeft = absorption (left, band);
    const double aRight = absorption (right, band);

    const double surface = 2.0 * (width * length + height * width + height * length);
    const double meanAbsorption =
        ((aFloor + aCeiling) * width * length + (aFront + aBack) * height * width + (aLeft + aRight) * height * length)
        / surface;

    // Looked up before the guard so that an unknown band fails whatever the walls absorb.
    const double air = airAbsorption().at (band);

    // A mean of 1 or more would put log of zero or a negative number in the formula, so the time
    // is fixed at 0.01 s instead.
    if (meanAbsorption >= 1.0)
        return 0.01;

    return eyringTime (length * width * height, surface, meanAbsorption, air);
}

double eyringTime (double volume, double surface, double meanAbsorption, double airPerMetre)
{
    // The 0.001 floor guards against a zero denominator when nothing absorbs. Example: volume 100,
    // surface 130, mean 0.1, no air: -130 * ln 0.9 ≈ 13.70, which gives 16.1 / 13.70 ≈ 1.18 s.
    return 0.161 * volume / std::max (4.0 * airPerMetre * volume - surface * std::log (1.0 - meanAbsorption), 0.001);
}
} // namespace brevalo
