/*
 * Tests the on-screen display's colours and two of its painted components: a look-and-feel whose
 * background follows the desktop's dark setting, a circular progress ring and an overlay plate.
 * Colours are read straight from the look-and-feel, while the components are painted into images
 * by render and probed pixel by pixel. Each test sets up the fake desktop before the
 * look-and-feel, since the dark setting already counts at construction.
 */
#include "ui/overview/look/CircularProgressComponent.h"
#include "ui/overview/look/DisplayOverlay.h"
#include "ui/overview/look/OSDLookAndFeel.h"

#include "ui/toolkit/ColourIds.h"
#include "ui/toolkit/ToolkitFixtures.h"

#include <gtest/gtest.h>

namespace
{

using vantor::test::ScopedFakeDesktop;

// Colour ids that must keep their values when the desktop changes between light and dark. The
// background id is checked separately because it is the one expected to move.
const int osdIds[] { 0x1000281, 0x1001310, 0x1001312, 0x1001500, 0x1001700, 0x1001400, 0x1000b00, 0x1000d00,
                     0x1000c00, 0x1000a00, 0x1000e00, 0x900e403, 0x1000100, 0x1000101, 0x1004011, 0x1004012,
                     0x1000103, 0x1000102 };

TEST (OSDLookAndFeel, BackgroundFollowsTheDesktopAndNothingElseMoves)
{
    ScopedFakeDesktop desktop (false);
    OSDLookAndFeel lf;
    EXPECT_EQ (lf.findColour (OverviewBackgroundColourId).getARGB(), 0xff333333u);
    EXPECT_EQ (lf.findColour (juce::Label::textColourId).getARGB(), 0xffffca00u);
    EXPECT_EQ (lf.findColour (juce::ComboBox::arrowColourId).getARGB(), 0xfff5f5f5u);
    EXPECT_EQ (lf.findColour (juce::TextButton::buttonColourId).getARGB(), 0u);

    std::vector<juce::uint32> before;
    for (int id : osdIds)
        before.push_back (lf.findColour (id).getARGB());

    // Switches while lf is alive, so the new background shows that an existing object follows the
    // change without being rebuilt.
    desktop.desktop.switchTo (true);
    EXPECT_EQ (lf.findColour (OverviewBackgroundColourId).getARGB(), 0xff020202u);
    for (size_t i = 0; i < std::size (osdIds); ++i)
        EXPECT_EQ (lf.findColour (osdIds[i]).getARGB(), before[i]) << std::hex << osdIds[i];
}

TEST (OSDLookAndFeel, DarkDesktopAtConstruction)
{
    ScopedFakeDesktop desktop (true);
    OSDLookAndFeel lf;
    EXPECT_EQ (lf.findColour (OverviewBackgroundColourId).getARGB(), 0xff020202u);
}

// Sizes the component and paints it into an image cleared to transparent, so alpha above 0 means
// that the component painted there.
juce::Image render (juce::Component& c, int w, int h)
{
    c.setBounds (0, 0, w, h);
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

TEST (CircularProgress, RingArcAndMarks)
{
    ScopedFakeDesktop desktop (true);
    OSDLookAndFeel lf;
    CircularProgressComponent ring;
    ring.setLookAndFeel (&lf);

    // 60 px: D = 50, centre (30, 30), R = 25; sample the ring on its right and left.
    auto zero = render (ring, 60, 60);
    const auto rightAtZero = zero.getPixelAt (55, 30).getAlpha();
    const auto leftAtZero = zero.getPixelAt (5, 30).getAlpha();
    EXPECT_GT (rightAtZero, 0);
    // At value 0 there is no arc, so both sides show the same faint track; 8 of 255 alpha steps
    // are left for anti-aliasing.
    EXPECT_NEAR (rightAtZero, leftAtZero, 8);
    EXPECT_GT (zero.getPixelAt (30, 30).getAlpha(), 0xa0) << "stop mark";

    ring.setValue (0.5f);
    auto half = render (ring, 60, 60);
    // Half of the arc covers the right side, which must gain clearly over its earlier alpha, while
    // the left side still shows the bare track.
    EXPECT_GT (half.getPixelAt (55, 30).getAlpha(), rightAtZero + 40) << "right half in full strength";
    EXPECT_NEAR (half.getPixelAt (5, 30).getAlpha(), leftAtZero, 8);

    ring.setFailed();
    auto failed = render (ring, 60, 60);
    // Two pixels up and left of the centre, on a diagonal stroke of the cross.
    EXPECT_GT (failed.getPixelAt (28, 28).getAlpha(), 0) << "cross";
    EXPECT_TRUE (ring.hasFailed());

    // Smaller than 11 px: radius 0, nothing outside the mark's square.
    auto tiny = render (ring, 8, 8);
    EXPECT_EQ (tiny.getPixelAt (0, 7).getAlpha(), 0);
    ring.setLookAndFeel (nullptr);
}

TEST (DisplayOverlay, EmptyOrThinAreaPaintsTheWholePlate)
{
    ScopedFakeDesktop desktop (true);
    OSDLookAndFeel lf;
    DisplayOverlay overlay;
    overlay.setLookAndFeel (&lf);
    // Zero width makes the area empty, so the plate must reach even x = 38, far outside x = 10.
    overlay.setArea ({ 10, 10, 0, 20 });
    auto whole = render (overlay, 40, 40);
    EXPECT_GT (whole.getPixelAt (20, 20).getAlpha(), 0);
    EXPECT_GT (whole.getPixelAt (38, 20).getAlpha(), 0);

    overlay.setArea ({ 10, 10, 10, 10 });
    auto part = render (overlay, 40, 40);
    EXPECT_GT (part.getPixelAt (15, 15).getAlpha(), 0);
    // The area ends at 20 in both directions, so (30, 30) lies outside it and stays transparent.
    EXPECT_EQ (part.getPixelAt (30, 30).getAlpha(), 0);
    // 0x99 is 153 of 255, an opacity of 60 percent.
    EXPECT_NEAR (part.getPixelAt (15, 15).getAlpha(), 0x99, 2);
    overlay.setLookAndFeel (nullptr);
}

} // namespace
