/*
 * Paints learn targets into in-memory images and checks the overlay pixel by pixel. `render` gives
 * a view its two highlight colours, sizes it and draws only the overlay over a flat background.
 * `boundsOf` then finds an exact colour, while `near` compares blended ones. The first test checks
 * the geometry helpers without painting, and its numbers explain the pixel positions probed later.
 * The remaining tests need the fixture's learn mode, since the overlay draws nothing once that is
 * off.
 */
#include <gtest/gtest.h>

#include "LearnFixtures.h"
#include "mapping/learn/AssignmentOverlay.h"
#include "ui/toolkit/ColourIds.h"

using namespace vantor::test;
using Event = AssignmentDispatcher::Event;
using R = juce::Rectangle<int>;

namespace
{
const juce::Colour background { 0xff202020 };
const juce::Colour primaryColour { 0xffd02020 };
const juce::Colour secondaryColour { 0xff2060e0 };

// Nothing but the overlay is drawn over the background, so a pixel that differs from it was
// painted by the overlay. The image is at least 1 x 1 even for an empty view, because a JUCE image
// without area is invalid.
juce::Image render (TargetView& view, int w, int h)
{
    view.setColour (MappingHighlightColourId, primaryColour);
    view.setColour (SelectedPadMappingHighlightColourId, secondaryColour);
    view.setSize (w, h);
    juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
    juce::Graphics g (image);
    g.fillAll (background);
    view.paintAssignmentOverlay (g, view, view.getLocalBounds());
    return image;
}

bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// The bounds of the pixels of exactly this colour.
R boundsOf (const juce::Image& image, juce::Colour colour)
{
    // The limits start inverted, so a colour that never occurs leaves `right` at -1 and gives an
    // empty rectangle. The limits are inclusive, hence the + 1: a single match at (5, 7) gives (5,
    // 7, 1, 1).
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() == colour.getARGB())
                left = std::min (left, x), right = std::max (right, x), top = std::min (top, y), bottom = std::max (bottom, y);
    return right < 0 ? R() : R (left, top, right - left + 1, bottom - top + 1);
}
} // namespace

