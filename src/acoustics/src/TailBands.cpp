#include "TailBands.h"
#include "brevalo/Materials.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <iterator>

namespace brevalo::detail
{
namespace
{
using Complex = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;

// Fifth-order elliptic (Cauer) low-pass prototype: 0.5 dB pass-band ripple to 1 rad/s,
// at least 50 dB down from kStopEdge rad/s on. Poles in the upper half plane (and the real
// one), and the transmission zeros above the axis; the rest are their mirror images.
constexpr double kStopEdge = 1.4855;
const Complex kPrototypePoles[] = { { -0.42788360783337903, 0.0 },
                                    { -0.2847660366132088, 0.7055272663717963 },
                                    { -0.08097308608632925, 1.0125277445735308 } };
constexpr double kPrototypeZeros[] = { 1.5410150753076288, 2.3025582755128764 };

Complex principalSqrt (Complex d)
{
    const double magnitude = std::sqrt (std::abs (d));
    const double angle = std::atan2 (d.imag(), d.real()) / 2.0;
    return { magnitude * std::cos (angle), magnitude * std::sin (angle) };
}

/** The pass-band edge opposite `fixed` that puts the band-pass's stop-band edge on
    `stop` (all warped, rad/s): solves (f^2 - p1 p2) / (f (p2 - p1)) = +-kStopEdge. */
double edgeForStopAt (double stop, double fixed)
{
    return stop * (stop + kStopEdge * fixed) / (fixed + kStopEdge * stop);
}

/** A section's power response |H(e^jw)|^2 as a ratio of two quadratics in cos w: with
    real coefficients, |b0 + b1 e^-jw + b2 e^-2jw|^2 = (b0 - b2)^2 + b1^2 + 2 b1 (b0 + b2) cos w
    + 4 b0 b2 cos^2 w, and the same for the denominator. No complex arithmetic per point. */
struct SectionPower
{
    double n0, n1, n2, d0, d1, d2;

    explicit SectionPower (const Biquad& s)
        : n0 ((s.b0 - s.b2) * (s.b0 - s.b2) + s.b1 * s.b1),
          n1 (2.0 * s.b1 * (s.b0 + s.b2)),
          n2 (4.0 * s.b0 * s.b2),
          d0 ((1.0 - s.a2) * (1.0 - s.a2) + s.a1 * s.a1),
          d1 (2.0 * s.a1 * (1.0 + s.a2)),
          d2 (4.0 * s.a2)
    {
    }

    double at (double cosine) const { return (n0 + cosine * (n1 + cosine * n2)) / (d0 + cosine * (d1 + cosine * d2)); }
};

/** A band's power response, its five sections in cascade. */
class BandPower
{
public:
    explicit BandPower (const std::array<Biquad, TailBands::kSections>& sections)
        : s0 (sections[0]),
          s1 (sections[1]),
          s2 (sections[2]),
          s3 (sections[3]),
          s4 (sections[4])
    {
    }

