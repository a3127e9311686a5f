/*
 * Checks the parameter table against its own lookups and then checks the clamping of single
 * values. Each row must have a unique ID that findParameter maps back to the row's own index, an
 * ordered range with the default inside it, and a positive skew. A choice row must have one label
 * per whole number from zero to its maximum. legalValue must clamp out-of-range input, round
 * stepped rows to the nearest whole value (0.5 goes up) and return nothing for NaN.
 */
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using namespace nuvarel;

TEST (ParameterTable, RowsAreConsistent)
{
    std::set<std::string> ids;
    for (std::size_t i = 0; i < kNumParameters; ++i)
    {
        const auto& spec = kParameterTable[i];
        SCOPED_TRACE (spec.id);
        EXPECT_TRUE (ids.insert (spec.id).second) << "IDs are unique";
        EXPECT_LT (spec.minimum, spec.maximum);
        EXPECT_GE (spec.defaultValue, spec.minimum);
        EXPECT_LE (spec.defaultValue, spec.maximum);
        EXPECT_GT (spec.skew, 0.0f);
        EXPECT_EQ (findParameter (spec.id), static_cast<Param> (i));
        if (spec.isPosition)
        {
            EXPECT_TRUE (spec.shapesRoom) << "a position that rests is built";
        }
        if (spec.kind == ParameterKind::choice)
        {
            // A choice runs from 0 to its maximum in whole steps, so a maximum of 3 needs four
            // labels.
            EXPECT_EQ (spec.numChoices, static_cast<int> (spec.maximum) + 1);
        }
    }
    EXPECT_FALSE (findParameter ("nosuch").has_value());
    EXPECT_FALSE (findParameter ("").has_value());
    EXPECT_STREQ (specOf (Param::expertMode).id, "expertMode");
    EXPECT_STREQ (specOf (Param::presetIndex).choices[3], "Cathedral");
}

TEST (ParameterTable, LegalValuesClampRoundAndRefuseNaN)
{
    struct Case
    {
        Param parameter;
        float given;
        float expected;
    };
    const Case cases[] = {
        { Param::length, 500.0f, 60.0f },   { Param::length, -1.0f, 1.5f },      { Param::distance, 7.25f, 7.25f },
        { Param::imageOrder, 7.6f, 8.0f },  { Param::imageOrder, 99.0f, 15.0f }, { Param::presetIndex, 2.4f, 2.0f },
        { Param::expertMode, 0.49f, 0.0f }, { Param::expertMode, 0.5f, 1.0f },   { Param::outputGain, -1e30f, -30.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (specOf (c.parameter).id);
        EXPECT_EQ (legalValue (specOf (c.parameter), c.given), c.expected);
    }
    EXPECT_FALSE (legalValue (specOf (Param::length), std::nanf ("")).has_value());
}
