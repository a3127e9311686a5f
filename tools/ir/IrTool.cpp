// Exports the impulse response Nuvarel builds for a set of parameter values, through the
// same code the plug-in's rebuild worker runs.
//
//   nuvarel-ir [--sample-rate HZ] [--param ID=VALUE]... --out FILE.wav
//
// Writes a mono 32-bit float WAV and prints one JSON line describing the room.

#include "CommandLine.h"
#include "ParameterAccess.h"
#include "PluginProcessor.h"
#include "WavFiles.h"

#include <cstdio>
#include <iostream>

namespace
{
constexpr const char* kTool = "nuvarel-ir";
constexpr double kMinSampleRate = 8000.0;
constexpr double kMaxSampleRate = 768000.0;

juce::String number (double value, int significantDigits = 17)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*g", significantDigits, value);
    return text;
}

juce::String jsonString (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

juce::String roomJson (const brevalo::Room& room)
{
    juce::StringArray fields;
    fields.add ("\"name\": " + jsonString (juce::String (room.name)));
    fields.add ("\"length\": " + number (room.length));
    fields.add ("\"width\": " + number (room.width));
    fields.add ("\"height\": " + number (room.height));
    fields.add ("\"floor\": " + jsonString (juce::String (room.floor)));
    fields.add ("\"ceiling\": " + jsonString (juce::String (room.ceiling)));
    fields.add ("\"front\": " + jsonString (juce::String (room.front)));
    fields.add ("\"back\": " + jsonString (juce::String (room.back)));
    fields.add ("\"left\": " + jsonString (juce::String (room.left)));
    fields.add ("\"right\": " + jsonString (juce::String (room.right)));
    fields.add ("\"sourceX\": " + number (room.sourceX));
    fields.add ("\"sourceY\": " + number (room.sourceY));
    fields.add ("\"sourceZ\": " + number (room.sourceZ));
    fields.add ("\"micX\": " + number (room.micX));
    fields.add ("\"micY\": " + number (room.micY));
    fields.add ("\"micZ\": " + number (room.micZ));
    fields.add ("\"sampleRate\": " + number (room.sampleRate));
    return "{" + fields.joinIntoString (", ") + "}";
}

juce::StringArray parameterIds (BrevaloRoomProcessor& processor)
{
    juce::StringArray ids;
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->getParameterID());
    return ids;
}

int run (const juce::StringArray& args)
{
    BrevaloRoomProcessor processor (BrevaloRoomProcessor::OscListening::off);
    const auto ids = parameterIds (processor);

    double sampleRate = 48000.0;
    juce::File out;
    std::vector<nuvarel::cli::ParamAssignment> assignments;
    juce::String error;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--sample-rate" && hasValue)
        {
            const auto rate = nuvarel::cli::parseNumber (args[++i]);
            if (! rate || *rate < kMinSampleRate || *rate > kMaxSampleRate)
            {
                nuvarel::cli::printError (kTool, "the sample rate must be a number from 8000 to 768000 Hz, got \"" + args[i] + "\"");
                return 2;
            }
            sampleRate = *rate;
        }
        else if (arg == "--param" && hasValue)
        {
            auto assignment = nuvarel::cli::parseParamAssignment (args[++i], ids, error);
            if (! assignment)
            {
                nuvarel::cli::printError (kTool, error);
                return 2;
            }
            assignments.push_back (*assignment);
        }
        else if (arg == "--out" && hasValue)
        {
            out = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        }
        else
        {
            nuvarel::cli::printError (kTool, "unexpected argument \"" + arg + "\"; usage: nuvarel-ir [--sample-rate HZ] [--param ID=VALUE]... --out FILE.wav");
            return 2;
        }
    }

    if (out == juce::File())
    {
        nuvarel::cli::printError (kTool, "missing --out FILE.wav");
        return 2;
    }
    if (! nuvarel::wav::canWriteTo (out, error))
    {
        nuvarel::cli::printError (kTool, error);
        return 2;
    }

    for (const auto& a : assignments)
        setParamPlain (processor.apvts, a.id, a.value);

    const auto build = processor.computeImpulseResponse (sampleRate);
    if (build.engine == nullptr)
    {
        nuvarel::cli::printError (kTool, "the room produced no impulse response");
        return 1;
    }

    const auto& ir = build.engine->ir;
    juce::AudioBuffer<float> audio (1, static_cast<int> (ir.size()));
    for (size_t i = 0; i < ir.size(); ++i)
        audio.setSample (0, static_cast<int> (i), static_cast<float> (ir[i]));
    if (! nuvarel::wav::writeFloatWav (out, audio, build.room.sampleRate, error))
    {
        nuvarel::cli::printError (kTool, error);
        return 2;
    }

    juce::StringArray rt60, params;
    for (auto t : build.bandRt60)
        rt60.add (number (t));
    for (const auto& id : ids)
        params.add (jsonString (id) + ": " + number (getParamPlain (processor.apvts, id), 9));

    std::cout << "{\"samples\": " << ir.size() << ", \"sample_rate\": " << number (build.room.sampleRate)
              << ", \"ir_length_seconds\": " << number (build.irLengthSeconds)
              << ", \"t60_seconds\": " << number (build.t60Seconds) << ", \"rt60\": [" << rt60.joinIntoString (", ")
              << "], \"room\": " << roomJson (build.room) << ", \"params\": {" << params.joinIntoString (", ") << "}}"
              << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return run (args);
}
