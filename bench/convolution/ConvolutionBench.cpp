// The convolution engine alone against zita-convolver, on the plug-in's own responses (from
// the room layer): a dense one (Warehouse with the late tail and the microphone pair, two
// responses of some 17 s) and the plug-in's default room, at 44.1 to 192 kHz and blocks of
// 32 to 1024 samples, configured as the plug-in configures it. What is measured and why:
// see AgainstZita.h; the table's columns are explained in the output.
//
//   nuvarel-convolution-bench [SECONDS_OF_AUDIO_PER_CASE [dense|default|both [kHz]]]   (default: 2 s, both responses)

#include "AgainstZita.h"
#include "RoomResponse.h"
#include "nuvarel/ConvolutionEngine.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>

namespace
{
using namespace nuvarel::bench;

/** Moves the calling thread to any core but `core`, where the machine has another. */
void keepOffCore (int core)
{
    cpu_set_t allowed;
    CPU_ZERO (&allowed);
    if (sched_getaffinity (0, sizeof (allowed), &allowed) != 0 || core < 0 || CPU_COUNT (&allowed) < 2)
        return;
    CPU_CLR (core, &allowed);
    pthread_setaffinity_np (pthread_self(), sizeof (allowed), &allowed);
}

/** Damping flips between these in the changes case: both rooms stay within the engine's
    longest response, and the responses differ everywhere. */
constexpr double kDampings[] = { 1.0, 1.1 };

/** The engine as the plug-in's audio path runs it: sized for the longest response with the
    longest pre-delay, the plug-in's cross-fade. Responses are made untimed and handed over
    with publish(), as the plug-in's worker does. */
class EngineSubject : public Subject
{
public:
    EngineSubject (const nuvarel::RoomSettings& settings, double rate)
    {
        for (int k = 0; k < 2; ++k)
        {
            auto room = settings;
            room.damping = kDampings[k];
            rooms[k] = nuvarel::buildRoomResponse (room, rate);
        }
        const auto before = heapBytes();
        nuvarel::ConvolutionEngine::Config config;
        config.maxResponseLength = static_cast<int> (std::ceil (20.25 * rate)) + 1;
        config.numInputs = kChannels;
        config.numOutputs = kChannels;
        config.crossfadeLength = static_cast<int> (std::round (0.02 * rate));
        config.maxPartition = nuvarel::PartitionLayout::maxPartitionFor (rate);
        engine.prepare (config);
        engine.publish (prepared (current), ++published);
        float* silent[] = { buffers[0].data(), buffers[1].data() };
        engine.process (silent, silent, 0); // takes the response: heard from the first sample
        bytes = heapBytes() - before;
    }

    void fill (std::int64_t start, int count) override
    {
        float* io[] = { buffers[0].data(), buffers[1].data() };
        fillInput (io, start, count, false);
    }

    void process (int count) override
    {
        float* io[] = { buffers[0].data(), buffers[1].data() };
        engine.process (io, io, count); // in place, as the plug-in does
    }

    const float* output (int channel) const override { return buffers[static_cast<std::size_t> (channel)].data(); }

    ~EngineSubject() override
    {
        if (worker.joinable())
            worker.join();
    }

    /** As the plug-in's worker does: the response is made and published on a thread of its
        own, on another core where there is one. Made on the timing thread, its tens of
        megabytes would flush that core's own caches before the next call, which no host's
        audio thread meets. */
    void requestRoomChange() override
    {
        if (worker.joinable())
            worker.join();
        current = 1 - current;
        ready = false;
        const int audioCore = sched_getcpu();
        const auto tag = ++published;
        worker = std::thread (
            [this, audioCore, tag]
            {
                keepOffCore (audioCore);
                engine.collectRetired();
                engine.publish (prepared (current), tag);
                ready = true;
            });
    }

    bool roomChangeReady() const override { return ready; }

    std::uint64_t playingResponse() const override { return engine.componentFade (0).tag; }

    std::size_t engineBytes() const override { return engine.memoryBytes(); }

    ResponseUnderTest response (const char* name, const char* description) const
    {
        // A pair hears the mean of the inputs, in the engine as in zita's input.
        return { name, description, rooms[0].samples, rooms[0].rightSamples, ! rooms[0].rightSamples.empty() };
    }

    std::size_t bytes = 0;

private:
    std::unique_ptr<const nuvarel::PreparedResponse> prepared (int k) const
    {
        const auto& room = rooms[k];
        const float* channels[] = { room.samples.data(), room.rightSamples.data() };
        const int count = room.rightSamples.empty() ? 1 : 2;
        return std::make_unique<nuvarel::PreparedResponse> (
            engine.layout(), channels, count, static_cast<int> (room.samples.size()),
            count == 2 ? nuvarel::PreparedResponse::InputMix::mean : nuvarel::PreparedResponse::InputMix::perInput);
    }

    nuvarel::RoomResponse rooms[2];
    int current = 0;
    std::uint64_t published = 0;
    nuvarel::ConvolutionEngine engine;
    std::thread worker; // makes the next room; joined before the engine goes
    std::atomic<bool> ready { false };
    std::vector<float> buffers[kChannels] = { std::vector<float> (kWarmUpBlock), std::vector<float> (kWarmUpBlock) };
};
} // namespace

int main (int argc, char** argv)
{
    const BenchArguments arguments (argc, argv);
    if (! arguments.valid())
    {
        std::fprintf (stderr,
                      "usage: nuvarel-convolution-bench [SECONDS_OF_AUDIO_PER_CASE [dense|default|both [kHz]]]\n");
        return 2;
    }
    std::printf ("nuvarel::ConvolutionEngine against zita-convolver, stereo in and out, configured as the plug-in\n"
                 "configures it (20.25 s delay lines, 20 ms cross-fade); changes publish the other room's response.\n");
    printLegend (arguments.seconds);

    nuvarel::RoomSettings dense;
    dense.presetIndex = 9; // Warehouse
    dense.lateTail = true;
    dense.micPair = true;
    const struct
    {
        const char* name;
        const char* description;
        nuvarel::RoomSettings settings;
    } responses[] = {
        { "dense", "Warehouse + late tail + mic pair (two responses), damping 1.0 / 1.1", dense },
        { "default", "the plug-in's default room (one response on both channels), damping 1.0 / 1.1", {} },
    };

    Goals goals;
    for (const auto& r : responses)
        for (const auto& [rate, blocks] : arguments.cases)
        {
            if (! arguments.runs (r.name))
                continue;
            EngineSubject subject (r.settings, rate), twin (r.settings, rate);
            if (! runRate (subject, twin, subject.response (r.name, r.description), rate, blocks, arguments.seconds,
                           subject.bytes, goals))
                return 1;
        }
    goals.printSummary();
    return 0;
}