    double at (double omega) const
    {
        const double c = std::cos (omega);
        return s0.at (c) * s1.at (c) * s2.at (c) * s3.at (c) * s4.at (c);
    }

private:
    SectionPower s0, s1, s2, s3, s4;
};
static_assert (TailBands::kSections == 5, "BandPower holds five sections");

/** The prototype mapped to the band-pass between w1 and w2 (warped rad/s), through the
    bilinear transform at k = 2 fs; each section has unit gain at the band's centre. */
std::array<Biquad, TailBands::kSections> ellipticBandpass (double w1, double w2, double k)
{
    const double w0Sq = w1 * w2;
    const double bandwidth = w2 - w1;
    const auto toZ = [k] (Complex s) { return (k + s) / (k - s); };

    // Each low-pass pole p becomes the roots of s^2 - p B s + w0^2, one of them above the
    // real axis (the other is the mirror of one of p*'s): those five, and their mirrors.
    Complex poles[TailBands::kSections];
    std::size_t count = 0;
    for (const auto& prototype : kPrototypePoles)
    {
        for (const Complex p : { prototype, std::conj (prototype) })
        {
            const Complex pb = p * bandwidth;
            const Complex root = principalSqrt (pb * pb - 4.0 * w0Sq);
            for (const Complex s : { (pb + root) / 2.0, (pb - root) / 2.0 })
                if (s.imag() > 0.0 && count < TailBands::kSections)
                    poles[count++] = toZ (s);
            if (prototype.imag() == 0.0)
                break; // a real pole is its own mirror
        }
    }
    double zeroAngles[2 * std::size (kPrototypeZeros)];
    std::size_t zeros = 0;
    for (double z : kPrototypeZeros)
    {
        // j z maps to j (z B +- sqrt (z^2 B^2 + 4 w0^2)) / 2: one zero above the band, one below.
        const double root = std::sqrt (z * z * bandwidth * bandwidth + 4.0 * w0Sq);
        for (double w : { (z * bandwidth + root) / 2.0, (root - z * bandwidth) / 2.0 })
            zeroAngles[zeros++] = 2.0 * std::atan (w / k);
    }

    std::array<Biquad, TailBands::kSections> sections {};
    bool taken[TailBands::kSections] {};
    for (std::size_t i = 0; i < TailBands::kSections; ++i)
    {
        sections[i].a1 = -2.0 * poles[i].real();
        sections[i].a2 = std::norm (poles[i]);
        // The zero at DC and the one at Nyquist, unless a transmission zero comes nearer.
        sections[i].b0 = 1.0;
        sections[i].b1 = 0.0;
        sections[i].b2 = -1.0;
    }
    // Each transmission zero goes to the pole pair nearest to it in frequency, which keeps
    // every section's gain moderate.
    for (std::size_t z = 0; z < zeros; ++z)
    {
        std::size_t best = 0;
        double distance = 1e300;
        for (std::size_t i = 0; i < TailBands::kSections; ++i)
        {
            const double d = std::abs (std::arg (poles[i]) - zeroAngles[z]);
            if (! taken[i] && d < distance)
            {
                distance = d;
                best = i;
            }
        }
        taken[best] = true;
        sections[best].b1 = -2.0 * std::cos (zeroAngles[z]);
        sections[best].b2 = 1.0;
    }

    const double centre = 2.0 * std::atan (std::sqrt (w0Sq) / k);
    for (auto& s : sections)
    {
        const double gain = std::sqrt (SectionPower (s).at (std::cos (centre)));
        s.b0 /= gain;
        s.b1 /= gain;
        s.b2 /= gain;
    }
    return sections;
}
/** Whether a band's sections make the band-pass they should: every pole pair complex and
    inside the unit circle, and nowhere more than the pass band's unit gain (plus a little
    for the grid: 1.2 in amplitude). */
bool soundDesign (const std::array<Biquad, TailBands::kSections>& sections)
{
    for (const auto& s : sections)
        if (! (s.a2 > 0.0 && s.a2 < 1.0 && std::abs (s.a1) < 1.0 + s.a2 && s.a1 * s.a1 < 4.0 * s.a2))
            return false;
    const BandPower band (sections);
    constexpr int kPoints = 256;
    for (int i = 1; i < kPoints; ++i)
        if (! (band.at (kPi * i / kPoints) < 1.44))
            return false;
    return true;
}
} // namespace

TailBands::TailBands (const std::array<double, kLanes>& decayTime, double sampleRate)
{
    const double k = 2.0 * sampleRate;
    const auto warp = [&] (double f) { return k * std::tan (kPi * f / sampleRate); };

    std::array<double, kLanes> lo {}, hi {};
    std::array<bool, kLanes> used {};
    for (std::size_t b = 0; b < kLanes; ++b)
    {
        const auto edges = bandEdges (kOctaveBands[b], sampleRate);
        used[b] = edges.filterable();
        lo[b] = edges.lo;
        hi[b] = edges.hi;
    }

    // Shared edges: the slower band's stop band starts there, the faster band's pass band
    // reaches across part of the slower one's transition. Each edge depends on the
    // band's other edge, so a few rounds settle them. (63 Hz is not quite half of 125 Hz:
    // their edges meet at the geometric mean of the two.)
    std::array<double, kLanes> p1 {}, p2 {};
    for (std::size_t b = 0; b < kLanes; ++b)
    {
        p1[b] = warp (lo[b]);
        p2[b] = warp (hi[b]);
    }
    for (int round = 0; round < 4; ++round)
    {
        for (std::size_t b = 0; b + 1 < kLanes; ++b)
        {
            if (! used[b] || ! used[b + 1] || std::abs (std::log (hi[b] / lo[b + 1])) > 0.02)
                continue; // an edge clamped below Nyquist: the bands do not meet
            const double edge = warp (std::sqrt (hi[b] * lo[b + 1]));
            // The faster band starts halfway (in log frequency) through the slower one's
            // transition: past the few per cent where the slower one still passes most
            // of its power, and reaching no further into the slower octave than needed.
            if (decayTime[b] > decayTime[b + 1])
            {
                p2[b] = edgeForStopAt (edge, p1[b]);
                p1[b + 1] = std::sqrt (p2[b] * edge);
            }
            else if (decayTime[b + 1] > decayTime[b])
            {
                p1[b + 1] = edgeForStopAt (edge, p2[b + 1]);
                p2[b] = std::sqrt (p1[b + 1] * edge);
            }
            else
                p2[b] = p1[b + 1] = edge;
        }
    }

    double slowestPole = 0.0;
    for (std::size_t b = 0; b < kLanes; ++b)
    {
        if (! used[b])
        {
            for (auto& s : cascade[b])
                s = Biquad { 0.0, 0.0, 0.0, 0.0, 0.0 };
            continue;
        }
        cascade[b] = ellipticBandpass (p1[b], p2[b], k);
        if (! soundDesign (cascade[b]))
        {
            // An octave pressed against Nyquist (8 kHz at 22.05 kHz) has no room for its
            // transition: the design degenerates, and the band stays out of the tail.
            for (auto& s : cascade[b])
                s = Biquad { 0.0, 0.0, 0.0, 0.0, 0.0 };
            continue;
        }
        for (const auto& s : cascade[b])
            slowestPole = std::max (slowestPole, std::sqrt (s.a2));
    }
    // A pole of radius r forgets its start as r^n: 35 dB of energy is r^n = e^-4.
    settling = slowestPole > 0.0 && slowestPole < 1.0
                   ? static_cast<std::size_t> (std::ceil (4.0 / -std::log (slowestPole)))
                   : 0;
}

double TailBands::powerAt (const std::array<Biquad, kSections>& band, double omega)
{
    return BandPower (band).at (omega);
}

std::array<double, kLanes> TailBands::noisePower() const
{
    // Partial fractions of the whole cascade, H(z) = c + sum r_k / (1 - p_k / z): then
    // h[0] = c + sum r_k and h[n] = sum r_k p_k^n, whose energy sums in closed form.
    std::array<double, kLanes> power {};
    for (std::size_t b = 0; b < kLanes; ++b)
    {
        const auto& sections_ = cascade[b];
        if (sections_[0].b0 == 0.0 && sections_[0].b1 == 0.0 && sections_[0].b2 == 0.0)
            continue;
        Complex poles[2 * kSections];
        for (std::size_t i = 0; i < kSections; ++i)
        {
            const auto& s = sections_[i];
            const Complex root = principalSqrt (Complex (s.a1 * s.a1 - 4.0 * s.a2, 0.0));
            poles[2 * i] = (-s.a1 + root) / 2.0;
            poles[2 * i + 1] = (-s.a1 - root) / 2.0;
        }
        Complex residues[2 * kSections];
        Complex first = 1.0; // h[0]: the product of the b0s
        for (const auto& s : sections_)
            first *= s.b0;
        Complex sum = 0.0;
        for (std::size_t k = 0; k < 2 * kSections; ++k)
        {
            const Complex inverse = 1.0 / poles[k];
            Complex value = 1.0;
            for (const auto& s : sections_)
                value *= s.b0 + inverse * (s.b1 + inverse * s.b2);
            for (std::size_t j = 0; j < 2 * kSections; ++j)
                if (j != k)
                    value /= 1.0 - poles[j] * inverse;
            residues[k] = value;
            sum += value;
        }
        double energy = std::norm (first);
        for (std::size_t k = 0; k < 2 * kSections; ++k)
            for (std::size_t l = 0; l < 2 * kSections; ++l)
            {
                const Complex q = poles[k] * std::conj (poles[l]);
                energy += (residues[k] * std::conj (residues[l]) * q / (1.0 - q)).real();
            }
        power[b] = energy;
    }
    return power;
}

std::array<double, kLanes> TailBands::twoPassPower() const
{
    // |H|^4 against |H|^2 integrated over the band and its skirts on a logarithmic grid;
    // their ratio scales the exact one-pass power. The ratio is what the pass band's
    // ripple and the transitions' shape make of running the filter twice.
    auto power = noisePower();
    for (std::size_t b = 0; b < kLanes; ++b)
    {
        if (power[b] == 0.0)
            continue;
        const auto& band = cascade[b];
        // The centre, where every section has unit gain: the angle of the slowest pole pair.
        double centre = 0.0, radius = 0.0;
        for (const auto& s : band)
            if (std::sqrt (s.a2) > radius)
            {
                radius = std::sqrt (s.a2);
                centre = std::acos (std::clamp (-s.a1 / (2.0 * radius), -1.0, 1.0));
            }
        constexpr int kPoints = 512; // some 85 per octave: 15 across a transition or a ripple
        const double lowest = std::log (centre / 8.0), highest = std::log (std::min (centre * 8.0, kPi));
        // The grid's points in geometric steps, a multiply apart.
        const double step = std::exp ((highest - lowest) / kPoints);
        double omega = std::exp (lowest) * std::sqrt (step);
        const BandPower response (band);
        double once = 0.0, twice = 0.0;
        for (int i = 0; i < kPoints; ++i, omega *= step)
        {
            const double magnitude = response.at (omega);
            once += magnitude * omega;
            twice += magnitude * magnitude * omega;
        }
        power[b] *= once > 0.0 ? twice / once : 0.0;
    }
    return power;
}
} // namespace brevalo::detail
