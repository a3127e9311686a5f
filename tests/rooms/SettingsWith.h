#pragma once
// Room settings as the plug-in would hold them, for the room layer's tests.

#include "RoomSettings.h"

#include <initializer_list>
#include <utility>

namespace nuvarel::roomtests
{
/** Defaults, then some parameters set (each clamped as the plug-in clamps it). */
inline RoomSettings settingsWith (std::initializer_list<std::pair<Param, float>> changes = {})
{
    auto values = defaultParameterValues();
    for (const auto& [parameter, value] : changes)
        values[indexOf (parameter)] = *legalValue (specOf (parameter), value);
    return RoomSettings::fromParameterValues (values);
}
} // namespace nuvarel::roomtests
