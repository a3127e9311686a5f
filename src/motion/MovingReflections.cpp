#include "MovingReflections.h"
#include "ResponseLevel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nuvarel
{
struct MovingReflections::Path
{
    // Where and how loud the response plays it.
    double builtLength = 0.0;
    double builtDelay = 0.0;
    std::int64_t builtDelaySamples = 0;
    std::array<double, 8> builtGain {};
};

struct MovingReflections::Line
{
    int source = 0; // the input history it hears
    int microphone = 0;
    std::vector<Path> paths;
    std::size_t numPaths = 0;
    std::array<std::array<brevalo::Biquad, 2>, 8> bands {};
    int numSections = 2;
    ResponseShaper::Filters wet;
    bool active = false;  // it follows reflections of the current anchor
    bool ringing = false; // its filters still sound from reflections that left
    int output = 0;       // the channel it adds to
    float outputGain = 1.0f;
    PathTimeline timeline;
    // kMaxPaths x PathTimeline::kValues, then the direct path's length (its gains unused): the
    // distance the Physical level law plays the wet signal at, moving with the reflections.
    std::vector<double> frame;
};

namespace
{
constexpr int kMean = 2; // the history of the inputs' mean

inline double runSection (brevalo::Biquad& s, double x) noexcept
{
    const double y = s.b0 * x + s.z1;
    s.z1 = s.b1 * x - s.a1 * y + s.z2;
    s.z2 = s.b2 * x - s.a2 * y;
    return y;
}

void takeCoefficients (brevalo::Biquad& section, const brevalo::Biquad& built) noexcept
{
    section.b0 = built.b0;
    section.b1 = built.b1;
    section.b2 = built.b2;
    section.a1 = built.a1;
    section.a2 = built.a2;
}

double square (double x) noexcept { return x * x; }

double distanceBetween (double ax, double ay, double az, double bx, double by, double bz) noexcept
{
    return std::sqrt ((ax - bx) * (ax - bx) + (ay - by) * (ay - by) + (az - bz) * (az - bz));
}
} // namespace

MovingReflections::MovingReflections() = default;

MovingReflections::~MovingReflections() { freeHeld(); }

void MovingReflections::freeHeld() noexcept
{
    // Nothing plays: the anchors the audio side took are freed here, not queued back.
    delete current;
    delete pending;
    for (std::size_t i = 0; i < numHeldBack; ++i)
        delete heldBack[i];
    current = pending = nullptr;
    numHeldBack = 0;
}

void MovingReflections::retire (const Anchor* anchor) noexcept
{
    // Anything held back goes first, in order; the queue empties at the worker's next look.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < numHeldBack; ++i)
        if (! handover.retire (heldBack[i]))
            heldBack[kept++] = heldBack[i];
    numHeldBack = kept;
    if (anchor == nullptr || handover.retire (anchor))
        return;
    if (numHeldBack < kMaxHeldBack)
        heldBack[numHeldBack++] = anchor;
    // Else the worker has not looked for sixteen anchors' time: this one is left unfreed
    // rather than freed on the audio thread.
}

void MovingReflections::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    channels = std::clamp (numChannels, 1, 2);
    maxBlock = std::max (1, maximumBlockSize);
    const auto needed = static_cast<int> (std::ceil (kMaxDelaySeconds * rate)) + maxBlock + 8;
    capacity = 1;
    while (capacity < needed)
        capacity <<= 1;
    histories.assign (3, std::vector<float> (static_cast<std::size_t> (capacity), 0.0f));
    silencer.clear();
    for (auto& history : histories)
        silencer.add (history.data(), history.size());
    written = 0;
    lines.assign (2, Line {});
    for (auto& line : lines)
    {
        line.paths.resize (MotionAnchor::kMaxPaths);
        line.frame.resize ((MotionAnchor::kMaxPaths + 1) * PathTimeline::kValues);
        line.timeline.prepare (MotionAnchor::kMaxPaths + 1,
                               static_cast<std::int64_t> (std::lround (MotionSchedule::kMinLagSeconds * rate)));
    }
    schedule.prepare (rate, maxBlock);
    leavingFades.prepare (maxBlock, MotionAnchor::kMaxPaths * 2);
    lineOut.assign (static_cast<std::size_t> (maxBlock), 0.0f);
    twinOut.assign (static_cast<std::size_t> (maxBlock), 0.0f);
    // What played before the prepare is gone; a pending anchor is kept for its response.
    delete current;
    current = nullptr;
    for (std::size_t i = 0; i < numHeldBack; ++i)
        delete heldBack[i];
    numHeldBack = 0;
    moved = leaving = false;
    wetScaleNow = 1.0;
    jumped = false;
}

