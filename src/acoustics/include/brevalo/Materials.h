#pragma once
// Surface materials and air: how much sound energy each absorbs, per octave band.

#include <array>
#include <string>
#include <unordered_map>

namespace brevalo
{
/** Nominal octave-band centre frequencies in Hz. A band is named by this integer
    everywhere in the engine (63, not 62.5), and every band loop runs in this order. */
inline constexpr std::array<int, 8> kOctaveBands { 63, 125, 250, 500, 1000, 2000, 4000, 8000 };

using BandTable = std::unordered_map<int, double>;
using MaterialTable = std::unordered_map<std::string, BandTable>;

/** The 28 materials with their absorption coefficient per band; built once, read-only. */
const MaterialTable& materials();

/** Attenuation of sound in air per metre, per band; built once, read-only. */
const BandTable& airAbsorption();

/** Absorption of `material` in `band`. Unknown materials behave as "plaster"; a band
    that is not in the table gives 0.05. Never throws. */
double absorption (const std::string& material, int band);
} // namespace brevalo
