/*
 * Loads a user's SOFA file through libmysofa and checks it before any number in it is used. read
 * first checks the file's signature and the requested rate, then loads, validates the layout,
 * fixes which receiver is the left ear, resamples, converts to cartesian and builds the lookup and
 * neighbourhood tables, in that order. Any failure releases everything and leaves only a reason,
 * so a set holds all three library objects or none. filters then turns a direction into two ear
 * responses and their delays, reusing one scratch buffer of both ears' length.
 */
#include "SofaHrirs.h"

#include <mysofa.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <utility>

namespace nuvarel
{
namespace
{
bool allFinite (const MYSOFA_ARRAY& a)
{
    // A null array counts as finite only when it claims no elements, so a missing optional array
    // such as the delays passes.
    if (a.values == nullptr)
        return a.elements == 0;
    for (unsigned i = 0; i < a.elements; ++i)
        if (! std::isfinite (a.values[i]))
            return false;
    return true;
}

std::string attribute (MYSOFA_ATTRIBUTE* attributes, const char* name)
{
    // libmysofa takes a non-const name; a missing attribute gives an empty string, which fails the
    // convention check.
    char* value = mysofa_getAttribute (attributes, const_cast<char*> (name));
    return value != nullptr ? std::string (value) : std::string();
}

std::string libraryError (int code)
{
    switch (code)
    {
        case MYSOFA_INVALID_FORMAT:
            return "not a SOFA (HDF5) file";
        case MYSOFA_UNSUPPORTED_FORMAT:
            return "an HDF5 layout libmysofa cannot read";
        case MYSOFA_NO_MEMORY:
            return "out of memory reading it";
        case MYSOFA_READ_ERROR:
            return "truncated or unreadable";
        case MYSOFA_INVALID_ATTRIBUTES:
            return "not a SimpleFreeFieldHRIR set";
        case MYSOFA_INVALID_DIMENSIONS:
        case MYSOFA_INVALID_DIMENSION_LIST:
            return "its dimensions do not fit a set of impulse responses";
        case MYSOFA_ONLY_THE_SAME_SAMPLING_RATE_SUPPORTED:
            return "more than one sample rate";
        default:
            // Unlisted codes still give a one-line reason, carrying the number.
            return "rejected by the SOFA reader (code " + std::to_string (code) + ")";
    }
}

/** What the file must hold before anything computes with it: two ears, one emitter,
    enough directions around the head, sane lengths and rates, finite numbers. */
std::string checkLayout (MYSOFA_HRTF& h)
{
    // The checks run in this order so that every array's size is proven before any element of it
    // is read below.
    if (attribute (h.attributes, "SOFAConventions") != "SimpleFreeFieldHRIR")
        return "not a SimpleFreeFieldHRIR set (convention \"" + attribute (h.attributes, "SOFAConventions") + "\")";
    if (h.R != 2)
        return "has " + std::to_string (h.R) + " receivers, not two ears";
    if (h.E != 1 || h.C != 3)
        return "not one emitter with three coordinates";
    if (h.M < SofaHrirs::kMinDirections)
        return "only " + std::to_string (h.M) + " measured direction" + (h.M == 1 ? "" : "s");
    if (h.N < 8 || h.N > SofaHrirs::kMaxTaps)
        return "impulse responses of " + std::to_string (h.N) + " samples";
    if (h.DataIR.values == nullptr || h.DataIR.elements != h.M * h.R * h.N)
        return "its impulse responses do not match its dimensions";
    if (h.SourcePosition.values == nullptr || h.SourcePosition.elements != h.M * h.C)
        return "its source positions do not match its dimensions";
    if (h.ReceiverPosition.values == nullptr || h.ReceiverPosition.elements < h.R * h.C)
        return "no ear positions";
    if (h.DataSamplingRate.values == nullptr || h.DataSamplingRate.elements < 1)
        return "no sample rate";
    const float fs = h.DataSamplingRate.values[0];
    // Written as a negated range so that a NaN rate also fails.
    if (! (fs >= 8000.0f && fs <= 768000.0f))
        return "a sample rate of " + std::to_string (fs) + " Hz";
    // Delays may be absent, one per ear, or one per ear and direction; any other count is
    // rejected.
    if (h.DataDelay.elements != 0 && h.DataDelay.elements != h.R && h.DataDelay.elements != h.M * h.R)
        return "its delays do not match its dimensions";
    if (! allFinite (h.DataIR) || ! allFinite (h.SourcePosition) || ! allFinite (h.ReceiverPosition)
        || ! allFinite (h.DataDelay))
        return "holds numbers that are not finite";
    for (unsigned i = 0; i < h.DataDelay.elements; ++i)
        if (h.DataDelay.values[i] < 0.0f || h.DataDelay.values[i] > 0.05f * fs)
            return "delays beyond 50 ms";
    double energy = 0.0;
    for (unsigned i = 0; i < h.DataIR.elements; ++i)
        energy += static_cast<double> (h.DataIR.values[i]) * h.DataIR.values[i];
    // A sum of squares can reach infinity from finite values, so both zero and overflow count as
    // silent.
    if (! (energy > 0.0) || ! std::isfinite (energy))
        return "its impulse responses are silent";
    return {};
}

/** Whether the directions reach round the head: some ahead and behind, left and right. */
bool surroundsTheHead (MYSOFA_HRTF& h)
{
    bool ahead = false, behind = false, left = false, right = false;
    for (unsigned m = 0; m < h.M; ++m)
    {
        // Valid only after mysofa_tocartesian: each position is then x, y, z with x ahead and y
        // left.
        const float* c = h.SourcePosition.values + m * 3;
        // The 1e-3 margin keeps directions lying on an axis from counting for both sides.
        ahead |= c[0] > 1e-3f;
        behind |= c[0] < -1e-3f;
        left |= c[1] > 1e-3f;
        right |= c[1] < -1e-3f;
    }
    return ahead && behind && left && right;
}
} // namespace

SofaHrirs::SofaHrirs() = default;
SofaHrirs::~SofaHrirs() { release(); }

// The members start at their defaults, so the release() inside the assignment has nothing to free.
SofaHrirs::SofaHrirs (SofaHrirs&& other) noexcept { *this = std::move (other); }

SofaHrirs& SofaHrirs::operator= (SofaHrirs&& other) noexcept
{
    if (this != &other)
    {
        release();
        // Nulling the other's pointers keeps its destructor from freeing what this object now
        // owns.
        hrtf = std::exchange (other.hrtf, nullptr);
        lookup = std::exchange (other.lookup, nullptr);
        neighbourhood = std::exchange (other.neighbourhood, nullptr);
        scratch = std::move (other.scratch);
        numTaps = other.numTaps;
        rate = other.rate;
        leftFirst = other.leftFirst;
        radius = other.radius;
        why = std::move (other.why);
    }
    return *this;
}

void SofaHrirs::release()
{
    // The neighbourhood and lookup are built from the set, so they are freed before it.
    if (neighbourhood != nullptr)
        mysofa_neighborhood_free (neighbourhood);
    if (lookup != nullptr)
        mysofa_lookup_free (lookup);
    if (hrtf != nullptr)
        mysofa_free (hrtf);
    neighbourhood = nullptr;
    lookup = nullptr;
    hrtf = nullptr;
}

SofaHrirs SofaHrirs::read (const std::string& path, double sampleRate)
{
    SofaHrirs set;
    const auto fail = [&set] (std::string reason)
    {
        // Releasing on every failure keeps the all-or-nothing rule: a returned set holds either
        // everything or only its reason.
        set.release();
        set.why = std::move (reason);
        return std::move (set);
    };
    {
        // The stream lives in its own scope, so the file is closed before libmysofa opens it
        // again.
        std::ifstream file (path, std::ios::binary);
        if (! file)
            return fail ("cannot be opened");
        char signature[8] = {};
        file.read (signature, sizeof signature);
        // Nothing read is reported apart from a short or wrong signature.
        if (file.gcount() == 0)
            return fail ("an empty file");
        // The first eight bytes must match the fixed signature exactly, or libmysofa is never
        // asked to parse the file.
        if (file.gcount() < 8 || std::memcmp (signature, "\x89HDF\r\n\x1a\n", 8) != 0)
            return fail ("not a SOFA (HDF5) file");
    }
    if (! (sampleRate >= 8000.0 && sampleRate <= 768000.0))
        return fail ("a sample rate outside 8-768 kHz");

    int err = MYSOFA_OK;
    set.hrtf = mysofa_load (path.c_str(), &err);
    if (set.hrtf == nullptr || err != MYSOFA_OK)
    {
        // libmysofa frees what it read on failure, but not always the set itself.
        if (set.hrtf != nullptr)
            mysofa_free (std::exchange (set.hrtf, nullptr));
        return fail (libraryError (err != MYSOFA_OK ? err : MYSOFA_READ_ERROR));
    }
    // The layout is checked before mysofa_check and resampling, which would otherwise index arrays
    // of unproven size.
    if (auto problem = checkLayout (*set.hrtf); ! problem.empty())
        return fail (problem);
    if (const int checked = mysofa_check (set.hrtf); checked != MYSOFA_OK)
        return fail (libraryError (checked));
    // Receiver 0 is the left ear in SOFA; a set that stores them the other way round says so
    // by its ear positions (y points left).
    set.leftFirst = set.hrtf->ReceiverPosition.values[1] >= set.hrtf->ReceiverPosition.values[4];

    // A rate within 0.01 Hz of the file's is left as it is, so matching rates skip resampling.
    if (std::abs (set.hrtf->DataSamplingRate.values[0] - static_cast<float> (sampleRate)) > 0.01f)
        if (mysofa_resample (set.hrtf, static_cast<float> (sampleRate)) != MYSOFA_OK)
            return fail ("cannot be resampled to " + std::to_string (static_cast<int> (sampleRate)) + " Hz");
    // Resampling lengthens the responses by the ratio of the rates: from 8000 to 32000 Hz a
    // 16384-tap set becomes 65536 taps, the most this accepts.
    if (set.hrtf->N < 1 || set.hrtf->N > 4 * kMaxTaps || ! allFinite (set.hrtf->DataIR))
        return fail ("resampling left no usable responses");

    // The surround test, the lookup and filters all expect cartesian positions.
    mysofa_tocartesian (set.hrtf);
    if (! surroundsTheHead (*set.hrtf))
        return fail ("its directions do not surround the head");
    set.lookup = mysofa_lookup_init (set.hrtf);
    if (set.lookup == nullptr)
        return fail ("its directions cannot be searched");
    set.neighbourhood = mysofa_neighborhood_init (set.hrtf, set.lookup);
    if (set.neighbourhood == nullptr)
        return fail ("its directions have no neighbourhoods");

    set.numTaps = static_cast<int> (set.hrtf->N);
    set.rate = sampleRate;
    // Directions are scaled to this radius before lookup, so they land on the sphere the
    // measurements lie on; the floor of 1e-3 keeps it from being zero.
    set.radius = std::max (set.lookup->radius_max, 1e-3f);
    // Room for both receivers' responses, one after the other, as mysofa_interpolate writes them.
    set.scratch.assign (static_cast<std::size_t> (set.hrtf->N) * 2u, 0.0f);
    set.why.clear();
    return set;
}

unsigned SofaHrirs::directions() const { return hrtf != nullptr ? hrtf->M : 0u; }

void SofaHrirs::measuredDirection (unsigned i, float& x, float& y, float& z) const
{
    x = y = z = 0.0f;
    if (hrtf == nullptr || i >= hrtf->M)
        return;
    // The positions are already cartesian, so normalising gives the unit vector even when the set
    // was measured at some distance.
    const float* c = hrtf->SourcePosition.values + i * 3u;
    const float length = std::sqrt (c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    if (length > 0.0f)
    {
        x = c[0] / length;
        y = c[1] / length;
        z = c[2] / length;
    }
}

void SofaHrirs::filters (float x, float y, float z, float* left, float* right, float& delayLeft, float& delayRight)
{
    const auto n = static_cast<std::size_t> (numTaps);
    delayLeft = delayRight = 0.0f;
    if (hrtf == nullptr)
    {
        std::fill (left, left + n, 0.0f);
        std::fill (right, right + n, 0.0f);
        return;
    }
    const float length = std::sqrt (x * x + y * y + z * z);
    float c[3] = { 1.0f, 0.0f, 0.0f };
    if (length > 0.0f && std::isfinite (length))
    {
        c[0] = x / length * radius;
        c[1] = y / length * radius;
        c[2] = z / length * radius;
    }
    else
        c[0] = radius;

    float delays[2] = { 0.0f, 0.0f };
    const int nearest = mysofa_lookup (lookup, c);
    // With no nearest measurement, both ears get silence.
    if (nearest < 0)
    {
        std::fill (left, left + n, 0.0f);
        std::fill (right, right + n, 0.0f);
        return;
    }
    int* neighbours = mysofa_neighborhood (neighbourhood, nearest);
    mysofa_interpolate (hrtf, c, nearest, neighbours, scratch.data(), delays);
    const float* first = scratch.data();
    const float* second = scratch.data() + n;
    // Receiver 0 comes first in scratch; leftFirst decides which output it goes to.
    std::copy (first, first + n, leftFirst ? left : right);
    std::copy (second, second + n, leftFirst ? right : left);
    // libmysofa gives delays in seconds; times the rate they are samples, so 0.0005 s at 48000 Hz
    // is 24 samples.
    delayLeft = (leftFirst ? delays[0] : delays[1]) * static_cast<float> (rate);
    delayRight = (leftFirst ? delays[1] : delays[0]) * static_cast<float> (rate);
}
} // namespace nuvarel