void MovingReflections::publish (std::shared_ptr<const MotionAnchor> anchor, std::uint64_t tag)
{
    collectRetired();
    auto item = std::make_unique<Anchor>();
    item->anchor = std::move (anchor);
    item->tag = tag;
    handover.publish (std::move (item)).reset();
}

void MovingReflections::collectRetired()
{
    while (handover.popRetired() != nullptr)
    {
    }
}

void MovingReflections::reset() noexcept
{
    beginReset();
    clearSome (std::numeric_limits<std::size_t>::max());
}

void MovingReflections::beginReset() noexcept
{
    silencer.start();
    for (auto& line : lines)
    {
        for (auto& bandSections : line.bands)
            for (auto& section : bandSections)
                section.z1 = section.z2 = 0.0;
        for (auto& section : line.wet.sections)
            section.z1 = section.z2 = 0.0;
        line.ringing = false;
    }
}

void MovingReflections::activate (const Anchor* next, const PartitionLayout& layout, std::int64_t playhead) noexcept
{
    if (current != next)
        retire (current);
    current = next;
    moved = leaving = false;
    // A line's filters keep ringing out what it last played, whatever comes next.
    for (auto& line : lines)
    {
        line.active = false;
        line.numPaths = 0;
    }
    twinLines = false;
    if (current == nullptr || current->anchor == nullptr)
        return;
    const auto& anchor = *current->anchor;
    const int numLines = anchor.pair ? 2 : channels;
    for (int l = 0; l < numLines; ++l)
    {
        auto& line = lines[static_cast<std::size_t> (l)];
        line.active = true;
        line.microphone = anchor.pair ? l : 0;
        line.source = anchor.pair ? (channels == 2 ? kMean : 0) : l;
        // A mono setup plays the mean of the pair.
        line.output = anchor.pair && channels == 1 ? 0 : l;
        line.outputGain = anchor.pair && channels == 1 ? 0.5f : 1.0f;
        const auto& mic = anchor.microphones[static_cast<std::size_t> (line.microphone)];
        line.numPaths = std::min (mic.paths.size(), line.paths.size());
        for (std::size_t p = 0; p < line.numPaths; ++p)
        {
            auto& path = line.paths[p];
            path.builtLength = mic.builtLength[p];
            path.builtDelay = mic.builtDelay[p];
            path.builtDelaySamples = static_cast<std::int64_t> (mic.builtDelay[p]);
            anchor.gainsAt (line.microphone, p, path.builtLength, path.builtGain.data());
            auto* values = line.frame.data() + p * PathTimeline::kValues;
            values[0] = path.builtLength;
            std::copy (path.builtGain.begin(), path.builtGain.end(), values + 1);
        }
        auto* direct = line.frame.data() + line.numPaths * PathTimeline::kValues;
        std::fill (direct, direct + PathTimeline::kValues, 0.0);
        direct[0] = anchor.levelDistance;
        line.timeline.start (static_cast<int> (line.numPaths) + 1, line.frame.data(), playhead);
        // The filters keep their state: what the last anchor left in them rings out.
        for (std::size_t b = 0; b < 8; ++b)
            for (std::size_t s = 0; s < 2; ++s)
                takeCoefficients (line.bands[b][s], anchor.bands.sections[b][s]);
        line.numSections = anchor.bands.numSections;
        for (std::size_t s = 0; s < 2; ++s)
            takeCoefficients (line.wet.sections[s], anchor.wetFilters.sections[s]);
        line.wet.count = anchor.wetFilters.count;
    }
    twinLines = ! anchor.pair && numLines == 2;
    // The part of the convolution that plays each reflection, for its fade when a newer
    // response takes over.
    leavingFades.restart();
    // A jump is told against the anchor followed: one seen before this anchor was built is
    // served by it (a restore's build, say) and must not make the next walk a rebuild. A
    // jump still standing against this anchor is seen again at the next call.
    jumpSeen = false;
    jumped.store (false, std::memory_order_release);
    std::size_t index = 0;
    for (const auto& line : lines)
        for (std::size_t p = 0; line.active && p < line.numPaths; ++p, ++index)
            leavingFades.assignPath (index, line.paths[p].builtDelay, layout);
    for (int m = 0; m < 2; ++m)
        target[static_cast<std::size_t> (m)] = anchor.microphonePlacement (anchor.settings, m);
    targetSettings = anchor.settings;
    // The positions moved on while this anchor was built and faded in: its first step is
    // measured as if it had taken the whole window, so catching up is not a jump.
    lastFrameSeen = playhead - static_cast<std::int64_t> (kSpeedWindowSeconds * rate);
    schedule.restart();
}

