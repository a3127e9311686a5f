// Where every control of the window sits. Rectangle's removeFrom* never takes more than
// is left, and reduced() never yields a negative size, so tiny windows degrade quietly.
#include "PluginEditor.h"

#include <iterator>

void BrevaloRoomEditor::resized()
{
    // 12-pixel margins left, top and right; 42 at the bottom.
    juce::Rectangle<int> content (12, 12, std::max (0, getWidth() - 24), std::max (0, getHeight() - 54));

    titleLabel.setBounds (content.removeFromTop (28));
    presetBox.setBounds (content.removeFromTop (30));
    content.removeFromTop (10);

    auto knobRow = content.removeFromTop (110);
    const auto columnWidth = knobRow.getWidth() / 5;
    for (auto* knob : { &sizeKnob, &distanceKnob, &dampingKnob, &mixKnob, &outputKnob })
    {
        auto column = knobRow.removeFromLeft (columnWidth).reduced (4, 0);
        knob->label.setBounds (column.removeFromTop (18));
        knob->slider.setBounds (column);
    }
    content.removeFromTop (8);

    auto controlRow = content.removeFromTop (28);
    perspectiveBox.setBounds (controlRow.removeFromLeft (130));
    controlRow.removeFromLeft (8);
    geometryButton.setBounds (controlRow.removeFromLeft (150));
    controlRow.removeFromLeft (8);
    rebuildButton.setBounds (controlRow.removeFromLeft (120));

    statusLabel.setBounds (content.removeFromTop (22));

    if (! expertOpen)
        return;

    // The panel takes the rest of the content area, 4 pixels below the status line.
    content.removeFromTop (4);
    expertPanel.setBounds (content);

    auto rows = expertPanel.getLocalBounds().reduced (8, 6);
    LabelledSlider* const order[] = { &lengthSlider,  &widthSlider,   &heightSlider,
                                      &sourceXSlider, &sourceYSlider, &sourceZSlider,
                                      &micXSlider,    &micYSlider,    &micZSlider,
                                      &orderSlider };
    for (size_t i = 0; i < std::size (order); ++i)
    {
        // Gaps set the extents, the source and the microphone apart from each other and
        // from the order.
        if (i == 3 || i == 6 || i == 9)
            rows.removeFromTop (4);
        auto row = rows.removeFromTop (28);
        order[i]->label.setBounds (row.removeFromLeft (88));
        order[i]->slider.setBounds (row);
    }
}
