// Exports the impulse response Nuvarel builds for a set of parameter values, through the
// same room layer the plug-in's rebuild worker runs (no plug-in, no JUCE).
//
//   nuvarel-ir [--sample-rate HZ] [--param ID=VALUE]... [--binaural [--hrtf FILE.sofa] | --ambisonics N]
//              [--yaw DEGREES] --out FILE.wav
//
// Writes a 32-bit float WAV (mono, or stereo for a microphone pair or a head, or (N+1)^2
// AmbiX channels) and prints one JSON line describing the room, with its ISO 3382-1 figures
// measured on the response ("acoustics"; for a head, on both ears).

#include "FloatWavWriter.h"
#include "ListenerResponseBuilder.h"
#include "ParameterTable.h"
#include "RoomAcoustics.h"
#include "RoomResponse.h"
#include "SpatialRoomBuilder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace nuvarel;

// Every message written to standard error starts with this name and a colon.
constexpr const char* kTool = "nuvarel-ir";
// The --sample-rate option accepts only values from 8000 to 768000 Hz, both ends included;
// anything outside that range stops the run.
constexpr double kMinSampleRate = 8000.0;
constexpr double kMaxSampleRate = 768000.0;

// The usage line is printed by --help and is also appended to the error for any argument the
// parser does not recognise.
constexpr const char* kUsage = "nuvarel-ir [--sample-rate HZ] [--param ID=VALUE]... [--binaural [--hrtf FILE.sofa] | "
                               "--ambisonics N] [--yaw DEGREES] --out FILE.wav";

// The ID list comes from kParameterTable at run time, so it always shows exactly the IDs that
// --param accepts.
void printHelp()
{
    std::cout << "usage: " << kUsage << "\n\n"
              << "Exports the impulse response Nuvarel builds for a set of parameter values as a 32-bit float WAV\n"
              << "(mono, or stereo for a microphone pair) and prints one JSON line describing the room and its\n"
              << "ISO 3382-1 figures.\n\n"
              << "  --sample-rate HZ    the response's rate, 8000 to 768000 (default 48000)\n"
              << "  --param ID=VALUE    a parameter's plain value, clamped as the plug-in does; repeatable.\n"
              << "                      IDs:";
    for (const auto& spec : kParameterTable)
        std::cout << ' ' << spec.id;
    std::cout << "\n"
              << "                      responseLevel=0 writes each response at a peak of 1 (the default),\n"
              << "                      1 its true level against a dry signal of 1 (the direct sound),\n"
              << "                      2 as loud as its input (pink noise, K-weighted)\n"
              << "  --binaural          the response at a head's two ears where the microphone stands (stereo)\n"
              << "  --hrtf FILE.sofa    the head's HRTF set (SimpleFreeFieldHRIR); default: libmysofa's KEMAR set\n"
              << "  --ambisonics N      AmbiX (ACN, SN3D) of order N, 1 to 7: (N+1)^2 channels\n"
              << "  --yaw DEGREES       the head's turn, -180 to 180, positive to the left; at 0 it faces the\n"
              << "                      wall at x = 0\n"
              << "  --out FILE.wav      where to write the response (required)\n"
              << "  -h, --help          this text\n\n"
              << "example: nuvarel-ir --param presetIndex=2 --param lateTail=1 --out concert_hall.wav\n";
}

// Exit code 2 means a bad argument or a failed write; run uses 1 only when the room yields no
// response.
int fail (const std::string& message)
{
    std::cerr << kTool << ": " << message << std::endl;
    return 2;
}

// Strips spaces, tabs, CR and LF from both ends, so "  1.5\n" becomes "1.5"; text made only of
// those characters gives an empty string.
std::string trim (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr (first, text.find_last_not_of (" \t\r\n") - first + 1);
}

