#pragma once

#include "ui/toolkit/LookAndFeel.h"

// The overview display's on-screen-display look: each display makes one and sets it on itself,
// so its viewers, labels and buttons draw in the accent colour on the display background.
class OSDLookAndFeel : public LookAndFeel
{
public:
    OSDLookAndFeel();

    juce::String getTypeName() const override { return "OSDLookAndFeel"; }

    // Only the display background follows the desktop; the rest of the table stays.
    void setColourScheme (bool dark) override;

    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int w, int h) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    static constexpr juce::uint32 darkBackground = 0xff020202;
    static constexpr juce::uint32 lightBackground = 0xff333333;
};
