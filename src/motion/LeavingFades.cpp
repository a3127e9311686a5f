/*
 * Gives each convolution component a per-sample gain for how it lets go of the followed response,
 * and maps each reflection path to the component whose delay range holds it. Call prepare() first,
 * then restart() and assignPath() for each path of a new response, then update() once per call
 * before reading gain(). All paths of one component share that component's gains row.
 */
#include "LeavingFades.h"
#include "nuvarel/CrossfadeLaw.h"

#include <algorithm>

namespace nuvarel
{
void LeavingFades::prepare (int maximumBlockSize, int maxPaths)
{
    // Each component owns one row of maxBlock gains, so update() must get numSamples from 1 to
    // maxBlock; it reads the row's last sample.
    maxBlock = std::max (1, maximumBlockSize);
    leaves.assign (kMaxComponents, ComponentLeave {});
    gains.assign (static_cast<std::size_t> (kMaxComponents * maxBlock), 1.0f);
    pathComponent.assign (static_cast<std::size_t> (std::max (1, maxPaths)), 0);
}

void LeavingFades::restart() noexcept { std::fill (leaves.begin(), leaves.end(), ComponentLeave {}); }

void LeavingFades::assignPath (std::size_t index, double builtDelay, const PartitionLayout& layout) noexcept
{
    if (index >= pathComponent.size())
        return;
    int c = 0;
    // Capping before the cast keeps a huge delay from overflowing int.
    const auto delay = static_cast<int> (std::min<double> (builtDelay, 2.0e9));
    // Component ends are exclusive, and the last usable component takes any longer delay. With
    // ends 1024 and 4096, a delay of 2000 or of 1024 goes to component 1.
    while (c + 1 < std::min (layout.numComponents(), kMaxComponents) && delay >= layout.componentEnd (c))
        ++c;
    pathComponent[index] = c;
    leaves[static_cast<std::size_t> (c)].holdsPath = true;
}

bool LeavingFades::update (const ConvolutionEngine& engine, std::uint64_t tag, int numSamples) noexcept
{
    // Worked out from where each component's fade started: the engine has already played this
    // call's samples, so a fade it reports finished may have ended inside them. A component
    // fades once from the followed response; a later fade there is between newer ones.
    const auto fadeLength = engine.config().crossfadeLength;
    const auto blockStart = engine.samplesProcessed() - numSamples;
    bool allOut = true;
    const auto numComponents = std::min (engine.layout().numComponents(), static_cast<int> (leaves.size()));
    for (int c = 0; c < numComponents; ++c)
    {
        auto& leave = leaves[static_cast<std::size_t> (c)];
        if (leave.state == Leave::staying)
        {
            const auto fade = engine.componentFade (c);
            // A component starts fading at most once from the followed tag. Its start and
            // similarity are frozen here, and later fades are ignored.
            if (fade.tag != tag)
            {
                leave.state = Leave::fading;
                leave.fadeStart = fade.fadeStart;
                leave.similarity = fade.similarity;
            }
        }
        // With fadeLength 256 and fadeStart 1000, a block starting at 1256 or later is wholly past
        // the fade.
        if (leave.state == Leave::fading && blockStart - leave.fadeStart + 1 > fadeLength)
            leave.state = Leave::gone; // over before this call
        float* out = gains.data() + static_cast<std::size_t> (c) * static_cast<std::size_t> (maxBlock);
        if (leave.state == Leave::fading)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto into = blockStart + i - leave.fadeStart + 1;
                // With the same numbers and a block starting at 1100, sample 0 gets progress
                // 101/256. A zero length becomes an instant step.
                const float progress = fadeLength == 0
                                           ? (into > 0 ? 1.0f : 0.0f)
                                           : static_cast<float> (std::clamp<std::int64_t> (into, 0, fadeLength))
                                                 / static_cast<float> (fadeLength);
                out[i] = CrossfadeLaw::at (progress, leave.similarity).old;
            }
        }
        else
        {
            std::fill (out, out + numSamples, leave.state == Leave::staying ? 1.0f : 0.0f);
        }
        // Components without paths never hold the hand-over back.
        if (leave.holdsPath && (leave.state != Leave::gone && out[numSamples - 1] > 0.0f))
            allOut = false;
    }
    return allOut;
}
} // namespace nuvarel
