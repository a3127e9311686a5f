/*
 * Checks the absorption lookup, which matches material names and octave bands exactly. A
 * parameterised suite feeds material, band and expected-coefficient cases, including near-miss
 * names and off-table bands that must give fallback values. Plain tests check the table's shape,
 * two material pairs whose rows must match in every band, and the per-band air attenuation map.
 */
#include "brevalo/Materials.h"

#include <gtest/gtest.h>
#include <stdexcept>

using brevalo::absorption;
using brevalo::kOctaveBands;

namespace
{
// One lookup case: the material name passed as-is, the band in hertz, and the coefficient that
// must come back exactly.
struct Lookup
{
    const char* material;
    int band;
    double expected;
};

class AbsorptionLookup : public ::testing::TestWithParam<Lookup>
{
};

TEST_P (AbsorptionLookup, ReturnsTableValueOrFallback)
{
    const auto& c = GetParam();
    EXPECT_EQ (absorption (c.material, c.band), c.expected) << c.material << " @ " << c.band;
}

// Unknown names resolve to the plaster row (0.08 at 63 Hz, 0.10 at 125 Hz). Any band outside the
// table yields 0.05 for known and unknown names alike, so 1001 Hz is not rounded to 1000.
INSTANTIATE_TEST_SUITE_P (Materials, AbsorptionLookup,
                          ::testing::Values (Lookup { "concrete", 1000, 0.03 }, Lookup { "snow", 500, 0.95 },
                                             Lookup { "seats_upholstered", 8000, 0.50 },
                                             Lookup { "Concrete", 63, 0.08 }, // case-sensitive: falls back to plaster
                                             Lookup { "", 63, 0.08 }, Lookup { "concrete ", 63, 0.08 }, // no trimming
                                             Lookup { "unknown", 125, 0.10 },
                                             Lookup { "concrete", 1001, 0.05 }, // no band interpolation
                                             Lookup { "unknown", 62, 0.05 }));

TEST (Materials, TableHasEveryMaterialInEveryBand)
{
    const auto& table = brevalo::materials();
    // The table must hold 28 materials, each with exactly one value per octave band, every value
    // in [0, 1).
    EXPECT_EQ (table.size(), 28u);
    for (const auto& [name, bands] : table)
    {
        EXPECT_EQ (bands.size(), kOctaveBands.size()) << name;
        for (int band : kOctaveBands)
        {
            ASSERT_EQ (bands.count (band), 1u) << name << " @ " << band;
            EXPECT_GE (bands.at (band), 0.0);
            EXPECT_LT (bands.at (band), 1.0);
        }
    }
}

TEST (Materials, TwinMaterialsShareTheirValues)
{
    for (int band : kOctaveBands)
    {
        EXPECT_EQ (absorption ("stone", band), absorption ("brick", band)) << band;
        EXPECT_EQ (absorption ("metal", band), absorption ("granite", band)) << band;
    }
}

TEST (Materials, AirAttenuationPerBand)
{
    const auto& air = brevalo::airAbsorption();
    EXPECT_EQ (air.size(), kOctaveBands.size());
    EXPECT_EQ (air.at (63), 0.0001);
    EXPECT_EQ (air.at (1000), 0.004);
    EXPECT_EQ (air.at (8000), 0.07);
    // at() on the returned map throws for a band outside the octave list, whereas absorption()
    // falls back to a value.
    EXPECT_THROW (air.at (100), std::out_of_range);
}
} // namespace
