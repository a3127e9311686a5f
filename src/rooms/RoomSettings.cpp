#include "RoomSettings.h"

#include <algorithm>
#include <cmath>

namespace nuvarel
{
RoomSettings RoomSettings::fromParameterValues (const std::array<float, kNumParameters>& values)
{
    // A NaN is the row's default: it would pass every clamp down to the render.
    const auto read = [&values] (Param p)
    {
        const auto& spec = specOf (p);
        const auto v = values[indexOf (p)];
        return static_cast<double> (std::isnan (v) ? spec.defaultValue : std::clamp (v, spec.minimum, spec.maximum));
    };
    const auto whole = [&values] (Param p)
    {
        const auto& spec = specOf (p);
        const auto v = values[indexOf (p)];
        // Truncation, as the plug-in always read its choices.
        return std::isnan (v) ? static_cast<int> (spec.defaultValue)
                              : static_cast<int> (std::clamp (v, spec.minimum, spec.maximum));
    };

    RoomSettings s;
    s.presetIndex = whole (Param::presetIndex);
    s.roomSize = read (Param::roomSize);
    s.distance = read (Param::distance);
    s.damping = read (Param::damping);
    s.imageOrder = whole (Param::imageOrder);
    s.filterMode = whole (Param::filterMode) == 1 ? 1 : 0;
    s.expertMode = read (Param::expertMode) > 0.5;
    s.length = read (Param::length);
    s.width = read (Param::width);
    s.height = read (Param::height);
    s.sourceX = read (Param::sourceX);
    s.sourceY = read (Param::sourceY);
    s.sourceZ = read (Param::sourceZ);
    s.micX = read (Param::micX);
    s.micY = read (Param::micY);
    s.micZ = read (Param::micZ);
    s.lateTail = read (Param::lateTail) > 0.5;
    s.micPair = read (Param::micPair) > 0.5;
    s.micSpacing = read (Param::micSpacing);
    s.preDelayMs = read (Param::preDelay);
    s.lowCutHz = read (Param::lowCut);
    s.highCutHz = read (Param::highCut);
    return s;
}
} // namespace nuvarel
