#include "MotionSchedule.h"

#include <algorithm>
#include <cmath>

namespace nuvarel
{
namespace
{
// The pull towards the lag aimed at, per position: at first the schedule follows the times
// seen closely (nothing better is known yet), then ever less, down to this.
constexpr double kLeastPull = 0.02;
// A pause longer than this many of the movement's intervals starts a new movement.
constexpr double kPauseIntervals = 3.0;
} // namespace

void MotionSchedule::prepare (double sampleRate, int maximumBlockSize) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    minLag = kMinLagSeconds * rate;
    maxLag = kMaxLagSeconds * rate;
    memory = kMemorySeconds * rate;
    blockAllowance = static_cast<double> (std::max (1, maximumBlockSize));
    updates = 0;
}

std::int64_t MotionSchedule::playTime (std::int64_t seenAt, double travelled, bool holding) noexcept
{
    const double since = static_cast<double> (seenAt - lastSeen);
    const bool paused = updates > 0 && holding && since > std::max (0.1 * rate, kPauseIntervals * interval);
    if (updates == 0 || paused)
    {
        // From rest: the movement starts now and reaches this position after the least lag.
        updates = 1;
        lastSeen = seenAt;
        interval = 0.0;
        targetLag = minLag;
        lastPlay = static_cast<double> (seenAt) + targetLag;
        weight = 1.0;
        sumS = sumSS = sumT = sumST = 0.0;
        return static_cast<std::int64_t> (std::llround (lastPlay));
    }
    ++updates;
    lastSeen = seenAt;
    const double step = std::max (travelled, 1.0e-9);

    // Older points weigh less; every point moves so that the new one is at (0, 0).
    const double forget = std::exp (-since / memory);
    weight *= forget;
    sumS *= forget;
    sumSS *= forget;
    sumT *= forget;
    sumST *= forget;
    sumSS += -2.0 * step * sumS + step * step * weight;
    sumS -= step * weight;
    sumST += -step * sumT - since * sumS;
    sumT -= since * weight;
    weight += 1.0;
    const double spread = weight * sumSS - sumS * sumS;
    const double pace = spread > 0.0 ? (weight * sumST - sumS * sumT) / spread : since / step;

    interval = updates == 2 ? since : interval + (since - interval) * std::min (1.0, since / memory * 4.0);
    // A slow sender needs the lag to cover its interval and the wait for a block.
    targetLag = std::clamp (1.25 * interval + blockAllowance, minLag, maxLag);

    const double predicted = lastPlay + std::max (0.0, pace) * step;
    const double pull = std::max (kLeastPull, 1.0 / (updates - 1));
    double play = predicted + pull * (static_cast<double> (seenAt) + targetLag - predicted);
    play = std::clamp (play, std::max (lastPlay, static_cast<double> (seenAt)) + 1.0,
                       static_cast<double> (seenAt) + maxLag);
    lastPlay = play;
    return static_cast<std::int64_t> (std::llround (play));
}
} // namespace nuvarel
