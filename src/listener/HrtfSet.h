#pragma once
// The head the binaural listener hears with: a user's SOFA file, or the packaged default set
// whenever that file cannot be used.

#include "SofaHrirs.h"

#include <string>
#include <vector>

namespace nuvarel
{
/** One ear pair's impulse responses for one direction, each ear's delay folded in. */
struct EarResponses
{
    std::vector<float> left, right;
};

/** A head-related impulse response set at one sample rate. Opening never throws and never
    leaves half a set: a file that cannot be used gives the default set and a status line
    saying so; when even the default is missing, `valid()` is false and the status says that. */
class HrtfSet
{
public:
    /** The packaged default set. */
    static HrtfSet openDefault (double sampleRate);
    /** `path` if it holds a usable set, else the default. An empty path is the default. */
    static HrtfSet open (const std::string& path, double sampleRate);

    bool valid() const { return hrirs.valid(); }
    /** True when the set asked for is the one in use. */
    bool asRequested() const { return requested; }
    /** One line for a status line: which set plays, and why a requested one does not. */
    const std::string& status() const { return statusLine; }
    /** The file the set in use came from. */
    const std::string& source() const { return path; }

    double sampleRate() const { return hrirs.sampleRate(); }
    /** Length of what `responses` gives. */
    int length() const { return hrirs.taps() + maxDelay; }
    unsigned directions() const { return hrirs.directions(); }
    void measuredDirection (unsigned i, float& x, float& y, float& z) const { hrirs.measuredDirection (i, x, y, z); }

    /** Both ears for a direction in the head's frame: azimuth in degrees counter-clockwise
        seen from above (0 ahead, 90 left), elevation in degrees up. */
    EarResponses responses (double azimuthDegrees, double elevationDegrees);
    /** The same for a direction vector (x ahead, y left, z up). */
    EarResponses responsesTowards (double x, double y, double z);

private:
    SofaHrirs hrirs;
    std::string path;
    std::string statusLine;
    bool requested = false;
    int maxDelay = 0;
    std::vector<float> left, right;

    static HrtfSet fallback (const std::string& what, const std::string& reason, double sampleRate);
    void adopt (SofaHrirs set, const std::string& from);
};
} // namespace nuvarel
