/*
 * Checks how an area is divided into two panes with a divider between them, first as plain
 * arithmetic and then with components and a pretend mouse. The layout turns a ratio into three
 * rectangles and places the panes; the divider component passes mouse input to that shared layout.
 * During a drag a small pane is only dimmed and disabled, and the release snaps it shut and sends
 * dividerMoved.
 */
#include "ui/editor/SplitViewComponent.h"
#include "ui/editor/SplitViewLayout.h"
#include "ui/toolkit/ColourIds.h"
#include "ui/toolkit/LookAndFeel.h"

#include "../toolkit/ToolkitFixtures.h"

#include <gtest/gtest.h>

namespace
{

using R = juce::Rectangle<int>;

// Lengths run along the split: widths for orientation 0, heights for orientation 1. The three
// expected parts add up to the whole length.
struct PartsCase
{
    int orientation, length;
    double ratio;
    bool snap;
    int first, divider, second;
    bool firstCollapsed, secondCollapsed;
};

// The first pane takes the ratio of the full length and the divider 11 after it: 0.5 of 500 gives
// 250 and leaves 500 - 250 - 11 = 239. At 0.1 the first pane counts as collapsed either way, but
// only snapping takes it from 50 to 0. In orientation 1 a snapped second pane keeps a strip of 15,
// so the first gets 500 - 11 - 15 = 474.
const PartsCase partsTable[] = {
    { 0, 500, 0.5, true, 250, 11, 239, false, false },
    { 0, 501, 0.5, true, 250, 11, 240, false, false },
    { 0, 500, 0.1, true, 0, 11, 489, true, false },
    { 0, 500, 0.1, false, 50, 11, 439, true, false },
    { 0, 500, 0.9, true, 489, 11, 0, false, true },
    { 1, 500, 0.9, true, 474, 11, 15, false, true },
    { 1, 500, 0.9, false, 450, 11, 39, false, true },
    { 0, 8, 0.5, true, 0, 8, 0, true, true },
    // Shorter than the divider and the collapsed strip: no pane goes negative.
    { 1, 20, 0.9, true, 0, 11, 9, true, true },
    { 1, 8, 0.5, true, 0, 8, 0, true, true },
    { 0, 0, 0.5, true, 0, 0, 0, false, false },
};

TEST (SplitViewLayout, ComputeParts)
{
    for (const auto& c : partsTable)
    {
        SplitViewLayout layout;
        layout.setOrientation (c.orientation);
        layout.setBounds (c.orientation == 1 ? R (3, 7, 60, c.length) : R (3, 7, c.length, 60));
        const auto parts = layout.computeParts (c.ratio, c.snap);
        const auto along = [&] (R r) { return c.orientation == 1 ? r.getHeight() : r.getWidth(); };
        SCOPED_TRACE (juce::String (c.orientation) + " " + juce::String (c.length) + " " + juce::String (c.ratio) + (c.snap ? " snap" : ""));
        EXPECT_EQ (along (parts.first), c.first);
        EXPECT_EQ (along (parts.divider), c.divider);
        EXPECT_EQ (along (parts.second), c.second);
        EXPECT_GE (along (parts.second), 0);
        EXPECT_EQ (parts.firstCollapsed, c.firstCollapsed);
        EXPECT_EQ (parts.secondCollapsed, c.secondCollapsed);
        // At length 0 all three parts are empty, and there is no position or union to compare.
        if (c.length > 0)
        {
            EXPECT_EQ (parts.first.getPosition(), juce::Point<int> (3, 7));
            EXPECT_EQ (parts.first.getUnion (parts.divider).getUnion (parts.second), layout.getBounds());
        }
    }
}

TEST (SplitViewLayout, RatioIsClamped)
{
    SplitViewLayout layout;
    layout.setRatio (1.7);
    EXPECT_EQ (layout.getRatio(), 1.0);
    layout.setRatio (-0.2);
    EXPECT_EQ (layout.getRatio(), 0.0);
}

TEST (SplitViewComponent, HandleBounds)
{
    // The handle is 42 long and centred, (300 - 42) / 2 = 129, with 4 left free on both sides
    // across: 11 - 8 = 3. In a 4 by 4 divider centring gives (4 - 42) / 2 = -19, and the thickness
    // stops at 0.
    EXPECT_EQ (SplitViewComponent::handleBounds (11, 300), R (4, 129, 3, 42));
    EXPECT_EQ (SplitViewComponent::handleBounds (300, 11), R (129, 4, 42, 3));
    EXPECT_EQ (SplitViewComponent::handleBounds (4, 4), R (-19, 4, 42, 0));
}

struct SplitWindow : ::testing::Test
{
    vantor::test::ScopedFakeDesktop desktop { true };
    LookAndFeel lf;
    vantor::test::MouseWindow window { 600, 200 };
    SplitViewLayout layout;
    SplitViewComponent divider { layout };
    juce::Component first, second;
    int moves = 0;

