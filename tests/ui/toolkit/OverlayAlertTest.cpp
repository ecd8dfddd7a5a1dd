/*
 * Checks where OverlayAlert puts itself and its children, which mouse presses dismiss it and which
 * colours it paints. The layout tests need nothing but a resized parent component, while the press
 * tests open a MouseWindow and send clicks to its content. Once shown, the banner is a child of
 * the parent, follows its size and also notices presses outside its own bounds.
 */
#include "ui/toolkit/ColourIds.h"
#include "ui/toolkit/OverlayAlert.h"

#include "RecordingContext.h"
#include "ToolkitFixtures.h"

#include <gtest/gtest.h>

namespace
{

using vantor::test::MouseWindow;
using vantor::test::RecordingContext;
using vantor::test::ScopedFakeDesktop;

struct Banner : ::testing::Test
{
    ScopedFakeDesktop desktop { true };
    juce::Component parent;
};

TEST_F (Banner, HeightFollowsTheParentWidth)
{
    parent.setSize (520, 300);
    OverlayAlert banner ("Kit saved", parent);
    EXPECT_FALSE (banner.isVisible());
    banner.show();
    EXPECT_EQ (banner.getParentComponent(), &parent);
    EXPECT_EQ (banner.getBounds(), juce::Rectangle<int> (0, 0, 520, 37));

    // No call on the banner is needed, as it follows the parent. 520 is the narrowest width for
    // one row, 10 + 17 + 10 = 37 high; at 519 a button row of 30 and a gap of 10 are added, giving
    // 77.
    parent.setSize (519, 300);
    EXPECT_EQ (banner.getBounds(), juce::Rectangle<int> (0, 0, 519, 77));
    parent.setSize (800, 300);
    EXPECT_EQ (banner.getBounds(), juce::Rectangle<int> (0, 0, 800, 37));
}

TEST_F (Banner, WideAndNarrowLayouts)
{
    parent.setSize (600, 300);
    OverlayAlert banner ("Kit saved", parent);
    banner.show();
    EXPECT_EQ (banner.getTextArea(), juce::Rectangle<float> (10, 10, 520, 17));
    EXPECT_EQ (banner.getDismissButton().getBounds(), juce::Rectangle<int> (540, 10, 50, 17));

    parent.setSize (400, 300);
    EXPECT_EQ (banner.getTextArea(), juce::Rectangle<float> (10, 10, 380, 17));
    EXPECT_EQ (banner.getDismissButton().getBounds(), juce::Rectangle<int> (10, 37, 380, 30));

    // Two extra components: three equal columns under the text, the dismiss button first.
    auto undo = std::make_shared<juce::TextButton> ("Undo");
    auto slice = std::make_shared<juce::TextButton> ("Slice");
    banner.addComponent (undo);
    banner.addComponent (slice);
    EXPECT_EQ (banner.getTextArea(), juce::Rectangle<float> (10, 10, 380, 17));
    // Two gaps of 10 leave 360 of the 380, so a column is 120 wide, starting at 10, 140 and 270.
    EXPECT_EQ (banner.getDismissButton().getBounds(), juce::Rectangle<int> (10, 37, 120, 30));
    EXPECT_EQ (undo->getBounds(), juce::Rectangle<int> (140, 37, 120, 30));
    EXPECT_EQ (slice->getBounds(), juce::Rectangle<int> (270, 37, 120, 30));

    // Wide with a replaced column: each button its own fixed column.
    parent.setSize (700, 300);
    // Takes effect at once, without a resize. Each button uses 80 and a gap of 10, so the text
    // keeps 680 - 270 = 410 and the buttons start at 430, 520 and 610.
    banner.setButtonColumn (juce::Grid::TrackInfo (juce::Grid::Px (80)));
    EXPECT_EQ (banner.getTextArea(), juce::Rectangle<float> (10, 10, 680 - 3 * 90, 17));
    EXPECT_EQ (slice->getBounds(), juce::Rectangle<int> (610, 10, 80, 17));
}

TEST_F (Banner, DismissesOnOtherMouseDownsOnly)
{
    MouseWindow window (600, 300);
    juce::Component sibling;
    window.add (sibling, { 0, 100, 600, 200 });

    OverlayAlert banner ("A notice", window.content());
    auto extra = std::make_shared<juce::TextButton> ("Undo");
    banner.addComponent (extra);
    int dismissed = 0;
    banner.setOnDismiss ([&] { ++dismissed; });
    banner.show();

    // Resets the counter before the click, so each result belongs to one press; the callback
    // leaves the banner in place for the next one.
    const auto count = [&] (juce::Point<int> p)
    {
        dismissed = 0;
        window.click (p);
        return dismissed;
    };
    EXPECT_EQ (count ({ 50, 200 }), 1) << "sibling";
    EXPECT_EQ (count ({ 50, 18 }), 0) << "own text";
    EXPECT_EQ (count (extra->getBounds().getCentre()), 0) << "extra component";
    // The bounds are relative to the banner, which sits at 0, 0 of the content, so they serve as
    // click positions.
    EXPECT_EQ (count (banner.getDismissButton().getBounds().getCentre()), 1) << "dismiss button";
}

TEST_F (Banner, HolderMayDeleteItFromTheCallback)
{
    MouseWindow window (600, 300);
    auto* banner = new OverlayAlert ("Gone", window.content());
    bool deleted = false;
    banner->setOnDismiss ([&] {
        // Set before the delete, as the closure and its captures may go with the banner.
        deleted = true;
        delete banner;
    });
    banner->show();
    // The click is still being handled when the banner is deleted, so nothing that follows the
    // callback may touch it.
    window.click (banner->getDismissButton().getBounds().getCentre());
    EXPECT_TRUE (deleted);
    // Later presses in the parent reach no banner.
    window.click ({ 300, 200 });
}

TEST_F (Banner, ColoursSurviveASchemeChange)
{
    parent.setSize (600, 300);
    OverlayAlert banner ("Kit saved", parent);
    banner.show();
    auto& button = banner.getDismissButton();
    EXPECT_EQ (button.getButtonText(), "Ok");

    for (const bool dark : { false, true })
    {
        desktop.desktop.switchTo (dark);
        EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId).getARGB(), 0xfff5f5f5u) << dark;
        EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId).getARGB(), 0xfff5f5f5u) << dark;

        RecordingContext context;
        juce::Graphics g (context);
        banner.paint (g);
        ASSERT_FALSE (context.ops.empty());
        EXPECT_EQ (context.ops[0].colour().getARGB(), 0xff0089ffu);
        const auto glyphs = context.ofKind (RecordingContext::Kind::glyph);
        ASSERT_FALSE (glyphs.empty());
        EXPECT_EQ (glyphs[0].colour().getARGB(), 0xffffffffu);
    }

    // The button outline: the local bounds inset by 2, rounded by 5, in the text colour.
    RecordingContext context;
    juce::Graphics g (context);
    button.getLookAndFeel().drawButtonBackground (g, button, {}, false, false);
    const auto paths = context.ofKind (RecordingContext::Kind::path);
    ASSERT_EQ (paths.size(), 1u);
    EXPECT_EQ (paths[0].colour().getARGB(), 0xfff5f5f5u);
    // contains() only sets a lower limit: the drawn outline may reach further out than the inset
    // bounds. The 0.01 absorbs rounding.
    EXPECT_TRUE (paths[0].bounds.expanded (0.01f).contains (button.getLocalBounds().reduced (2).toFloat().reduced (0.5f)));
}

} // namespace
