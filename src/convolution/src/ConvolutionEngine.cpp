#include "nuvarel/ConvolutionEngine.h"

#include "nuvarel/AlignedAllocator.h"
#include "nuvarel/CrossfadeLaw.h"
#include "nuvarel/ResponseHandover.h"
#include "InputHistory.h"
#include "LevelSchedule.h"
#include "LiveResponses.h"
#include "RealFft.h"
#include "ResponseRouting.h"
#include "ScopedFlushDenormals.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace nuvarel
{
namespace
{
using Floats = std::vector<float, AlignedAllocator<float>>;

// Work happens on ticks: after every headLength-th sample of the engine's own count.
constexpr int tickLength = PartitionLayout::headLength;

/** One uniform level: its input spectra, shared by every response, and its work plan. */
struct Level
{
    int n = 0, q0 = 0, m = 0;
    int depth = 0;  // spectra kept: the level's partitions plus the block in progress
    int stride = 0; // floats per spectrum half
    int ticksPerPeriod = 0;
    const RealFft* fft = nullptr;
    LevelSchedule schedule;
    std::vector<Floats> re, im; // [lane]: depth spectra

    float* spectrumRe (int lane, std::int64_t block)
    {
        return re[static_cast<std::size_t> (lane)].data() + slotOf (block);
    }
    float* spectrumIm (int lane, std::int64_t block)
    {
        return im[static_cast<std::size_t> (lane)].data() + slotOf (block);
    }

private:
    std::size_t slotOf (std::int64_t block) const
    {
        return static_cast<std::size_t> (((block % depth) + depth) % depth) * static_cast<std::size_t> (stride);
    }
};

/** One path's working memory within a level. */
struct PathBuffers
{
    Floats accRe, accIm; // the spectrum being summed
    Floats out;          // two blocks of output, by block parity
};

/** One response running in one component. */
struct ComponentSlot
{
    const PublishedResponse* published = nullptr;
    ResponseRouting routing;
    std::int64_t joinTick = 0;      // the first tick whose work it does
    std::vector<PathBuffers> paths; // levels only
    std::vector<Floats> headRun;    // the head only: this stretch's output per path

    const PreparedResponse& response() const noexcept { return *published->response; }
};

/** The head or one level, with the response it plays and, during a change, the one it
    leaves. Each component changes on its own, as soon as it can give the new response's
    output without replaying past work (PartitionLayout::takeOverSample). */
struct Component
{
    int level = -1; // -1: the head
    std::array<ComponentSlot, 2> slots;
    int current = 0;
    int fading = -1;
    std::int64_t fadeStart = 0; // the first sample with any of the new response
    float similarity = 1.0f;

    bool isRunning (int s) const noexcept
    {
        return slots[static_cast<std::size_t> (s)].published != nullptr && (s == current || s == fading);
    }
};

// The multiply-adds are most of the work of a long room: also compiled for wider vector
// units and picked when the library loads (one variant per machine, so a machine's output
// stays the same however the host cuts its blocks). Thread-sanitizer builds keep the plain
// one: the loader runs the picker before the sanitizer's runtime is up.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__)                             \
    && ! defined(__SANITIZE_THREAD__)
__attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#endif
void multiplyAdd (float* __restrict accRe, float* __restrict accIm, const float* __restrict hRe,
                  const float* __restrict hIm, const float* __restrict xRe, const float* __restrict xIm,
                  int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const float re = hRe[k] * xRe[k] - hIm[k] * xIm[k];
        const float im = hRe[k] * xIm[k] + hIm[k] * xRe[k];
        accRe[k] += re;
        accIm[k] += im;
    }
}
} // namespace

struct ConvolutionEngine::State
{
    Config config;
    PartitionLayout layout;
    std::vector<RealFft> ffts;
    std::vector<Level> levels;
    std::vector<Component> components; // [0]: head, [1 + l]: level l
    InputHistory history;
    Floats timeScratch, complexScratch;
    std::array<Floats, 2> gains; // this stretch's fade: new, old
    std::int64_t now = 0;        // samples since prepare() or reset()
    int maxPaths = 1;            // paths a response can need: lanes times outputs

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
        if (c.numInputs < 1 || c.numInputs > 2 || c.numOutputs < 1 || c.numOutputs > ResponseRouting::maxOutputs
            || c.crossfadeLength < 0)
            throw std::invalid_argument ("the engine needs 1 or 2 inputs, 1 to 8 outputs, and a fade of 0 or more");
        config = c;
        layout = PartitionLayout (c.maxResponseLength, c.maxPartition);
        const auto& cut = layout.levels();
        const int lanes = c.numInputs;
        maxPaths = lanes * c.numOutputs;

