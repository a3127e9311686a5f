/*
 * Computes real spherical-harmonic gains with SN3D normalisation for one direction, up to an order
 * clamped to 0..kMaxOrder. The constructor fills the normalisation table once for every order up
 * to kMaxOrder; evaluate combines it with associated Legendre values of the elevation and cosines
 * or sines of the azimuth. evaluateAngles only turns angles into a vector first.
 */
#include "SphericalHarmonics.h"

#include <algorithm>
#include <cmath>

namespace nuvarel
{
SphericalHarmonics::SphericalHarmonics (int order)
    : maxOrder (std::clamp (order, 0, kMaxOrder))
{
    // SN3D: sqrt ((2 - delta_m0) (n - |m|)! / (n + |m|)!)
    norm.assign ((kMaxOrder + 1) * (kMaxOrder + 1), 0.0);
    for (int n = 0; n <= kMaxOrder; ++n)
        for (int m = 0; m <= n; ++m)
        {
            double ratio = 1.0; // (n - m)! / (n + m)!
            for (int k = n - m + 1; k <= n + m; ++k)
                ratio /= k;
            // For n = 1 the loop gives a ratio of 1 when m = 0 and 1/2 when m = 1, so both norms
            // are 1.
            norm[static_cast<std::size_t> (n * (kMaxOrder + 1) + m)] = std::sqrt ((m == 0 ? 1.0 : 2.0) * ratio);
        }
}

void SphericalHarmonics::evaluateAngles (double azimuth, double elevation, double* gains) const
{
    evaluate (std::cos (azimuth) * std::cos (elevation), std::sin (azimuth) * std::cos (elevation),
              std::sin (elevation), gains);
}

void SphericalHarmonics::evaluate (double x, double y, double z, double* gains) const
{
    const int count = channels (maxOrder);
    std::fill (gains, gains + count, 0.0);
    const double length = std::sqrt (x * x + y * y + z * z);
    // A zero or non-finite direction gives the omnidirectional gain alone: channel 0 at 1 and the
    // rest at 0.
    if (! (length > 0.0) || ! std::isfinite (length))
    {
        gains[0] = 1.0;
        return;
    }
    // The clamp keeps rounding from pushing the sine of the elevation past 1, which would make
    // cosEl NaN.
    const double sinEl = std::clamp (z / length, -1.0, 1.0);
    const double cosEl = std::sqrt (std::max (0.0, 1.0 - sinEl * sinEl));
    const double azimuth = std::atan2 (y, x);

    // Associated Legendre functions P_n^m (sin el) without the Condon-Shortley phase, by the
    // standard recurrences: P_m^m, then P_{m+1}^m, then upwards in n.
    double p[kMaxOrder + 1][kMaxOrder + 1] = {};
    p[0][0] = 1.0;
    for (int m = 1; m <= maxOrder; ++m)
        p[m][m] = (2 * m - 1) * cosEl * p[m - 1][m - 1];
    for (int m = 0; m < maxOrder; ++m)
        p[m + 1][m] = (2 * m + 1) * sinEl * p[m][m];
    for (int m = 0; m <= maxOrder; ++m)
        for (int n = m + 2; n <= maxOrder; ++n)
            p[n][m] = ((2 * n - 1) * sinEl * p[n - 1][m] - (n + m - 1) * p[n - 2][m]) / (n - m);

    for (int n = 0; n <= maxOrder; ++n)
        for (int m = -n; m <= n; ++m)
        {
            const int a = std::abs (m);
            const double radial = norm[static_cast<std::size_t> (n * (kMaxOrder + 1) + a)] * p[n][a];
            // Positive m takes the cosine and negative m the sine; straight ahead, (1, 0, 0),
            // gives order 1 the gains 0, 0, 1 for m = -1, 0, 1.
            const double angular = m > 0 ? std::cos (m * azimuth) : (m < 0 ? std::sin (a * azimuth) : 1.0);
            gains[acn (n, m)] = radial * angular;
        }
}
} // namespace nuvarel