TEST (AssignmentOverlay, FrameAndTextBandByTargetSize)
{
    struct Case
    {
        R bounds, inner, band;
    };
    // The frame is the target less 2 px a side, its size never below zero. The band is 3 px in
    // from the frame's sides, ends 3 px above its bottom and is at most 13 px high. For 100 x 40
    // the frame ends at y 38, so the band runs from 22 to 35. For 60 x 14 only 10 - 6 = 4 px of
    // height remain. An empty target even gets y 2 - 3 = -1.
    const Case cases[] = {
        { { 0, 0, 100, 40 }, { 2, 2, 96, 36 }, { 5, 22, 90, 13 } },
        { { 10, 20, 100, 40 }, { 12, 22, 96, 36 }, { 15, 42, 90, 13 } },
        { { 0, 0, 4, 40 }, { 2, 2, 0, 36 }, { 5, 22, 0, 13 } },
        { { 0, 0, 5, 5 }, { 2, 2, 1, 1 }, { 5, 0, 0, 0 } },
        { { 0, 0, 60, 14 }, { 2, 2, 56, 10 }, { 5, 5, 50, 4 } },
        { { 0, 0, 60, 10 }, { 2, 2, 56, 6 }, { 5, 5, 50, 0 } },
        { { 0, 0, 0, 0 }, { 2, 2, 0, 0 }, { 5, -1, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        const auto inner = AssignmentOverlay::getInnerBounds (c.bounds);
        EXPECT_EQ (inner, c.inner) << c.bounds.toString();
        EXPECT_EQ (AssignmentOverlay::getTextBand (inner), c.band) << c.bounds.toString();
        // The brackets never reach beyond the frame.
        const auto extent = AssignmentOverlay::makeCornerBrackets (inner).getBounds();
        EXPECT_LE (extent.getWidth(), (float) inner.getWidth()) << c.bounds.toString();
        EXPECT_LE (extent.getHeight(), (float) inner.getHeight()) << c.bounds.toString();
    }
}

TEST (AssignmentOverlay, ActiveSliderOfTheSelectedPadScope)
{
    BareLearnState f;
    auto slider = f.slider (2, "volume");
    f.learnInBothScopes (*slider, Event::forController (1, 7), Event::forController (1, 8));
    // The brackets checked below are drawn for the active target only, so the slider must still be
    // active after both learns.
    ASSERT_TRUE (slider->isActive());

    const auto image = render (*slider, 100, 40);

    // The fill: the secondary colour at alpha 0x4c over the background.
    const auto fill = background.overlaidWith (secondaryColour.withAlpha ((juce::uint8) 0x4c));
    // x = 1 and x = 98 lie outside the frame, which covers 2 to 97, so the fill must reach the
    // edges of the view. The blend is about 30 percent secondary colour, roughly (32, 51, 89).
    EXPECT_TRUE (near (image.getPixelAt (1, 20), fill));
    EXPECT_TRUE (near (image.getPixelAt (50, 10), fill));
    EXPECT_TRUE (near (image.getPixelAt (98, 20), fill));

    // Black corner brackets on the frame at (2, 2, 96, 36), 3 px thick and 5 px long.
    for (auto [x, y] : { std::pair { 2, 2 }, { 6, 2 }, { 2, 6 }, { 97, 2 }, { 93, 2 }, { 2, 37 }, { 97, 37 }, { 97, 33 } })
        EXPECT_TRUE (near (image.getPixelAt (x, y), juce::Colours::black, 8)) << x << "," << y;
    // (9, 2) is past the arm that covers x 2 to 6, and the other points are away from the corners:
    // the frame is not drawn as a closed outline.
    for (auto [x, y] : { std::pair { 9, 2 }, { 50, 2 }, { 2, 20 }, { 97, 20 }, { 50, 37 } })
        EXPECT_TRUE (near (image.getPixelAt (x, y), fill)) << x << "," << y;

    // Both text boxes stand on the band at y 22, height 13, the primary one at its right end.
    const auto white = boundsOf (image, juce::Colours::white);
    // These bounds span the white of both boxes. The primary box sets the top and bottom, as its
    // thinner outline lets white start at y 23, where the secondary one starts it at 24.
    EXPECT_EQ (white.getY(), 22 + 1);
    EXPECT_EQ (white.getBottom(), 22 + 13 - 1);
    EXPECT_EQ (white.getRight(), 95 - 1);
    // The primary box has a 1 px outline, the secondary (the dispatcher's scope) one of 2 px.
    EXPECT_EQ (image.getPixelAt (94, 28).getARGB(), primaryColour.getARGB());
    EXPECT_EQ (image.getPixelAt (93, 22).getARGB(), primaryColour.getARGB());
    EXPECT_EQ (image.getPixelAt (93, 23).getARGB(), juce::Colours::white.getARGB());
    const auto secondaryOutline = boundsOf (image, secondaryColour);
    EXPECT_EQ (secondaryOutline.getY(), 22);
    EXPECT_EQ (secondaryOutline.getHeight(), 13);
    // The second column is still outline colour, which shows the 2 px thickness.
    EXPECT_EQ (image.getPixelAt (secondaryOutline.getX() + 1, 28).getARGB(), secondaryColour.getARGB());
    // White ends at x 94, so the secondary box has to end before 89 and leaves the right end of
    // the band to the primary one.
    EXPECT_LT (secondaryOutline.getRight(), white.getRight() - 5);
}

TEST (AssignmentOverlay, ScopeColourActivityAndLearnMode)
{
    BareLearnState f;
    auto slider = f.slider (1, "pan");
    auto kitSlot = f.command ("KitSelect0");
    f.learn (*kitSlot, Event::forProgramChange (3));
    f.dispatcher->setLearnScope (1);
    ASSERT_TRUE (kitSlot->isActive());

    // A slider follows the scope; a kit slot learns into its one key whatever the scope.
    const auto primaryFill = background.overlaidWith (primaryColour.withAlpha ((juce::uint8) 0x4c));
    const auto secondaryFill = background.overlaidWith (secondaryColour.withAlpha ((juce::uint8) 0x4c));
    // In a 60 x 30 view the text band starts at y 12, so a probe at y 10 meets plain fill.
    EXPECT_TRUE (near (render (*slider, 60, 30).getPixelAt (30, 10), primaryFill));
    const auto slot = render (*kitSlot, 100, 40);
    EXPECT_TRUE (near (slot.getPixelAt (30, 10), secondaryFill));

    // Its box has the 1 px outline: the scope is 1, the box's 2.
    const auto outline = boundsOf (slot, secondaryColour);
    // An empty rectangle would send the next probe to an unrelated pixel.
    ASSERT_FALSE (outline.isEmpty());
    EXPECT_EQ (slot.getPixelAt (outline.getX() + 1, outline.getCentreY()).getARGB(), juce::Colours::white.getARGB());

    // Not active: no brackets; no text either without a mapping.
    const auto inactive = render (*slider, 60, 30);
    EXPECT_TRUE (near (inactive.getPixelAt (2, 2), primaryFill));
    EXPECT_TRUE (boundsOf (inactive, juce::Colours::white).isEmpty());

    // The slot was filled right to its edges in learn mode, so background pixels along all four
    // edges show that the fill is gone.
    f.dispatcher->setLearnMode (false);
    const auto off = render (*kitSlot, 100, 40);
    EXPECT_EQ (boundsOf (off, background), R (0, 0, 100, 40));
}

TEST (AssignmentOverlay, TinyTargetsPaintWithinTheirBounds)
{
    BareLearnState f;
    auto kitSlot = f.command ("KitSelect1");
    f.learn (*kitSlot, Event::forController (2, 20));
    // Each size leaves a text band without area. At 6 x 12 the frame is 2 x 8, which gives a band
    // 0 wide and 2 high, so a mapped slot still shows no white box.
    for (auto [w, h] : { std::pair { 4, 40 }, { 40, 4 }, { 1, 1 }, { 0, 0 }, { 6, 12 } })
    {
        const auto image = render (*kitSlot, w, h);
        EXPECT_TRUE (boundsOf (image, juce::Colours::white).isEmpty()) << w << "x" << h;
    }
}

TEST (AssignmentOverlay, PaintingAddsNothingToTheState)
{
    BareLearnState f;
    auto slider = f.slider (0, "tune");
    slider->setActive();
    render (*slider, 80, 30);
    // Looking up the mapping for the overlay must not create the node it looks for.
    EXPECT_FALSE (f.state.getChildWithName ("mapping").isValid());

    f.state.appendChild (juce::ValueTree ("mapping"), nullptr);
    render (*slider, 80, 30);
    // With the node present, painting must not add a table below it either.
    EXPECT_EQ (singleLine (f.state), "<state><mapping/></state>");
}
