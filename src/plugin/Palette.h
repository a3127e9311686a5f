#pragma once
// The window's colours, in one place: the look-and-feel, the editor and its views all draw
// with these, so a change of palette is a change here.

#include <juce_graphics/juce_graphics.h>

namespace nuvarel::palette
{
inline const juce::Colour nearBlack { 0xff0a0a0a }; // the window's ground
inline const juce::Colour offWhite { 0xffedeae2 };  // text, knob pointers, the microphone
inline const juce::Colour grey { 0xff5a5f66 };      // outlines, tracks beyond the value
inline const juce::Colour greyFaint { 0x665a5f66 }; // grids
inline const juce::Colour panelFill { 0x595a5f66 }; // the panels behind groups of controls
inline const juce::Colour panelOutline { 0x805a5f66 };
inline const juce::Colour slate { 0xff2c3e4e };  // tracks up to the value, band bars
inline const juce::Colour raised { 0xff1a1d22 }; // plots and the room's floor
inline const juce::Colour hint { 0xffb9bcc1 };   // the status line, secondary text
inline const juce::Colour accent { 0xff7fa3c0 }; // the decay curve, the source
inline const juce::Colour transparent { 0x00000000 };
} // namespace nuvarel::palette
