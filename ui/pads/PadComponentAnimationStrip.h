#pragma once

#include <juce_graphics/juce_graphics.h>

#include "engine/core/Object.h"

// The pad flash of one colour set, rendered once as ten frames side by side: frame 9 is the
// moment of the hit, frame 0 the resting face. Pads only cut and blit frames. Message thread.
class PadComponentAnimationStrip : public Object
{
public:
    static constexpr int numFrames = 10;

    PadComponentAnimationStrip() = default;

    juce::String getTypeName() const override { return "PadComponentAnimationStrip"; }

    void setSize (int width, int height);
    void setColours (juce::Colour restingInner, juce::Colour restingOuter, juce::Colour triggeredInner, juce::Colour triggeredOuter);

    // The frame for a progress from 1 (the hit) to 0 (rest), rendered for the display scale
    // (physical pixels; draw it into the pad's logical bounds).
    juce::Image getFrame (float progress, float scale);
    juce::Rectangle<int> getFrameBounds (int k) const { return { k * width, 0, width, height }; }
    void render (float scale);

    // Progress 0..1 to frame 0..9, halves rounded up.
    static int frameForProgress (float progress) noexcept;
    // How far frame k leans from the resting colours towards the triggered ones.
    static double frameProportion (int k) noexcept;

    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    bool hasImage() const noexcept { return strip.isValid(); }
    // Renders so far; tests watch it to see frames reused.
    int getRenderCount() const noexcept { return renders; }

private:
    juce::Colour restingInner { juce::Colour::greyLevel (0.99f) };
    juce::Colour restingOuter { juce::Colour::greyLevel (0.95f) };
    juce::Colour triggeredInner { 0xfffffbea };
    juce::Colour triggeredOuter { 0xffffeba0 };
    int width = -1, height = -1;
    float scale = 0.0f;
    int framePixelWidth = 0, framePixelHeight = 0;
    juce::Image strip;
    int renders = 0;
};
