// Renders audio files through the Nuvarel VST3 bundle, hosted exactly as a DAW hosts it.
//
//   nuvarel-render [--plugin PATH.vst3] [--preset NAME|INDEX] [--param ID=VALUE]... [--tail SECONDS] IN.wav OUT.wav
//   nuvarel-render --demo DIR [--plugin PATH.vst3]

#include "CommandLine.h"
#include "ParameterTable.h"
#include "RenderTool.h"
#include "WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
// Name passed to cli::printError with each error message.
constexpr const char* kTool = "nuvarel-render";

// The second line covers demo mode. The wrong-file-count error quotes only the part before the
// newline.
constexpr const char* kUsage =
    "nuvarel-render [--plugin PATH.vst3] [--preset NAME|INDEX] [--param ID=VALUE]... [--tail SECONDS] IN.wav OUT.wav\n"
    "       nuvarel-render --demo DIR [--plugin PATH.vst3]";

// The parameter IDs come from kParameterTable, so the help always lists the IDs that --param
// accepts.
void printHelp()
{
    std::cout << "usage: " << kUsage << "\n\n"
              << "Renders a mono or stereo WAV file through the Nuvarel VST3 bundle, hosted as a DAW hosts it\n"
              << "(offline, so the output is the same every time), into a 32-bit float WAV at the input's rate.\n\n"
              << "  --plugin PATH.vst3  the bundle to load (default: the one this build made)\n"
              << "  --preset NAME|INDEX a room by name (\"Concert Hall\", concert_hall) or index 0-9\n"
              << "  --param ID=VALUE    a parameter's plain value; repeatable. IDs:";
    for (const auto& spec : nuvarel::kParameterTable)
        std::cout << ' ' << spec.id;
    std::cout << "\n"
              << "  --tail SECONDS      silence rendered after the input, 0 to 600 (default: the room's length)\n"
              << "  --demo DIR          writes the demo: a dry phrase through every room, responses, plots, rooms.md\n"
              << "  -h, --help          this text\n\n"
              << "example: nuvarel-render --preset \"Concert Hall\" --param dryWet=0.5 dry.wav wet.wav\n";
}

// Every rejected command exits with status 2, apart from --help, success and demo mode, which
// return their own status.
int fail (const juce::String& message)
{
    nuvarel::cli::printError (kTool, message);
    return 2;
}

/** A preset by display name, key or index. */
int presetIndexFor (const juce::String& text)
{
    // Display names and keys are matched case-insensitively first, so "concert hall" and "Concert
    // Hall" both work.
    for (int i = 0; i < nuvarel::kNumPresets; ++i)
        if (text.equalsIgnoreCase (nuvarel::kPresetDisplayNames[static_cast<size_t> (i)])
            || text.equalsIgnoreCase (nuvarel::kPresetKeys[static_cast<size_t> (i)]))
            return i;
    // Only whole numbers from 0 to 9 are accepted: "3" gives 3, while "3.5" or "12" give -1.
    if (auto n = nuvarel::cli::parseNumber (text); n && *n >= 0 && *n <= 9 && *n == std::floor (*n))
        return static_cast<int> (*n);
    return -1;
}

