#pragma once
// The diffuse late field that carries a response on where its image sources thin out.

#include "BandLanes.h"
#include "BandRender.h"
#include "BuildScratch.h"
#include "ImageSources.h"
#include "TailBands.h"
#include "brevalo/Room.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brevalo::detail
{
/** Per octave band: the image field fades out through the band's steep filter (TailBands)
    while the tail fades in at equal power over the band's own fade, with the energy the
    fade takes from the field. The tail is noise in thirds of octaves (ThirdOctaveBank),
    each third under its own decay and level (TailSpectrum), which change smoothly from one
    octave's figures to the next; shaping after the filters lets a third decay faster than
    its filter rings. The noise comes from `seed` alone, so a room and a seed always give
    the same tail, and another seed an uncorrelated one. */
class LateTail
{
public:
    /** The tail of a response of `length` samples whose images reach order `maxOrder`,
        rendered through `setup` (which must outlive it). `meanAbsorption` is each band's
        as the image sources use it, damping and clamping included. Works in `scratch`'s
        tail buffers, which must outlive it too. */
    LateTail (const Room& room, int maxOrder, const BandRenderSetup& setup,
              const std::array<double, kLanes>& meanAbsorption, std::uint32_t seed, std::size_t length,
              BuildScratch& scratch);

    /** Whether the response reaches the point where the tail would take over. */
    bool takesOver() const { return fadeEnd > 0; }

    /** How far the image field must be rendered for matchImageField: past the last
        take-over by as long as the tail filters ring, so that they measure the fades
        without delay. */
    std::size_t measuredUntil() const { return measureEnd; }

    /** Fades the image field band by band and measures what each band's fade takes from
        it, from `rendered`, which holds the field up to measuredUntil(). If no band loses
        anything, the tail stays inactive. */
    void matchImageField (const std::vector<double>& rendered);

    /** Whether the tail takes over inside the response, from an image field it can match. */
    bool active() const { return matched; }

    /** Band b's cross-fade runs over samples [bandFadeStart (b), bandTakeover (b)); from
        there on the band is the tail's alone. fadeStart() is the first fade's start and
        takeover() the last one's end; the image field need not be rendered beyond
        measuredUntil(). */
    std::size_t fadeStart() const { return fadeBegin; }
    std::size_t takeover() const { return fadeEnd; }
    std::size_t bandFadeStart (std::size_t band) const { return bandBegin[band]; }
    std::size_t bandTakeover (std::size_t band) const { return bandEnd[band]; }

    /** `response` holds the image field before fadeStart(): from there on it becomes the
        image field as the fades leave it plus the tail, faded in band by band, its
        amplitude `level` times what keeps each band's energy, and the tail alone after
        takeover(). Returns the
        largest |sample| from fadeStart() on. Does nothing (and returns 0) unless active(). */
    double mixInto (std::vector<double>& response, double level) const;

    /** For a response the length ceiling cuts before the tail has died away: its last
        tenth fades out, so it ends without a cliff. */
    void fadeOutAtTheEnd();

private:
    const BandRenderSetup& setup;
    BuildScratch& scratch; // kept: the image field as the fades leave it, over [fadeBegin, fadeEnd)
    std::uint32_t seed;
    std::size_t length;
    std::size_t fadeOutBegin;
    double sampleRate;
    std::size_t fadeBegin = 0, fadeEnd = 0;
    std::array<std::size_t, kLanes> bandBegin {}, bandEnd {};
    std::size_t measureEnd = 0; // how far the image field is rendered to be measured
    bool matched = false;
    std::array<double, kLanes> decayTime {};      // each band's Eyring time with the damping, seconds
    std::array<double, kLanes> decayPerSample {}; // amplitude ratio from one sample to the next
    std::array<double, kLanes> noiseAtFade {};    // each band's noise gain ahead of its filter, mid-fade
    TailBands::Sections filters {};
    std::array<double, kLanes> measuredNoisePower {}; // each band's unit white noise as zeroPhaseBands measures it
};
} // namespace brevalo::detail
