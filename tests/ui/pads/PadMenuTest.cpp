/*
 * Checks the bar that picks the pad mode and the mute and solo buttons of single pads. Both stand
 * between the user and the processor: clicks go out as mode changes, parameters or sound
 * properties, and changes made elsewhere come back as lights and toggle states. Some of these
 * arrive at once and others on a later turn of the message loop, so where a test pumps, and where
 * it does not, is part of what it checks.
 */
#include "ui/pads/MuteSoloButton.h"
#include "ui/pads/PadMenu.h"

#include "PadsFixture.h"

using namespace vantor::test;
namespace ids = StateIdentifiers;

namespace
{
struct PadMenuTest : PadsTest
{
    float parameter (int pad, const juce::Identifier& id) { return processor->getRawParameterValue (makePadParameterId (pad, id))->load(); }

    void setParameter (int pad, const juce::Identifier& id, float value)
    {
        auto* p = processor->getParameterState().getParameter (makePadParameterId (pad, id));
        // Takes the value in the parameter's own units; the host call expects 0 to 1, hence the
        // conversion.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // triggerClick posts the click, so without the pump a check right after it would still see the
    // old state.
    static void click (juce::Button& b) { b.triggerClick(); pumpFor (10); }
};

TEST_F (PadMenuTest, ButtonsActAsARadioGroupThatMayBeAllOff)
{
    PadMenu bar (*processor);
    std::vector<int> modes;
    bar.modeChanged.connect ([&] (int m) { modes.push_back (m); });

    click (bar.getFirstButton());
    click (bar.getSecondButton()); // solo turns mute off
    EXPECT_FALSE (bar.getFirstButton().getToggleState());
    click (bar.getSecondButton()); // the active button off: play
    // One signal for each click: going from mute to solo reports 2 directly, with no 0 in between
    // for the button that went off.
    EXPECT_EQ (modes, (std::vector<int> { 1, 2, 0 }));

    // Trigger mode turns the first two into one-click actions on every sound.
    addPad (0);
    addPad (3);
    click (bar.getThirdButton());
    EXPECT_EQ (bar.getMode(), 3);
    EXPECT_EQ (bar.getFirstButton().getButtonText(), "One Shot");
    EXPECT_EQ (bar.getSecondButton().getButtonText(), "Gated");
    click (bar.getSecondButton());
    EXPECT_EQ (bar.getMode(), 3);
    // In trigger mode this button is an action and not a state, so it must not stay down after
    // writing its value to the sounds.
    EXPECT_FALSE (bar.getSecondButton().getToggleState());
    for (const auto& s : sounds())
        EXPECT_EQ (s.getProperty (ids::playbackMode).toString(), "gated");
    click (bar.getFirstButton());
    for (const auto& s : sounds())
        EXPECT_EQ (s.getProperty (ids::playbackMode).toString(), "oneShot");

    click (bar.getThirdButton());
    EXPECT_EQ (bar.getMode(), 0);
    EXPECT_EQ (bar.getFirstButton().getButtonText(), "Mute");
    click (bar.getFirstButton());
    EXPECT_EQ (bar.getMode(), 1);
    // Back outside trigger mode the same button picks the mute mode again and leaves the sounds'
    // playback mode alone.
    EXPECT_EQ (sounds().getChild (0).getProperty (ids::playbackMode).toString(), "oneShot");
}

TEST_F (PadMenuTest, LightsStartFromAndFollowTheMuteState)
{
    setParameter (4, ids::mute, 1.0f);
    // The mute state has to take in the parameter before the bar is made, as the bar's first
    // lights come from it.
    pumpFor (50);
    PadMenu bar (*processor);
    EXPECT_TRUE (bar.getFirstButton().isLit());
    EXPECT_FALSE (bar.getSecondButton().isLit());

    processor->getMuteState().toggleSolo (2, false);
    pumpUntil ([&] { return bar.getSecondButton().isLit(); }, 1000);
    EXPECT_TRUE (bar.getSecondButton().isLit());
    // Pad 4 was the only muted pad, so toggling it puts the light out.
    processor->getMuteState().toggleMute (4);
    pumpUntil ([&] { return ! bar.getFirstButton().isLit(); }, 1000);
    EXPECT_FALSE (bar.getFirstButton().isLit());
}

TEST_F (PadMenuTest, RightAlignedBarSqueezesFromTheLeft)
{
    PadMenu bar (*processor);
    bar.setRightAligned (true);
    bar.setSize (400, 20);
    const int third = bar.getThirdButton().getWidth();
    ASSERT_GT (third, 0);
    EXPECT_EQ (bar.getThirdButton().getRight(), 400);
    // Laid out from the right: the third button, a gap of 10, then 70 px for the second. With a
    // third button 90 px wide the second would start at 400 - 90 - 10 - 70 = 230.
    EXPECT_EQ (bar.getSecondButton().getBounds(), juce::Rectangle<int> (400 - third - 10 - 70, 0, 70, 20));
    EXPECT_EQ (bar.getFirstButton().getRight(), bar.getSecondButton().getX() - 10);

    // Room for the third button, one gap and 30 px: the second shrinks to 30 and the first to
    // nothing. Narrower still, the third takes whatever is left.
    bar.setSize (third + 10 + 30, 20);
    EXPECT_EQ (bar.getSecondButton().getWidth(), 30);
    EXPECT_EQ (bar.getFirstButton().getWidth(), 0);
    bar.setSize (third / 2, 20);
    EXPECT_EQ (bar.getThirdButton().getWidth(), third / 2);
    EXPECT_EQ (bar.getSecondButton().getWidth(), 0);
}

TEST_F (PadMenuTest, MuteSoloButtonsFollowTheirParameters)
{
    // A mute button made while a pad is soloed starts disabled.
    processor->getMuteState().toggleSolo (7, false);
    // Any solo disables the mute buttons, even one on another pad, so a button made later has to
    // read that state when it is built.
    MuteSoloButton lateMute (*processor, MuteSoloButton::muteKind, 1);
    EXPECT_FALSE (lateMute.isEnabled());
    processor->getMuteState().toggleSolo (7, false);
    EXPECT_TRUE (lateMute.isEnabled());

    MuteSoloButton mute (*processor, MuteSoloButton::muteKind, 4);
    MuteSoloButton solo3 (*processor, MuteSoloButton::soloKind, 3);
    MuteSoloButton solo5 (*processor, MuteSoloButton::soloKind, 5);

    // Host automation reaches the button on the next turn of the message loop.
    setParameter (4, ids::mute, 1.0f);
    // Still off: the change has been set but the message loop has not run yet.
    EXPECT_FALSE (mute.getToggleState());
    pumpFor (20);
    EXPECT_TRUE (mute.getToggleState());

    solo3.clicked ({});
    EXPECT_FALSE (mute.isEnabled());
    solo5.clicked (juce::ModifierKeys::shiftModifier); // additive
    EXPECT_GT (parameter (3, ids::solo), 0.5f);
    EXPECT_GT (parameter (5, ids::solo), 0.5f);
    solo5.clicked ({}); // a plain click clears the other solos
    EXPECT_LT (parameter (3, ids::solo), 0.5f);

    // An auxiliary cell's button follows the slot it shows.
    mute.setSlot (9);
    EXPECT_FALSE (mute.getToggleState());
    processor->getMuteState().toggleSolo (5, false);
    // A plain toggle on clears the other solos and the next one turns slot 3 off again, so no solo
    // is left. A solo would keep the mute button disabled.
    processor->getMuteState().toggleSolo (3, false);
    processor->getMuteState().toggleSolo (3, false);
    ASSERT_FALSE (processor->getMuteState().isAnySoloActive());
    mute.clicked ({});
    EXPECT_GT (parameter (9, ids::mute), 0.5f);
    // Slot 4 stays muted: setSlot changes what the button shows and controls, not the slot it
    // leaves.
    EXPECT_GT (parameter (4, ids::mute), 0.5f);
}
} // namespace
