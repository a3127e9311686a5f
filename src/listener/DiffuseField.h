#pragma once
// What a head hears of a diffuse field through one HRTF set: the ears' mean power spectrum
// (the set's diffuse-field response), their coherence, and the equaliser that takes the
// set's own colour out so a binaural room keeps the timbre of the mono one.

#include <cstddef>
#include <vector>

namespace nuvarel
{
class HrtfSet;

class DiffuseField
{
public:
    /** Directions averaged over, equally spaced on the sphere. */
    static constexpr int kDirections = 1024;
    /** The equaliser lifts no frequency more than this above the set's typical level
        (200 Hz-8 kHz): a measured set has little to say outside its loudspeaker's range. */
    static constexpr double kMaxLiftDb = 15.0;

    /** Analyses `set` on a grid of `fftSize` points (a power of two, at least twice the
        set's length); an invalid set gives a flat, fully coherent field. */
    DiffuseField (HrtfSet& set, std::size_t fftSize);

    std::size_t fftSize() const { return size; }
    double sampleRate() const { return rate; }
    /** Per bin 0..fftSize/2: the mean of both ears' power over all directions. */
    const std::vector<double>& power() const { return meanPower; }
    /** Per bin: the real part of the interaural cross-spectrum over the power, -1..1
        (1 at low frequencies, where a head is small against the wavelength). */
    const std::vector<double>& coherence() const { return interauralCoherence; }
    /** A minimum-phase FIR (fftSize / 2 taps) whose power response is 1 / power(): the set's
        responses through it average to a flat diffuse-field response. */
    const std::vector<double>& equaliser() const { return inverse; }
    /** Samples before the earliest onset in any of the set's responses: removing them
        moves every direction earlier by the same amount. */
    int leadIn() const { return lead; }

private:
    std::size_t size;
    double rate;
    std::vector<double> meanPower, interauralCoherence, inverse;
    int lead = 0;

    void designEqualiser();
};
} // namespace nuvarel