        int largest = tickLength;
        for (const auto& l : cut)
            largest = std::max (largest, l.partition);
        history.prepare (lanes, 4 * largest, tickLength);
        timeScratch.assign (static_cast<std::size_t> (2 * largest), 0.0f);
        complexScratch.assign (static_cast<std::size_t> (2 * largest + 2), 0.0f);
        for (auto& g : gains)
            g.assign (tickLength, 0.0f);

        ffts.clear();
        ffts.reserve (cut.size());
        levels.assign (cut.size(), Level {});
        for (std::size_t i = 0; i < cut.size(); ++i)
        {
            auto& level = levels[i];
            ffts.emplace_back (2 * cut[i].partition);
            level.fft = &ffts.back();
            level.n = cut[i].partition;
            level.q0 = cut[i].firstPartition;
            level.m = cut[i].partitions;
            level.depth = level.m + 1;
            level.stride = PreparedResponse::binStride (level.n);
            level.ticksPerPeriod = level.n / tickLength;
            level.schedule = LevelSchedule (level.ticksPerPeriod, lanes, maxPaths, level.m);
            const auto spectra = static_cast<std::size_t> (level.depth) * static_cast<std::size_t> (level.stride);
            level.re.assign (static_cast<std::size_t> (lanes), Floats (spectra));
            level.im = level.re;
        }

