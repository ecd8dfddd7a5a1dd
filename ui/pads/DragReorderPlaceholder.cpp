/*
 * Fills the component with the window background colour and strokes a thin black rounded outline
 * near its edges.
 */
#include "ui/pads/DragReorderPlaceholder.h"

void DragReorderPlaceholder::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colour (0xff000000));
    g.drawRoundedRectangle (2.5f, 2.5f, juce::jmax ((float) getWidth() - 4.0f, 0.0f), juce::jmax ((float) getHeight() - 4.0f, 0.0f), 3.0f, 0.5f);
}
