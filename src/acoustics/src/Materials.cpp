/*
 * Builds a map from material names to per-band absorption coefficients, and a per-band table of
 * air attenuation, each once on first use and held in a function-local static. Each row's
 * coefficients are paired by position with kOctaveBands. absorption() looks a material up in that
 * map, falling back to the "plaster" row for an unknown name and to 0.05 for a band the row lacks.
 */
#include "brevalo/Materials.h"

namespace brevalo
{
namespace
{
// A row with fewer initializers than kOctaveBands.size() gets zeros for the missing bands, by
// aggregate initialization.
struct MaterialRow
{
    const char* name;
    double coefficients[kOctaveBands.size()];
};

// Absorption coefficients per octave band, 63 Hz … 8000 Hz. Stone/brick and
// metal/granite share their values but stay separate names for the presets.
constexpr MaterialRow kMaterialRows[] = {
    { "concrete", { 0.01, 0.01, 0.02, 0.02, 0.03, 0.04, 0.05, 0.05 } },
    { "brick", { 0.02, 0.02, 0.03, 0.04, 0.05, 0.05, 0.05, 0.05 } },
    { "stone", { 0.02, 0.02, 0.03, 0.04, 0.05, 0.05, 0.05, 0.05 } },
    { "marble", { 0.01, 0.01, 0.01, 0.01, 0.01, 0.02, 0.02, 0.02 } },
    { "granite", { 0.01, 0.01, 0.01, 0.01, 0.02, 0.02, 0.02, 0.03 } },
    { "metal", { 0.01, 0.01, 0.01, 0.01, 0.02, 0.02, 0.02, 0.03 } },
    { "tile", { 0.01, 0.01, 0.02, 0.02, 0.02, 0.03, 0.03, 0.03 } },
    { "wood", { 0.15, 0.11, 0.10, 0.07, 0.06, 0.07, 0.07, 0.07 } },
    { "parquet", { 0.04, 0.04, 0.07, 0.06, 0.06, 0.07, 0.07, 0.06 } },
    { "plywood", { 0.28, 0.22, 0.17, 0.09, 0.10, 0.11, 0.11, 0.11 } },
    { "plaster", { 0.08, 0.10, 0.05, 0.04, 0.03, 0.04, 0.04, 0.04 } },
    { "drywall", { 0.10, 0.08, 0.05, 0.03, 0.03, 0.03, 0.03, 0.03 } },
    { "glass", { 0.35, 0.25, 0.18, 0.12, 0.07, 0.04, 0.03, 0.02 } },
    { "glass_heavy", { 0.18, 0.06, 0.04, 0.03, 0.02, 0.02, 0.02, 0.02 } },
    { "carpet", { 0.02, 0.06, 0.14, 0.37, 0.60, 0.65, 0.65, 0.65 } },
    { "carpet_thick", { 0.08, 0.24, 0.57, 0.69, 0.71, 0.73, 0.73, 0.70 } },
    { "curtain", { 0.03, 0.04, 0.11, 0.17, 0.24, 0.35, 0.40, 0.40 } },
    { "curtain_heavy", { 0.14, 0.35, 0.55, 0.72, 0.70, 0.65, 0.60, 0.55 } },
    { "acoustic_panel", { 0.25, 0.45, 0.65, 0.80, 0.90, 0.85, 0.80, 0.75 } },
    { "acoustic_foam", { 0.05, 0.10, 0.25, 0.55, 0.80, 0.90, 0.90, 0.85 } },
    { "bass_trap", { 0.60, 0.70, 0.75, 0.60, 0.45, 0.35, 0.30, 0.25 } },
    { "diffuser", { 0.10, 0.15, 0.20, 0.25, 0.30, 0.30, 0.30, 0.25 } },
    { "audience", { 0.25, 0.35, 0.42, 0.46, 0.50, 0.50, 0.50, 0.45 } },
    { "seats_empty", { 0.02, 0.03, 0.03, 0.06, 0.06, 0.05, 0.05, 0.05 } },
    { "seats_upholstered", { 0.19, 0.37, 0.56, 0.67, 0.61, 0.59, 0.55, 0.50 } },
    { "water", { 0.01, 0.01, 0.01, 0.02, 0.02, 0.03, 0.03, 0.04 } },
    { "grass", { 0.05, 0.10, 0.20, 0.30, 0.40, 0.50, 0.55, 0.55 } },
    { "snow", { 0.45, 0.75, 0.90, 0.95, 0.95, 0.90, 0.80, 0.70 } },
};

// Air attenuation per metre of path, same band order.
constexpr double kAirRow[kOctaveBands.size()] = { 0.0001, 0.0003, 0.001, 0.002, 0.004, 0.008, 0.02, 0.07 };

// Pairs the i-th coefficient with the i-th entry of kOctaveBands, so a row's order must match that
// array's order.
BandTable makeBandTable (const double (&coefficients)[kOctaveBands.size()])
{
    BandTable table;
    for (std::size_t i = 0; i < kOctaveBands.size(); ++i)
        table.emplace (kOctaveBands[i], coefficients[i]);
    return table;
}

MaterialTable makeMaterialTable()
{
    MaterialTable table;
    for (const auto& row : kMaterialRows)
        table.emplace (row.name, makeBandTable (row.coefficients));
    return table;
}
} // namespace

const MaterialTable& materials()
{
    // Initialized on the first call only, and that initialization is thread-safe in C++11 and
    // later; the returned reference stays valid for the rest of the program.
    static const MaterialTable table = makeMaterialTable();
    return table;
}

const BandTable& airAbsorption()
{
    static const BandTable table = makeBandTable (kAirRow);
    return table;
}

// For example, ("velvet", 1000) finds no such material and falls back to plaster's 1000 Hz value,
// 0.03, while ("carpet", 1000) gives 0.60.
double absorption (const std::string& material, int band)
{
    const auto& table = materials();
    auto entry = table.find (material);
    if (entry == table.end())
        entry = table.find ("plaster");

    const auto& bands = entry->second;
    const auto coefficient = bands.find (band);
    // A band that is not one of kOctaveBands gives 0.05 here rather than failing.
    return coefficient != bands.end() ? coefficient->second : 0.05;
}
} // namespace brevalo
