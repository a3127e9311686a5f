#pragma once
// The record one impulse-response build works on, and the image-source synthesis.

#include "brevalo/Room.h"
#include <vector>

namespace brevalo
{
struct Engine
{
    Room room;
    int filterMode = 0;   // 0: fourth-order band filter ("Stage"); otherwise second-order ("Backstage")
    double damping = 1.0; // multiplier on every band's mean absorption
    std::vector<double> ir;

    /** Synthesises the room's reflections-only impulse response up to image order
        `maxOrder` into `ir`, peak-normalised to 1 (left all zero if nothing arrives). */
    void generateIR (int maxOrder);
};
} // namespace brevalo
