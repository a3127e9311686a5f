#pragma once
// The late reverberation made spatial: the mono response's late part, whose timbre and decay
// are the room's, turned into channels that are as alike as a diffuse field makes them.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nuvarel
{
class DiffuseField;

/** Short filters that make the mono response's late part spatial.

    For a head: left = a * u + b * w and right = a * u - b * w, where u is the mono response,
    w a second realisation of it uncorrelated with u (same envelope and spectrum), and a, b
    zero-phase filters with a^2 + b^2 = 1 and a^2 - b^2 the diffuse field's interaural
    coherence through the HRTF set. Each ear then keeps the mono power spectrum and the ears'
    cross-spectrum is the diffuse field's, at every frequency, up to the statistics of a
    finite decay. w is best a tail built from another noise seed (BinauralHead); where there
    is none (no late tail, or before the tail takes over), `decorrelated` gives the response
    through a random-phase filter, uncorrelated with it only up to that filter's length.

    For ambisonics: W is the mono response itself and each degree-n channel a random-phase
    copy at 1/(2n+1) of its power, SN3D's share of a diffuse field. */
class DiffuseLateField
{
public:
    static DiffuseLateField binaural (const DiffuseField& field, std::uint32_t seed = 1);
    static DiffuseLateField ambisonic (int order, double sampleRate, std::uint32_t seed = 1);

    /** Taps of each filter. */
    std::size_t length() const { return taps; }

    /** Left and right ear from the mono response and an uncorrelated realisation of it
        (binaural), without the filters' delay, from sample `from` on (zero before). */
    std::vector<std::vector<double>> ears (const std::vector<double>& mono, const std::vector<double>& other,
                                           std::size_t from = 0) const;
    /** The mono response through the random-phase filter (binaural), aligned, over
        [from, until) (zero elsewhere). */
    std::vector<double> decorrelated (const std::vector<double>& mono, std::size_t from, std::size_t until) const;

    /** The ambisonic channels from the mono response, aligned, from sample `from` on. */
    std::vector<std::vector<double>> channels (const std::vector<double>& mono, std::size_t from = 0) const;

    /** Filter i in the time domain (for tests and plots): binaural a, b, the decorrelator;
        ambisonic per channel. */
    std::vector<double> filter (int i) const;

private:
    std::size_t taps = 0;
    // Per filter, its transform at 2 * taps points (half a spectrum, 0..taps).
    std::vector<std::vector<std::complex<double>>> spectra;
    std::vector<bool> passThrough;

    static std::vector<std::complex<double>> transformOf (const std::vector<double>& h, std::size_t size);
    /** `x` through the filters `which`, aligned, from `from` on. */
    std::vector<std::vector<double>> filtered (const std::vector<double>& x, const std::vector<std::size_t>& which,
                                               std::size_t from, std::size_t until) const;
};
} // namespace nuvarel