void MovingReflections::follow (const RoomSettings& now, int numSamples) noexcept
{
    const auto& anchor = *current->anchor;
    if (! anchor.sameRoomShape (now))
        return; // another room: the owner builds it
    std::array<RoomPlacement, 2> next {};
    double step = 0.0;
    for (int m = 0; m < anchor.numMicrophones; ++m)
    {
        const auto mi = static_cast<std::size_t> (m);
        next[mi] = anchor.microphonePlacement (now, m);
        const auto& was = target[mi];
        step =
            std::max ({ step,
                        distanceBetween (next[mi].sourceX, next[mi].sourceY, next[mi].sourceZ, was.sourceX, was.sourceY,
                                         was.sourceZ),
                        distanceBetween (next[mi].micX, next[mi].micY, next[mi].micZ, was.micX, was.micY, was.micZ) });
    }
    if (step == 0.0)
        return;

    const std::int64_t seenAt = written - numSamples; // this call's first sample
    const double since = static_cast<double> (std::max<std::int64_t> (seenAt - lastFrameSeen, numSamples));
    const double window = std::min (since, kSpeedWindowSeconds * rate) / rate;
    if (jumpSeen || step / window > kMaxSpeed)
    {
        // Held where it was until the room built at the new place takes over; told once.
        if (! jumpSeen)
            jumped.store (true, std::memory_order_release);
        jumpSeen = true;
        schedule.restart();
        return;
    }
    bool holding = true;
    for (const auto& line : lines)
        holding = holding && (! line.active || line.timeline.isHolding());
    // The rhythm is read from the positions as the controller moves them: a pair's microphones,
    // placed across the line to the source, turn as it moves and would bend it.
    const auto travelled =
        std::sqrt (square (now.sourceX - targetSettings.sourceX) + square (now.sourceY - targetSettings.sourceY)
                   + square (now.sourceZ - targetSettings.sourceZ) + square (now.micX - targetSettings.micX)
                   + square (now.micY - targetSettings.micY) + square (now.micZ - targetSettings.micZ)
                   + square (now.distance - targetSettings.distance));
    const auto playAt = schedule.playTime (seenAt, travelled > 0.0 ? travelled : step, holding);
    for (auto& line : lines)
    {
        // A twin renders from its first line's timeline.
        if (! line.active || (twinLines && &line != &lines[0]))
            continue;
        const auto& placement = next[static_cast<std::size_t> (line.microphone)];
        const auto& mic = anchor.microphones[static_cast<std::size_t> (line.microphone)];
        double* values = line.timeline.frameToFill (playAt, seenAt);
        for (std::size_t p = 0; p < line.numPaths; ++p)
        {
            double* path = values + p * PathTimeline::kValues;
            path[0] = mic.paths[p].length (placement);
            anchor.gainsAt (line.microphone, p, path[0], path + 1);
        }
        double* direct = values + line.numPaths * PathTimeline::kValues;
        std::fill (direct, direct + PathTimeline::kValues, 0.0);
        if (anchor.levelDistance > 0.0)
            direct[0] = ResponseLevel::directDistance (placementFor (now, anchor.preset));
        line.timeline.commit (seenAt);
    }
    target = next;
    targetSettings = now;
    lastFrameSeen = seenAt;
    moved = true;
}

