#pragma once
// The window's size as the user last left it, as a scale of its design size, kept for the
// user in a settings file of the plug-in's own (not in the project, whose saved state stays
// as it is), so every new window opens at it.
//
// The file is <user application data>/Nuvarel/window.settings, or window.settings in the
// folder NUVAREL_SETTINGS_DIR names (tests keep their own). Message thread only.

#include <juce_core/juce_core.h>

namespace nuvarel
{
class WindowScaleSetting
{
public:
    static constexpr float kMinScale = 0.75f;
    static constexpr float kMaxScale = 2.0f;

    /** The saved scale, within the limits; 1 when there is none or it cannot be read. */
    static float load();

    /** Saves `scale` (clamped to the limits); a file that cannot be written is left alone. */
    static void save (float scale);

    static juce::File file();
};
} // namespace nuvarel