/** The whole text as a finite number, or nothing ("", "1.5x", "nan" and "inf" are refused). */
std::optional<double> parseNumber (const std::string& text)
{
    // Trimming first lets " 2 " pass: strtod would skip the leading blanks on its own, but
    // trailing blanks would fail the end-of-text check below.
    const auto trimmed = trim (text);
    if (trimmed.empty())
        return std::nullopt;
    char* end = nullptr;
    const auto value = std::strtod (trimmed.c_str(), &end);
    // For "1.5x", strtod stops at the x, so end falls short of the text's length and the value is
    // refused. strtod does parse "inf" and "nan", and an overflow such as "1e400" gives infinity;
    // isfinite turns all of these away.
    if (end != trimmed.c_str() + trimmed.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

// Seventeen significant digits reproduce a double exactly when read back, so 0.1 prints as
// "0.10000000000000001"; the band figures pass 6 to keep them short.
std::string number (double value, int significantDigits = 17)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*g", significantDigits, value);
    return text;
}

/** Eight band figures as a JSON array, null for a band without a value. */
std::string bandsJson (const RoomAcoustics::Bands& bands)
{
    std::string out = "[";
    for (std::size_t b = 0; b < bands.size(); ++b)
        out += (b > 0 ? ", " : "") + (std::isfinite (bands[b]) ? number (bands[b], 6) : std::string ("null"));
    return out + "]";
}

std::string acousticsJson (const RoomAcoustics::Figures& f)
{
    std::string out = "{\"edt\": " + bandsJson (f.edt) + ", \"t20\": " + bandsJson (f.t20) + ", \"t30\": "
                      + bandsJson (f.t30) + ", \"c50\": " + bandsJson (f.c50) + ", \"c80\": " + bandsJson (f.c80)
                      + ", \"d50\": " + bandsJson (f.d50) + ", \"ts\": " + bandsJson (f.ts);
    // The two IACC arrays appear only when the figures were measured on a pair of channels.
    if (f.pair)
        out += ", \"iaccEarly\": " + bandsJson (f.iaccEarly) + ", \"iaccLate\": " + bandsJson (f.iaccLate);
    return out + "}";
}

// Only the double quote and the backslash are escaped; every other byte is copied as it is.
std::string jsonString (const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string roomJson (const brevalo::Room& room)
{
    std::ostringstream o;
    o << "{\"name\": " << jsonString (room.name) << ", \"length\": " << number (room.length)
      << ", \"width\": " << number (room.width) << ", \"height\": " << number (room.height)
      << ", \"floor\": " << jsonString (room.floor) << ", \"ceiling\": " << jsonString (room.ceiling)
      << ", \"front\": " << jsonString (room.front) << ", \"back\": " << jsonString (room.back)
      << ", \"left\": " << jsonString (room.left) << ", \"right\": " << jsonString (room.right)
      << ", \"sourceX\": " << number (room.sourceX) << ", \"sourceY\": " << number (room.sourceY)
      << ", \"sourceZ\": " << number (room.sourceZ) << ", \"micX\": " << number (room.micX)
      << ", \"micY\": " << number (room.micY) << ", \"micZ\": " << number (room.micZ)
      << ", \"sampleRate\": " << number (room.sampleRate) << "}";
    return o.str();
}

// Options are read left to right, and a later option overwrites an earlier one of the same kind.
// The return value is the exit code: 0 for success or --help, 1 when no response comes out, 2 for
// argument and write errors.
int run (const std::vector<std::string>& args)
{
    double sampleRate = 48000.0;
    std::string out;
    ListenerChoice listener;
    bool yawGiven = false;
    // The values start at the held defaults, one per parameter table entry, so any parameter not
    // named by --param keeps the plug-in's default.
    auto values = heldDefaultParameterValues();

    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // When an option that needs a value comes last, hasValue is false, it matches no branch,
        // and the run ends with "unexpected argument"; for example, "--out" given alone.
        const bool hasValue = i + 1 < args.size();
        // --help exits at once, but only after the arguments before it have been parsed, so an
        // error earlier on the line is reported instead.
        if (arg == "--help" || arg == "-h")
        {
            printHelp();
            return 0;
        }
        if (arg == "--sample-rate" && hasValue)
        {
            // The ++i consumes the value, so the loop continues with the argument after it.
            const auto rate = parseNumber (args[++i]);
            if (! rate || *rate < kMinSampleRate || *rate > kMaxSampleRate)
                return fail ("the sample rate must be a number from 8000 to 768000 Hz, got \"" + args[i] + "\"");
            sampleRate = *rate;
        }
        else if (arg == "--param" && hasValue)
        {
            const auto& text = args[++i];
            const auto equals = text.find ('=');
            // An ID=VALUE text with no '=' or with nothing before it ("=5") is refused here. An ID
            // made only of blanks trims to empty and is left for findParameter to reject.
            if (equals == std::string::npos || equals == 0)
                return fail ("--param expects ID=VALUE, got \"" + text + "\"");
            const auto id = trim (text.substr (0, equals));
            const auto parameter = findParameter (id);
            if (! parameter)
                return fail ("unknown parameter ID \"" + id + "\"");
            const auto value = parseNumber (text.substr (equals + 1));
            // Values above 1e30 in magnitude are refused so the narrowing to float below cannot
            // overflow.
            if (! value || std::abs (*value) > 1.0e30)
                return fail ("the value of " + id + " is not a number: \"" + text.substr (equals + 1) + "\"");
            // Clamped (and rounded for whole-number parameters) exactly as the plug-in does.
            values[indexOf (*parameter)] = *heldValue (specOf (*parameter), static_cast<float> (*value));
        }
        else if (arg == "--binaural")
        {
            // Only the kind is set here. If --ambisonics appears later on the line, it overrides
            // this, and the reverse is also true.
            listener.kind = ListenerChoice::Kind::binaural;
        }
        else if (arg == "--hrtf" && hasValue)
        {
            // The path is stored whatever the listener kind and is always handed to the builder.
            listener.hrtfPath = args[++i];
        }
        else if (arg == "--ambisonics" && hasValue)
        {
            const auto order = parseNumber (args[++i]);
            // The floor comparison rejects "2.5", while "3.0" is accepted as order 3.
            if (! order || *order < 1 || *order > 7 || *order != std::floor (*order))
                return fail ("the ambisonic order must be a whole number from 1 to 7, got \"" + args[i] + "\"");
            listener.kind = ListenerChoice::Kind::ambisonic;
            listener.ambisonicOrder = static_cast<int> (*order);
        }
        else if (arg == "--yaw" && hasValue)
        {
            const auto yaw = parseNumber (args[++i]);
            if (! yaw || *yaw < -180.0 || *yaw > 180.0)
                return fail ("the yaw must be a number from -180 to 180 degrees, got \"" + args[i] + "\"");
            listener.headYawDegrees = *yaw;
            yawGiven = true;
        }
        else if (arg == "--out" && hasValue)
        {
            // An empty argument (--out "") leaves out empty and is reported as a missing --out
            // below.
            out = args[++i];
        }
        else
        {
            return fail ("unexpected argument \"" + arg + "\"; usage: " + kUsage + " (--help for more)");
        }
    }

    if (out.empty())
        return fail ("missing --out FILE.wav");
    std::string error;
    // The destination is checked before any room is built, so a bad path fails with nothing
    // computed.
    if (! FloatWavWriter::canWriteTo (out, error))
        return fail (error);

    // --binaural and --yaw are the Listener and Head Yaw parameters; --param listener=1 is a
    // head too. An ambisonic microphone stands where the microphone does.
    auto& listenerValue = values[indexOf (Param::listener)];
    // From here on, the parameter values decide the room, and the listener choice is read back
    // from them.
    auto& yawValue = values[indexOf (Param::headYaw)];
    if (listener.kind == ListenerChoice::Kind::binaural)
        listenerValue = 1.0f;
    // An ambisonic microphone needs the room built for a plain microphone, so the Listener value
    // is forced to 0 even if --param set it to 1.
    if (listener.kind == ListenerChoice::Kind::ambisonic)
        listenerValue = 0.0f;
    // The --yaw value is held through the parameter's spec, so it lands in the table exactly as
    // --param headYaw would.
    if (yawGiven)
        yawValue = *heldValue (specOf (Param::headYaw), static_cast<float> (listener.headYawDegrees));
    // This catches a head requested only through --param listener=1. After an ambisonic choice the
    // value is already 0, so the kind stays ambisonic.
    if (listenerValue >= 0.5f)
        listener.kind = ListenerChoice::Kind::binaural;
    // The yaw reported in the JSON is always the held parameter value, whether it came from --yaw,
    // --param or the default.
    listener.headYawDegrees = yawValue;

    // Settings are made only after the listener reconciliation above, so the room reflects the
    // final Listener and Head Yaw values.
    const auto settings = RoomSettings::fromParameterValues (values);
    // A head is built as the plug-in builds it: its ears, at the level law's level.
    SpatialRoomBuilder builder;
    builder.setHrtfFile (listener.hrtfPath);
    auto response = builder.build (settings, sampleRate);
    // An empty response gives exit code 1, not 2, because the arguments themselves were valid.
    if (response.samples.empty())
    {
        std::cerr << kTool << ": the room produced no impulse response" << std::endl;
        return 1;
    }
    // The Physical law keeps the response against 1 m and plays it times the distance: the
    // file holds it against a dry signal of 1, as it plays.
    if (response.level.playbackDistance > 0.0)
        for (auto* channel : { &response.samples, &response.rightSamples })
            for (auto& sample : *channel)
                sample = static_cast<float> (sample * response.level.playbackDistance);
    // A microphone pair gives a stereo file, left first; a head its two ears, left first; an
    // ambisonic microphone its channels in ACN order.
    std::vector<std::vector<float>> channels { response.samples };
    // A second channel is added only when the builder produced a right channel.
    if (! response.rightSamples.empty())
        channels.push_back (response.rightSamples);
    // The HRTF status goes both to standard error and into the JSON under "hrtf".
    std::string hrtfStatus = builder.hrtfStatus();
    if (! hrtfStatus.empty())
        std::cerr << kTool << ": " << hrtfStatus << std::endl;
    if (listener.kind == ListenerChoice::Kind::ambisonic)
    {
        // An ambisonic listener gets a separate build whose channels replace the ones above
        // entirely. The first response still supplies the sample rate, figures and room that are
        // reported.
        auto spatial = ListenerResponseBuilder().build (settings, listener, sampleRate);
        if (spatial.channels.empty())
        {
            std::cerr << kTool << ": the room produced no impulse response" << std::endl;
            return 1;
        }
        channels = std::move (spatial.channels);
    }
    // The file is written at the rate the response reports, not at the requested sampleRate
    // variable.
    if (! FloatWavWriter::write (out, channels, response.room.sampleRate, error))
        return fail (error);
    // The figures of what was written: both ears of a head (ISO 3382-1's dummy head), W alone
    // of an ambisonic response.
    const bool twoEars = channels.size() == 2;
    const auto acoustics =
        RoomAcoustics::measure (channels[0], twoEars ? channels[1] : std::vector<float>(), response.room.sampleRate);
    // The name is printed only when the kind is not microphone, so the "ambisonic" fallback never
    // labels a microphone.
    const char* listenerName = listener.kind == ListenerChoice::Kind::binaural ? "binaural" : "ambisonic";

    std::ostringstream json;
    // "samples" is the length of the first channel; the writer requires every channel to have that
    // same length.
    json << "{\"samples\": " << channels[0].size() << ", \"channels\": " << channels.size();
    if (listener.kind != ListenerChoice::Kind::microphone)
        json << ", \"listener\": " << jsonString (listenerName)
             << ", \"head_yaw\": " << number (listener.headYawDegrees);
    if (listener.kind == ListenerChoice::Kind::ambisonic)
        json << ", \"ambisonic_order\": " << listener.ambisonicOrder;
    if (! hrtfStatus.empty())
        json << ", \"hrtf\": " << jsonString (hrtfStatus);
    json << ", \"sample_rate\": " << number (response.room.sampleRate)
         << ", \"ir_length_seconds\": " << number (response.figures.lengthSeconds)
         << ", \"t60_seconds\": " << number (response.figures.t60Seconds)
         << ", \"wet_gain_db\": " << number (response.level.gainDb) << ", \"rt60\": [";
    for (std::size_t b = 0; b < response.figures.bandRt60.size(); ++b)
        json << (b > 0 ? ", " : "") << number (response.figures.bandRt60[b]);
    json << "], \"acoustics\": " << acousticsJson (acoustics) << ", \"room\": " << roomJson (response.room)
         << ", \"params\": {";
    // Nine significant digits are enough to read each float parameter back exactly.
    for (std::size_t p = 0; p < kNumParameters; ++p)
        json << (p > 0 ? ", " : "") << jsonString (kParameterTable[p].id) << ": " << number (values[p], 9);
    json << "}}";
    std::cout << json.str() << std::endl;
    return 0;
}
} // namespace

// argv[0], the program name, is dropped; run sees only the options.
int main (int argc, char** argv) { return run (std::vector<std::string> (argv + 1, argv + argc)); }
