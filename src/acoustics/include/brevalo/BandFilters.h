#pragma once
// Octave band-pass filters that band-limit each band's reflection pattern.

#include <array>
#include <complex>
#include <cstddef>

namespace brevalo
{
/** One second-order section, normalised (a0 = 1), run in transposed direct form II.
    Denominator convention: 1 + a1 z^-1 + a2 z^-2. */
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;
};

/** A section's frequency response at `omega` radians per sample. */
std::complex<double> sectionResponse (const Biquad& s, double omega);

/** Edges and centre of an octave band at a sample rate; filterable only when hi > lo. */
struct BandEdges
{
    double lo = 0.0, hi = 0.0, centre = 0.0;
    bool filterable() const { return hi > lo; }
};
BandEdges bandEdges (int band, double sampleRate);

/** Fourth-order Butterworth band-pass between f1 and f2 (0 < f1 < f2 < fs/2),
    as two sections with unit gain at the pre-warped geometric centre. */
std::array<Biquad, 2> butter4Bandpass (double f1, double f2, double fs);

/** Sixth-order Butterworth band-pass between f1 and f2, as three sections with unit gain at
    the pre-warped geometric centre. */
std::array<Biquad, 3> butter6Bandpass (double f1, double f2, double fs);

/** Constant 0 dB peak band-pass section centred on f0 (0 < f0 < fs/2). */
Biquad bandpassBiquad (double f0, double fs);

/** Runs a cascade from zero state over x[0..n) and adds its output into acc[0..n).
    The sections are copied; the caller's coefficients and state stay untouched. */
void runCascadeAdd (const Biquad* sections, std::size_t numSections, const double* x, double* acc, std::size_t n);
} // namespace brevalo
