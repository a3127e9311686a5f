#pragma once
// The room-acoustic parameters of ISO 3382-1, measured on the response the room plays, per
// octave band 63 Hz .. 8 kHz, so that a room can be compared with a measured hall or with
// what other room-acoustics tools report for the same response. The method:
// - octave band-pass: sixth-order Butterworth (MeasuredReverberation::octaveBandPass), run
//   forward in time;
// - time zero: the first sample within 20 dB of the broadband response's peak (the earlier of
//   the two channels of a pair);
// - decays: Schroeder backward integration from the response's end; a least-squares line over
//   0 .. -10 dB (EDT), -5 .. -25 dB (T20), -5 .. -35 dB (T30), extrapolated to 60 dB;
// - energy ratios from time zero: C50 and C80 (early to late energy, dB), D50 (early to
//   total), Ts (the energy's centre of gravity, s);
// - for a pair, the interaural cross-correlation coefficient: the largest magnitude of the
//   normalised cross-correlation within +-1 ms, early (0 .. 80 ms) and late (80 ms .. end).
// A pair's decays and energy ratios are those of the two channels' energies summed. A band
// that never falls far enough, is silent, or reaches past 0.45 of the rate has no value (NaN).
// Plain C++; heavy (about a second for a 20 s pair): run it on a worker or in tools.

#include "brevalo/Materials.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace nuvarel
{
class RoomAcoustics
{
public:
    using Bands = std::array<double, brevalo::kOctaveBands.size()>;

    /** Plain values, so they copy with the other figures as one unit. */
    struct Figures
    {
        Bands edt {}, t20 {}, t30 {}; // s
        Bands c50 {}, c80 {};         // dB
        Bands d50 {};                 // fraction
        Bands ts {};                  // s
        Bands iaccEarly {}, iaccLate {};
        bool pair = false;     // the IACC figures are measured
        bool measured = false; // false: nothing measured yet (every figure NaN)
    };

    /** All NaN, not measured. */
    static Figures none();

    /** Measures `left` (or the only microphone) and, if not empty, `right` of a pair. Above
        88.2 kHz the response is first decimated (linear-phase low-pass) to 44.1 or 48 kHz:
        the octaves end at 11.3 kHz, and the cost stays that of 48 kHz. */
    static Figures measure (const std::vector<float>& left, const std::vector<float>& right, double sampleRate);

    /** The same, giving up (nothing) as soon as `stop` returns true; it is asked between
        bands and often within each, so a worker can leave for more urgent work. */
    static std::optional<Figures> measure (const std::vector<float>& left, const std::vector<float>& right,
                                           double sampleRate, const std::function<bool()>& stop);

    /** -60 dB over the slope of the least-squares line through the decay curve `remaining`
        (energy still to come, from the first sample on, not normalised) where it lies between
        `fromDb` and `toDb` (negative, relative to its first value). NaN when it falls to `toDb`
        only in its last tenth, where the finite end bends it, or has too few points there. */
    static double decayTime (const std::vector<double>& remaining, double fromDb, double toDb, double sampleRate);
};
} // namespace nuvarel
