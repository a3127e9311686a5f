/*
 * Convolves one or two input lanes with a prepared response into the configured outputs, splitting
 * the response into a directly computed head and FFT levels, each run as a Component. process()
 * cuts the host's block into stretches that never cross a tick, writes each stretch into the input
 * history, mixes every component's output for it and, at each tick boundary, lets every FftLevel
 * do its scheduled share of transforms and multiply-adds. Responses come from a worker through
 * publish(), which measures each against the one before, and the audio thread takes them in
 * receive() at the start of each process() call; each component then cross-fades to the newest on
 * its own schedule. Retired responses go back through the handover, and collectRetired() or
 * publish() frees them on the worker side. Resets zero the clock at once and silence the history's
 * memory either immediately or in pieces through clearSome().
 */
#include "nuvarel/ConvolutionEngine.h"

#include "nuvarel/ClearInPieces.h"
#include "nuvarel/ResponseHandover.h"
#include "Component.h"
#include "FftLevel.h"
#include "InputHistory.h"
#include "LiveResponses.h"
#include "ResponseRouting.h"
#include "ScopedFlushDenormals.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace nuvarel
{
namespace
{
// Work happens on ticks: after every headLength-th sample of the engine's own count.
constexpr int tickLength = PartitionLayout::headLength;
} // namespace

// All engine state behind the public class; build() sizes every buffer up front, and the
// audio-thread functions below only index into them without resizing.
struct ConvolutionEngine::State
{
    Config config;
    PartitionLayout layout;
    std::vector<FftLevel> levels;
    std::vector<Component> components; // [0]: head, [1 + l]: level l
    InputHistory history;
    FftLevel::Scratch scratch;
    std::array<AlignedFloats, 2> gains; // this stretch's fade: new, old
    std::int64_t now = 0;               // samples since prepare() or reset()
    ClearInPieces silencer;             // the history's memory: input ring, sums, outputs
    int maxPaths = 1;                   // paths a response can need: lanes times outputs

    ResponseHandover handover;
    LiveResponses live { handover };
    const PublishedResponse* latest = nullptr; // the newest taken: every component moves to it

    // Worker side: the response published last, to tell the next one how alike they are.
    // Its memory stays with the audio side until it is retired; then it is kept here.
    const PublishedResponse* previous = nullptr;
    std::unique_ptr<const PublishedResponse> previousKept;

    // --- set-up -----------------------------------------------------------------------

    void build (const Config& c)
    {
        // Checked before any member changes, so a throw here leaves the engine as it was.
        if (c.numInputs < 1 || c.numInputs > 2 || c.numOutputs < 1 || c.numOutputs > ResponseRouting::maxOutputs
            || c.crossfadeLength < 0)
            throw std::invalid_argument ("the engine needs 1 or 2 inputs, 1 to 8 outputs, and a fade of 0 or more");
        config = c;
        layout = PartitionLayout (c.maxResponseLength, c.maxPartition);
        const auto& cut = layout.levels();
        const int lanes = c.numInputs;
        maxPaths = lanes * c.numOutputs;

        // Everything is sized by the largest partition, or by one tick when no level is larger:
        // the history keeps four such blocks, and the scratch holds one transform of twice that
        // length.
        int largest = tickLength;
        for (const auto& l : cut)
            largest = std::max (largest, l.partition);
        history.prepare (lanes, 4 * largest, tickLength, largest);
        scratch.time.assign (static_cast<std::size_t> (2 * largest), 0.0f);
        scratch.complex.assign (static_cast<std::size_t> (2 * largest + 2), 0.0f);
        for (auto& g : gains)
            g.assign (tickLength, 0.0f);

        levels.clear();
        levels.reserve (cut.size());
        for (std::size_t i = 0; i < cut.size(); ++i)
            levels.emplace_back (cut[i], static_cast<int> (i), lanes, maxPaths, c.crossfadeLength);

        live.clear();
        latest = nullptr;
        previous = nullptr;
        previousKept.reset();
        // Component ci gets level ci - 1, so index 0 is the head. Both slots are sized for
        // maxPaths, because any response routed onto them may need that many paths.
        components.assign (static_cast<std::size_t> (layout.numComponents()), Component {});
        for (std::size_t ci = 0; ci < components.size(); ++ci)
        {
            auto& component = components[ci];
            component.level = static_cast<int> (ci) - 1;
            for (auto& slot : component.slots)
            {
                if (component.level < 0)
                {
                    // Head slots need no spectra: renderHead computes their output for one
                    // stretch, at most a tick long, directly.
                    slot.headRun.assign (static_cast<std::size_t> (maxPaths), AlignedFloats (tickLength));
                    continue;
                }
                const auto& level = levels[static_cast<std::size_t> (component.level)];
                slot.paths.resize (static_cast<std::size_t> (maxPaths));
                for (auto& path : slot.paths)
                {
                    for (auto* acc : { &path.accRe, &path.accIm })
                        for (auto& spectrum : *acc)
                            spectrum.assign (static_cast<std::size_t> (level.binStride()), 0.0f);
                    path.out.assign (static_cast<std::size_t> (2 * level.partition()), 0.0f);
                }
            }
        }
        // Registers every buffer whose stale content would be heard after a restart: the input
        // ring and each level path's sums and outputs. Head runs are refilled from zero each
        // stretch, so they are left out.
        silencer.clear();
        for (int lane = 0; lane < history.numLanes(); ++lane)
            silencer.add (history.storage (lane), history.storageSize (lane));
        for (auto& component : components)
            for (auto& slot : component.slots)
                for (auto& path : slot.paths)
                {
                    for (auto* acc : { &path.accRe, &path.accIm })
                        for (auto& spectrum : *acc)
                            silencer.add (spectrum.data(), spectrum.size());
                    silencer.add (path.out.data(), path.out.size());
                }
        clearHistory();
    }

    /** The history's clock and schedule back to sample 0; its memory is silenced by the
        silencer, at once or in pieces. */
    void restartHistory() noexcept
    {
        now = 0;
        for (auto& component : components)
        {
            component.fadeStart = 0;
            for (auto& slot : component.slots)
            {
                slot.joinTick = 0;
                slot.finishTick = 0;
            }
        }
        // This only starts the clear. clearHistory, reset() or the next process() completes it,
        // and clearSome() can advance it in between.
        silencer.start();
    }

    void clearHistory() noexcept
    {
        restartHistory();
        silencer.clearSome (std::numeric_limits<std::size_t>::max());
        // The spectra keep stale data: blocks before sample 0 are skipped, not read.
    }

    // --- responses (worker) -------------------------------------------------------------

    void collectRetired()
    {
        // Each retired response is freed as the loop moves on, except the one last published,
        // which publish() still needs in order to measure the next one against it.
        while (auto retired = handover.popRetired())
            if (retired.get() == previous)
                previousKept = std::move (retired);
    }

    void publish (std::unique_ptr<const PreparedResponse> response, std::uint64_t tag)
    {
        // Collected first so that, if the audio side has already let go of the previous response,
        // its memory moves into previousKept and stays valid for the similarity pass below.
        collectRetired();
        auto published = std::make_unique<PublishedResponse>();
        published->tag = tag;
        // Gives one similarity per component of the layout. The first response published after
        // build() gets none, and similarityOf then answers 1.
        if (previous != nullptr)
            for (int c = 0; c < layout.numComponents(); ++c)
                published->similarity.push_back (PreparedResponse::similarity (*response, *previous->response, c));
        published->response = std::move (response);
        const auto* next = published.get();
        // One never taken comes back here (it can only be the previous one) and is freed.
        handover.publish (std::move (published)).reset();
        // The old previous is no longer needed. If it was retired and kept, it is freed here;
        // otherwise the audio side still holds it, and a later collectRetired() frees it.
        previousKept.reset();
        previous = next;
    }

    // --- responses (audio thread) -----------------------------------------------------

    void receive() noexcept
    {
        live.retryRetiring();
        // A new response is taken only while LiveResponses can hold one more, so an incoming one
        // waits in the handover while too many are live.
        if (live.hasRoomForOneMore())
        {
            if (const auto* incoming = handover.take())
            {
                // A response prepared for another layout cannot run in these components, so it
                // goes straight back to the worker.
                if (incoming->response->layout() != layout)
                {
                    live.retire (incoming);
                }
                else
                {
                    // The engine's own hold moves to the incoming response. Components still
                    // playing the old one keep it alive through their slots until their fades end.
                    live.hold (incoming);
                    live.release (latest);
                    latest = incoming;
                }
            }
        }
        if (latest == nullptr)
            return;
        // Components in mid-fade are skipped. One that ends its fade catches up with latest on a
        // later process() call, so quick successive publishes can leave components on different
        // responses for a while.
        for (std::size_t c = 0; c < components.size(); ++c)
        {
            auto& component = components[c];
            if (component.fading < 0
                && component.slots[static_cast<std::size_t> (component.current)].published != latest)
                startFade (static_cast<int> (c));
        }
    }

    void startFade (int c) noexcept
    {
        auto& component = components[static_cast<std::size_t> (c)];
        // With no response playing, the new one goes into the current slot itself, and the other,
        // empty slot stands in as the fading side.
        const bool silentBefore = component.slots[static_cast<std::size_t> (component.current)].published == nullptr;
        const int next = silentBefore ? component.current : 1 - component.current;
        auto& slot = component.slots[static_cast<std::size_t> (next)];
        live.hold (latest);
        slot.published = latest;
        slot.routing = ResponseRouting::of (slot.response(), history.numLanes(), config.numOutputs);

        if (now == 0)
        {
            // Nothing heard since the start: the new response takes over in full at once.
            if (! silentBefore)
                retireSlot (component.slots[static_cast<std::size_t> (component.current)]);
            slot.joinTick = 0;
            slot.finishTick = 0;
            component.current = next;
            component.fadeStart = 0;
            return;
        }
        // Otherwise the layout gives, for this component, the ticks from which the new slot's bulk
        // and finishing work begin and the first sample of its output; the old slot keeps running
        // until fadeStart + crossfadeLength.
        slot.joinTick = layout.joinTick (c, now);
        slot.finishTick = layout.finishTick (c, now);
        component.fadeStart = layout.takeOverSample (c, now);
        // A fade from silence uses similarity 1; otherwise the worker's measure for this component
        // picks the law.
        component.similarity = silentBefore ? 1.0f : latest->similarityOf (c);
        component.fading = silentBefore ? 1 - next : component.current; // a silent old side fades from nothing
        component.current = next;
    }

    void retireSlot (Component::Slot& slot) noexcept
    {
        live.release (slot.published);
        slot.published = nullptr;
    }

    void finishFade (Component& component) noexcept
    {
        retireSlot (component.slots[static_cast<std::size_t> (component.fading)]);
        component.fading = -1;
    }

    void finishDueFades() noexcept
    {
        // A fade ends once the clock passes its last faded sample. For example, with fadeStart
        // 1000 and length 256 it ends when now reaches 1256; fadeGains already gave the new side
        // gain 1 at sample 1255.
        for (auto& component : components)
            if (component.fading >= 0 && now >= component.fadeStart + config.crossfadeLength)
                finishFade (component);
    }

    // --- the work of one tick ----------------------------------------------------------

    void tick (std::int64_t k) noexcept
    {
        // Component l + 1 belongs to level l, and each level does the part of its schedule that
        // falls on tick k.
        for (std::size_t l = 0; l < levels.size(); ++l)
            levels[l].runTick (components[l + 1], k, history, scratch);
    }

    // --- per sample ---------------------------------------------------------------------

    void renderHead (Component::Slot& slot, int count) noexcept
    {
        for (int p = 0; p < slot.routing.numPaths; ++p)
        {
            const auto& route = slot.routing.paths[static_cast<std::size_t> (p)];
            // The taps are stored reversed, so run[i] is the sum over k of taps[k] * x[i + k]: a
            // direct convolution of the head, with no block latency.
            const float* taps = slot.response().headReversed (route.channel);
            const float* x = history.window (route.lane, now);
            float* run = slot.headRun[static_cast<std::size_t> (p)].data();
            std::fill (run, run + count, 0.0f);
            for (int k = 0; k < tickLength; ++k)
            {
                const float h = taps[k];
                for (int i = 0; i < count; ++i)
                    run[i] += h * x[i + k];
            }
        }
    }

    const float* pathOutput (const Component& component, const Component::Slot& slot, int path) const noexcept
    {
        if (component.level < 0)
            return slot.headRun[static_cast<std::size_t> (path)].data();
        const auto n = levels[static_cast<std::size_t> (component.level)].partition();
        // Level output is double-buffered by block parity. For example, with n = 256 and now =
        // 600, block 2 is even, so the read starts 88 samples into the first half.
        const std::int64_t block = now / n;
        return slot.paths[static_cast<std::size_t> (path)].out.data() + (block & 1) * n + (now - block * n);
    }

    void addSlot (float* const* outputs, int offset, int count, const Component& component, const Component::Slot& slot,
                  const float* gain) const noexcept
    {
        for (int o = 0; o < config.numOutputs; ++o)
        {
            float* y = outputs[o] + offset;
            // Each output sums its terms' path outputs, each multiplied by the term's sign, so one
            // path can feed several outputs.
            for (int t = 0; t < slot.routing.numTerms[static_cast<std::size_t> (o)]; ++t)
            {
                const auto& term = slot.routing.terms[static_cast<std::size_t> (o)][static_cast<std::size_t> (t)];
                const float* x = pathOutput (component, slot, term.path);
                if (gain == nullptr)
                    for (int i = 0; i < count; ++i)
                        y[i] += term.sign * x[i];
                else
                    for (int i = 0; i < count; ++i)
                        y[i] += term.sign * gain[i] * x[i];
            }
        }
    }

    void render (float* const* outputs, int offset, int count) noexcept
    {
        // Heads are computed before the outputs are cleared below. Level outputs already sit in
        // their slots' out buffers from earlier ticks.
        for (auto& component : components)
            if (component.level < 0)
                for (int s = 0; s < 2; ++s)
                    if (component.isRunning (s))
                        renderHead (component.slots[static_cast<std::size_t> (s)], count);

        // The outputs may be the inputs' buffers: the input is in the history by now.
        for (int o = 0; o < config.numOutputs; ++o)
            std::fill (outputs[o] + offset, outputs[o] + offset + count, 0.0f);
        for (auto& component : components)
        {
            // Outside a fade, or before it starts, one slot plays at unity gain with no gain
            // arrays. An empty sole slot, as before the first response, adds nothing.
            if (const int sole = component.soleSlot (now, count); sole >= 0)
            {
                const auto& slot = component.slot (sole);
                if (slot.published != nullptr)
                    addSlot (outputs, offset, count, component, slot, nullptr);
                continue;
            }
            // During a fade, gains[0] holds the per-sample gains of the new side and gains[1]
            // those of the old. A side that is empty, as when fading in from silence, is skipped
            // by isRunning.
            component.fadeGains (now, count, config.crossfadeLength, gains[0].data(), gains[1].data());
            for (int s : { component.current, component.fading })
                if (component.isRunning (s))
                    addSlot (outputs, offset, count, component, component.slots[static_cast<std::size_t> (s)],
                             gains[s == component.current ? 0 : 1].data());
        }
    }

    void process (const float* const* inputs, float* const* outputs, int numSamples) noexcept
    {
        // Denormals are flushed for the whole call, tick work included.
        const ScopedFlushDenormals flushDenormals;
        // A reset spread over calls that is not finished yet finishes here: the history is
        // silent before anything is heard from it.
        if (! silencer.done())
            silencer.clearSome (std::numeric_limits<std::size_t>::max());
        receive();
        for (int done = 0; done < numSamples;)
        {
            // Stretches end at tick boundaries, so a tick's work runs exactly when its last sample
            // is in the history. For example, with a 64-sample tick and now = 100, a 200-sample
            // call is cut into 28, 64, 64 and 44.
            const int count = std::min (numSamples - done, tickLength - static_cast<int> (now % tickLength));
            history.write (inputs, done, count, now);
            render (outputs, done, count);
            now += count;
            done += count;
            // Tick k runs once sample k * tickLength - 1 has been rendered, so its work serves
            // later stretches.
            if (now % tickLength == 0)
                tick (now / tickLength);
            finishDueFades();
        }
    }
};

ConvolutionEngine::ConvolutionEngine()
    : state (std::make_unique<State>())
{
    // Built with a default Config so that every member is sized before prepare().
    state->build (Config {});
}

// Not on the audio thread: what the engine still holds is freed by its members.
ConvolutionEngine::~ConvolutionEngine() = default;

void ConvolutionEngine::prepare (const Config& config) { state->build (config); }

const ConvolutionEngine::Config& ConvolutionEngine::config() const noexcept { return state->config; }

const PartitionLayout& ConvolutionEngine::layout() const noexcept { return state->layout; }

void ConvolutionEngine::publish (std::unique_ptr<const PreparedResponse> response, std::uint64_t tag)
{
    state->publish (std::move (response), tag);
}

void ConvolutionEngine::collectRetired() { state->collectRetired(); }

void ConvolutionEngine::process (const float* const* inputs, float* const* outputs, int numSamples) noexcept
{
    state->process (inputs, outputs, numSamples);
}

void ConvolutionEngine::reset() noexcept
{
    // Finishes all the clearing at once. A caller that must bound the work per call can use
    // beginReset() and clearSome() instead, and process() completes whatever is left.
    beginReset();
    clearSome (std::numeric_limits<std::size_t>::max());
}

void ConvolutionEngine::beginReset() noexcept
{
    // Running fades end at once: the old responses are released, and only each component's current
    // response survives the reset.
    for (auto& component : state->components)
        if (component.fading >= 0)
            state->finishFade (component);
    state->restartHistory();
}

bool ConvolutionEngine::clearSome (std::size_t maxFloats) noexcept { return state->silencer.clearSome (maxFloats); }

bool ConvolutionEngine::hasResponse() const noexcept
{
    const auto& head = state->components.front();
    return head.slots[static_cast<std::size_t> (head.current)].published != nullptr;
}

std::int64_t ConvolutionEngine::samplesProcessed() const noexcept { return state->now; }

ConvolutionEngine::ComponentFade ConvolutionEngine::componentFade (int c) const noexcept
{
    ComponentFade fade;
    if (c < 0 || c >= static_cast<int> (state->components.size()))
        return fade;
    const auto& component = state->components[static_cast<std::size_t> (c)];
    // Reports the current slot only; during a fade, the outgoing response shows only through
    // fading and fadeStart.
    const auto* playing = component.slots[static_cast<std::size_t> (component.current)].published;
    fade.tag = playing != nullptr ? playing->tag : 0;
    fade.playing = playing != nullptr;
    fade.fading = component.fading >= 0;
    fade.fadeStart = component.fadeStart;
    fade.similarity = component.similarity;
    return fade;
}

bool ConvolutionEngine::isCrossfading() const noexcept
{
    for (const auto& component : state->components)
        if (component.fading >= 0)
            return true;
    return false;
}

std::size_t ConvolutionEngine::memoryBytes() const noexcept
{
    std::size_t floats = 0;
    for (int lane = 0; lane < state->history.numLanes(); ++lane)
        floats += static_cast<std::size_t> (state->history.capacityOf (lane));
    for (const auto& level : state->levels)
        floats += level.memoryFloats();
    for (const auto& component : state->components)
        for (const auto& slot : component.slots)
        {
            for (const auto& run : slot.headRun)
                floats += run.capacity();
            for (const auto& path : slot.paths)
            {
                for (const auto* acc : { &path.accRe, &path.accIm })
                    for (const auto& spectrum : *acc)
                        floats += spectrum.capacity();
                floats += path.out.capacity();
            }
        }
    // The last term counts the two gain arrays, one tick each.
    floats += state->scratch.time.capacity() + state->scratch.complex.capacity() + 2 * tickLength;
    return sizeof (State) + floats * sizeof (float);
}
} // namespace nuvarel
