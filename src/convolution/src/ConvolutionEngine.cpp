#include "nuvarel/ConvolutionEngine.h"

#include "nuvarel/AlignedAllocator.h"
#include "nuvarel/ResponseHandover.h"
#include "RealFft.h"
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

struct Task
{
    enum Kind : unsigned char
    {
        forward,
        multiply,
        inverse
    };
    Kind kind;
    int index; // lane for forward, path for multiply and inverse
    int chunk; // multiply: which share of the path's partitions
};

/** One uniform level: its input spectra, shared by every response, and when its work
    runs within its period. */
struct Level
{
    int n = 0, q0 = 0, m = 0;
    int depth = 0;  // spectra kept: the level's partitions plus the block in progress
    int stride = 0; // floats per spectrum half
    int ticksPerPeriod = 0;
    int chunks = 0; // multiply tasks per path per period
    const RealFft* fft = nullptr;
    std::vector<Floats> re, im; // [lane]: depth spectra
    std::vector<Task> tasks;
    std::vector<int> slotBegin; // tasks of tick slot j: [slotBegin[j], slotBegin[j + 1])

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

/** One (input, response channel) pair of one response slot. */
struct Path
{
    int lane = 0, channel = 0;
    std::vector<Floats> accRe, accIm; // [level]: the spectrum being summed
    std::vector<Floats> out;          // [level]: two blocks of output, by block parity
    Floats run;                       // this stretch's output
};

/** A response being run: the current one, or the old one during a fade. */
struct Slot
{
    const PreparedResponse* response = nullptr;
    int numPaths = 0;
    std::vector<Path> paths;
    std::vector<int> outputPath;
};

void multiplyAdd (float* accRe, float* accIm, const float* hRe, const float* hIm, const float* xRe, const float* xIm,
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
    int historyLength = 0;       // power of two, four of the largest partitions
    std::vector<Floats> history; // [lane]: tickLength mirrored samples, then the ring
    Floats timeScratch, complexScratch, catchUpRe, catchUpIm;
    std::array<Slot, 2> slots;
    int current = 0;
    int fading = -1;
    int fadePosition = 0;
    const PreparedResponse* waiting = nullptr;
    std::array<const PreparedResponse*, 4> unretired {};
    int unretiredCount = 0;
    std::int64_t now = 0; // samples since prepare() or reset()
    ResponseHandover handover;

    // --- set-up -----------------------------------------------------------------------

    void build (const Config& c)
    {
        if (c.numInputs < 1 || c.numOutputs < 1 || c.crossfadeLength < 0)
            throw std::invalid_argument ("the engine needs inputs and outputs, and a fade of 0 or more");
        config = c;
        layout = PartitionLayout (c.maxResponseLength, c.maxPartition);
        const auto& cut = layout.levels();

        int largest = tickLength;
        for (const auto& l : cut)
            largest = std::max (largest, l.partition);
        historyLength = 4 * largest;
        history.assign (static_cast<std::size_t> (c.numInputs),
                        Floats (static_cast<std::size_t> (historyLength + tickLength)));
        timeScratch.assign (static_cast<std::size_t> (2 * largest), 0.0f);
        complexScratch.assign (static_cast<std::size_t> (2 * largest + 2), 0.0f);
        catchUpRe.assign (static_cast<std::size_t> (PreparedResponse::binStride (largest)), 0.0f);
        catchUpIm = catchUpRe;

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
            const auto spectra = static_cast<std::size_t> (level.depth) * static_cast<std::size_t> (level.stride);
            level.re.assign (static_cast<std::size_t> (c.numInputs), Floats (spectra));
            level.im = level.re;
            schedule (level);
        }

        for (auto& slot : slots)
        {
            slot.response = nullptr;
            slot.numPaths = 0;
            slot.outputPath.assign (static_cast<std::size_t> (c.numOutputs), 0);
            slot.paths.assign (static_cast<std::size_t> (c.numOutputs), Path {});
            for (auto& path : slot.paths)
            {
                path.run.assign (tickLength, 0.0f);
                for (const auto& level : levels)
                {
                    path.accRe.emplace_back (static_cast<std::size_t> (level.stride));
                    path.accIm.emplace_back (static_cast<std::size_t> (level.stride));
                    path.out.emplace_back (static_cast<std::size_t> (2 * level.n));
                }
            }
        }
        current = 0;
        fading = -1;
        fadePosition = 0;
        clearHistory();
    }

