// The value texts hosts and the window show, and the values typed texts give.
#include "EditorTestSupport.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using editortest::openEditor;
using editortest::utf8;

namespace
{
constexpr auto kNoOsc = BrevaloRoomProcessor::OscListening::off;

juce::RangedAudioParameter& parameter (BrevaloRoomProcessor& p, const char* id) { return *p.apvts.getParameter (id); }

/** What a host shows for a plain value, at most `length` characters (0: any). */
juce::String hostText (BrevaloRoomProcessor& p, const char* id, float plainValue, int length = 0)
{
    auto& param = parameter (p, id);
    return param.getText (param.convertTo0to1 (plainValue), length);
}

/** The plain value a host or the window sets for a typed text. */
float typed (BrevaloRoomProcessor& p, const char* id, const char* text)
{
    auto& param = parameter (p, id);
    return param.convertFrom0to1 (param.getValueForText (utf8 (text)));
}
} // namespace

TEST (ParameterText, EveryKindOfValueReadsWithItsUnitAndPrecision)
{
    BrevaloRoomProcessor processor (kNoOsc);
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { "distance", 8.0f, "8.0 m" },
        { "distance", 0.5f, "0.5 m" },
        { "distance", 12.34f, "12.3 m" },
        { "dryWet", 0.42f, "42 %" },
        { "dryWet", 0.0f, "0 %" },
        { "dryWet", 1.0f, "100 %" },
        { "dryWet", 0.356f, "36 %" },
        { "outputGain", -3.0f, u8"−3.0 dB" },
        { "outputGain", -30.0f, u8"−30.0 dB" },
        { "outputGain", 0.0f, "0.0 dB" },
        { "outputGain", -0.04f, "0.0 dB" },
        { "outputGain", 6.0f, "+6.0 dB" },
        { "roomSize", 1.0f, "1.00" },
        { "roomSize", 0.5f, "0.50" },
        { "damping", 2.5f, "2.50" },
        { "damping", 0.999f, "1.00" },
        { "length", 10.0f, "10.00 m" },
        { "sourceZ", 1.5f, "1.50 m" },
        { "micX", 60.0f, "60.00 m" },
        { "width", 7.999f, "8.00 m" },
        { "imageOrder", 8.0f, "8" },
        { "presetIndex", 3.0f, "Cathedral" },
        { "filterMode", 1.0f, "Backstage" },
        { "micSpacing", 0.6f, "0.60 m" },
        { "preDelay", 12.5f, "12.5 ms" },
        { "lowCut", 150.0f, "150 Hz" },
        { "lowCut", 999.4f, "999 Hz" },
        // From 1000 Hz up a frequency reads in kHz.
        { "lowCut", 999.6f, "1.0 kHz" },
        { "highCut", 1000.0f, "1.0 kHz" },
        { "highCut", 4520.0f, "4.5 kHz" },
        { "highCut", 20000.0f, "20.0 kHz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hostText (processor, c.id, c.value), utf8 (c.text)) << c.id << " at " << c.value;

    // A host with little room gets the number first.
    EXPECT_EQ (hostText (processor, "outputGain", -3.0f, 5), utf8 (u8"−3.0"));
    EXPECT_EQ (hostText (processor, "length", 10.0f, 3), "10.");
    EXPECT_EQ (hostText (processor, "highCut", 20000.0f, 6), "20.0k");

    // The window's boxes show the host's text.
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);
    setParamPlain (processor.apvts, "dryWet", 0.42f);
    setParamPlain (processor.apvts, "outputGain", -3.0f);
    EXPECT_EQ (ui.knobs()[3].slider.getTextFromValue (ui.knobs()[3].slider.getValue()), "42 %");
    EXPECT_EQ (ui.knobs()[4].slider.getTextFromValue (ui.knobs()[4].slider.getValue()), utf8 (u8"−3.0 dB"));
    EXPECT_EQ (ui.expertRows()[0].slider.getTextFromValue (ui.expertRows()[0].slider.getValue()), "10.00 m");
}

