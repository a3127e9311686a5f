#pragma once
// The diffuse late field that carries a response on where its image sources thin out.

#include "BandLanes.h"
#include "BandRender.h"
#include "ImageSources.h"
#include "TailBands.h"
#include "brevalo/Room.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brevalo::detail
{
/** Per band: noise through the band's steep tail filter (TailBands), then under the band's
    own Eyring decay, at the energy the image field has in that band where the tail takes
    over, faded in at equal power while the image field fades out. Shaping after the
    filter lets a band decay faster than its filter rings, and the steep filters keep a
    slower band out of its neighbours' octaves, so each octave decays at its own rate. The
    noise comes from `seed` alone, so a room and a seed always give the same tail, and
    another seed an uncorrelated one. */
class LateTail
{
public:
    /** The tail of a response of `length` samples whose images reach order `maxOrder`,
        rendered through `setup` (which must outlive it). `meanAbsorption` is each band's
        as the image sources use it, damping and clamping included. */
    LateTail (const Room& room, int maxOrder, const BandRenderSetup& setup,
              const std::array<double, kLanes>& meanAbsorption, std::uint32_t seed, std::size_t length);

    /** Whether the response reaches the point where the tail would take over. */
    bool takesOver() const { return fadeEnd > 0; }

    /** How far the image field must be rendered for matchImageField: past the take-over
        by as long as the tail filters ring, so that they measure the fade without delay. */
    std::size_t measuredUntil() const { return measureEnd; }

    /** Measures the image field's energy per band over the fade, from `rendered`, which
        holds it up to measuredUntil(). If no band has any there, the tail stays inactive. */
    void matchImageField (const std::vector<double>& rendered);

    /** Whether the tail takes over inside the response, from an image field it can match. */
    bool active() const { return matched; }

    /** The cross-fade runs over samples [fadeStart(), takeover()); from there on the
        response is the tail alone. The image field need not be rendered beyond it. */
    std::size_t fadeStart() const { return fadeBegin; }
    std::size_t takeover() const { return fadeEnd; }

    /** `response` holds the image field up to takeover() and zeros after it: fades the
        image field out, the tail in, and lets the tail fill the rest. Returns the largest
        |sample| from fadeStart() on. Does nothing (and returns 0) unless active(). */
    double mixInto (std::vector<double>& response) const;

private:
    const BandRenderSetup& setup;
    std::uint32_t seed;
    std::size_t length;
    double sampleRate;
    std::size_t fadeBegin = 0, fadeEnd = 0;
    std::size_t measureEnd = 0; // how far the image field is rendered to be measured
    bool matched = false;
    std::array<double, kLanes> decayPerSample {}; // amplitude ratio from one sample to the next
    std::array<double, kLanes> noiseAtFade {};    // each band's noise gain ahead of its filter, mid-fade
    TailBands::Sections filters {};
    std::size_t settling = 0;                         // samples the filters run ahead of the fade
    std::array<double, kLanes> measuredNoisePower {}; // each band's unit white noise as imageEnergy measures it
};
} // namespace brevalo::detail
