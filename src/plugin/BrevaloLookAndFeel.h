#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

namespace brevalo
{
class BrevaloLookAndFeel : public juce::LookAndFeel_V4
{
public:
    BrevaloLookAndFeel();
    ~BrevaloLookAndFeel() override;
};
} // namespace brevalo
