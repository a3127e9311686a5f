#pragma once
// Real spherical harmonics as AmbiX carries them: ACN channel order, SN3D normalisation,
// no Condon-Shortley phase, in the head's frame (azimuth counter-clockwise seen from above,
// 0 ahead; elevation up).

#include <vector>

namespace nuvarel
{
class SphericalHarmonics
{
public:
    static constexpr int kMaxOrder = 7;

    /** Channels of an order: (order + 1)^2. */
    static constexpr int channels (int order) { return (order + 1) * (order + 1); }
    /** ACN index of degree n, index m (-n..n). */
    static constexpr int acn (int n, int m) { return n * n + n + m; }

    /** `order` is clamped to 0..kMaxOrder. */
    explicit SphericalHarmonics (int order);

    int order() const { return maxOrder; }

    /** The (order + 1)^2 gains for a direction (x ahead, y left, z up; any length but
        zero; zero gives the omni part alone), written to `gains`. */
    void evaluate (double x, double y, double z, double* gains) const;
    /** The same from angles in radians. */
    void evaluateAngles (double azimuth, double elevation, double* gains) const;

private:
    int maxOrder;
    std::vector<double> norm; // SN3D factor per (n, |m|), index n * (kMaxOrder + 1) + |m|
};
} // namespace nuvarel
