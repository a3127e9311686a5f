/*
 * Loads an HRTF set and gives per-direction ear responses. open runs a user file through a
 * snapshot, a SofaTrial check and then SofaHrirs::read. On any failure it falls back to the
 * default set, with a status line naming the cause. adopt stores the set, sizes the scratch
 * buffers left and right to the tap count, and finds the largest per-ear delay over the measured
 * directions. responsesTowards pads each output by that delay and shifts each ear by its own
 * rounded delay.
 */
#include "HrtfSet.h"
#include "DefaultHrtfLocation.h"
#include "FileSnapshot.h"
#include "SofaTrial.h"

#include <algorithm>
#include <cmath>

namespace nuvarel
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

std::string fileName (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    // A path ending in '/' yields an empty name.
    return slash == std::string::npos ? path : path.substr (slash + 1);
}
} // namespace

void HrtfSet::adopt (SofaHrirs set, const std::string& from)
{
    hrirs = std::move (set);
    path = from;
    // A set that stores delays apart from its responses gets them folded in; at most 50 ms.
    maxDelay = 0;
    // left and right are scratch buffers that responsesTowards reuses. Here filters runs per
    // direction only to learn the delays.
    const auto taps = static_cast<std::size_t> (hrirs.taps());
    left.assign (taps, 0.0f);
    right.assign (taps, 0.0f);
    for (unsigned m = 0; m < hrirs.directions(); ++m)
    {
        float x, y, z, dl, dr;
        hrirs.measuredDirection (m, x, y, z);
        hrirs.filters (x, y, z, left.data(), right.data(), dl, dr);
        // For example, delays of 3.2 and 1.0 samples raise maxDelay to 4. Starting from 0 keeps it
        // non-negative.
        maxDelay = std::max (maxDelay, static_cast<int> (std::ceil (std::max (dl, dr))));
    }
}

HrtfSet HrtfSet::openDefault (double sampleRate)
{
    const auto where = findDefaultSofa();
    HrtfSet set;
    if (where.empty())
    {
        set.statusLine = missingDefaultSofaMessage();
        return set;
    }
    auto hrirs = SofaHrirs::read (where, sampleRate);
    if (! hrirs.valid())
    {
        set.statusLine = "Default HRTF set " + where + ": " + hrirs.problem();
        return set;
    }
    set.adopt (std::move (hrirs), where);
    // fallback clears this flag, so requested is true only for a set loaded as asked.
    set.requested = true;
    set.statusLine = "HRTF: default set (" + fileName (where) + ")";
    return set;
}

HrtfSet HrtfSet::fallback (const std::string& what, const std::string& reason, double sampleRate)
{
    auto set = openDefault (sampleRate);
    set.requested = false;
    // For example: "HRTF a.sofa: is not a plain file; playing the default set". If the default
    // also fails, its own status line is appended instead.
    set.statusLine =
        "HRTF " + what + ": " + reason + (set.valid() ? "; playing the default set" : "; " + set.statusLine);
    return set;
}

HrtfSet HrtfSet::open (const std::string& filePath, double sampleRate)
{
    // An empty path means the default set.
    if (filePath.empty())
        return openDefault (sampleRate);
    // The user's file is read once apart from this process, then from the same bytes here.
    const auto snapshot = FileSnapshot::of (filePath);
    if (! snapshot.problem().empty())
        return fallback (fileName (filePath), snapshot.problem(), sampleRate);
    // The trial reads the snapshot's path, so it sees the same bytes that the read below uses.
    if (auto problem = SofaTrial::problemWith (snapshot.path(), sampleRate); ! problem.empty())
        return fallback (fileName (filePath), problem, sampleRate);
    auto hrirs = SofaHrirs::read (snapshot.path(), sampleRate);
    if (! hrirs.valid())
        return fallback (fileName (filePath), hrirs.problem(), sampleRate);
    HrtfSet set;
    // The set records the user's path, because the snapshot's /proc path stops existing when the
    // snapshot is destroyed on return.
    set.adopt (std::move (hrirs), filePath);
    set.requested = true;
    set.statusLine = "HRTF: " + fileName (filePath);
    return set;
}

EarResponses HrtfSet::responses (double azimuthDegrees, double elevationDegrees)
{
    const double az = azimuthDegrees * kPi / 180.0;
    const double el = elevationDegrees * kPi / 180.0;
    // Azimuth 0, elevation 0 gives (1, 0, 0), and azimuth 90 gives (0, 1, 0).
    return responsesTowards (std::cos (az) * std::cos (el), std::sin (az) * std::cos (el), std::sin (el));
}

EarResponses HrtfSet::responsesTowards (double x, double y, double z)
{
    EarResponses out;
    const auto taps = static_cast<std::size_t> (hrirs.taps());
    // Outputs are taps + maxDelay long, even when the set is invalid; an invalid set returns them
    // all zero.
    out.left.assign (taps + static_cast<std::size_t> (maxDelay), 0.0f);
    out.right.assign (out.left.size(), 0.0f);
    if (! valid())
        return out;
    float dl = 0.0f, dr = 0.0f;
    hrirs.filters (static_cast<float> (x), static_cast<float> (y), static_cast<float> (z), left.data(), right.data(),
                   dl, dr);
    const auto place = [&] (const std::vector<float>& from, float delay, std::vector<float>& to)
    {
        // The delay is rounded to the nearest sample, with negative values treated as zero and the
        // result capped at maxDelay so the copy stays in bounds. For example, 2.6 becomes a shift
        // of 3.
        const auto shift = std::min (static_cast<std::size_t> (std::lround (std::max (delay, 0.0f))),
                                     static_cast<std::size_t> (maxDelay));
        std::copy (from.begin(), from.end(), to.begin() + static_cast<std::ptrdiff_t> (shift));
    };
    place (left, dl, out.left);
    place (right, dr, out.right);
    return out;
}
} // namespace nuvarel
