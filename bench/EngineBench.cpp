// Time and memory of one impulse-response build for three rooms that span the plug-in's
// range: a small studio, a long cathedral, and the largest hard room the expert panel
// allows. Run with --benchmark_repetitions=N for medians.

#include "TestRooms.h" // the same rooms the engine tests check
#include "RoomGeometry.h"
#include "RoomResponse.h"
#include "RoomResponseBuilder.h"
#include "brevalo/Engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <string>
#include <utility>
#include <vector>
#include <sys/resource.h>

// ---------------------------------------------------------------------------------------
// Heap accounting: live bytes and their high-water mark, for the peak of one build.
namespace
{
std::atomic<std::size_t> liveBytes { 0 };
std::atomic<std::size_t> peakBytes { 0 };

void* track (void* p)
{
    if (p == nullptr)
        throw std::bad_alloc();
    const auto live = liveBytes.fetch_add (malloc_usable_size (p), std::memory_order_relaxed) + malloc_usable_size (p);
    auto peak = peakBytes.load (std::memory_order_relaxed);
    while (live > peak && ! peakBytes.compare_exchange_weak (peak, live, std::memory_order_relaxed))
    {
    }
    return p;
}

void untrack (void* p)
{
    if (p != nullptr)
    {
        liveBytes.fetch_sub (malloc_usable_size (p), std::memory_order_relaxed);
        std::free (p);
    }
}
} // namespace

void* operator new (std::size_t n) { return track (std::malloc (n == 0 ? 1 : n)); }
void* operator new[] (std::size_t n) { return track (std::malloc (n == 0 ? 1 : n)); }
void operator delete (void* p) noexcept { untrack (p); }
void operator delete[] (void* p) noexcept { untrack (p); }
void operator delete (void* p, std::size_t) noexcept { untrack (p); }
void operator delete[] (void* p, std::size_t) noexcept { untrack (p); }

// ---------------------------------------------------------------------------------------
namespace
{
/** Builds of `room` at `order`; with `tailAndPair`, the two microphones 0.6 m apart, each
    with its late tail, as the plug-in builds them. With `keptEngines` each microphone's
    engine lives from one build to the next, as the plug-in keeps them (a knob turned
    again); without, every build starts from fresh engines (a session's first build), whose
    peak heap is measured. `goalMs` is the engine's target for the plain build, printed
    next to the time (doubled with the tail and the pair). */
void buildResponse (benchmark::State& state, const brevalo::Room& room, int order, double goalMs, bool tailAndPair,
                    bool keptEngines)
{
    const auto rooms = tailAndPair ? nuvarel::pairRoomsFor (room, 0.6) : std::array<brevalo::Room, 2> { room, room };
    const std::size_t microphones = tailAndPair ? 2 : 1;
    std::array<brevalo::Engine, 2> kept;
    std::size_t samples = 0;
    std::size_t peakHeap = 0;
    for (auto _ : state)
    {
        const auto before = liveBytes.load();
        peakBytes.store (before);
        for (std::size_t m = 0; m < microphones; ++m)
        {
            brevalo::Engine fresh;
            auto& engine = keptEngines ? kept[m] : fresh;
            engine.room = rooms[m];
            engine.lateTail = tailAndPair;
            engine.tailSeed = static_cast<std::uint32_t> (1 + m);
            engine.generateIR (order);
            samples = engine.ir.size();
            benchmark::DoNotOptimize (engine.ir.data());
        }
        peakHeap = peakBytes.load() - before;
    }
    state.counters["goal_ms"] = tailAndPair ? 2.0 * goalMs : goalMs;
    state.counters["samples"] = static_cast<double> (samples);
    if (keptEngines)
    {
        std::size_t held = 0;
        for (const auto& engine : kept)
            held += engine.memory.bytes() + engine.ir.capacity() * sizeof (double);
        state.counters["kept_MB"] = static_cast<double> (held) / 1e6;
    }
    else
    {
        state.counters["peak_heap_MB"] = static_cast<double> (peakHeap) / 1e6;
        state.counters["peak_heap_per_ir"] =
            static_cast<double> (peakHeap) / (static_cast<double> (samples) * sizeof (double));
    }
}

/** The whole response the plug-in rebuilds for a preset at its defaults, through the room
    layer, with or without the late tail and the microphone pair (two rooms, two tails). */
void roomLayerResponse (benchmark::State& state, int preset, bool tailAndPair)
{
    auto values = nuvarel::heldDefaultParameterValues();
    values[nuvarel::indexOf (nuvarel::Param::presetIndex)] = static_cast<float> (preset);
    values[nuvarel::indexOf (nuvarel::Param::lateTail)] = tailAndPair ? 1.0f : 0.0f;
    values[nuvarel::indexOf (nuvarel::Param::micPair)] = tailAndPair ? 1.0f : 0.0f;
    const auto settings = nuvarel::RoomSettings::fromParameterValues (values);
    nuvarel::RoomResponseBuilder builder; // kept, as the plug-in keeps it
    for (auto _ : state)
    {
        auto response = builder.build (settings, 48000.0);
        benchmark::DoNotOptimize (response.samples.data());
    }
}

/** Damping moved between two values from one build to the next on a preset with the tail
    and the pair, at `rate`: in a builder that keeps its engines' memory and noise, as the
    plug-in does while a knob moves, or (`fromNothing`) with every build starting from
    nothing, as every rebuild of a long room did before. */
void dampingMoved (benchmark::State& state, int preset, double rate, bool fromNothing)
{
    auto values = nuvarel::heldDefaultParameterValues();
    values[nuvarel::indexOf (nuvarel::Param::presetIndex)] = static_cast<float> (preset);
    values[nuvarel::indexOf (nuvarel::Param::lateTail)] = 1.0f;
    values[nuvarel::indexOf (nuvarel::Param::micPair)] = 1.0f;
    nuvarel::RoomResponseBuilder builder;
    builder.keepBetweenBuilds (! fromNothing);
    int turn = 0;
    for (auto _ : state)
    {
        values[nuvarel::indexOf (nuvarel::Param::damping)] = ++turn % 2 == 0 ? 1.0f : 1.1f;
        auto response = builder.build (nuvarel::RoomSettings::fromParameterValues (values), rate);
        benchmark::DoNotOptimize (response.samples.data());
    }
}

} // namespace

