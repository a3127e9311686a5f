#pragma once
// A shoebox room: extents, six surface materials, one source, one microphone.

#include <string>

namespace brevalo
{
/** Coordinates in metres from one corner: x along the length, y along the width,
    z along the height (floor at z = 0). Nothing checks that positions lie inside. */
struct Room
{
    std::string name = "Untitled";
    double length = 10.0;
    double width = 8.0;
    double height = 4.0;
    std::string floor = "wood";      // z = 0
    std::string ceiling = "plaster"; // z = height
    std::string front = "plaster";   // x = 0
    std::string back = "plaster";    // x = length
    std::string left = "brick";      // y = 0
    std::string right = "glass";     // y = width
    double sourceX = 3.0;
    double sourceY = 4.0;
    double sourceZ = 1.5;
    double micX = 7.0;
    double micY = 4.0;
    double micZ = 1.2;
    double sampleRate = 48000.0;

    /** Eyring reverberation time of one band in seconds, with air absorption.
        Throws std::out_of_range for a band that has no air attenuation entry. */
    double rt60_eyring (int band) const;
};

/** Eyring reverberation time in seconds of a volume bounded by `surface` square metres
    that absorb `meanAbsorption` on average (below 1), in air losing `airPerMetre`. */
double eyringTime (double volume, double surface, double meanAbsorption, double airPerMetre);
} // namespace brevalo
