#pragma once

#include "ui/toolkit/TextButton.h"

// A text button drawn as its text over a thin strip, lit or not (the mode bar's buttons).
class ColourStripButton : public TextButton
{
public:
    ColourStripButton() = default;

    juce::String getTypeName() const override { return "ColourStripButton"; }

    void setLit (bool shouldBeLit);
    bool isLit() const noexcept { return lit; }

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    bool lit = false;
};
