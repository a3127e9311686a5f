#pragma once
// zita-convolver as the benchmarks' peer, configured for zero latency where it can.

#include "BenchInput.h"
#include "StartedThreads.h"

#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace nuvarel::bench
{
/** zita-convolver with zero latency where it can (smallest partition = block; its floor is
    64 samples, and a 32-sample block then runs 96 samples late), in synchronous mode:
    every partition level finishes inside the call, so the output is complete when it
    returns. Heap use is measured around construction. */
class ZitaReference
{
public:
    ZitaReference (const ResponseUnderTest& response, int blockSize)
        : block (blockSize),
          mixed (response.inputsMixed)
    {
        const auto before = heapBytes();
        {
            // zita needs only what sounds: the response up to its last non-zero sample. These
            // copies go before the heap is read again: zita keeps its own.
            const auto left = trimmed (response.left);
            const auto right = trimmed (response.right);
            const auto length = std::max (left.size(), right.size());
            const auto quantum = static_cast<uint32_t> (blockSize);
            const auto minPart = std::max<uint32_t> (Convproc::MINPART, quantum);
            ok = convolver.configure (kChannels, kChannels, static_cast<uint32_t> (length), quantum, minPart,
                                      Convproc::MAXPART, 0.0f)
                 == 0;
            if (ok)
            {
                convolver.impdata_create (0, 0, 1, const_cast<float*> (left.data()), 0,
                                          static_cast<int32_t> (left.size()));
                if (right.empty())
                    convolver.impdata_link (0, 0, 1, 1); // one response for both, stored once (as ours does)
                else
                    convolver.impdata_create (1, 1, 1, const_cast<float*> (right.data()), 0,
                                              static_cast<int32_t> (right.size()));
                levelThreads.watch();
                ok = convolver.start_process (0, 0) == 0;
                levelThreads.keepNew();
            }
        }
        // Its partition levels run on threads of their own: they must be up before any timing.
        for (int i = 0; ok && convolver.state() != Convproc::ST_PROC && i < 100; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        bytes = heapBytes() - before;
    }

    ~ZitaReference()
    {
        stop (convolver);
        convolver.cleanup();
    }

    ZitaReference (const ZitaReference&) = delete;
    ZitaReference& operator= (const ZitaReference&) = delete;

    /** Puts one block of noise() from sample `start` in its input. */
    void fill (std::int64_t start)
    {
        float* in[] = { convolver.inpdata (0), convolver.inpdata (1) };
        fillInput (in, start, block, mixed);
    }
    void process() { convolver.process (true); }

    const float* output (int channel) const
    {
        return const_cast<Convproc&> (convolver).outdata (static_cast<uint32_t> (channel));
    }

    /** CPU time its level threads have run, in seconds: its CPU share is theirs and the
        calling thread's, not the whole process's, where the plug-in's workers run too. */
    double levelThreadsCpuSeconds() const { return levelThreads.cpuSeconds(); }

    bool ok = false;
    std::size_t bytes = 0;

private:
    /** Stops its level threads; cleanup() waits for them anyway, this only waits less long.
        The state becomes ST_STOP only when check_stop() sees every level idle. */
    static void stop (Convproc& convolver)
    {
        convolver.stop_process();
        for (int i = 0; ! convolver.check_stop() && i < 200; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    static std::vector<float> trimmed (std::vector<float> h)
    {
        while (! h.empty() && h.back() == 0.0f)
            h.pop_back();
        return h;
    }

    int block;
    bool mixed;
    Convproc convolver;
    StartedThreads levelThreads; // started by start_process()
};
} // namespace nuvarel::bench