    /** Spreads one period's work over its ticks. Each forward and inverse FFT gets a tick
        of its own (the lanes' forward FFTs first, the paths' inverse FFTs last) and the
        multiply-adds share the ticks between them evenly, one chunk per tick. A level
        with too few ticks for that spreads all its tasks evenly in order; the level that
        runs every tick does everything at once. */
    void schedule (Level& level) const
    {
        const int lanes = config.numInputs;
        const int paths = config.numOutputs;
        const int slots = level.ticksPerPeriod;
        const bool ownTicks = slots > lanes + paths;
        level.chunks = ownTicks ? slots - lanes - paths : level.m;

        level.tasks.clear();
        std::vector<int> slotOf;
        for (int lane = 0; lane < lanes; ++lane)
        {
            level.tasks.push_back ({ Task::forward, lane, 0 });
            slotOf.push_back (lane);
        }
        for (int chunk = 0; chunk < level.chunks; ++chunk)
            for (int path = 0; path < paths; ++path)
            {
                level.tasks.push_back ({ Task::multiply, path, chunk });
                slotOf.push_back (lanes + chunk);
            }
        for (int path = 0; path < paths; ++path)
        {
            level.tasks.push_back ({ Task::inverse, path, 0 });
            slotOf.push_back (slots - paths + path);
        }

        const auto count = static_cast<std::int64_t> (level.tasks.size());
        if (! ownTicks) // task i in slot floor ((2i + 1) * slots / (2 * count)): centred, in order
            for (std::int64_t i = 0; i < count; ++i)
                slotOf[static_cast<std::size_t> (i)] = static_cast<int> ((2 * i + 1) * slots / (2 * count));

        level.slotBegin.assign (static_cast<std::size_t> (slots + 1), static_cast<int> (count));
        for (auto i = count - 1; i >= 0; --i)
            level.slotBegin[static_cast<std::size_t> (slotOf[static_cast<std::size_t> (i)])] = static_cast<int> (i);
        for (int j = slots - 1; j >= 0; --j)
            level.slotBegin[static_cast<std::size_t> (j)] = std::min (
                level.slotBegin[static_cast<std::size_t> (j)], level.slotBegin[static_cast<std::size_t> (j + 1)]);
    }

    void clearHistory() noexcept
    {
        now = 0;
        for (auto& lane : history)
            std::fill (lane.begin(), lane.end(), 0.0f);
        for (auto& slot : slots)
            for (auto& path : slot.paths)
            {
                for (auto& a : path.accRe)
                    std::fill (a.begin(), a.end(), 0.0f);
                for (auto& a : path.accIm)
                    std::fill (a.begin(), a.end(), 0.0f);
                for (auto& o : path.out)
                    std::fill (o.begin(), o.end(), 0.0f);
            }
        // The spectra keep stale data: blocks before sample 0 are skipped, not read.
    }

    // --- responses ----------------------------------------------------------------------

    void retireLater (const PreparedResponse* response) noexcept
    {
        if (response == nullptr || handover.retire (response))
            return;
        unretired[static_cast<std::size_t> (unretiredCount++)] = response;
    }

    void retryRetiring() noexcept
    {
        while (unretiredCount > 0 && handover.retire (unretired[static_cast<std::size_t> (unretiredCount - 1)]))
            --unretiredCount;
    }

    void receive() noexcept
    {
        retryRetiring();
        // Room to retire two more (a waiting response and, later, the faded one) before
        // taking anything: otherwise leave it in the slot, where newer ones replace it.
        if (unretiredCount + 2 <= static_cast<int> (unretired.size()))
        {
            if (const auto* incoming = handover.take())
            {
                if (incoming->layout() != layout)
                {
                    retireLater (incoming);
                }
                else
                {
                    retireLater (waiting);
                    waiting = incoming;
                }
            }
        }
        if (waiting != nullptr && fading < 0)
            startFade();
    }

    void configurePaths (Slot& slot) const noexcept
    {
        slot.numPaths = 0;
        const int channels = slot.response->numChannels();
        for (int o = 0; o < config.numOutputs; ++o)
        {
            const int lane = o % config.numInputs;
            const int channel = o % channels;
            int found = 0;
            while (found < slot.numPaths
                   && (slot.paths[static_cast<std::size_t> (found)].lane != lane
                       || slot.paths[static_cast<std::size_t> (found)].channel != channel))
                ++found;
            if (found == slot.numPaths)
            {
                slot.paths[static_cast<std::size_t> (found)].lane = lane;
                slot.paths[static_cast<std::size_t> (found)].channel = channel;
                ++slot.numPaths;
            }
            slot.outputPath[static_cast<std::size_t> (o)] = found;
        }
    }