// With --benchmark_repetitions the fastest run is reported next to the median: on a
// machine shared with other work it is the steadier figure.
static double fastest (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); }

/** The engine's three rooms with their goals, plain and then with the late tail and the
    microphone pair (two rooms, two tails), each rebuilt in kept engines and as a first
    build; the room layer at the plug-in's defaults (order 8) for three presets, plain and
    with both; and those presets with both as Damping moves, at 48 and 96 kHz, kept and
    from nothing. */
static void registerBenchmarks()
{
    struct EngineCase
    {
        const char* name;
        brevalo::Room room;
        int order;
        double goalMs;
    };
    const EngineCase engineCases[] = {
        { "generateIR/studio_a/order8", presetRoomAt ("studio_a", 1.0, 8.0, 48000.0), 8, 1.5 },
        { "generateIR/cathedral/order15", presetRoomAt ("cathedral", 1.0, 8.0, 48000.0), 15, 12.0 },
        { "generateIR/expert_cube_60m/order15", expertCube (48000.0), 15, 30.0 },
    };
    const std::pair<const char*, int> layerCases[] = { { "studio_a", 0 }, { "cathedral", 3 }, { "warehouse", 9 } };
    for (bool tailAndPair : { false, true })
    {
        for (const auto& c : engineCases)
            for (bool keptEngines : { true, false })
                benchmark::RegisterBenchmark (
                    (std::string (c.name) + (tailAndPair ? "/tail_pair" : "") + (keptEngines ? "" : "/first_build"))
                        .c_str(),
                    buildResponse, c.room, c.order, c.goalMs, tailAndPair, keptEngines)
                    ->Unit (benchmark::kMillisecond)
                    ->ComputeStatistics ("min", fastest);
        for (const auto& [name, preset] : layerCases)
        {
            const auto label = std::string ("roomLayerResponse/") + name + (tailAndPair ? "_tail_pair" : "_plain");
            benchmark::RegisterBenchmark (label.c_str(), roomLayerResponse, preset, tailAndPair)
                ->Unit (benchmark::kMillisecond)
                ->ComputeStatistics ("min", fastest);
        }
    }
    for (const auto& [name, preset] : layerCases)
        for (double rate : { 48000.0, 96000.0 })
            for (bool fromNothing : { false, true })
            {
                const auto label = std::string ("dampingMoved/") + name + "_tail_pair/"
                                   + std::to_string (static_cast<int> (rate / 1000.0)) + "kHz"
                                   + (fromNothing ? "/from_nothing" : "");
                benchmark::RegisterBenchmark (label.c_str(), dampingMoved, preset, rate, fromNothing)
                    ->Unit (benchmark::kMillisecond)
                    ->ComputeStatistics ("min", fastest);
            }
}

int main (int argc, char** argv)
{
    registerBenchmarks();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    std::printf ("process max RSS: %.1f MB\n", static_cast<double> (usage.ru_maxrss) / 1024.0);
    return 0;
}
