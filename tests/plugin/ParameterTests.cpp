/*
 * Checks the plug-in's parameters against a hand-written table of ids, names, ranges and defaults,
 * and against nuvarel::kParameterTable, then checks how setting plain values through the
 * testsupport helpers clamps, rounds and notifies. Each test builds its own BrevaloRoomProcessor,
 * so a value set in one test never carries into another. The last test ties the table's
 * heldDefaultValue and heldValue to what the processor actually stores, for probes inside and
 * outside every range.
 */
#include "ParameterTable.h"
#include "ProcessorTestSupport.h"
#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
// One row of the expected layout; minimum, maximum and defaultValue are in plain, unnormalised
// units.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
};

// Rows are in the order the processor must report its parameters, since the test matches both by
// position.
const ExpectedParameter kExpected[] = {
    { "length", "Length", 1.5f, 60.0f, 10.0f },
    { "width", "Width", 1.5f, 60.0f, 8.0f },
    { "height", "Height", 1.5f, 60.0f, 4.0f },
    { "sourceX", "Source X", 0.1f, 60.0f, 3.0f },
    { "sourceY", "Source Y", 0.1f, 60.0f, 4.0f },
    { "sourceZ", "Source Z", 0.1f, 60.0f, 1.5f },
    { "micX", "Mic X", 0.1f, 60.0f, 7.0f },
    { "micY", "Mic Y", 0.1f, 60.0f, 4.0f },
    { "micZ", "Mic Z", 0.1f, 60.0f, 1.2f },
    { "roomSize", "Size", 0.5f, 2.0f, 1.0f },
    { "distance", "Distance", 0.5f, 30.0f, 8.0f },
    { "dryWet", "Dry/Wet", 0.0f, 1.0f, 0.35f },
    { "outputGain", "Output Gain", -30.0f, 12.0f, 0.0f },
    { "damping", "Damping", 0.3f, 2.5f, 1.0f },
    { "imageOrder", "Order", 5.0f, 15.0f, 8.0f },
    { "presetIndex", "Preset", 0.0f, 9.0f, 0.0f },
    { "filterMode", "Perspective", 0.0f, 1.0f, 0.0f },
    { "expertMode", "Expert Geometry", 0.0f, 1.0f, 0.0f },
    { "lateTail", "Late Tail", 0.0f, 1.0f, 0.0f },
    { "micPair", "Mic Pair", 0.0f, 1.0f, 0.0f },
    { "micSpacing", "Mic Spacing", 0.1f, 2.0f, 0.6f },
    { "preDelay", "Pre-Delay", 0.0f, 250.0f, 0.0f },
    { "lowCut", "Low Cut", 20.0f, 1000.0f, 20.0f },
    { "highCut", "High Cut", 1000.0f, 20000.0f, 20000.0f },
    { "responseLevel", "Response Level", 0.0f, 2.0f, 0.0f },
    { "listener", "Listener", 0.0f, 1.0f, 0.0f },
    { "headYaw", "Head Yaw", -180.0f, 180.0f, 0.0f },
};
} // namespace

TEST (Parameters, TableMatchesIdsNamesOrderRangesAndDefaults)
{
    BrevaloRoomProcessor p;
    const auto& params = p.getParameters();
    // ASSERT rather than EXPECT, because a count mismatch would make the loop below index past the
    // end of kExpected.
    ASSERT_EQ (params.size(), static_cast<int> (std::size (kExpected)));

    for (int i = 0; i < params.size(); ++i)
    {
        SCOPED_TRACE (kExpected[i].id);
        // Every parameter must be a ranged one; the ASSERT ends this iteration before a null
        // pointer is used.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), kExpected[i].id);
        // Position i must agree with the shared table too, so code that walks kParameterTable sees
        // the host's order.
        EXPECT_EQ (ranged->getParameterID(), nuvarel::kParameterTable[static_cast<size_t> (i)].id);
        // A limit of 100 characters is longer than every expected name, so none is shortened.
        EXPECT_EQ (ranged->getName (100), kExpected[i].name);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_EQ (ranged->getLabel(), "");
        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, kExpected[i].minimum);
        EXPECT_FLOAT_EQ (range.end, kExpected[i].maximum);
        // The processor's starting value, read in plain units, must equal the table's default.
        EXPECT_FLOAT_EQ (plain (p, kExpected[i].id), kExpected[i].defaultValue);
    }

    // Display text for index 0, the default of both parameters.
    EXPECT_EQ (p.apvts.getParameter ("presetIndex")->getCurrentValueAsText(), "Studio A");
    EXPECT_EQ (p.apvts.getParameter ("filterMode")->getCurrentValueAsText(), "Stage");
    // Ten display names, matching the presetIndex range of 0 to 9.
    EXPECT_EQ (nuvarel::kPresetDisplayNames.size(), 10u);
    EXPECT_STREQ (nuvarel::kPresetKeys[6], "parking_garage");
    EXPECT_STREQ (nuvarel::kPresetDisplayNames[9], "Warehouse");
}

