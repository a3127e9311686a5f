#pragma once
// Every parameter the plug-in publishes, in the host's index order: one row each. The
// parameter layout, the room-change watch, the OSC addresses, the tools and the tests all
// read this table, so adding a parameter means adding one row (and one Param entry).

#include "RoomPresets.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace nuvarel
{
enum class ParameterKind
{
    continuous, // a float on a (possibly skewed) range
    integer,    // whole numbers from minimum to maximum
    choice,     // an index into `choices`
    toggle      // off / on
};

struct ParameterSpec
{
    const char* id;   // saved in projects and seen by hosts: never rename
    const char* name; // what hosts show
    const char* unit; // shown after the value; empty for plain numbers; "%" shows a 0..1 fraction in percent
    int decimals;     // shown after the decimal point (of the percentage for "%")
    ParameterKind kind;
    float minimum;
    float maximum;
    float defaultValue;
    float skew;      // 1 is linear; below 1 gives the lower part of the range more travel
    bool shapesRoom; // a change needs a new impulse response
    // Moves the source or a microphone: while it moves, the earliest reflections follow it on
    // the audio thread, and the room is rebuilt once it rests.
    bool isPosition;
    const char* const* choices = nullptr;
    int numChoices = 0;
};

/** Indices into the table, same order. */
enum class Param : int
{
    length,
    width,
    height,
    sourceX,
    sourceY,
    sourceZ,
    micX,
    micY,
    micZ,
    roomSize,
    distance,
    dryWet,
    outputGain,
    damping,
    imageOrder,
    presetIndex,
    filterMode,
    expertMode,
    // Added later: their defaults leave the room as it was, and a state saved before
    // they existed restores them at those defaults.
    lateTail,
    micPair,
    micSpacing,
    preDelay,
    lowCut,
    highCut,
    responseLevel,
    listener,
    headYaw,
};

inline constexpr std::array<const char*, 2> kPerspectiveNames { "Stage", "Backstage" };
/** How loud the room is against the dry signal (ResponseLevel says how each law scales it). */
inline constexpr std::array<const char*, 3> kResponseLevelNames { "Peak", "Physical", "Matched" };
/** Who hears the room: the microphone (or the pair), or a head on headphones. */
inline constexpr std::array<const char*, 2> kListenerNames { "Microphone", "Binaural" };

// clang-format off
inline constexpr std::array<ParameterSpec, 27> kParameterTable { {
    { "length",      "Length",          "m",  2, ParameterKind::continuous, 1.5f,  60.0f, 10.0f,  1.0f,  true, false },
    { "width",       "Width",           "m",  2, ParameterKind::continuous, 1.5f,  60.0f, 8.0f,   1.0f,  true, false },
    { "height",      "Height",          "m",  2, ParameterKind::continuous, 1.5f,  60.0f, 4.0f,   1.0f,  true, false },
    { "sourceX",     "Source X",        "m",  2, ParameterKind::continuous, 0.1f,  60.0f, 3.0f,   1.0f,  true, true },
    { "sourceY",     "Source Y",        "m",  2, ParameterKind::continuous, 0.1f,  60.0f, 4.0f,   1.0f,  true, true },
    { "sourceZ",     "Source Z",        "m",  2, ParameterKind::continuous, 0.1f,  60.0f, 1.5f,   1.0f,  true, true },
    { "micX",        "Mic X",           "m",  2, ParameterKind::continuous, 0.1f,  60.0f, 7.0f,   1.0f,  true, true },
    { "micY",        "Mic Y",           "m",  2, ParameterKind::continuous, 0.1f,  60.0f, 4.0f,   1.0f,  true, true },
    { "micZ",        "Mic Z",           "m",  2, ParameterKind::continuous, 0.1f,  60.0f, 1.2f,   1.0f,  true, true },
    { "roomSize",    "Size",            "",   2, ParameterKind::continuous, 0.5f,  2.0f,  1.0f,   1.0f,  true, false },
    { "distance",    "Distance",        "m",  1, ParameterKind::continuous, 0.5f,  30.0f, 8.0f,   0.55f, true, true },
    { "dryWet",      "Dry/Wet",         "%",  0, ParameterKind::continuous, 0.0f,  1.0f,  0.35f,  1.0f,  false, false },
    { "outputGain",  "Output Gain",     "dB", 1, ParameterKind::continuous, -30.0f, 12.0f, 0.0f,  1.0f,  false, false },
    { "damping",     "Damping",         "",   2, ParameterKind::continuous, 0.3f,  2.5f,  1.0f,   1.0f,  true, false },
    { "imageOrder",  "Order",           "",   0, ParameterKind::integer,    5.0f,  15.0f, 8.0f,   1.0f,  true, false },
    { "presetIndex", "Preset",          "",   0, ParameterKind::choice,     0.0f,  9.0f,  0.0f,   1.0f,  true, false,
      kPresetDisplayNames.data(), kNumPresets },
    { "filterMode",  "Perspective",     "",   0, ParameterKind::choice,     0.0f,  1.0f,  0.0f,   1.0f,  true, false,
      kPerspectiveNames.data(), static_cast<int> (kPerspectiveNames.size()) },
    // Switches between the preset's room and the expert extents and positions.
    { "expertMode",  "Expert Geometry", "",   0, ParameterKind::toggle,     0.0f,  1.0f,  0.0f,   1.0f,  true, false },
    { "lateTail",    "Late Tail",       "",   0, ParameterKind::toggle,     0.0f,  1.0f,  0.0f,   1.0f,  true, false },
    { "micPair",     "Mic Pair",        "",   0, ParameterKind::toggle,     0.0f,  1.0f,  0.0f,   1.0f,  true, false },
    { "micSpacing",  "Mic Spacing",     "m",  2, ParameterKind::continuous, 0.1f,  2.0f,  0.6f,   1.0f,  true, false },
    // The wet filters and the pre-delay are part of the response, so they change with the
    // same cross-fade as the room and cost nothing while playing.
    { "preDelay",    "Pre-Delay",       "ms", 1, ParameterKind::continuous, 0.0f,  250.0f, 0.0f,  0.5f,  true, false },
    { "lowCut",      "Low Cut",         "Hz", 0, ParameterKind::continuous, 20.0f, 1000.0f, 20.0f, 0.3f, true, false },
    { "highCut",     "High Cut",        "Hz", 0, ParameterKind::continuous, 1000.0f, 20000.0f, 20000.0f, 0.3f, true, false },
    // The room's level: its own peak at 1, its true level against the direct sound, or its
    // loudness equal to the input's.
    { "responseLevel", "Response Level", "", 0, ParameterKind::choice,     0.0f,  2.0f,  0.0f,   1.0f,  true, false,
      kResponseLevelNames.data(), static_cast<int> (kResponseLevelNames.size()) },
    // A head where the microphone stands, and where it faces: at 0 towards the wall at x = 0,
    // a positive yaw turning it to the left.
    { "listener",    "Listener",        "",   0, ParameterKind::choice,     0.0f,  1.0f,  0.0f,   1.0f,  true, false,
      kListenerNames.data(), static_cast<int> (kListenerNames.size()) },
    { "headYaw",     "Head Yaw",        "\u00b0", 0, ParameterKind::continuous, -180.0f, 180.0f, 0.0f, 1.0f, true, false },
} };
// clang-format on

inline constexpr std::size_t kNumParameters = kParameterTable.size();

constexpr std::size_t indexOf (Param p) { return static_cast<std::size_t> (p); }
constexpr const ParameterSpec& specOf (Param p) { return kParameterTable[indexOf (p)]; }

/** The row with this ID, if there is one. */
std::optional<Param> findParameter (std::string_view id);

/** A value in the parameter's own units as the plug-in would hold it: clamped to the range,
    whole numbers for integers and choices, 0 or 1 for toggles. NaN gives nothing. */
std::optional<float> legalValue (const ParameterSpec& spec, float plainValue);

/** The value the plug-in holds after `plainValue` is set on it: legalValue(), then, for
    continuous parameters, the float round trips through the normalised 0..1 range that the
    host parameter makes on the way in and out. Tools use it to build the room the plug-in
    builds bit for bit. NaN gives nothing. */
std::optional<float> heldValue (const ParameterSpec& spec, float plainValue);

/** The value the plug-in holds for a parameter nobody has set. */
float heldDefaultValue (const ParameterSpec& spec);

/** The values of the rows that shape the room, the others 0: two room shapes differ exactly
    when the room needs rebuilding. */
std::array<float, kNumParameters> roomShapeOf (const std::array<float, kNumParameters>& values) noexcept;

/** Every parameter at its default, indexed like the table. */
std::array<float, kNumParameters> defaultParameterValues();

/** Every parameter at the value the plug-in holds by default, indexed like the table. */
std::array<float, kNumParameters> heldDefaultParameterValues();
} // namespace nuvarel