TEST (ParameterText, TypedTextsParseWithOrWithoutUnit)
{
    BrevaloRoomProcessor processor (kNoOsc);
    struct Case
    {
        const char* id;
        const char* text;
        float value;
    };
    const Case cases[] = {
        { "outputGain", "-3", -3.0f },
        { "outputGain", u8"−3 dB", -3.0f },
        { "outputGain", "-3dB", -3.0f },
        { "outputGain", "+6 DB", 6.0f },
        { "outputGain", u8"−3,5 dB", -3.5f },
        { "dryWet", "42 %", 0.42f },
        { "dryWet", "42%", 0.42f },
        { "dryWet", "42", 0.42f },
        { "dryWet", "0.42", 0.42f },
        { "dryWet", "0,42", 0.42f },
        { "dryWet", "1", 1.0f },
        { "dryWet", "1 %", 0.01f },
        { "dryWet", "0.350000000", 0.35f },
        { "dryWet", "250", 1.0f },
        { "distance", "8.5 m", 8.5f },
        { "distance", "8,5", 8.5f },
        { "distance", " 12m ", 12.0f },
        { "distance", "100", 30.0f },
        { "roomSize", "1.25", 1.25f },
        { "sourceX", "10.00 m", 10.0f },
        // Nothing to read: the default, never a jump to the bottom of the range.
        { "damping", "abc", 1.0f },
        { "damping", "", 1.0f },
        { "damping", "1e400", 1.0f },
        { "outputGain", "dB", 0.0f },
        { "distance", "nan", 8.0f },
        { "imageOrder", "12", 12.0f },
        { "presetIndex", "Cathedral", 3.0f },
        { "preDelay", "20 ms", 20.0f },
        // kHz and a trailing "k" are kilohertz; a bare number is in hertz, as tools set it.
        { "highCut", "20 kHz", 20000.0f },
        { "highCut", "20.0 KHZ", 20000.0f },
        { "highCut", u8"4,5 kHz", 4500.0f },
        { "highCut", "8k", 8000.0f },
        { "highCut", "12000", 12000.0f },
        { "highCut", "12000 Hz", 12000.0f },
        { "highCut", "500", 1000.0f },
        { "highCut", "kHz", 20000.0f },
        { "lowCut", "150", 150.0f },
        { "lowCut", "0.5 kHz", 500.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (typed (processor, c.id, c.text), c.value, 1e-4f * std::max (1.0f, std::abs (c.value)))
            << c.id << " from \"" << c.text << "\"";

    // Every shown text reads back as a value that shows the same text.
    for (const auto& spec : kParameterTable)
    {
        if (spec.kind != ParameterKind::continuous)
            continue;
        for (float fraction = 0.0f; fraction <= 1.0f; fraction += 0.0625f)
        {
            const auto value = parameter (processor, spec.id).convertFrom0to1 (fraction);
            const auto text = hostText (processor, spec.id, value);
            EXPECT_EQ (hostText (processor, spec.id, typed (processor, spec.id, text.toRawUTF8())), text) << spec.id;
        }
    }
}

TEST (ParameterText, PlainNumbersFromToolsLandExactlyWhereTheyDidBefore)
{
    // The render tool and the hosting tests set plain numbers with nine decimals through the
    // hosted bundle; they must reach the very float a plain number parser gives, so a render
    // and nuvarel-ir build the same room bit for bit.
    BrevaloRoomProcessor processor (kNoOsc);
    for (const auto& spec : kParameterTable)
    {
        if (spec.kind != ParameterKind::continuous)
            continue;
        auto& param = parameter (processor, spec.id);
        for (const auto value : { spec.minimum, spec.defaultValue, spec.maximum, 0.35f, 1.0f, 0.1f + spec.minimum,
                                  0.3337f * (spec.minimum + spec.maximum) })
        {
            const juce::String text (value, 9);
            EXPECT_EQ (param.getValueForText (text), param.convertTo0to1 (text.getFloatValue()))
                << spec.id << " " << text;
        }
    }
}