// Parses every option first, then checks the bundle, the mode, the files and the input's format,
// before rendering and writing. It returns the process exit status.
int run (const juce::StringArray& args)
{
    // The IDs that parseParamAssignment will accept.
    juce::StringArray ids;
    for (const auto& spec : nuvarel::kParameterTable)
        ids.add (spec.id);

    nuvarel::render::RenderJob job;
    // Starts from the bundle this build produced; --plugin replaces it.
    job.bundle = nuvarel::host::defaultBundle (NUVAREL_BUILT_VST3);
    job.showProgress = true;
    juce::File demoFolder;
    juce::StringArray files;
    juce::String error;

    // Options are handled in order, so the first bad one ends the run. Repeated --preset and
    // --param entries are appended and applied in that order, so for one ID the last one wins.
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // An option in the last position has no value, skips its branch and lands in the
        // unknown-option error: a trailing "--tail" reports unknown option "--tail".
        const bool hasValue = i + 1 < args.size();
        // Help exits with 0 as soon as it is reached, so options after it are never checked.
        if (arg == "--help" || arg == "-h")
        {
            printHelp();
            return 0;
        }
        if (arg == "--plugin" && hasValue)
            job.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--demo" && hasValue)
            demoFolder = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--preset" && hasValue)
        {
            const auto index = presetIndexFor (args[++i]);
            if (index < 0)
                return fail ("unknown preset \"" + args[i] + "\"");
            // A preset becomes an ordinary presetIndex setting, so its position among --param
            // entries decides which value wins.
            job.settings.push_back ({ "presetIndex", static_cast<float> (index) });
        }
        else if (arg == "--param" && hasValue)
        {
            auto assignment = nuvarel::cli::parseParamAssignment (args[++i], ids, error);
            if (! assignment)
                return fail (error);
            job.settings.push_back ({ assignment->id, assignment->value });
        }
        else if (arg == "--tail" && hasValue)
        {
            // Values outside 0 to 600 seconds, or anything that is not a number, are rejected
            // before any file is touched.
            const auto tail = nuvarel::cli::parseNumber (args[++i]);
            if (! tail || *tail < 0.0 || *tail > 600.0)
                return fail ("--tail takes seconds from 0 to 600, got \"" + args[i] + "\"");
            job.tailSeconds = *tail;
        }
        else if (arg.startsWith ("--"))
            return fail ("unknown option \"" + arg + "\"");
        else
            files.add (arg);
    }

    // This is checked before the mode is chosen, so demo mode also needs the bundle.
    if (! job.bundle.isDirectory())
        return fail ("no plug-in bundle at " + job.bundle.getFullPathName() + " (build it, or pass --plugin)");

    // Demo mode ignores the file arguments and any --preset, --param or --tail.
    if (demoFolder != juce::File())
        return nuvarel::render::runDemo (demoFolder, job.bundle);

    if (files.size() != 2)
        return fail ("usage: " + juce::String (kUsage).upToFirstOccurrenceOf ("\n", false, false)
                     + " (--help for more)");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto in = cwd.getChildFile (files[0]);
    const auto out = cwd.getChildFile (files[1]);
    if (! in.existsAsFile())
        return fail ("cannot read the input file " + in.getFullPathName());
    // Both paths have been resolved against the same directory before this comparison.
    if (in == out)
        return fail ("the output would overwrite the input file");
    // The output is checked before the input is read and rendered, so a bad destination fails
    // early.
    if (! nuvarel::wav::canWriteTo (out, error))
        return fail (error);

    juce::WavAudioFormat wav;
    // Passing true makes the reader own and delete the input stream.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (in.createInputStream().release(), true));
    if (reader == nullptr)
        return fail (in.getFullPathName() + " is not a WAV file");
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return fail ("only mono and stereo files can be rendered; " + in.getFileName() + " has "
                     + juce::String (reader->numChannels) + " channels");
    // The limit is a fixed sample count, 48000 × 3600 = 172,800,000, whatever the file's rate. It
    // keeps the length within the int the buffer size is cast to.
    if (reader->lengthInSamples > 48000LL * 3600)
        return fail ("the input is longer than an hour");

    juce::AudioBuffer<float> input (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&input, 0, input.getNumSamples(), 0, true, true);

    juce::AudioBuffer<float> output;
    // The output has the input's length plus the tail, at the input's rate.
    if (! nuvarel::render::renderAudio (job, input, reader->sampleRate, output, error))
        return fail (error);
    if (! nuvarel::wav::writeFloatWav (out, output, reader->sampleRate, error))
        return fail (error);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Keeps JUCE initialised for the whole run, including plug-in hosting, and shuts it down when
    // main returns.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    // argv[0] is skipped, and each argument is decoded as UTF-8.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return run (args);
}
