// AmbiX encoding gains against the closed forms of the SN3D real spherical harmonics.
#include "SphericalHarmonics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace nuvarel
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

/** ACN 0..15 in SN3D, written out (no Condon-Shortley phase). */
std::vector<double> closedForm (double az, double el)
{
    // Elevation is measured up from the horizontal. At el = 90 degrees, s = 1 and c = 0, so only
    // ACN 0, 2, 6 and 12 stay nonzero, and each of them equals 1.
    const double s = std::sin (el), c = std::cos (el);
    // These are the degree-2 and degree-3 SN3D factors. For example, ACN 4 at az = 45 degrees and
    // el = 0 gives sqrt(3)/2 * sin(90 degrees) * 1 = 0.866.
    const double r3 = std::sqrt (3.0), r15 = std::sqrt (15.0), r58 = std::sqrt (5.0 / 8.0), r38 = std::sqrt (3.0 / 8.0);
    return {
        1.0,
        std::sin (az) * c,
        s,
        std::cos (az) * c,
        r3 / 2.0 * std::sin (2 * az) * c * c,
        r3 / 2.0 * std::sin (az) * 2.0 * s * c,
        0.5 * (3.0 * s * s - 1.0),
        r3 / 2.0 * std::cos (az) * 2.0 * s * c,
        r3 / 2.0 * std::cos (2 * az) * c * c,
        r58 * std::sin (3 * az) * c * c * c,
        r15 / 2.0 * std::sin (2 * az) * s * c * c,
        r38 * std::sin (az) * c * (5.0 * s * s - 1.0),
        0.5 * s * (5.0 * s * s - 3.0),
        r38 * std::cos (az) * c * (5.0 * s * s - 1.0),
        r15 / 2.0 * std::cos (2 * az) * s * c * c,
        r58 * std::cos (3 * az) * c * c * c,
    };
}

TEST (SphericalHarmonics, OrdersOneToThreeMatchTheClosedForms)
{
    const SphericalHarmonics harmonics (3);
    // The set covers the axes, both poles and a few oblique directions. Azimuth is positive to the
    // left, so {90, 0} gives ACN 1 = 1 and ACN 3 = 0.
    const double directions[][2] = { { 0, 0 },   { 90, 0 },   { -90, 0 }, { 180, 0 }, { 30, 0 },  { -135, 0 },
                                     { 30, 30 }, { 30, -30 }, { 0, 90 },  { 0, -90 }, { 77, 13 }, { -160, -55 } };
    for (const auto& d : directions)
    {
        const double az = d[0] * kPi / 180.0, el = d[1] * kPi / 180.0;
        double gains[16];
        harmonics.evaluateAngles (az, el, gains);
        const auto expected = closedForm (az, el);
        // The 1e-12 tolerance leaves room only for rounding, so any difference in normalisation or
        // sign fails.
        for (int acn = 0; acn < 16; ++acn)
            EXPECT_NEAR (gains[acn], expected[static_cast<std::size_t> (acn)], 1e-12)
                << "ACN " << acn << " at azimuth " << d[0] << ", elevation " << d[1];
    }
}

TEST (SphericalHarmonics, Sn3dGivesEachOrderTheOmniEnergyOverADiffuseField)
{
    // Averaged over the sphere, SN3D's degree-n channels each carry 1 / (2n + 1) of W's energy;
    // this pins the normalisation of orders 4-7 where no closed form is written out.
    const int order = SphericalHarmonics::kMaxOrder;
    const SphericalHarmonics harmonics (order);
    std::vector<double> energy (SphericalHarmonics::channels (order), 0.0), gains (energy.size());
    // With 20000 points, the sample mean comes close enough to the sphere average for the 1e-3
    // tolerance.
    const int points = 20000;
    for (int i = 0; i < points; ++i)
    {
        // A Fibonacci sphere: equal areas.
        const double z = 1.0 - (2.0 * i + 1.0) / points;
        // The azimuth advances by the golden angle, pi * (3 - sqrt 5), about 2.400 rad per point.
        const double phi = i * kPi * (3.0 - std::sqrt (5.0));
        // r is the radius of the latitude circle at height z. z runs from 1 - 1/points down to -(1
        // - 1/points), so r is never zero.
        const double r = std::sqrt (1.0 - z * z);
        harmonics.evaluate (r * std::cos (phi), r * std::sin (phi), z, gains.data());
        for (std::size_t c = 0; c < gains.size(); ++c)
            energy[c] += gains[c] * gains[c] / points;
    }
    // Each degree-n channel should hold 1/(2n + 1): W gets 1, the degree-1 channels 1/3, and the
    // degree-7 channels 1/15.
    for (int n = 0; n <= order; ++n)
        for (int m = -n; m <= n; ++m)
            EXPECT_NEAR (energy[static_cast<std::size_t> (SphericalHarmonics::acn (n, m))], 1.0 / (2 * n + 1), 1e-3)
                << "degree " << n << ", index " << m;
}

TEST (SphericalHarmonics, ADirectionWithoutLengthIsOmniOnly)
{
    const SphericalHarmonics harmonics (2);
    double gains[9];
    // A zero vector has no direction, so only the omni gain of 1 is expected.
    harmonics.evaluate (0.0, 0.0, 0.0, gains);
    EXPECT_EQ (gains[0], 1.0);
    for (int c = 1; c < 9; ++c)
        EXPECT_EQ (gains[c], 0.0);
    // With a NaN component, only W is checked here. It must still be exactly 1.
    harmonics.evaluate (std::nan (""), 0.0, 1.0, gains);
    EXPECT_EQ (gains[0], 1.0);
}
} // namespace
} // namespace nuvarel
