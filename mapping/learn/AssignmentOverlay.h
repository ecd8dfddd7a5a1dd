#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AssignmentConsumer;

// Paints a learn target in learn mode: the highlight of the scope it learns into, corner
// brackets while it is the active target, and the boxes with the texts of its mappings.
// Painting only looks the items up: it never adds to the state.
class AssignmentOverlay
{
public:
    static constexpr juce::uint8 fillAlpha = 0x4c;
    static constexpr float bracketThickness = 3.0f;
    static constexpr int bracketLength = 5;
    static constexpr float fontHeight = 11.0f;
    static constexpr int textBandHeight = 13;
    static constexpr int textBoxGap = 5;

    static void paint (AssignmentConsumer& consumer, juce::Graphics& g, juce::Component& view, juce::Rectangle<int> bounds);
    static void paintMappingText (AssignmentConsumer& consumer, int scope, juce::Graphics& g, juce::Rectangle<int>& area, juce::Colour colour);

    // The frame the brackets sit on: 2 px in from the bounds, a size below 5 giving 0.
    static juce::Rectangle<int> getInnerBounds (juce::Rectangle<int> bounds);
    // Where the mapping texts go: the bottom of the inner frame, 3 px in.
    static juce::Rectangle<int> getTextBand (juce::Rectangle<int> inner);
    // Two legs along the sides that meet at each corner, no longer than the frame's sides.
    static juce::Path makeCornerBrackets (juce::Rectangle<int> inner);
};
