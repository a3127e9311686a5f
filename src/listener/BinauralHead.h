#pragma once
// The room's response at a listener's two ears.

#include "DiffuseField.h"
#include "DiffuseLateField.h"
#include "HrtfSet.h"

#include "brevalo/Engine.h"

#include <vector>

namespace nuvarel
{
/** A head with one HRTF set at one sample rate, kept from build to build (loading and
    analysing a set takes a while). Each early reflection (up to 80 ms after the direct
    sound) reaches the ears through the set's responses for its direction relative to the
    head; the late part is the mono response made as coherent between the ears as a diffuse
    field through the same set (DiffuseLateField). The early part is equalised by the set's
    diffuse-field response, so on average over directions the ears hear the mono timbre. */
class BinauralHead
{
public:
    /** Takes the set; analyses it at its rate. */
    explicit BinauralHead (HrtfSet set);

    HrtfSet& hrtf() { return set; }
    const DiffuseField& field() const { return diffuse; }

    /** Left and right ear for `engine`'s last build (image order `maxOrder`), the head where
        the engine's microphone stands, turned by `yawDegrees` (HeadFrame), each as long as
        the engine's response. `otherTail`, when given, is the same room built with another
        tail seed (a second microphone's): its tail, independent of the first, decorrelates
        the ears (DiffuseLateField) once the tail has taken over. */
    std::vector<std::vector<double>> render (const brevalo::Engine& engine, int maxOrder, double yawDegrees,
                                             const brevalo::Engine* otherTail = nullptr);

    /** The dry signal as the head hears the source: both ears' responses for the direction
        (dx, dy, dz) in the room's frame from the head to the source, the head turned by
        `yawDegrees`, diffuse-field equalised as the early reflections are, with the set's
        common lead-in removed (the nearer ear hears at once), `taps` long, and scaled so a
        source straight ahead reaches the ears at the dry signal's own level (their mean
        energy 1). */
    std::vector<std::vector<double>> directSound (double dx, double dy, double dz, double yawDegrees, std::size_t taps);

    /** The early part alone, unequalised and unwindowed (for measuring one reflection). */
    std::vector<std::vector<double>> renderEarly (const brevalo::Engine& engine, int maxOrder, double yawDegrees,
                                                  std::size_t length, bool equalise);

private:
    HrtfSet set;
    DiffuseField diffuse;
    DiffuseLateField late;
};
} // namespace nuvarel
