/*
 * Keeps the window scale as one attribute of a small XML file. Both loading and saving pass
 * through clampScale, so a damaged or hand-edited file never yields a scale outside the limits.
 */
#include "WindowScaleSetting.h"

#include <cmath>
#include <cstdlib>

namespace nuvarel
{
namespace
{
constexpr const char* kScaleKey = "windowScale";

float clampScale (float scale)
{
    // A non-finite value such as NaN falls back to 1 rather than to either limit.
    return std::isfinite (scale) ? juce::jlimit (WindowScaleSetting::kMinScale, WindowScaleSetting::kMaxScale, scale)
                                 : 1.0f;
}
} // namespace

juce::File WindowScaleSetting::file()
{
    if (const char* folder = std::getenv ("NUVAREL_SETTINGS_DIR"); folder != nullptr && *folder != '\0')
        return juce::File (juce::String::fromUTF8 (folder)).getChildFile ("window.settings");
    // Without the environment override, the file goes in the user's application data folder.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Nuvarel")
        .getChildFile ("window.settings");
}

float WindowScaleSetting::load()
{
    const auto xml = juce::XmlDocument::parse (file());
    if (xml == nullptr || ! xml->hasAttribute (kScaleKey))
        return 1.0f;
    return clampScale (static_cast<float> (xml->getDoubleAttribute (kScaleKey, 1.0)));
}

void WindowScaleSetting::save (float scale)
{
    juce::XmlElement xml ("NuvarelWindow");
    xml.setAttribute (kScaleKey, static_cast<double> (clampScale (scale)));
    const auto target = file();
    // The folder is created first, and if that fails nothing is written.
    if (target.getParentDirectory().createDirectory())
        xml.writeTo (target);
}
} // namespace nuvarel