TEST (Parameters, NormalisedDefaultsFollowRangesAndSkew)
{
    BrevaloRoomProcessor p;
    // outputGain is linear, so its default 0 in -30..12 normalises to 30/42, about 0.714.
    EXPECT_NEAR (p.apvts.getParameter ("outputGain")->getValue(), 30.0f / 42.0f, 1e-6);
    // distance is skewed: the default 8 in 0.5..30 gives a proportion of 7.5/29.5, about 0.254,
    // and raising that to the skew 0.55 gives about 0.471.
    EXPECT_NEAR (p.apvts.getParameter ("distance")->getValue(), std::pow (7.5 / 29.5, 0.55), 1e-6);
    EXPECT_NEAR (p.apvts.getParameter ("distance")->getValue(), 0.471, 1e-3);
    // Going back, 0.5 maps to 0.5 + 29.5 * 0.5^(1/0.55), about 0.5 + 29.5 * 0.284 = 8.87.
    EXPECT_NEAR (p.apvts.getParameter ("distance")->convertFrom0to1 (0.5f), 8.87f, 0.01f);
}

TEST (Parameters, SetParamPlainClampsConvertsAndIgnoresUnknownIds)
{
    BrevaloRoomProcessor p;
    struct Case
    {
        const char* id;
        float value;
        float expected;
    };
    // Out-of-range inputs clamp to the range ends, imageOrder's 9.4 lands on 9, and an infinite
    // gain clamps to its maximum of 12.
    const Case cases[] = {
        { "length", 100.0f, 60.0f },    { "micZ", -1.0f, 0.1f },
        { "distance", 8.0f, 8.0f },     { "imageOrder", 2.0f, 5.0f },
        { "imageOrder", 40.0f, 15.0f }, { "imageOrder", 9.4f, 9.0f },
        { "presetIndex", 6.0f, 6.0f },  { "outputGain", std::numeric_limits<float>::infinity(), 12.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        set (p, c.id, c.value);
        EXPECT_NEAR (plain (p, c.id), c.expected, 1e-5);
    }

    // Setting the plain default again must give back exactly the normalised default computed from
    // range and skew.
    set (p, "distance", 8.0f);
    EXPECT_NEAR (p.apvts.getParameter ("distance")->getValue(), std::pow (7.5 / 29.5, 0.55), 1e-6);

    // Counts value-change callbacks across every parameter, to show whether a set touched anything
    // at all.
    struct CountingListener : juce::AudioProcessorParameter::Listener
    {
        int changes = 0;
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool) override {}
    } listener;
    for (auto* param : p.getParameters())
        param->addListener (&listener);

    // An unknown id and a NaN value must both be dropped without a single notification; a real
    // change afterwards notifies exactly once.
    set (p, "noSuchParameter", 3.0f);
    set (p, "length", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (listener.changes, 0);
    set (p, "width", 12.0f);
    EXPECT_EQ (listener.changes, 1);

    // listener is destroyed before p, so it must be removed or p's parameters would keep a pointer
    // to it.
    for (auto* param : p.getParameters())
        param->removeListener (&listener);
}

// The tools build rooms from the parameter table without a plug-in; they must hold the very
// values the plug-in holds, or their rooms differ by a reflection landing one sample off.
TEST (Parameters, TheTableKnowsTheValuesThePluginHolds)
{
    BrevaloRoomProcessor p;
    // The probes cover below-range, zero, in-range and far-above-range values, so clamping and any
    // rounding are compared too.
    const float probes[] = { -5.0f, 0.0f, 0.1f, 0.35f, 1.2f, 2.25f, 7.3f, 8.0f, 13.37f, 29.9f, 59.99f, 1e6f };
    for (std::size_t i = 0; i < nuvarel::kNumParameters; ++i)
    {
        const auto& spec = nuvarel::kParameterTable[i];
        SCOPED_TRACE (spec.id);
        EXPECT_EQ (plain (p, spec.id), nuvarel::heldDefaultValue (spec));
        for (auto v : probes)
        {
            set (p, spec.id, v);
            // EXPECT_EQ with no tolerance: the table's result must equal the stored float exactly.
            EXPECT_EQ (plain (p, spec.id), *nuvarel::heldValue (spec, v)) << v;
        }
    }
}
