/*
 * Checks how OverlayModalDialog places and paints its panel, and how the overlay host keeps one
 * dialog at a time. A dialog takes over the panel, the host takes over the dialog through
 * showModalDialog, and the tests keep raw pointers to look at both. Dismissal runs in two stages:
 * the dialog leaves the host and the screen at once, but is deleted by the message loop later, so
 * a test has to pump the loop to see it go.
 */
#include "ui/toolkit/ColourIds.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/OverlayModalDialog.h"

#include "RecordingContext.h"
#include "TestOverlayHost.h"
#include "ToolkitFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{

using vantor::test::MouseWindow;
using vantor::test::RecordingContext;
using vantor::test::ScopedFakeDesktop;
using vantor::test::TestOverlayHost;

std::unique_ptr<OverlayModalDialog> dialogWithPanel (int w, int h, juce::Component** panelOut = nullptr)
{
    auto panel = std::make_unique<juce::Component>();
    panel->setSize (w, h);
    // The panel pointer has to be copied out before the move below, which leaves the local one
    // null. The caller does not own it, and it is valid as long as the dialog keeps the panel.
    if (panelOut != nullptr)
        *panelOut = panel.get();
    return std::make_unique<OverlayModalDialog> (std::move (panel));
}

struct ModalOverlay : ::testing::Test
{
    ScopedFakeDesktop desktop { true };
    LookAndFeel lf;
    ModalOverlay() { juce::LookAndFeel::setDefaultLookAndFeel (&lf); }
    // Runs before the lf member is destroyed, so the default is no longer set to it at that point.
    ~ModalOverlay() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

TEST_F (ModalOverlay, CentresThePanelInTheVisiblePartOfScaledContent)
{
    TestOverlayHost host (1504, 900);
    host.content.setTransform (juce::AffineTransform::scale (2.0f));
    juce::Component* panel = nullptr;
    host.showModalDialog (dialogWithPanel (300, 120, &panel));

    auto* dialog = host.getModalDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getParentComponent(), &host.content);
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (0, 0, 1504, 900));
    // At scale 2 a host of 1504 x 900 shows 752 x 450 of the content: (752 - 300) / 2 = 226 and
    // (450 - 120) / 2 = 165. The dialog itself keeps the unscaled host size.
    EXPECT_EQ (panel->getPosition(), juce::Point<int> (226, 165));
    EXPECT_TRUE (host.isAlwaysOnTop());
    EXPECT_EQ (dialog->getTypeName(), "OverlayModalDialog");

    // A panel that grows is centred again at once; so is it after the host resizes.
    panel->setSize (300, 220);
    EXPECT_EQ (panel->getPosition(), juce::Point<int> (226, 115));
    host.setSize (1000, 600);
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (0, 0, 1000, 600));
    // 500 x 300 is visible now: (500 - 300) / 2 = 100 and (300 - 220) / 2 = 40.
    EXPECT_EQ (panel->getPosition(), juce::Point<int> (100, 40));
}

TEST_F (ModalOverlay, EscapeDismissesOnceOtherKeysPassOn)
{
    TestOverlayHost host;
    host.showModalDialog (dialogWithPanel (300, 120));
    auto* dialog = host.getModalDialog();
    int dismissed = 0;
    dialog->onDismiss = [&] { ++dismissed; };
    // Fetched while the dialog exists, because the token is what the test asks once the dialog
    // pointer is dead.
    const auto alive = dialog->getLivenessToken();

    EXPECT_FALSE (dialog->keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (host.getModalDialog(), dialog);

    EXPECT_TRUE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (dismissed, 1);
    EXPECT_EQ (host.getModalDialog(), nullptr);
    // Out of the slot and off the screen at once, deleted on the next turn of the loop.
    EXPECT_TRUE (alive->load());
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_EQ (dialog->getParentComponent(), nullptr);
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return ! alive->load(); }));
    EXPECT_EQ (dismissed, 1);
}

