#pragma once
// What the convolution and audio-path benchmarks share: they play a subject (our engine, or
// the plug-in's processBlock) and zita-convolver on the same response and the same input,
// and print, per sample rate, block size and response, the figures a host cares about.
//
// Why it is done this way:
// - Every timed call runs after more input history than the longest response the plug-in
//   can play, so every partition of the response has input under it (a cold start, or a
//   room that has fallen silent, makes most partitions free and flatters everybody).
// - Every run, ours and zita's, timed or not, calls at the audio's pace (AudioPace): played
//   back to back, a call finds the last one's data still in the core's caches and reads
//   cheaper than in a host.
// - The input is noise that depends only on (channel, sample index). A runner that plays
//   samples a..b therefore hears the same signal however it cuts its blocks: the subject
//   warms up in large untimed blocks (its output does not depend on the cutting), zita
//   warms up over exactly the history the subject heard before its timed run, and both
//   outputs can be compared sample for sample at the end of it.
// - "changes": the room changes, a new one asked for kChangeInterval of audio after the last
//   one was taken. The first pass plays as a host does: the room is made in the background
//   (the plug-in's worker builds it, or the bench's own worker thread prepares it on another
//   core) while calls go on at the pace of the audio, and the call that takes it is found by
//   what plays. The calls while it is made, that call and the cross-fade after it are timed
//   like any other. Stopping the clock instead, as the twin does (below), leaves the audio
//   path's data untouched for the build's tens of milliseconds: on this virtual machine the
//   core's caches lose it in that time, and the next call costs two to four times its work
//   whether or not a room changed. Each pass begins after a change interval of untimed
//   calls at the pace, as a host's calls come: not straight after the benchmark's own work.
// - The figures per call are the audio thread's own CPU time (CLOCK_THREAD_CPUTIME_ID), which
//   other programs on the machine cannot inflate, and, for the worst call, the wall clock
//   too. On a virtual machine, time its host takes from the virtual CPU counts as the
//   thread's too, and gives single calls of many times their cost at random. So a twin
//   instance, made and fed alike, plays the same calls over the same stretch of input a
//   second time, taking each room in the same call: its clock stops before that call until
//   its room waits. Each call's work is the same in both passes, and the lesser of its two
//   times is the call's own cost. The worst of those ("repeated") is checked against the
//   goal; the first pass's worst is printed beside it. zita works on threads of its own
//   while the caller waits (synchronous mode), so its calls are timed by the wall clock; its
//   CPU share counts those threads.

