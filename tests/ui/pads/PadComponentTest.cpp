/*
 * Drives single pads as a mouse, a menu or a key would and checks what comes out: hit and release
 * signals, the parameters and sound state a click changes, flash timing, menu entries and the
 * rename field. The fixture tests fill slots with addPad and fetch the pad from the grid by the
 * same index, so one number ties together widget, parameter id and sound. Mouse events are called
 * straight on the pad, so their effects are checked at once; only the rename test pumps the
 * message loop itself.
 */
#include "host/ApplicationCommands.h"
#include "ui/browser/DirectoryBrowserPresenter.h"

#include "PadsFixture.h"

using namespace vantor::test;
namespace ids = StateIdentifiers;

namespace
{
TEST (PadVelocity, FromTheClickPosition)
{
    struct Case
    {
        int mode, x, y, w, h;
        float velocity;
    };
    // The mode 1 rows fit 1 minus the distance from the centre over the half diagonal, held
    // between 0.5 and 0.9: 25 px above the centre of a 100 x 100 pad gives 1 - 25 / 70.71 =
    // 0.6464. Mode 0 ignores the position, and a pad of zero size must give 0.9 rather than divide
    // by zero.
    const Case cases[] = {
        { 1, 50, 50, 100, 100, 0.9f },   { 1, 50, 25, 100, 100, 0.6464f }, { 1, 0, 0, 100, 100, 0.5f },
        { 2, 30, 20, 100, 80, 0.7470f }, { 2, 3, 40, 100, 80, 0.9f },      { 2, 50, 0, 100, 80, 0.5f },
        { 0, 0, 0, 100, 100, 0.9f },     { 1, 0, 0, 0, 0, 0.9f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (PadComponent::velocityForClick (c.mode, c.x, c.y, c.w, c.h), c.velocity, 0.0001f) << c.mode << " " << c.x << "," << c.y;
}

struct PadComponentTest : PadsTest
{
    PadComponent& pad (int i) { return *grid().getPad (i); }

    void press (PadComponent& p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, juce::Point<int> at = { 20, 20 })
    {
        p.mouseDown (mouseAt (p, at, mods));
    }

    void release (PadComponent& p) { p.mouseUp (mouseAt (p, { 20, 20 }, {})); }

    // Reads the processor's value, not the widget's, so a check proves that the click reached the
    // parameter. Switches are compared with 0.5.
    float parameter (int p, const juce::Identifier& id) { return processor->getRawParameterValue (makePadParameterId (p, id))->load(); }
};

TEST_F (PadComponentTest, PressesAndReleasesPairUp)
{
    addPad (2);
    auto& p = pad (2);
    // Both signals write into one list, so the order between hits and releases is checked as well
    // as their number.
    std::vector<juce::String> events;
    p.padTriggered.connect ([&] (PadComponent*, float v) { events.push_back ("hit " + juce::String (v, 2)); });
    p.padReleased.connect ([&] (PadComponent*) { events.push_back ("release"); });

    press (p);
    p.trigger (0.5f); // a hit while a press is counted reports the release first
    EXPECT_EQ (p.getPressCount(), 1);
    release (p);
    EXPECT_EQ (events, (std::vector<juce::String> { "hit 0.90", "release", "hit 0.50", "release" }));

    // A Shift or Alt hit in another mode plays, and its mouse-up releases it.
    events.clear();
    for (int mode : { 1, 2, 3 })
        for (auto mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::altModifier })
        {
            p.setMode (mode);
            press (p, juce::ModifierKeys (mods | juce::ModifierKeys::leftButtonModifier));
            release (p);
        }
    // Three modes times two modifiers, each with one hit and one release, make 12. Mute and solo
    // staying off below shows that the modifier bypassed the mode's own action.
    EXPECT_EQ (events.size(), 12u);
    EXPECT_EQ (p.getPressCount(), 0);
    EXPECT_LT (parameter (2, ids::mute), 0.5f);
    EXPECT_LT (parameter (2, ids::solo), 0.5f);
}

TEST_F (PadComponentTest, ClicksByModeAndModifier)
{
    addPad (1);
    addPad (3);
    // The this-> is needed: inside its own initialiser the name grid already means the new
    // variable, not the fixture's method.
    auto& grid = this->grid();
    int hits = 0;
    for (int i = 0; i < 16; ++i)
        grid.getPad (i)->padTriggered.connect ([&] (PadComponent*, float) { ++hits; });

    // Right click and Ctrl click select without playing; an empty main pad selects too.
    grid.selectPad (0);
    press (pad (3), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (grid.getSelectedIndex(), 3);
    press (pad (7));
    EXPECT_EQ (grid.getSelectedIndex(), 7);
    EXPECT_EQ (hits, 0);

    // From here on a press acts by mode: 1 mutes, 3 switches between gated and one shot, 2 solos.
    // None of them may play, so hits is still 0 at the end.
    grid.setPadMode (1);
    press (pad (3));
    release (pad (3));
    EXPECT_GT (parameter (3, ids::mute), 0.5f);
    grid.setPadMode (3);
    press (pad (1));
    EXPECT_EQ (processor->getVoiceDispatcher().getSound (1)->getState().getProperty (ids::playbackMode).toString(), "gated");
    press (pad (1));
    EXPECT_EQ (processor->getVoiceDispatcher().getSound (1)->getState().getProperty (ids::playbackMode).toString(), "oneShot");
    grid.setPadMode (2);
    press (pad (1));
    EXPECT_GT (parameter (1, ids::solo), 0.5f);
    EXPECT_EQ (hits, 0);
}

TEST_F (PadComponentTest, FlashIsTimedFromTheFirstTickThatSeesIt)
{
    addPad (0);
    auto& p = pad (0);
    // The time given here is replaced by that of the first update, so a late tick does not shorten
    // the flash. Seen at 100, it is still lit at 225 (125 ms) and over at 350 (250 ms).
    p.restartFlash (0.0);
    EXPECT_TRUE (p.updateFlash (100.0));
    EXPECT_TRUE (p.isFlashActive());
    EXPECT_EQ (p.getHitTime(), 100.0);
    p.updateFlash (225.0);
    EXPECT_TRUE (p.isFlashActive());
    // The update that ends the flash still returns true, because the pad has to be painted once
    // more without it.
    EXPECT_TRUE (p.updateFlash (350.0));
    EXPECT_FALSE (p.isFlashActive());
    EXPECT_FALSE (p.updateFlash (475.0)); // nothing to repaint
}

TEST_F (PadComponentTest, MenuOfAnEmptyAndOfAFullPad)
{
    auto& editor = openEditor();
    const auto texts = [] (const juce::PopupMenu& menu) {
        juce::StringArray items;
        juce::PopupMenu::MenuItemIterator it (menu);
        while (it.next())
            items.add (it.getItem().isSeparator ? juce::String ("--") : it.getItem().text);
        return items;
    };

    EXPECT_EQ (texts (pad (5).buildContextMenu()),
               juce::StringArray ({ "Browse Samples...", "Load Sample...", "Copy", "Paste", "Clear", "--", "Map General MIDI" }));

    addPad (5, "Snare");
    EXPECT_EQ (texts (pad (5).buildContextMenu()),
               juce::StringArray ({ "Browse Samples...", "Load Sample...", "Copy", "Paste", "Clear", "Rename", "Show File...", "--", "Trigger Mode",
                                    "Trigger", "Choke", "--", "Map General MIDI" }));

    // In an editor the entry opens the browser for the pad, at its sample's folder.
    const auto menu = pad (5).buildContextMenu();
    juce::PopupMenu::MenuItemIterator browse (menu);
    ASSERT_TRUE (browse.next());
    EXPECT_TRUE (browse.getItem().isEnabled);
    // Runs the entry's action directly, without showing the popup.
    browse.getItem().action();
    ASSERT_NE (pad (5).getBrowserPresenter(), nullptr);
    auto* overlay = pad (5).getBrowserPresenter()->getOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getEditor(), &editor);
    EXPECT_EQ (overlay->getBrowser().getTitle(), folder.get().getFileName());

    // Outside an editor there is nowhere to show it.
    PadComponent loose (*processor, 3, editor.getAssignmentDispatcher(), false, nullptr);
    const auto outside = loose.buildContextMenu();
    juce::PopupMenu::MenuItemIterator first (outside);
    ASSERT_TRUE (first.next());
    EXPECT_FALSE (first.getItem().isEnabled);
}

TEST_F (PadComponentTest, RenameWritesLive)
{
    auto& editor = openEditor();
    editor.addToDesktop (0);
    editor.setVisible (true);
    auto sound = addPad (4, "Snare");
    auto& p = pad (4);

    p.startRename();
    auto* text = p.getRenameEditor();
    ASSERT_NE (text, nullptr);
    // The name is written within setText itself: the sound is checked before any key press or turn
    // of the message loop.
    text->setText ("Rim");
    EXPECT_EQ (sound->getState().getProperty (ids::name).toString(), "Rim");
    text->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The editor goes away during the pump. Do not use text after this; the second round asks the
    // pad for its new editor.
    pumpFor (20);
    EXPECT_EQ (p.getRenameEditor(), nullptr);

    // Escape closes the editor but keeps what was typed.
    p.startRename();
    p.getRenameEditor()->setText ("Rimshot");
    p.getRenameEditor()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpFor (20);
    EXPECT_EQ (p.getRenameEditor(), nullptr);
    EXPECT_EQ (sound->getState().getProperty (ids::name).toString(), "Rimshot");
    editor.removeFromDesktop();
}
} // namespace