TEST_F (ModalOverlay, ClickOnTheDimmedAreaDismissesClickOnThePanelDoesNot)
{
    MouseWindow window (752, 450);
    TestOverlayHost host;
    window.add (host, { 0, 0, 752, 450 });

    auto panel = std::make_unique<juce::TextButton> ("Ok");
    panel->setSize (300, 120);
    auto* button = panel.get();
    host.showModalDialog (std::make_unique<OverlayModalDialog> (std::move (panel)));
    int dismissed = 0, clicked = 0;
    host.getModalDialog()->onDismiss = [&] { ++dismissed; };
    button->onClick = [&] { ++clicked; };

    window.click (button->getBounds().getCentre());
    EXPECT_EQ (clicked, 1);
    EXPECT_EQ (dismissed, 0);

    // The card's rim beside the panel counts as the dimmed area.
    window.click (button->getBounds().getTopLeft() - juce::Point<int> (5, 5));
    EXPECT_EQ (dismissed, 1);
    EXPECT_EQ (host.getModalDialog(), nullptr);
}

TEST_F (ModalOverlay, CardIsThePanelExpandedBy10WithCorner10)
{
    TestOverlayHost host;
    juce::Component* panel = nullptr;
    host.showModalDialog (dialogWithPanel (300, 120, &panel));

    RecordingContext context;
    juce::Graphics g (context);
    host.getModalDialog()->paint (g);

    const auto rects = context.ofKind (RecordingContext::Kind::rect);
    ASSERT_FALSE (rects.empty());
    EXPECT_EQ (rects[0].colour().getARGB(), 0x5f000000u);

    const auto paths = context.ofKind (RecordingContext::Kind::path);
    ASSERT_FALSE (paths.empty());
    const auto& card = paths.back();
    const auto expected = panel->getBounds().expanded (10).toFloat();
    EXPECT_EQ (card.bounds, expected);
    EXPECT_EQ (card.colour().getARGB(), 0xff212121u);
    // Corner 10: the corner point itself lies outside, a point 10 in along both sides inside.
    EXPECT_FALSE (card.path.contains (expected.getX() + 1.0f, expected.getY() + 1.0f));
    // The corner circle is centred 10 in from both sides. The point at 1, 1 is about 12.7 away
    // from that centre, beyond the radius of 10, and the one at 10, 1 is 9 away.
    EXPECT_TRUE (card.path.contains (expected.getX() + 10.0f, expected.getY() + 1.0f));
}

TEST_F (ModalOverlay, SlotRules)
{
    TestOverlayHost host;
    std::vector<juce::String> events;

    host.showModalDialog (dialogWithPanel (100, 50));
    host.getModalDialog()->onDismiss = [&] { events.push_back ("first dismissed"); };

    // A second dialog dismisses the first with its callback.
    host.showModalDialog (dialogWithPanel (100, 50));
    auto* second = host.getModalDialog();
    EXPECT_EQ (events, std::vector<juce::String> { "first dismissed" });

    // A dismiss callback that shows another dialog leaves it on screen.
    second->onDismiss = [&] {
        events.push_back ("second dismissed");
        host.showModalDialog (dialogWithPanel (100, 50));
    };
    // false means the callback is not skipped. The slot is emptied before the callback runs,
    // otherwise the dialog shown from inside it would be cleared along with second.
    host.dismissModalDialog (false);
    ASSERT_NE (host.getModalDialog(), nullptr);
    // Comparing addresses works because second is not deleted yet, so the new dialog cannot have
    // its memory.
    EXPECT_NE (host.getModalDialog(), second);
    EXPECT_EQ (events.size(), 2u);

    // Skipping the callback; an empty slot does nothing.
    host.getModalDialog()->onDismiss = [&] { events.push_back ("third dismissed"); };
    host.dismissModalDialog (true);
    EXPECT_EQ (host.getModalDialog(), nullptr);
    host.dismissModalDialog (false);
    EXPECT_EQ (events.size(), 2u);
    // Lets the pending deletions run while the host and events still exist.
    vantor::test::pumpFor (20);
}

} // namespace