#include "Agreement.h"
#include "AudioPace.h"
#include "BenchInput.h"
#include "CallTimer.h"
#include "Goals.h"
#include "LiveChanges.h"
#include "RealTimePriority.h"
#include "Subject.h"
#include "ZitaReference.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace nuvarel::bench
{
/** Explains the table's columns; printed once, after the benchmark's own first lines. */
inline void printLegend (double secondsPerCase)
{
    std::printf (
        "Every figure after %.0f s of noise history (more than the longest response, 20.25 s), stereo;\n"
        "%.1f s of audio per case; every call, ours and zita's, at the audio's pace (one block per block's\n"
        "duration, asleep in between), as a host calls; the CPU the sleeps and wakes themselves cost (shown as\n"
        "'pace' at the end of each steady row: a host's cost, not a convolver's) is taken out of both convolvers'\n"
        "shares. Ours is the calling thread's CPU and the instance's own threads' ('rest': the plug-in's worker\n"
        "looking for changes while none come); zita's its own threads' and the calling thread's.\n"
        "Cases:\n"
        "  steady  : no change of room.\n"
        "  changes : Damping flips between two values, %.2f s of audio after the last room was taken; calls go\n"
        "            on at the audio's pace while the worker builds, as in a host, and every call is timed: those\n"
        "            while the room is made, the call that takes it, the cross-fade after it. CPU: from the twin's\n"
        "            pass (below), whose clock stops for the builds, so it leaves them out (the worker's work).\n"
        "            Each pass begins after as long again of untimed calls at the pace, as in a host's stream.\n"
        "Columns:\n"
        "  CPU     : CPU time (the calling thread's and our worker's, zita's levels') per second of audio, in %% of\n"
        "            one core. thread: the audio thread's own CPU time in the calls, same unit.\n"
        "  med/p99/worst: one call, relative to the block's duration (1 = the whole block). Ours: the audio\n"
        "            thread's own CPU time; wall: the worst by the wall clock (also counts being preempted by\n"
        "            other programs). zita: wall clock (its levels run on its own threads while the caller waits).\n"
        "            On a virtual machine that reports no steal time, time the host takes from the virtual CPU\n"
        "            counts as thread CPU time too: a lone worst call may be the machine's, p99 and medians not.\n"
        "  /zita   : our CPU / zita's CPU on the same response, same run; goal: the dense response's ceiling.\n"
        "  MB      : heap one instance holds, its response included: ours (zita's on the right).\n"
        "  differ  : largest output difference between the two over the last block, relative to its peak\n"
        "            (@N: at the lag of N samples where it is smallest, zita behind).\n"
        "  changes rows: med/p99/worst are the first pass's; in zita's columns, rep: the repeated worst (a\n"
        "            twin instance plays the same calls over the same input again, its clock stopped before\n"
        "            the call that took each room until its own room waits; each call's lesser time of the\n"
        "            two), over the steady run's p99, and which call after its change it was (1: the call\n"
        "            that takes the new response, 0: a call while it was made); /zita: against zita steady.\n"
        "            At the end: the calls played while a room was made (mean), and the worst call that took\n"
        "            a room in each pass: at the audio's pace, and after the twin's stopped clock.\n"
        "            goal: repeated worst <= %.2f block and <= %.0f x steady p99.\n"
        "zita-convolver: zero latency (smallest partition = block; its floor is 64 samples: at 32-sample\n"
        "blocks it runs 96 samples late: differ shows that lag), synchronous mode, the response up\n"
        "to its last non-zero sample, one response stored once when both channels share it.\n",
        kHistorySeconds, secondsPerCase, kChangeInterval, Goals::changeWorstCeiling, Goals::changeOverSteadyP99Ceiling);
    const auto cost = timingCost();
    std::printf (
        "Steady CPU shares come from a run without per-call clocks; the per-call figures from a second run over\n"
        "the next stretch of input (zita's too). Timing a call costs %.2f us of CPU, taken out of the changes\n"
        "rows' shares; an empty call reads as %.2f us of thread CPU (%.4f of a 32-sample block at 48 kHz),\n"
        "which stays in every per-call figure.\n\n",
        cost.cpu * 1e6, cost.floor * 1e6, cost.floor / (32.0 / 48000.0));
    std::printf ("%6s %5s %-8s %-7s | %7s %7s | %6s %6s %6s %6s | %7s %6s %6s %6s | %5s %-13s | %6s %6s | %7s\n", "kHz",
                 "block", "response", "case", "CPU", "thread", "med", "p99", "worst", "wall", "zita", "med", "p99",
                 "worst", "/zita", "goal", "MB", "zitaMB", "differ");
}

/** Warms `subject` up with kHistorySeconds of noise, then per block size: steady, changes,
    and zita on the same response over the same stretch of input as the steady run. Prints
    two rows per block size. `oursBytes`: the subject's heap per instance. False if a change
    never arrived or zita did not start. */
inline bool runRate (Subject& subject, Subject& twin, const ResponseUnderTest& response, double rate,
                     const std::vector<int>& blocks, double secondsPerCase, std::size_t oursBytes, Goals& goals)
{
    const auto history = static_cast<std::int64_t> (std::ceil (kHistorySeconds * rate / kWarmUpBlock)) * kWarmUpBlock;
    std::int64_t position = 0;
    // The twin hears what the subject heard, in large untimed blocks: its state at a sample
    // does not depend on how its blocks were cut.
    std::int64_t twinPosition = 0;
    const auto twinCatchUp = [&] (std::int64_t to)
    {
        while (twinPosition < to)
        {
            const auto count = static_cast<int> (std::min<std::int64_t> (kWarmUpBlock, to - twinPosition));
            twin.fill (twinPosition, count);
            twin.process (count);
            twinPosition += count;
        }
    };
    for (; position < history; position += kWarmUpBlock)
    {
        subject.fill (position, kWarmUpBlock);
        subject.process (kWarmUpBlock);
    }
    twinCatchUp (history);
    const auto cost = timingCost();

    const auto lastSound = [] (const std::vector<float>& h)
    {
        auto end = h.size();
        while (end > 0 && h[end - 1] == 0.0f)
            --end;
        return end;
    };
    const auto sounding = std::max (lastSound (response.left), lastSound (response.right));
    std::printf ("-- %.1f kHz, %s: %s, %.2f s long, sounding to %.2f s; timed after %.1f s of input history or more;\n"
                 "   ours per instance: %.1f MB of heap, of which %.1f MB delay lines and work areas\n",
                 rate / 1000.0, response.name.c_str(), response.description.c_str(), response.left.size() / rate,
                 sounding / rate, static_cast<double> (history) / rate, oursBytes / 1.0e6,
                 subject.engineBytes() / 1.0e6);
    const bool dense = response.name == "dense";
    const RealTimePriority audioPriority;
    if (! audioPriority.granted)
        std::printf ("   (the timing thread could not get a real-time priority: timed at normal priority)\n");
    for (const int block : blocks)
    {
        const auto blockSeconds = block / rate;
        const int calls = std::max (1, static_cast<int> (std::lround (secondsPerCase / blockSeconds)));
        char label[64];
        std::snprintf (label, sizeof (label), "%.1f kHz/%d %s", rate / 1000.0, block, response.name.c_str());

        // Steady: the CPU shares without per-call clocks, then the calls over the next stretch.
        // Neither instance's worker is busy with an earlier room.
        subject.settle();
        twin.settle();
        const auto steadyStart = position;
        AudioPace pace (blockSeconds);
        const auto ownThreadsBefore = subject.ownThreadsCpuSeconds();
        const auto steadyCpu = untimedCpuShares (calls, blockSeconds,
                                                 [&] (int)
                                                 {
                                                     subject.fill (position, block);
                                                     subject.process (block);
                                                     position += block;
                                                     pace.waitForNextBlock();
                                                 });
        const auto ownThreadsShare = (subject.ownThreadsCpuSeconds() - ownThreadsBefore) / (calls * blockSeconds);
        // The last blocks' output are kept for the comparison with zita.
        const int kept = std::min (calls, keptBlocks (block));
        std::vector<std::vector<float>> lastOutput (kChannels,
                                                    std::vector<float> (static_cast<std::size_t> (kept * block)));
        CallTimer steadyTimer;
        steadyTimer.begin();
        for (int k = 0; k < calls; ++k, position += block)
        {
            subject.fill (position, block);
            steadyTimer.time ([&] { subject.process (block); });
            pace.waitForNextBlock();
            if (k >= calls - kept)
                for (int c = 0; c < kChannels; ++c)
                    std::copy (subject.output (c), subject.output (c) + block,
                               lastOutput[static_cast<std::size_t> (c)].begin() + (k - (calls - kept)) * block);
        }
        steadyTimer.end();
        auto steady = steadyTimer.figures (blockSeconds, true, cost.cpu);
        // Every CPU share below is less the pace's own, measured alone here. Ours is the
        // calling thread's and the instance's own threads': the plug-in's worker at rest,
        // looking for changes every few milliseconds, shown as 'rest'. Not the process's: the
        // twin's worker rests meanwhile too.
        const auto paceShare = AudioPace::cpuShareAlone (blockSeconds, calls);
        steady.processCpuShare = steadyCpu.thread + ownThreadsShare - paceShare;
        steady.threadCpuShare = steadyCpu.thread - paceShare;

        // zita is made here, while no worker of ours frees or makes a room, so that its heap
        // reading is its own; it plays after our changes (below).
        ZitaReference zita (response, block);
        if (! zita.ok)
        {
            std::printf ("%s: zita-convolver did not start\n", label);
            return false;
        }

        // Changes: an even number, so the next block size starts in the same room. The first
        // pass plays them as a host does: calls go on at the pace of the audio while the room
        // is made in the background, and the call that takes it is found by what plays. The
        // twin then plays the same calls over the same stretch, its clock stopped before that
        // call until its own room waits, so both take their rooms in the same call.
        const int changes = std::max (2, 2 * static_cast<int> (std::lround (secondsPerCase / kChangeInterval / 2.0)));
        const int callsPerChange = std::max (1, static_cast<int> (std::lround (kChangeInterval / blockSeconds)));
        // Each pass starts after a change interval of untimed calls at the pace: before it,
        // the benchmark's own work (zita's set-up, the twin's catching up, the other pass)
        // has left the audio path's data out of the caches for seconds, which no call in a
        // host's stream of calls meets.
        twinCatchUp (position);
        const auto leadInStart = position;
        const auto leadIn = [&] (Subject& runner)
        {
            AudioPace leadInPace (blockSeconds);
            for (int k = 0; k < callsPerChange; ++k)
            {
                runner.fill (leadInStart + static_cast<std::int64_t> (k) * block, block);
                runner.process (block);
                leadInPace.waitForNextBlock();
            }
        };
        position += static_cast<std::int64_t> (callsPerChange) * block;
        leadIn (subject);
        // The twin's CPU is its own, as the steady run's: the subject's worker rests meanwhile.
        CallTimer changeTimer, twinTimer ([&twin] { return threadCpuSeconds() + twin.ownThreadsCpuSeconds(); });
        const auto live =
            playChangesAtAudioPace (subject, position, block, blockSeconds, changes, callsPerChange, changeTimer);
        subject.settle();
        twin.settle();
        leadIn (twin);
        if (! live.arrived
            || ! replayChangesWithClockStopped (twin, position, block, blockSeconds, live.callsBeforeTaking,
                                                callsPerChange, twinTimer))
        {
            std::printf ("%s: a change of room never arrived, or the twin took it at another call\n", label);
            return false;
        }
        const auto& callAfterChange = live.callAfterChange;
        position += static_cast<std::int64_t> (callAfterChange.size()) * block;
        twinPosition = position;
        // The first pass's per-call figures (calls in the builds' time included); the CPU
        // shares from the twin's pass, whose stopped clock leaves the builds out.
        auto changing = changeTimer.figures (blockSeconds, true, cost.cpu);
        const auto twinFigures = twinTimer.figures (blockSeconds, true, cost.cpu);
        changing.processCpuShare = twinFigures.processCpuShare - paceShare;
        changing.threadCpuShare = twinFigures.threadCpuShare - paceShare;
        // The repeated worst: each call's lesser time over the two passes.
        const auto& first = changeTimer.threadTimes();
        const auto& second = twinTimer.threadTimes();
        std::size_t repeatedAt = 0;
        double repeated = 0.0;
        for (std::size_t k = 0; k < first.size() && k < second.size(); ++k)
            if (const auto own = std::min (first[k], second[k]); own > repeated)
                repeated = own, repeatedAt = k;
        repeated /= blockSeconds;
        // The calls that took the rooms: in the first pass after calls at the audio's pace,
        // in the twin's after its clock stood still while its room was made.
        double meanCallsBeforeTaking = 0.0, takingLive = 0.0, takingAfterStop = 0.0;
        for (const auto c : live.callsBeforeTaking)
            meanCallsBeforeTaking += c / static_cast<double> (changes);
        for (std::size_t k = 0; k < first.size() && k < second.size(); ++k)
            if (callAfterChange[k] == 1)
                takingLive = std::max (takingLive, first[k] / blockSeconds),
                takingAfterStop = std::max (takingAfterStop, second[k] / blockSeconds);

        // zita over the steady runs' stretch of input, after the same history: its clean run
        // hears what ours' clean run heard, its timed run what ours' timed run heard. Our
        // workers finish with the last room first (the plug-in measures a room's acoustics
        // once it has rested), so that they compete with zita for nothing.
        subject.settle();
        twin.settle();
        std::int64_t zitaPosition = steadyStart - history;
        for (; zitaPosition < steadyStart; zitaPosition += block)
        {
            zita.fill (zitaPosition);
            zita.process();
        }
        const auto zitaLevelsBefore = zita.levelThreadsCpuSeconds();
        const auto zitaCpu = untimedCpuShares (calls, blockSeconds,
                                               [&] (int)
                                               {
                                                   zita.fill (zitaPosition);
                                                   zita.process();
                                                   zitaPosition += block;
                                                   pace.waitForNextBlock();
                                               });
        const auto zitaLevelsSeconds = zita.levelThreadsCpuSeconds() - zitaLevelsBefore;
        CallTimer zitaTimer;
        zitaTimer.begin();
        for (int k = 0; k < calls; ++k, zitaPosition += block)
        {
            zita.fill (zitaPosition);
            zitaTimer.time ([&] { zita.process(); });
            pace.waitForNextBlock();
        }
        zitaTimer.end();
        auto reference = zitaTimer.figures (blockSeconds, false, cost.cpu);
        // zita's own threads and the calling thread's, not the process's: our workers rest
        // meanwhile.
        reference.processCpuShare = zitaCpu.thread + zitaLevelsSeconds / (calls * blockSeconds) - paceShare;
        reference.threadCpuShare = zitaCpu.thread - paceShare;

        // The lag is shown only where zita is not on time.
        char differ[24] = "-";
        if (kept == keptBlocks (block))
        {
            const auto fit = agreement (lastOutput, zita, block);
            if (fit.lag == 0)
                std::snprintf (differ, sizeof (differ), "%.1e", fit.difference);
            else
                std::snprintf (differ, sizeof (differ), "%.1e@%d", fit.difference, fit.lag);
        }
        const auto ratio = steady.processCpuShare / reference.processCpuShare;
        const auto ceiling = dense ? Goals::zitaRatioCeiling (rate, block) : 0.0;
        char goal[32] = "";
        if (ceiling > 0.0)
            std::snprintf (
                goal, sizeof (goal), "<=%.1f %s", ceiling,
                goals.check (ratio <= ceiling, std::string (label) + ": ours/zita " + std::to_string (ratio)));
        std::printf ("%6.1f %5d %-8s %-7s | %6.2f%% %6.2f%% | %6.3f %6.3f %6.3f %6.3f | %6.2f%% %6.3f %6.3f %6.3f | "
                     "%5.2f %-13s | "
                     "%6.1f %6.1f | %7s | pace %.2f%% rest %.2f%%\n",
                     rate / 1000.0, block, response.name.c_str(), "steady", steady.processCpuShare * 100.0,
                     steady.threadCpuShare * 100.0, steady.median, steady.p99, steady.worst, steady.worstWall,
                     reference.processCpuShare * 100.0, reference.median, reference.p99, reference.worst, ratio, goal,
                     oursBytes / 1.0e6, zita.bytes / 1.0e6, differ, paceShare * 100.0, ownThreadsShare * 100.0);

        const auto overP99 = repeated / steady.p99;
        const auto worstAt = callAfterChange[repeatedAt];
        const auto rawAt = callAfterChange[changeTimer.worstCall()];
        const bool met = repeated <= Goals::changeWorstCeiling && overP99 <= Goals::changeOverSteadyP99Ceiling;
        char what[288], where[40];
        std::snprintf (what, sizeof (what),
                       "%s: repeated worst call during %d changes %.3f block = %.1f x steady p99 (call %d after its "
                       "change, 0: while the room was made); first pass's worst %.3f (call %d)%s",
                       label, changes, repeated, overP99, worstAt, changing.worst, rawAt,
                       changeTimer.worstCallUsage().c_str());
        std::snprintf (where, sizeof (where), "rep %.3f=%.1fx p99 @%d", repeated, overP99, worstAt);
        std::snprintf (goal, sizeof (goal), "<=%.2f,%.0fx %s", Goals::changeWorstCeiling,
                       Goals::changeOverSteadyP99Ceiling, goals.check (met, what));
        std::printf ("%6.1f %5d %-8s %-7s | %6.2f%% %6.2f%% | %6.3f %6.3f %6.3f %6.3f | %-28s | %5.2f %-13s | "
                     "built over %.0f calls; taking call %.3f, after a stopped clock %.3f\n",
                     rate / 1000.0, block, response.name.c_str(), "changes", changing.processCpuShare * 100.0,
                     changing.threadCpuShare * 100.0, changing.median, changing.p99, changing.worst, changing.worstWall,
                     where, changing.processCpuShare / reference.processCpuShare, goal, meanCallsBeforeTaking,
                     takingLive, takingAfterStop);
        std::fflush (stdout);
    }
    return true;
}

/** The rate / block table both benchmarks run by default: every supported rate, blocks from
    32 to 1024, and the three cases with a zita goal. */
struct RateBlocks
{
    double rate;
    std::vector<int> blocks;
};
inline std::vector<RateBlocks> defaultCases()
{
    return { { 44100.0, { 64 } }, { 48000.0, { 32, 64, 256 } }, { 96000.0, { 128 } }, { 192000.0, { 256, 1024 } } };
}

/** The default table's rows at `kHz` only (e.g. "192"), or all of them for an empty string:
    for looking at one rate while working on it. */
inline std::vector<RateBlocks> casesAt (const std::string& kHz)
{
    auto cases = defaultCases();
    if (! kHz.empty())
        cases.erase (std::remove_if (cases.begin(), cases.end(),
                                     [&] (const RateBlocks& c) {
                                         return std::lround (c.rate / 1000.0) != std::lround (std::atof (kHz.c_str()));
                                     }),
                     cases.end());
    return cases;
}

/** What both benchmarks are told: [SECONDS_OF_AUDIO_PER_CASE [dense|default|both [kHz]]]
    (the audio path's also takes "binaural", run only when named). */
struct BenchArguments
{
    double seconds = 2.0;
    std::string only; // one response by name, or empty for both
    std::vector<RateBlocks> cases;

    BenchArguments (int argc, char** argv)
        : seconds (argc > 1 ? std::atof (argv[1]) : 2.0),
          only (argc > 2 && std::string (argv[2]) != "both" ? argv[2] : ""),
          cases (casesAt (argc > 3 ? argv[3] : ""))
    {
    }

    bool valid() const
    {
        return seconds > 0.0 && (only.empty() || only == "dense" || only == "default" || only == "binaural")
               && ! cases.empty();
    }
    bool runs (const std::string& response) const
    {
        return only == response || (only.empty() && response != "binaural");
    }
};
} // namespace nuvarel::bench
