#pragma once
// Zero-latency convolution of one or two input channels with a PreparedResponse: a direct
// FIR head and FFT levels of growing partition size (see PartitionLayout). The output does
// not depend on how the host cuts its blocks: all scheduling follows the engine's own
// sample count, and every sum is taken in the same order.
//
// Routing: output o plays response channel (o mod channels) and hears input (o mod inputs),
// or, for a response made with InputMix::mean, the mean of the inputs. Identical (input,
// channel) pairs are computed once.
//
// A new response takes over the past input: each component of the layout (the head, each
// level) cross-fades to it on its own, the head at once and each level at the start of the
// first output block it can make for it in its ordinary spread-out work (a level of
// partition N within 2N samples), so a change costs no call more than the work of two
// responses. The fade follows CrossfadeLaw with the two responses' similarity in that
// component. A component in a fade finishes it before it moves on; meanwhile only the newest
// arrival is kept, so a component never runs more than two responses.
//
// Threads: prepare(), the destructor and memoryBytes() off the audio thread, never while
// process() runs. publish() and collectRetired() from the worker that makes responses.
// process(), reset() and the state queries from the audio thread.

#include "nuvarel/PartitionLayout.h"
#include "nuvarel/PreparedResponse.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace nuvarel
{
class ConvolutionEngine
{
public:
    struct Config
    {
        int maxResponseLength = 1;  // samples; delay lines are sized for it
        int numInputs = 1;          // 1 or 2
        int numOutputs = 1;         // 1 to 8
        int crossfadeLength = 1024; // samples (about 20 ms at 48 kHz); 0 switches at once
        int maxPartition = PartitionLayout::defaultMaxPartition;
    };

    ConvolutionEngine();
    ~ConvolutionEngine();
    ConvolutionEngine (const ConvolutionEngine&) = delete;
    ConvolutionEngine& operator= (const ConvolutionEngine&) = delete;

    /** Off the audio thread: allocates everything process() needs and drops any response
        and history. Throws std::invalid_argument on a bad configuration. */
    void prepare (const Config& config);

    const Config& config() const noexcept;

    /** The layout responses must be made for: PreparedResponse (engine.layout(), ...). A
        response made for another layout (before a new prepare()) is retired unused. */
    const PartitionLayout& layout() const noexcept;

    /** Worker: hands a response to the audio thread (newest wins) and frees retired ones.
        `tag` names it in componentFade(). */
    void publish (std::unique_ptr<const PreparedResponse> response, std::uint64_t tag = 0);

    /** Worker: frees responses the audio thread has retired. */
    void collectRetired();

    /** Audio thread. Reads numInputs channels of numSamples and writes numOutputs channels;
        an output may be the same buffer as an input. Takes a published response first. No
        allocation, lock, wait or system call. */
    void process (const float* const* inputs, float* const* outputs, int numSamples) noexcept;

    /** Audio thread: silences the history (input and pending output), keeps the response and
        ends a running fade on the newer one. Touches all of the history's memory: megabytes
        for a long response at a high rate (memoryBytes()). */
    void reset() noexcept;

    /** Audio thread: reset() spread over calls. beginReset() restarts the clock and the fades
        at once; clearSome() then silences up to `maxFloats` of the memory per call and is
        true once all is silent. A process() call before that finishes the clearing first. */
    void beginReset() noexcept;
    bool clearSome (std::size_t maxFloats) noexcept;

    bool hasResponse() const noexcept;

    /** Audio thread: samples processed since prepare() or reset(). */
    std::int64_t samplesProcessed() const noexcept;

    /** Audio thread: which response component `c` plays and, while it fades to it from the
        one before, where the fade started and with what similarity (the old response's gain
        at sample n is CrossfadeLaw::at ((n - fadeStart + 1) / crossfadeLength, similarity).old). */
    struct ComponentFade
    {
        std::uint64_t tag = 0;
        bool playing = false;
        bool fading = false;
        std::int64_t fadeStart = 0;
        float similarity = 1.0f;
    };
    ComponentFade componentFade (int c) const noexcept;
    bool isCrossfading() const noexcept;

    /** Bytes this engine holds, responses excluded. */
    std::size_t memoryBytes() const noexcept;

private:
    struct State;
    std::unique_ptr<State> state;
};
} // namespace nuvarel
