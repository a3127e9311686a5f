#pragma once
// The earliest reflections of a room whose source or microphone moves, rendered as they
// travel: each a delay read between samples (third-order Lagrange) that glides from one
// position to the next, with its octave-band gains following its length, so each carries
// its own Doppler shift. The response that plays keeps those reflections where it was built;
// this adds each one at its moving place and takes it away at its built place. With
// nothing moved both are the same samples times the same gains, so the output is exactly
// the response's. The sum goes through the build's band filters and wet filters.
//
// Positions are read once per process() call from the settings and played back a little
// later (MotionSchedule says when: by the values' own rhythm, not the blocks') in straight
// lines between them (PathTimeline), so a source moved by a controller at any rate moves at
// a steady speed; a step faster than kMaxSpeed is not followed: it is a jump, which the owner
// builds as a change of room.
//
// When a newer response takes over (a re-anchor: built where the source now stands, or a
// change of room), each reflection fades out with the old response's gain in the part of
// the convolution that holds it, and the newer anchor takes over once all are out.
//
// Threads: prepare() off the audio thread, never while process() runs. publish() and
// collectRetired() from the worker. process(), reset(), jumpSeen() from the audio thread;
// takeJump() from any thread.

#include "LeavingFades.h"
#include "MotionAnchor.h"
#include "MotionSchedule.h"
#include "PathTimeline.h"
#include "nuvarel/ClearInPieces.h"
#include "nuvarel/ConvolutionEngine.h"
#include "nuvarel/Handover.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace nuvarel
{
class MovingReflections
{
public:
    /** Faster than this a position change is a jump (a typed value, a preset, a far OSC
        point), not a movement: 20 m/s, beyond any walking, running or stage movement. */
    static constexpr double kMaxSpeed = 20.0;
    /** A step counts against at most this much time: after a pause a step of a metre or
        more is a jump, not a slow walk. */
    static constexpr double kSpeedWindowSeconds = 0.05;
    /** The longest delay a moving reflection can have, pre-delay included. */
    static constexpr double kMaxDelaySeconds = 1.0;

    MovingReflections();
    ~MovingReflections();

    /** Off the audio thread: sizes everything for `numChannels` (1 or 2) and clears it. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Worker: the anchor of the response published to the engine with `tag`. */
    void publish (std::shared_ptr<const MotionAnchor> anchor, std::uint64_t tag);
    /** Worker: frees anchors the audio thread has finished with. */
    void collectRetired();

    /** Audio thread, right after `engine` processed the same samples: records the dry
        `inputs` and adds the moving reflections' change to `outputs` (the wet signal). */
    void process (const float* const* inputs, float* const* outputs, int numSamples, const RoomSettings& now,
                  const ConvolutionEngine& engine) noexcept;

    /** Audio thread: forgets the input heard (the convolution was reset too). */
    void reset() noexcept;
    /** Audio thread: reset() spread over calls, as the convolution's: the filters at once,
        the input histories (megabytes at high rates) up to `maxFloats` per clearSome() call;
        a process() call before it is done finishes it first. */
    void beginReset() noexcept;
    bool clearSome (std::size_t maxFloats) noexcept { return silencer.clearSome (maxFloats); }

    /** Audio thread, after process(): the factor the wet signal plays at. Under the Physical
        level law the source-microphone distance where the reflections are now (the response
        plays against a direct sound at 1 m); 1 under the others. The response whose early
        part plays decides. */
    double wetScale() const noexcept { return wetScaleNow; }

    /** Whether a position has moved away from where the playing response was built. */
    bool isMoving() const noexcept { return moved; }

    /** True once after the positions jumped (any thread). */
    bool takeJump() noexcept { return jumped.exchange (false, std::memory_order_acq_rel); }

private:
    struct Anchor
    {
        std::shared_ptr<const MotionAnchor> anchor;
        std::uint64_t tag = 0;
    };
    struct Path;
    struct Line;

    /** Audio thread: hands `anchor` back to the worker; while the return queue is full it is
        kept here and handed back at a later call. */
    void retire (const Anchor* anchor) noexcept;
    /** Off the audio thread, while process() cannot run: frees what the audio side holds. */
    void freeHeld() noexcept;

    /** Follows `next` (or nothing) from `playhead`, the first sample of this call. */
    void activate (const Anchor* next, const PartitionLayout& layout, std::int64_t playhead) noexcept;
    void follow (const RoomSettings& now, int numSamples) noexcept;
    /** `line` and, if not null, its twin (the other input through the same reflections). */
    void render (Line& line, Line* twin, std::size_t firstPath, int numSamples, bool fading, bool withPaths) noexcept;

    Handover<Anchor> handover;
    const Anchor* current = nullptr; // the anchor the reflections follow
    const Anchor* pending = nullptr; // a newer one, until its response plays
    // Taken and done with, but the return queue was full: handed back at a later call.
    static constexpr std::size_t kMaxHeldBack = 16;
    std::array<const Anchor*, kMaxHeldBack> heldBack {};
    std::size_t numHeldBack = 0;

    double rate = 48000.0;
    int channels = 1;
    int capacity = 0; // input samples each history keeps (a power of two)
    // The inputs heard, and their mean (a microphone pair hears the mean).
    std::vector<std::vector<float>> histories;
    ClearInPieces silencer; // the histories
    std::int64_t written = 0;
    std::vector<Line> lines;
    std::vector<float> lineOut, twinOut;
    bool twinLines = false;    // a stereo input, one microphone: the lines share their reflections
    LeavingFades leavingFades; // while a newer response takes over
    int maxBlock = 0;

    bool moved = false;   // positions left the anchor's since it took over
    bool leaving = false; // the anchor's response is being replaced
    std::array<RoomPlacement, 2> target {};
    RoomSettings targetSettings;    // the settings `target` was placed from
    std::int64_t lastFrameSeen = 0; // the first sample of the call that saw the last position
    MotionSchedule schedule;
    std::atomic<bool> jumped { false };
    bool jumpSeen = false; // since the anchor took over
    double wetScaleNow = 1.0;
};
} // namespace nuvarel