    void startFade() noexcept
    {
        const bool silentBefore = slots[static_cast<std::size_t> (current)].response == nullptr;
        const int next = silentBefore ? current : 1 - current;
        auto& slot = slots[static_cast<std::size_t> (next)];
        slot.response = waiting;
        waiting = nullptr;
        configurePaths (slot);
        catchUp (next);
        if (silentBefore && now == 0)
            return; // nothing has been heard yet: start in full
        if (config.crossfadeLength == 0)
        {
            if (! silentBefore)
            {
                retireLater (slots[static_cast<std::size_t> (current)].response);
                slots[static_cast<std::size_t> (current)].response = nullptr;
            }
            current = next;
            return;
        }
        fading = silentBefore ? 1 - next : current; // a silent old side fades from nothing
        current = next;
        fadePosition = 0;
    }

    void finishFade() noexcept
    {
        auto& old = slots[static_cast<std::size_t> (fading)];
        retireLater (old.response);
        old.response = nullptr;
        fading = -1;
    }

    /** Gives a slot's new response the level outputs it would have had if it had always
        been there: the block playing now in full, and the block in progress up to the
        tasks already done this period. Its input spectra are all in the delay lines. */
    void catchUp (int slotIndex) noexcept
    {
        const std::int64_t ticksDone = now / tickLength;
        for (std::size_t l = 0; l < levels.size(); ++l)
        {
            auto& level = levels[l];
            const std::int64_t playing = now / level.n;
            for (int p = 0; p < slots[static_cast<std::size_t> (slotIndex)].numPaths; ++p)
            {
                auto& path = slots[static_cast<std::size_t> (slotIndex)].paths[static_cast<std::size_t> (p)];
                const auto& parts = slots[static_cast<std::size_t> (slotIndex)].response->partitions (
                    path.channel, static_cast<int> (l));
                std::fill (catchUpRe.begin(), catchUpRe.end(), 0.0f);
                std::fill (catchUpIm.begin(), catchUpIm.end(), 0.0f);
                accumulate (level, path.lane, playing - level.q0, parts, 0, parts.size(), catchUpRe.data(),
                            catchUpIm.data());
                inverseInto (level, catchUpRe.data(), catchUpIm.data(), path.out[l].data() + (playing & 1) * level.n);
            }
            if (level.q0 < 2)
                continue; // runs at once each tick: nothing in progress
            const std::int64_t periodStart = (ticksDone / level.ticksPerPeriod) * level.ticksPerPeriod;
            for (std::int64_t k = periodStart; k <= ticksDone; ++k)
                runSlot (level, l, k, slotIndex, false);
        }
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

    void inverseInto (Level& level, const float* re, const float* im, float* out) noexcept
    {
        level.fft->inverse (re, im, timeScratch.data(), complexScratch.data());
        std::memcpy (out, timeScratch.data() + level.n, sizeof (float) * static_cast<std::size_t> (level.n));
    }

    void forwardBlock (Level& level, int lane, std::int64_t block) noexcept
    {
        // The 2N samples ending with the block, out of the ring.
        const auto* ring = history[static_cast<std::size_t> (lane)].data() + tickLength;
        const auto mask = static_cast<std::int64_t> (historyLength - 1);
        auto start = static_cast<int> (((block - 1) * level.n) & mask);
        const int first = std::min (2 * level.n, historyLength - start);
        std::memcpy (timeScratch.data(), ring + start, sizeof (float) * static_cast<std::size_t> (first));
        std::memcpy (timeScratch.data() + first, ring, sizeof (float) * static_cast<std::size_t> (2 * level.n - first));
        level.fft->forward (timeScratch.data(), level.spectrumRe (lane, block), level.spectrumIm (lane, block),
                            complexScratch.data());
    }

    /** Runs tick `k`'s tasks of one level: shared forward FFTs (if `withForward`) and the
        response work of slot `onlySlot`, or of every running slot if it is negative. */
    void runSlot (Level& level, std::size_t l, std::int64_t k, int onlySlot, bool withForward) noexcept
    {
        const int j = static_cast<int> (k % level.ticksPerPeriod);
        const std::int64_t newest = k / level.ticksPerPeriod - 1; // input block completed at slot 0
        const std::int64_t target = newest + level.q0;            // output block being made
        for (int t = level.slotBegin[static_cast<std::size_t> (j)];
             t < level.slotBegin[static_cast<std::size_t> (j + 1)]; ++t)
        {
            const auto& task = level.tasks[static_cast<std::size_t> (t)];
            if (task.kind == Task::forward)
            {
                if (withForward)
                    forwardBlock (level, task.index, newest);
                continue;
            }
            for (int s = 0; s < 2; ++s)
            {
                if (onlySlot >= 0 ? s != onlySlot : ! isRunning (s))
                    continue;
                auto& slot = slots[static_cast<std::size_t> (s)];
                if (task.index >= slot.numPaths)
                    continue;
                auto& path = slot.paths[static_cast<std::size_t> (task.index)];
                auto* accRe = path.accRe[l].data();
                auto* accIm = path.accIm[l].data();
                if (task.kind == Task::multiply)
                {
                    const auto& parts = slot.response->partitions (path.channel, static_cast<int> (l));
                    if (task.chunk == 0)
                    {
                        std::fill (accRe, accRe + level.stride, 0.0f);
                        std::fill (accIm, accIm + level.stride, 0.0f);
                    }
                    const auto count = parts.size();
                    const auto chunks = static_cast<std::size_t> (level.chunks);
                    const auto chunk = static_cast<std::size_t> (task.chunk);
                    accumulate (level, path.lane, newest, parts, chunk * count / chunks, (chunk + 1) * count / chunks,
                                accRe, accIm);
                }
                else
                {
                    inverseInto (level, accRe, accIm, path.out[l].data() + (target & 1) * level.n);
                }
            }
        }
    }

    bool isRunning (int s) const noexcept
    {
        return slots[static_cast<std::size_t> (s)].response != nullptr && (s == current || s == fading);
    }

    void tick (std::int64_t k) noexcept
    {
        for (std::size_t l = 0; l < levels.size(); ++l)
            runSlot (levels[l], l, k, -1, true);
    }

    // --- per sample ---------------------------------------------------------------------

    void writeHistory (const float* const* inputs, int offset, int count) noexcept
    {
        const int position = static_cast<int> (now & (historyLength - 1));
        for (int lane = 0; lane < config.numInputs; ++lane)
        {
            auto* ring = history[static_cast<std::size_t> (lane)].data();
            const auto* in = inputs[lane] + offset;
            std::memcpy (ring + tickLength + position, in, sizeof (float) * static_cast<std::size_t> (count));
            // The ring's last tick is mirrored in front of it, so the head FIR reads one run.
            if (position >= historyLength - tickLength)
                std::memcpy (ring + position - (historyLength - tickLength), in,
                             sizeof (float) * static_cast<std::size_t> (count));
        }
    }

    void renderPath (Path& path, const PreparedResponse& response, int count) noexcept
    {
        float* run = path.run.data();
        const float* taps = response.headReversed (path.channel);
        const int position = static_cast<int> (now & (historyLength - 1));
        const float* x =
            history[static_cast<std::size_t> (path.lane)].data() + tickLength + position - (tickLength - 1);
        std::fill (run, run + count, 0.0f);
        for (int k = 0; k < tickLength; ++k)
        {
            const float h = taps[k];
            for (int i = 0; i < count; ++i)
                run[i] += h * x[i + k];
        }
        for (std::size_t l = 0; l < levels.size(); ++l)
        {
            const auto& level = levels[l];
            const std::int64_t block = now / level.n;
            const float* out = path.out[l].data() + (block & 1) * level.n + (now - block * level.n);
            for (int i = 0; i < count; ++i)
                run[i] += out[i];
        }
    }

    void renderSlot (int s, int count) noexcept
    {
        auto& slot = slots[static_cast<std::size_t> (s)];
        for (int p = 0; p < slot.numPaths; ++p)
            renderPath (slot.paths[static_cast<std::size_t> (p)], *slot.response, count);
    }

    const float* slotOutput (int s, int output) const noexcept
    {
        if (s < 0 || slots[static_cast<std::size_t> (s)].response == nullptr)
            return nullptr;
        const auto& slot = slots[static_cast<std::size_t> (s)];
        return slot.paths[static_cast<std::size_t> (slot.outputPath[static_cast<std::size_t> (output)])].run.data();
    }

    void render (float* const* outputs, int offset, int count) noexcept
    {
        for (int s = 0; s < 2; ++s)
            if (isRunning (s))
                renderSlot (s, count);

        for (int o = 0; o < config.numOutputs; ++o)
        {
            float* y = outputs[o] + offset;
            const float* fresh = slotOutput (current, o);
            if (fading < 0)
            {
                if (fresh != nullptr)
                    std::memcpy (y, fresh, sizeof (float) * static_cast<std::size_t> (count));
                else
                    std::fill (y, y + count, 0.0f);
                continue;
            }
            // Equal gain: the two sides are the same input through similar rooms, so
            // largely coherent; equal power would swell by up to 3 dB mid-fade.
            const float* old = slotOutput (fading, o);
            const float step = 1.0f / static_cast<float> (config.crossfadeLength);
            for (int i = 0; i < count; ++i)
            {
                const float g = std::min (1.0f, static_cast<float> (fadePosition + i + 1) * step);
                const float a = fresh != nullptr ? fresh[i] : 0.0f;
                const float b = old != nullptr ? old[i] : 0.0f;
                y[i] = g * a + (1.0f - g) * b;
            }
        }
        if (fading >= 0)
            fadePosition += count;
    }

    void process (const float* const* inputs, float* const* outputs, int numSamples) noexcept
    {
        const ScopedFlushDenormals flushDenormals;
        receive();
        for (int done = 0; done < numSamples;)
        {
            const int count = std::min (numSamples - done, tickLength - static_cast<int> (now % tickLength));
            writeHistory (inputs, done, count);
            render (outputs, done, count);
            now += count;
            done += count;
            if (now % tickLength == 0)
                tick (now / tickLength);
            if (fading >= 0 && fadePosition >= config.crossfadeLength)
                finishFade();
        }
    }
};

ConvolutionEngine::ConvolutionEngine()
    : state (std::make_unique<State>())
{
    state->build (Config {});
}

ConvolutionEngine::~ConvolutionEngine()
{
    // Not on the audio thread: what the engine still holds is freed here.
    for (auto& slot : state->slots)
        delete slot.response;
    delete state->waiting;
    for (int i = 0; i < state->unretiredCount; ++i)
        delete state->unretired[static_cast<std::size_t> (i)];
}

void ConvolutionEngine::prepare (const Config& config)
{
    for (auto& slot : state->slots)
    {
        delete slot.response;
        slot.response = nullptr;
    }
    delete state->waiting;
    state->waiting = nullptr;
    state->build (config);
}

const ConvolutionEngine::Config& ConvolutionEngine::config() const noexcept { return state->config; }

const PartitionLayout& ConvolutionEngine::layout() const noexcept { return state->layout; }

void ConvolutionEngine::publish (std::unique_ptr<const PreparedResponse> response)
{
    state->handover.publish (std::move (response));
}

void ConvolutionEngine::collectRetired() { state->handover.collectRetired(); }

void ConvolutionEngine::process (const float* const* inputs, float* const* outputs, int numSamples) noexcept
{
    state->process (inputs, outputs, numSamples);
}

void ConvolutionEngine::reset() noexcept
{
    if (state->fading >= 0)
        state->finishFade();
    state->clearHistory();
}

bool ConvolutionEngine::hasResponse() const noexcept
{
    return state->slots[static_cast<std::size_t> (state->current)].response != nullptr;
}

bool ConvolutionEngine::isCrossfading() const noexcept { return state->fading >= 0; }

std::size_t ConvolutionEngine::memoryBytes() const noexcept
{
    std::size_t floats = 0;
    for (const auto& lane : state->history)
        floats += lane.capacity();
    for (const auto& level : state->levels)
        for (std::size_t lane = 0; lane < level.re.size(); ++lane)
            floats += level.re[lane].capacity() + level.im[lane].capacity();
    for (const auto& slot : state->slots)
        for (const auto& path : slot.paths)
        {
            floats += path.run.capacity();
            for (std::size_t l = 0; l < path.out.size(); ++l)
                floats += path.accRe[l].capacity() + path.accIm[l].capacity() + path.out[l].capacity();
        }
    floats += state->timeScratch.capacity() + state->complexScratch.capacity() + state->catchUpRe.capacity()
              + state->catchUpIm.capacity();
    return sizeof (State) + floats * sizeof (float);
}
} // namespace nuvarel
