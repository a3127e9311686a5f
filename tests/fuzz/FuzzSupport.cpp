#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

BrevaloRoomProcessor& fuzzedProcessor()
{
    // Kept until the process ends without running their destructors: JUCE's own
    // shutdown statics are already gone by the time static destructors would run.
    static auto* juceLifetime = new juce::ScopedJuceInitialiser_GUI();
    static auto& processor = *new BrevaloRoomProcessor (BrevaloRoomProcessor::OscListening::off);
    juce::ignoreUnused (juceLifetime);
    static const bool quiet = []
    {
        // Every restore requests a room build; building twenty-second rooms would drown
        // the fuzzing, so each build is abandoned at its start (the worker shrugs it off).
        processor.setBuildStartHookForTesting ([] { throw std::runtime_error ("fuzzing: build skipped"); });
        return true;
    }();
    juce::ignoreUnused (quiet);
    return processor;
}

void checkParametersAreSane (BrevaloRoomProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
        {
            std::fprintf (stderr, "parameter %s left its range: %f\n", parameter->getName (40).toRawUTF8(), value);
            std::abort();
        }
    }
    for (auto* id : { "length", "roomSize", "distance", "dryWet", "outputGain", "damping" })
        if (! std::isfinite (processor.apvts.getRawParameterValue (id)->load()))
            std::abort();
}