        live.clear();
        latest = nullptr;
        previous = nullptr;
        previousKept.reset();
        components.assign (static_cast<std::size_t> (layout.numComponents()), Component {});
        for (std::size_t ci = 0; ci < components.size(); ++ci)
        {
            auto& component = components[ci];
            component.level = static_cast<int> (ci) - 1;
            for (auto& slot : component.slots)
            {
                if (component.level < 0)
                {
                    slot.headRun.assign (static_cast<std::size_t> (maxPaths), Floats (tickLength));
                    continue;
                }
                const auto& level = levels[static_cast<std::size_t> (component.level)];
                slot.paths.resize (static_cast<std::size_t> (maxPaths));
                for (auto& path : slot.paths)
                {
                    path.accRe.assign (static_cast<std::size_t> (level.stride), 0.0f);
                    path.accIm.assign (static_cast<std::size_t> (level.stride), 0.0f);
                    path.out.assign (static_cast<std::size_t> (2 * level.n), 0.0f);
                }
            }
        }
        clearHistory();
    }

    void clearHistory() noexcept
    {
        now = 0;
        history.clear();
        for (auto& component : components)
        {
            component.fadeStart = 0;
            for (auto& slot : component.slots)
            {
                slot.joinTick = 0;
                for (auto& path : slot.paths)
                {
                    std::fill (path.accRe.begin(), path.accRe.end(), 0.0f);
                    std::fill (path.accIm.begin(), path.accIm.end(), 0.0f);
                    std::fill (path.out.begin(), path.out.end(), 0.0f);
                }
            }
        }
        // The spectra keep stale data: blocks before sample 0 are skipped, not read.
    }

    // --- responses (worker) -------------------------------------------------------------

    void collectRetired()
    {
        while (auto retired = handover.popRetired())
            if (retired.get() == previous)
                previousKept = std::move (retired);
    }

    void publish (std::unique_ptr<const PreparedResponse> response, std::uint64_t tag)
    {
        collectRetired();
        auto published = std::make_unique<PublishedResponse>();
        published->tag = tag;
        if (previous != nullptr)
            for (int c = 0; c < layout.numComponents(); ++c)
                published->similarity.push_back (PreparedResponse::similarity (*response, *previous->response, c));
        published->response = std::move (response);
        const auto* next = published.get();
        // One never taken comes back here (it can only be the previous one) and is freed.
        handover.publish (std::move (published)).reset();
        previousKept.reset();
        previous = next;
    }

    // --- responses (audio thread) -----------------------------------------------------

    void receive() noexcept
    {
        live.retryRetiring();
        if (live.hasRoomForOneMore())
        {
            if (const auto* incoming = handover.take())
            {
                if (incoming->response->layout() != layout)
                {
                    live.retire (incoming);
                }
                else
                {
                    live.hold (incoming);
                    live.release (latest);
                    latest = incoming;
                }
            }
        }
        if (latest == nullptr)
            return;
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
            component.current = next;
            component.fadeStart = 0;
            return;
        }
        slot.joinTick = layout.joinTick (c, now);
        component.fadeStart = layout.takeOverSample (c, now);
        component.similarity = silentBefore ? 1.0f : latest->similarityOf (c);
        component.fading = silentBefore ? 1 - next : component.current; // a silent old side fades from nothing
        component.current = next;
    }

    void retireSlot (ComponentSlot& slot) noexcept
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
        for (auto& component : components)
            if (component.fading >= 0 && now >= component.fadeStart + config.crossfadeLength)
                finishFade (component);
    }

    // --- the work of one tick ----------------------------------------------------------

    void accumulate (Level& level, int lane, std::int64_t newestBlock,
                     const std::vector<PreparedResponse::Partition>& parts, std::size_t first, std::size_t last,
                     float* accRe, float* accIm) noexcept
    {
        for (auto i = first; i < last; ++i)
        {
            const auto& part = parts[i];
            const auto block = newestBlock - part.index;
            if (block < 0)
                continue; // before sample 0: silence
            multiplyAdd (accRe, accIm, part.re, part.im, level.spectrumRe (lane, block), level.spectrumIm (lane, block),
                         level.stride);
        }
    }

    void forwardBlock (Level& level, int lane, std::int64_t block) noexcept
    {
        // The 2N samples ending with the block.
        history.copy (lane, (block - 1) * level.n, 2 * level.n, timeScratch.data());
        level.fft->forward (timeScratch.data(), level.spectrumRe (lane, block), level.spectrumIm (lane, block),
                            complexScratch.data());
    }

    /** The path of slot `s` a task works on, or -1. While two responses run, each inverse FFT
        would come twice in its tick; where the responses use at most half the paths the
        schedule has room for, the second slot's go to the ticks of the unused half. */
    int pathOf (const LevelTask& task, int s, int numPaths) const noexcept
    {
        int p = task.index;
        if (task.kind == LevelTask::inverse && 2 * numPaths <= maxPaths)
            p -= s * (maxPaths / 2);
        return p >= 0 && p < numPaths ? p : -1;
    }

    /** Runs tick `k`'s tasks of one level: the shared forward FFTs and the work of every
        response the level's component runs, from the tick each joined. */
    void runTick (std::size_t l, std::int64_t k) noexcept
    {
        auto& level = levels[l];
        auto& component = components[l + 1];
        const int j = static_cast<int> (k % level.ticksPerPeriod);
        const std::int64_t newest = k / level.ticksPerPeriod - 1; // input block completed at slot 0
        const std::int64_t target = newest + level.q0;            // output block being made
        for (const auto* task = level.schedule.begin (j); task != level.schedule.end (j); ++task)
        {
            if (task->kind == LevelTask::forward)
            {
                forwardBlock (level, task->index, newest);
                continue;
            }
            for (int s = 0; s < 2; ++s)
            {
                auto& slot = component.slots[static_cast<std::size_t> (s)];
                const int p = pathOf (*task, s, slot.routing.numPaths);
                if (! component.isRunning (s) || k < slot.joinTick || p < 0)
                    continue;
                const auto& route = slot.routing.paths[static_cast<std::size_t> (p)];
                auto& path = slot.paths[static_cast<std::size_t> (p)];
                if (task->kind == LevelTask::multiply)
                {
                    const auto& parts = slot.response().partitions (route.channel, static_cast<int> (l));
                    if (task->chunk == 0)
                    {
                        std::fill (path.accRe.begin(), path.accRe.end(), 0.0f);
                        std::fill (path.accIm.begin(), path.accIm.end(), 0.0f);
                    }
                    const auto count = parts.size();
                    const auto chunks = static_cast<std::size_t> (level.schedule.chunks());
                    const auto chunk = static_cast<std::size_t> (task->chunk);
                    accumulate (level, route.lane, newest, parts, chunk * count / chunks, (chunk + 1) * count / chunks,
                                path.accRe.data(), path.accIm.data());
                }
                else
                {
                    level.fft->inverse (path.accRe.data(), path.accIm.data(), timeScratch.data(),
                                        complexScratch.data());
                    std::memcpy (path.out.data() + (target & 1) * level.n, timeScratch.data() + level.n,
                                 sizeof (float) * static_cast<std::size_t> (level.n));
                }
            }
        }
    }

    void tick (std::int64_t k) noexcept
    {
        for (std::size_t l = 0; l < levels.size(); ++l)
            runTick (l, k);
    }

    // --- per sample ---------------------------------------------------------------------

    void renderHead (ComponentSlot& slot, int count) noexcept
    {
        for (int p = 0; p < slot.routing.numPaths; ++p)
        {
            const auto& route = slot.routing.paths[static_cast<std::size_t> (p)];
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

    const float* pathOutput (const Component& component, const ComponentSlot& slot, int path) const noexcept
    {
        if (component.level < 0)
            return slot.headRun[static_cast<std::size_t> (path)].data();
        const auto n = levels[static_cast<std::size_t> (component.level)].n;
        const std::int64_t block = now / n;
        return slot.paths[static_cast<std::size_t> (path)].out.data() + (block & 1) * n + (now - block * n);
    }

    /** This stretch's gains of a fading component's new and old response. */
    void fadeGains (const Component& component, int count) noexcept
    {
        float* fresh = gains[0].data();
        float* old = gains[1].data();
        const int length = config.crossfadeLength;
        for (int i = 0; i < count; ++i)
        {
            const auto into = now + i - component.fadeStart + 1;
            const float progress = length == 0 ? (into > 0 ? 1.0f : 0.0f)
                                               : static_cast<float> (std::clamp<std::int64_t> (into, 0, length))
                                                     / static_cast<float> (length);
            const auto law = CrossfadeLaw::at (progress, component.similarity);
            fresh[i] = law.fresh;
            old[i] = law.old;
        }
    }

    void addSlot (float* const* outputs, int offset, int count, const Component& component, const ComponentSlot& slot,
                  const float* gain) const noexcept
    {
        for (int o = 0; o < config.numOutputs; ++o)
        {
            float* y = outputs[o] + offset;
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
            // Until its fade starts a level plays the old response at a gain of exactly 1 and
            // the new one at 0: the new one's output, not yet made, is left alone.
            if (component.fading < 0 || now + count <= component.fadeStart)
            {
                const int playing = component.fading < 0 ? component.current : component.fading;
                const auto& slot = component.slots[static_cast<std::size_t> (playing)];
                if (slot.published != nullptr)
                    addSlot (outputs, offset, count, component, slot, nullptr);
                continue;
            }
            fadeGains (component, count);
            for (int s : { component.current, component.fading })
                if (component.isRunning (s))
                    addSlot (outputs, offset, count, component, component.slots[static_cast<std::size_t> (s)],
                             gains[s == component.current ? 0 : 1].data());
        }
    }

    void process (const float* const* inputs, float* const* outputs, int numSamples) noexcept
    {
        const ScopedFlushDenormals flushDenormals;
        receive();
        for (int done = 0; done < numSamples;)
        {
            const int count = std::min (numSamples - done, tickLength - static_cast<int> (now % tickLength));
            history.write (inputs, done, count, now);
            render (outputs, done, count);
            now += count;
            done += count;
            if (now % tickLength == 0)
                tick (now / tickLength);
            finishDueFades();
        }
    }
};

ConvolutionEngine::ConvolutionEngine()
    : state (std::make_unique<State>())
{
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
    for (auto& component : state->components)
        if (component.fading >= 0)
            state->finishFade (component);
    state->clearHistory();
}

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
        for (std::size_t lane = 0; lane < level.re.size(); ++lane)
            floats += level.re[lane].capacity() + level.im[lane].capacity();
    for (const auto& component : state->components)
        for (const auto& slot : component.slots)
        {
            for (const auto& run : slot.headRun)
                floats += run.capacity();
            for (const auto& path : slot.paths)
                floats += path.accRe.capacity() + path.accIm.capacity() + path.out.capacity();
        }
    floats += state->timeScratch.capacity() + state->complexScratch.capacity() + 2 * tickLength;
    return sizeof (State) + floats * sizeof (float);
}
} // namespace nuvarel
