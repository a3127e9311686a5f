#pragma once
// What the parameter and the port checks share: the verdicts they print, OSC sent to the
// plug-in as a user's controller sends it, and the values the plug-in sent out.

#include "Lv2Instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace lv2check
{
/** Where the plug-in listens for OSC on loopback. */
constexpr uint16_t kOscPort = 9001;

/** Failed checks so far in this run. */
inline int failures = 0;

/** Prints the check and its verdict, and counts a failure. */
inline void expect (bool condition, const std::string& what)
{
    std::printf ("%s: %s\n", condition ? "ok  " : "FAIL", what.c_str());
    failures += condition ? 0 : 1;
}

inline bool near (float a, float b) { return std::abs (a - b) <= 1e-4f * std::max (1.0f, std::abs (b)); }

/** One OSC message with a float argument to the plug-in on loopback. */
bool sendOsc (const std::string& address, float value);
/** Whether another program holds the OSC port (another instance in a parallel test run). */
bool oscPortTaken();
/** The value the last patch:Set of parameter `id` among `sets` carried, if any did. */
std::optional<float> valueOf (const std::vector<Lv2Instance::PatchSet>& sets, const std::string& id);

/** The parameters as a host sees them (--parameters); 0 when every check holds. */
int checkParameters (LilvWorld* world, const LilvPlugin* plugin);
/** Each parameter's control port as a host sees it (--ports); 0 when every check holds. */
int checkPorts (LilvWorld* world, const LilvPlugin* plugin);
} // namespace lv2check