// Most of a movement's cost: also compiled for wider vector units (the eight bands side by
// side) and picked when the library loads, as the convolution's multiply-adds are.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__)                             \
    && ! defined(__SANITIZE_THREAD__)
__attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#endif
void MovingReflections::render (Line& line, Line* twin, std::size_t firstPath, int numSamples, bool fading,
                                bool withPaths) noexcept
{
    const auto& history = histories[static_cast<std::size_t> (line.source)];
    // A twin hears another input through the same reflections: one timeline and one set of
    // interpolation weights serve both.
    const auto& twinHistory = histories[static_cast<std::size_t> (twin != nullptr ? twin->source : line.source)];
    const auto mask = static_cast<std::int64_t> (capacity - 1);
    const double samplesPerMetre = rate * MotionAnchor::kSecondsPerMetre;
    const double longest = static_cast<double> (capacity - maxBlock - 4);
    const std::int64_t blockStart = written - numSamples;
    const auto read = [mask] (const std::vector<float>& h, std::int64_t at)
    { return static_cast<double> (h[static_cast<std::size_t> (at & mask)]); };
    for (int i = 0; i < numSamples; ++i)
    {
        const std::int64_t n = blockStart + i; // the input sample heard now
        std::array<double, 8> lanes {}, twinLanes {};
        const double* now = line.timeline.next (n);
        const std::size_t numPaths = withPaths ? line.numPaths : 0;
        for (std::size_t p = 0; p < numPaths; ++p)
        {
            const auto& path = line.paths[p];
            const double length = now[p * PathTimeline::kValues];
            const double* gain = now + p * PathTimeline::kValues + 1;
            // Built where the response has it, moved by the change in the path's length: in
            // place, exactly the response's sample.
            const double delay =
                std::clamp (path.builtDelay + (length - path.builtLength) * samplesPerMetre, 1.0, longest);
            const double whole = std::floor (delay);
            const double f = delay - whole;
            const std::int64_t at = n - static_cast<std::int64_t> (whole);
            // Third-order Lagrange through the four samples around the delay.
            const double wNewer = -f * (f - 1.0) * (f - 2.0) / 6.0;
            const double w0 = (f + 1.0) * (f - 1.0) * (f - 2.0) * 0.5;
            const double w1 = -(f + 1.0) * f * (f - 2.0) * 0.5;
            const double w2 = (f + 1.0) * f * (f - 1.0) / 6.0;
            const double fade = fading ? leavingFades.gain (firstPath + p, i) : 1.0;
            const auto addTo = [&] (std::array<double, 8>& into, const std::vector<float>& h)
            {
                const double moving =
                    wNewer * read (h, at + 1) + w0 * read (h, at) + w1 * read (h, at - 1) + w2 * read (h, at - 2);
                const double built = read (h, n - path.builtDelaySamples);
                for (std::size_t b = 0; b < 8; ++b)
                    into[b] += fade * (gain[b] * moving - path.builtGain[b] * built);
            };
            addTo (lanes, history);
            if (twin != nullptr)
                addTo (twinLanes, twinHistory);
        }
        const auto filtered = [] (Line& l, const std::array<double, 8>& bandLanes)
        {
            double sum = 0.0;
            for (std::size_t b = 0; b < 8; ++b)
            {
                double y = runSection (l.bands[b][0], bandLanes[b]);
                if (l.numSections == 2)
                    y = runSection (l.bands[b][1], y);
                sum += y;
            }
            for (int s = 0; s < l.wet.count; ++s)
                sum = runSection (l.wet.sections[static_cast<std::size_t> (s)], sum);
            return static_cast<float> (sum);
        };
        lineOut[static_cast<std::size_t> (i)] = filtered (line, lanes);
        if (twin != nullptr)
            twinOut[static_cast<std::size_t> (i)] = filtered (*twin, twinLanes);
    }
}

