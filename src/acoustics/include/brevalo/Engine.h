#pragma once
// The record one impulse-response build works on, and the image-source synthesis.

#include "brevalo/BandFilters.h"
#include "brevalo/BuildMemory.h"
#include "brevalo/Room.h"
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brevalo
{
struct Engine
{
    /** No response is longer than this, however slowly its room decays: the cap every
        buffer sized for the longest response is sized by. */
    static constexpr double kMaxLengthSeconds = 20.0;

    Room room;
    int filterMode = 0;   // 0: fourth-order band filter ("Stage"); otherwise second-order ("Backstage")
    double damping = 1.0; // multiplier on every band's mean absorption

    /** Once the image field has mixed (some sqrt(V) ms after the direct sound, before the
        fastest band has lost 10 dB, and before the images of order `maxOrder` stop arriving
        from every direction), continue with a diffuse tail in which each octave decays at
        the room's Eyring time (with the damping), at the image field's energy there, to
        the end of the response. Off, the response is the image field alone. */
    bool lateTail = false;
    /** The tail's noise: a room and a seed always give the same response; another seed
        (a second microphone's, say) gives an uncorrelated tail. */
    std::uint32_t tailSeed = 1;
    /** The tail's amplitude against what keeps each band's energy through its fade: 1
        for the room; 0 leaves the image field as the fades leave it, which is how the
        seam is measured. */
    double tailLevel = 1.0;

    std::vector<double> ir;
    /** Set by generateIR: each octave band b (in kOctaveBands' order) of the tail fades
        in over samples [tailBandFadeStart[b], tailBandTakeover[b]) and is alone after it;
        the tail as a whole from tailFadeStart (the first fade's start) and alone from
        tailTakeover (the last one's end). All 0 when no tail was added. */
    std::size_t tailFadeStart = 0;
    std::size_t tailTakeover = 0;
    std::array<std::size_t, 8> tailBandFadeStart {};
    std::array<std::size_t, 8> tailBandTakeover {};

    /** Set by generateIR: how the build coloured each reflection, so a renderer that moves
        the earliest reflections while audio plays colours them the same way. Per octave band:
        the reflection factor (1 - mean absorption, 0 for a band that adds nothing), the air's
        loss per metre and the band filter (numSections sections). */
    struct BandSetup
    {
        std::array<double, 8> reflectionFactor {};
        std::array<double, 8> airPerMetre {};
        std::array<std::array<Biquad, 2>, 8> sections {};
        int numSections = 2;
    };
    BandSetup bands;
    /** Set by generateIR: the factor that peak-normalised `ir` (0 when nothing arrived). */
    double normalisation = 0.0;

    /** The buffers builds work in, kept for the next build (as is `ir`'s memory). */
    BuildMemory memory;

    /** Synthesises the room's reflections-only impulse response up to image order
        `maxOrder` into `ir`, peak-normalised to 1 (left all zero if nothing arrives).
        With the tail on, the length and the samples before tailFadeStart stay as without it.
        The response depends only on the settings above, never on earlier builds. */
    void generateIR (int maxOrder);
};
} // namespace brevalo
