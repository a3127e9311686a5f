/*
 * Converts between the parameter table's values and RoomSettings through one field list,
 * forEachRow. Reading values and writing the room shape therefore cover the same rows with the
 * same fields. fromParameterValues makes each value legal for its row before converting it to the
 * field's type. roomShape writes each field back as a double.
 */
#include "RoomSettings.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace nuvarel
{
namespace
{
/** Every field of the settings with the row it holds: the one list both directions read. */
template <typename Settings, typename Visit>
void forEachRow (Settings& s, Visit&& visit)
{
    // Templated on the settings type, so the same list serves a mutable RoomSettings when reading
    // and a const one in roomShape.
    visit (Param::presetIndex, s.presetIndex);
    visit (Param::roomSize, s.roomSize);
    visit (Param::distance, s.distance);
    visit (Param::damping, s.damping);
    visit (Param::imageOrder, s.imageOrder);
    visit (Param::filterMode, s.filterMode);
    visit (Param::expertMode, s.expertMode);
    visit (Param::length, s.length);
    visit (Param::width, s.width);
    visit (Param::height, s.height);
    visit (Param::sourceX, s.sourceX);
    visit (Param::sourceY, s.sourceY);
    visit (Param::sourceZ, s.sourceZ);
    visit (Param::micX, s.micX);
    visit (Param::micY, s.micY);
    visit (Param::micZ, s.micZ);
    visit (Param::lateTail, s.lateTail);
    visit (Param::micPair, s.micPair);
    visit (Param::micSpacing, s.micSpacing);
    visit (Param::preDelay, s.preDelayMs);
    visit (Param::lowCut, s.lowCutHz);
    visit (Param::highCut, s.highCutHz);
    visit (Param::responseLevel, s.responseLevel);
    visit (Param::listener, s.listener);
    visit (Param::headYaw, s.headYaw);
}
} // namespace

RoomSettings RoomSettings::fromParameterValues (const std::array<float, kNumParameters>& values)
{
    RoomSettings s;
    forEachRow (s,
                [&values] (Param p, auto& field)
                {
                    // A NaN is the row's default: it would pass every clamp down to the render.
                    const auto& spec = specOf (p);
                    const auto v = values[indexOf (p)];
                    // Conversion by field type: a choice value of 2.9 clamps to itself and
                    // truncates to 2; a switch at 0.5 reads false and anything above reads true.
                    const auto legal = std::isnan (v) ? spec.defaultValue : std::clamp (v, spec.minimum, spec.maximum);
                    using Field = std::decay_t<decltype (field)>;
                    if constexpr (std::is_same_v<Field, bool>)
                        field = static_cast<double> (legal) > 0.5;
                    else if constexpr (std::is_same_v<Field, int>)
                        field = static_cast<int> (legal); // truncation, as the plug-in always read its choices
                    else
                        field = static_cast<double> (legal);
                });
    return s;
}

std::array<double, kNumParameters> RoomSettings::roomShape() const noexcept
{
    std::array<double, kNumParameters> v {};
    // The array is zero-initialised, so rows with no field in the list stay 0.
    forEachRow (*this, [&v] (Param p, const auto& field) { v[indexOf (p)] = static_cast<double> (field); });
    return v;
}
} // namespace nuvarel