    SplitWindow()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lf);
        for (auto* c : { (juce::Component*) &first, &second, (juce::Component*) &divider })
            window.content().addAndMakeVisible (c);
        layout.dividerMoved.connect (&layout, [this] { ++moves; });
        layout.setFirst (&first);
        layout.setSecond (&second);
        // Comes after the panes are set, so that this call can place them.
        layout.setBounds ({ 50, 20, 500, 150 });
    }

    // JUCE does not own the default look and feel, so it is reset here, before lf is destroyed
    // with the other members.
    ~SplitWindow() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

TEST_F (SplitWindow, DraggingDimsThenSnaps)
{
    EXPECT_EQ (first.getBounds(), R (50, 20, 250, 150));
    EXPECT_EQ (divider.getBounds(), R (300, 20, 11, 150));
    EXPECT_EQ (second.getBounds(), R (311, 20, 239, 150));

    // Grabbed 3 px into the divider, dragged to 10 % of the width.
    window.move ({ 303, 100 });
    window.down ({ 303, 100 });
    EXPECT_TRUE (layout.isDragging());
    window.drag ({ 103, 100 });
    // The 3 px grab offset is kept: with the mouse at 103 the divider starts at 100, which leaves
    // 100 - 50 = 50 px, a tenth of 500.
    EXPECT_EQ (first.getWidth(), 50);
    EXPECT_FALSE (first.isEnabled());
    EXPECT_NEAR (first.getAlpha(), 0.3f, 0.01f);
    EXPECT_EQ (moves, 0);

    window.up ({ 103, 100 });
    EXPECT_FALSE (layout.isDragging());
    EXPECT_EQ (moves, 1);
    EXPECT_EQ (first.getWidth(), 0);
    EXPECT_EQ (divider.getX(), 50);
    EXPECT_EQ (second.getBounds(), R (61, 20, 489, 150));
    // Snapping changes only the shown sizes; the ratio keeps the dragged 0.1.
    EXPECT_NEAR (layout.getRatio(), 0.1, 1e-6);

    // A press and release without movement keeps the first pane's length.
    layout.setRatio (0.5);
    window.move ({ 305, 60 });
    window.down ({ 305, 60 });
    window.up ({ 305, 60 });
    // The press is 5 px into the divider; without the grab offset the pane would become 255 wide.
    EXPECT_EQ (first.getWidth(), 250);
    EXPECT_EQ (moves, 2);
}

TEST_F (SplitWindow, DividerPaintsItsHandle)
{
    const auto pixelAtHandle = [this]
    {
        juce::Image image (juce::Image::ARGB, divider.getWidth(), divider.getHeight(), true);
        juce::Graphics g (image);
        divider.paintEntireComponent (g, false);
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0); // outside the handle stays clear
        // In a divider 11 wide the handle covers x 4 to 6, so x 5 is its middle column. The image
        // starts clear, so the alpha read here is the handle colour's own.
        return image.getPixelAt (5, divider.getHeight() / 2).getAlpha();
    };

    EXPECT_EQ (pixelAtHandle(), divider.findColour (SplitViewHandleColourId).getAlpha());
    window.move ({ 305, 100 });
    window.down ({ 305, 100 });
    EXPECT_EQ (pixelAtHandle(), divider.findColour (SplitViewHandleActiveColourId).getAlpha());
    window.up ({ 305, 100 });
}

} // namespace
