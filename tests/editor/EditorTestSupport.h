#pragma once
// Shared helpers for the editor tests: reaching the controls, pumping the message loop.

#include "BrevaloRoomEditor.h"
#include "ParameterAccess.h"

#include <chrono>
#include <thread>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace nuvarel
{
/** The editor keeps its controls private; tests reach them through this friend. */
class EditorInspector
{
public:
    explicit EditorInspector (BrevaloRoomEditor& e)
        : editor (e)
    {
    }

    juce::Label& title() { return editor.titleLabel; }
    juce::ComboBox& sizeBox() { return editor.sizeBox; }
    juce::ComponentBoundsConstrainer& cornerLimits() { return editor.cornerLimits; }
    juce::Component& content() { return editor.content; }
    juce::ComboBox& preset() { return editor.presetBox; }
    juce::ComboBox& perspective() { return editor.perspectiveBox; }
    juce::ComboBox& level() { return editor.levelBox; }
    juce::TextButton& geometry() { return editor.geometryButton; }
    juce::TextButton& takeOver() { return editor.takeOverButton; }
    juce::TextButton& rebuild() { return editor.rebuildButton; }
    juce::Component& panel() { return editor.expertPanel; }
    juce::Label& status() { return editor.statusLabel; }
    RoomPlanView& roomView() { return editor.roomView; }
    DecayView& decayView() { return editor.decayView; }

    struct Row
    {
        const char* parameterId;
        juce::Label& label;
        juce::Slider& slider;
    };

    /** The five macro knobs, left to right. */
    std::vector<Row> knobs()
    {
        return { { "roomSize", editor.sizeKnob.label, editor.sizeKnob.slider },
                 { "distance", editor.distanceKnob.label, editor.distanceKnob.slider },
                 { "damping", editor.dampingKnob.label, editor.dampingKnob.slider },
                 { "dryWet", editor.mixKnob.label, editor.mixKnob.slider },
                 { "outputGain", editor.outputKnob.label, editor.outputKnob.slider } };
    }

    /** The ten expert rows, top to bottom. */
    std::vector<Row> expertRows()
    {
        return { { "length", editor.lengthSlider.label, editor.lengthSlider.slider },
                 { "width", editor.widthSlider.label, editor.widthSlider.slider },
                 { "height", editor.heightSlider.label, editor.heightSlider.slider },
                 { "sourceX", editor.sourceXSlider.label, editor.sourceXSlider.slider },
                 { "sourceY", editor.sourceYSlider.label, editor.sourceYSlider.slider },
                 { "sourceZ", editor.sourceZSlider.label, editor.sourceZSlider.slider },
                 { "micX", editor.micXSlider.label, editor.micXSlider.slider },
                 { "micY", editor.micYSlider.label, editor.micYSlider.slider },
                 { "micZ", editor.micZSlider.label, editor.micZSlider.slider },
                 { "imageOrder", editor.orderSlider.label, editor.orderSlider.slider } };
    }

    juce::Component& soundPanel() { return editor.soundPanel; }
    ListenerControls& listenerRow() { return editor.listenerRow; }

    struct Toggle
    {
        const char* parameterId;
        juce::ToggleButton& button;
    };

    /** The sound row's two switches, top to bottom. */
    std::vector<Toggle> toggles()
    {
        return { { "lateTail", editor.lateTailToggle.button }, { "micPair", editor.micPairToggle.button } };
    }

    /** The sound row's pair spacing, then its three knobs left to right. */
    std::vector<Row> soundRows()
    {
        return { { "micSpacing", editor.pairSpacingSlider.label, editor.pairSpacingSlider.slider },
                 { "preDelay", editor.preDelayKnob.label, editor.preDelayKnob.slider },
                 { "lowCut", editor.lowCutKnob.label, editor.lowCutKnob.slider },
                 { "highCut", editor.highCutKnob.label, editor.highCutKnob.slider } };
    }

private:
    BrevaloRoomEditor& editor;
};
} // namespace nuvarel

using namespace nuvarel;

namespace editortest
{
inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

/** Runs the message loop for `ms` milliseconds: timers, async updates, button clicks. */
inline void pump (int ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

/** Pumps until `condition` holds or the timeout passes; returns whether it held. */
template <typename Condition>
bool pumpUntil (Condition condition, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        pump (5);
    }
    return true;
}

/** The window as a host opens it: through the processor, deleted before it. */
inline std::unique_ptr<BrevaloRoomEditor> openEditor (BrevaloRoomProcessor& p)
{
    return std::unique_ptr<BrevaloRoomEditor> (dynamic_cast<BrevaloRoomEditor*> (p.createEditorIfNeeded()));
}
} // namespace editortest
