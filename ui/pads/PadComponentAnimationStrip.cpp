/*
 * Draws the fade of a pad's flash into one wide image and hands out cuts of it. A changed size or
 * colour drops the image, and the next getFrame renders it again for the scale it is asked for;
 * unchanged values keep it, so repeated calls cost no drawing.
 */
#include "ui/pads/PadComponentAnimationStrip.h"

#include <cmath>

void PadComponentAnimationStrip::setSize (int w, int h)
{
    if (w == width && h == height)
        return;
    width = w;
    height = h;
    strip = {};
}

void PadComponentAnimationStrip::setColours (juce::Colour ri, juce::Colour ro, juce::Colour ti, juce::Colour to)
{
    if (ri == restingInner && ro == restingOuter && ti == triggeredInner && to == triggeredOuter)
        return;
    restingInner = ri;
    restingOuter = ro;
    triggeredInner = ti;
    triggeredOuter = to;
    strip = {};
}

int PadComponentAnimationStrip::frameForProgress (float progress) noexcept
{
    // A progress of 1.0 gives 10, which the limit brings down to 9; 0.25 gives 2.5, which
    // std::round takes up to 3.
    const auto k = (int) std::round (progress * 10.0f);
    return juce::jlimit (0, numFrames - 1, k);
}

double PadComponentAnimationStrip::frameProportion (int k) noexcept
{
    // Frame k is drawn by step i = 9 - k.
    const int i = numFrames - 1 - k;
    // Frame 0 has ratio 1 and gets 2.7^-3, about 0.05; frame 7 gets about 0.67; frames 8 and 9
    // exceed 1 and are capped.
    const float ratio = (float) i / 9.0f;
    return juce::jmin (1.0, std::pow ((double) ratio * 2.0 + 0.7, -3.0));
}

juce::Image PadComponentAnimationStrip::getFrame (float progress, float newScale)
{
    if (width <= 0 || height <= 0)
        return {};
    if (newScale != scale || ! strip.isValid())
        render (newScale);
    const int k = frameForProgress (progress);
    return strip.getClippedImage ({ k * framePixelWidth, 0, framePixelWidth, framePixelHeight });
}

void PadComponentAnimationStrip::render (float newScale)
{
    ++renders;
    scale = newScale;
    // Frames are drawn at the display's own resolution, so the flash stays sharp at scale 2.
    const float s = newScale > 0.0f ? newScale : 1.0f;
    framePixelWidth = juce::jmax (1, (int) std::ceil ((float) width * s));
    framePixelHeight = juce::jmax (1, (int) std::ceil ((float) height * s));
    strip = juce::Image (juce::Image::ARGB, framePixelWidth * numFrames, framePixelHeight, true);

    juce::Graphics g (strip);
    const float w = (float) width, h = (float) height;
    for (int k = 0; k < numFrames; ++k)
    {
        const auto e = (float) frameProportion (k);
        const auto inner = restingInner.interpolatedWith (triggeredInner, e);
        const auto outer = restingOuter.interpolatedWith (triggeredOuter, e);

        juce::Graphics::ScopedSaveState save (g);
        // The shift is in physical pixels, so it comes before the scale; after it, the offset
        // would be multiplied by s too.
        g.setOrigin (k * framePixelWidth, 0);
        g.addTransform (juce::AffineTransform::scale (s));
        g.setGradientFill (juce::ColourGradient (inner, w / 2.0f, h / 2.0f, outer, 0.0f, h, true));
        g.fillRoundedRectangle (1.5f, 1.5f, juce::jmax (w - 3.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f), 3.0f);
    }
}
