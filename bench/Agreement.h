#pragma once
// How far zita-convolver's output is from the subject's, at the lag where they line up best.

#include "BenchInput.h"
#include "ZitaReference.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace nuvarel::bench
{
/** How far zita's last block is from the subject's output: the largest difference relative
    to zita's peak, at the lag (0..kMaxLag samples, zita behind) where it is smallest. zita
    runs late below its 64-sample floor (96 samples at 32-sample blocks, not the 32 its
    partition sizes suggest), so the lag is found, not assumed; anywhere else it must be 0.
    `ours` holds the subject's last blocks per channel, kMaxLag samples and one block at least. */
struct Agreement
{
    double difference = 0.0;
    int lag = 0;
};
inline constexpr int kMaxLag = 128;
inline Agreement agreement (const std::vector<std::vector<float>>& ours, ZitaReference& zita, int block)
{
    Agreement best { 1e30, 0 };
    for (int lag = 0; lag <= kMaxLag; ++lag)
    {
        double worst = 0.0, peak = 1e-30;
        for (int c = 0; c < kChannels; ++c)
        {
            const auto& kept = ours[static_cast<std::size_t> (c)];
            for (int i = 0; i < block; ++i)
            {
                const auto at = static_cast<int> (kept.size()) - block + i - lag;
                if (at < 0)
                    return best;
                const double a = kept[static_cast<std::size_t> (at)];
                const double b = zita.output (c)[i];
                worst = std::max (worst, std::abs (a - b));
                peak = std::max (peak, std::abs (b));
            }
        }
        if (worst / peak < best.difference)
            best = { worst / peak, lag };
    }
    return best;
}

/** Blocks of our output kept for lining zita up with it. */
inline int keptBlocks (int block) { return (kMaxLag + block - 1) / block + 1; }
} // namespace nuvarel::bench