void MovingReflections::process (const float* const* inputs, float* const* outputs, int numSamples,
                                 const RoomSettings& now, const ConvolutionEngine& engine) noexcept
{
    if (histories.empty() || numSamples <= 0)
        return;
    if (! silencer.done())
        silencer.clearSome (std::numeric_limits<std::size_t>::max());
    // Record what the reflections will hear: each input and their mean.
    const auto mask = static_cast<std::int64_t> (capacity - 1);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto at = static_cast<std::size_t> ((written + i) & mask);
        const float left = inputs[0][i];
        const float right = channels == 2 ? inputs[1][i] : left;
        histories[0][at] = left;
        histories[1][at] = right;
        histories[kMean][at] = 0.5f * (left + right);
    }
    written += numSamples;
    const std::int64_t blockStart = written - numSamples;

    retire (nullptr); // what a full queue held back
    while (const auto* incoming = handover.take())
    {
        retire (pending);
        pending = incoming;
    }

    const auto plays = [&engine] (const Anchor* anchor)
    {
        // Taken over everywhere: the head and every level play its response.
        for (int c = 0; c < engine.layout().numComponents(); ++c)
        {
            const auto fade = engine.componentFade (c);
            if (fade.tag != anchor->tag || fade.fading)
                return false;
        }
        return true;
    };

    if (current != nullptr && ! leaving && engine.componentFade (0).tag != current->tag)
    {
        // A newer response took over. Nothing moved: its reflections are the ones taken away.
        if (moved)
            leaving = true;
        else
            activate (nullptr, engine.layout(), blockStart);
    }
    if (current == nullptr && pending != nullptr && plays (pending))
    {
        activate (pending, engine.layout(), blockStart);
        pending = nullptr;
    }

    if (current != nullptr && ! leaving)
        follow (now, numSamples);
    // Moved or leaving, the reflections add their change; at rest they add exactly nothing.
    const bool contributing = current != nullptr && (moved || leaving);
    const bool allOut = leaving && leavingFades.update (engine, current->tag, numSamples);
    const auto addOut = [&] (Line& line, const std::vector<float>& out, bool withPaths)
    {
        float loudest = 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto v = out[static_cast<std::size_t> (i)];
            outputs[line.output][i] += line.outputGain * v;
            loudest = std::max (loudest, std::abs (v));
        }
        line.ringing = withPaths || loudest > 1.0e-9f;
    };
    std::size_t firstPath = 0;
    if (twinLines && contributing)
    {
        // One input's reflections are the other's: both rendered in one pass.
        render (lines[0], &lines[1], 0, numSamples, leaving, true);
        addOut (lines[0], lineOut, true);
        addOut (lines[1], twinOut, true);
    }
    else
    {
        for (auto& line : lines)
        {
            const bool withPaths = contributing && line.active;
            if (withPaths || line.ringing)
            {
                render (line, nullptr, firstPath, numSamples, leaving, withPaths);
                addOut (line, lineOut, withPaths);
            }
            firstPath += line.numPaths;
        }
    }
    if (allOut)
        activate (nullptr, engine.layout(), blockStart);

    const auto early = engine.componentFade (0).tag;
    if (current != nullptr && current->tag == early && current->anchor != nullptr)
        wetScaleNow = current->anchor->levelDistance > 0.0
                          ? lines[0].timeline.valueNow (lines[0].numPaths * PathTimeline::kValues)
                          : 1.0;
    else if (pending != nullptr && pending->tag == early && pending->anchor != nullptr)
        wetScaleNow = pending->anchor->levelDistance > 0.0 ? pending->anchor->levelDistance : 1.0;
}
} // namespace nuvarel
