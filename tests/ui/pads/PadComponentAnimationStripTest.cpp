/*
 * Checks the pre-rendered strip of animation frames: which frame belongs to a progress value, how
 * far each frame leans towards the hit colours, and when the strip is drawn again. Rendering
 * happens on request through the frame getter, and the render count shows whether a call reused
 * the stored image or had to draw.
 */
#include "ui/pads/PadComponentAnimationStrip.h"

#include <gtest/gtest.h>

namespace
{
// Gradients are looked up in steps: a pixel is within a few levels of its colour.
::testing::AssertionResult near (juce::Colour actual, juce::Colour expected)
{
    const auto d = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };
    if (d (actual.getRed(), expected.getRed()) <= 3 && d (actual.getGreen(), expected.getGreen()) <= 3 && d (actual.getBlue(), expected.getBlue()) <= 3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}
} // namespace

TEST (PadComponentAnimationStrip, FramesForProgress)
{
    // The cases fit progress times ten, rounded and held to 0 to 9: 0.84 gives 8.4 and frame 8,
    // 0.85 gives 8.5 and frame 9, and 1.0 gives 10, which is held to 9.
    const std::pair<float, int> cases[] = { { 1.0f, 9 }, { 0.95f, 9 }, { 0.85f, 9 }, { 0.84f, 8 }, { 0.5f, 5 }, { 0.04f, 0 }, { 0.0f, 0 }, { 1.5f, 9 }, { -0.2f, 0 } };
    for (const auto& [progress, frame] : cases)
        EXPECT_EQ (PadComponentAnimationStrip::frameForProgress (progress), frame) << progress;
}

TEST (PadComponentAnimationStrip, ProportionsFromRestToHit)
{
    // Even the resting frame leans about 5 % towards the hit, and the last two frames are both
    // fully there.
    const double expected[] = { 0.0508, 0.0657, 0.0871, 0.1190, 0.1683, 0.2493, 0.3918, 0.6671, 1.0, 1.0 };
    for (int k = 0; k < PadComponentAnimationStrip::numFrames; ++k)
        EXPECT_NEAR (PadComponentAnimationStrip::frameProportion (k), expected[k], 0.0005) << k;
}

TEST (PadComponentAnimationStrip, RendersOncePerSizeColoursAndScale)
{
    PadComponentAnimationStrip strip;
    strip.setSize (40, 30);
    const auto rest = strip.getFrame (0.0f, 1.0f);
    const auto hit = strip.getFrame (1.0f, 1.0f);
    EXPECT_EQ (strip.getRenderCount(), 1);
    EXPECT_EQ (rest.getWidth(), 40);
    EXPECT_EQ (rest.getHeight(), 30);
    // The centre of the hit frame shows the triggered inner colour, the resting one leans 5 % to it.
    EXPECT_TRUE (near (hit.getPixelAt (20, 15), juce::Colour (0xfffffbea)));
    EXPECT_TRUE (near (rest.getPixelAt (20, 15), juce::Colour::greyLevel (0.99f).interpolatedWith (juce::Colour (0xfffffbea), 0.0508f)));
    EXPECT_FALSE (near (rest.getPixelAt (20, 15), hit.getPixelAt (20, 15)));
    // Frames lie side by side, so frame 3 starts at 3 * 40 = 120.
    EXPECT_EQ (strip.getFrameBounds (3), juce::Rectangle<int> (120, 0, 40, 30));

    strip.setColours (juce::Colour::greyLevel (0.99f), juce::Colour::greyLevel (0.95f), juce::Colour (0xfffffbea), juce::Colour (0xffffeba0));
    strip.setSize (40, 30);
    // A frame has to be requested here, because setting colours or size does not draw by itself.
    // The count staying at 1 shows that equal values keep the stored image.
    strip.getFrame (0.5f, 1.0f);
    EXPECT_EQ (strip.getRenderCount(), 1);

    strip.setColours (juce::Colours::black, juce::Colours::black, juce::Colours::red, juce::Colours::red);
    // Changed colours drop the image at once; the next request draws the new one.
    EXPECT_FALSE (strip.hasImage());
    EXPECT_TRUE (near (strip.getFrame (1.0f, 1.0f).getPixelAt (20, 15), juce::Colours::red));
    EXPECT_EQ (strip.getRenderCount(), 2);

    // Another display scale renders once at its own resolution.
    const auto sharp = strip.getFrame (1.0f, 2.0f);
    strip.getFrame (0.0f, 2.0f);
    // Two requests at scale 2 add a single render, and 40 x 30 becomes 80 x 60 pixels.
    EXPECT_EQ (strip.getRenderCount(), 3);
    EXPECT_EQ (sharp.getWidth(), 80);
    EXPECT_EQ (sharp.getHeight(), 60);
}
