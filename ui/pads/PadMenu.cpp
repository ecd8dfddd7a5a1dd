/*
 * Runs three toggle buttons as one group and turns their states into a mode number sent out
 * through modeChanged. A toggle goes to handleToggled, which clears the other two, and then to
 * updateMode, which picks the mode and relabels the first two buttons. With the third button on,
 * those two write a playback mode into the sounds' state instead of toggling. Apart from this
 * path, the mute state's changed signal reruns updateLights, which lights the strips from the pad
 * parameters whatever the mode is.
 */
#include "ui/pads/PadMenu.h"

#include "engine/AudioProcessor.h"
#include "engine/pads/MuteState.h"
#include "engine/pads/PadParameters.h"
#include "state/document/StateIdentifiers.h"
#include "ui/toolkit/ColourIds.h"

namespace ids = StateIdentifiers;

namespace
{
constexpr int buttonWidth = 70;
constexpr int gap = 10;
} // namespace

PadMenu::PadMenu (AudioProcessor& p) : processor (p)
{
    showMuteSoloButtons();
    first.toggled.connect (this, [this] (bool on) { handleToggled (first, on); });
    second.toggled.connect (this, [this] (bool on) { handleToggled (second, on); });
    third.toggled.connect (this, [this] (bool on) { handleToggled (third, on); });

    third.setButtonText (TRANS ("Trigger Mode"));
    third.setClickingTogglesState (true);
    third.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xfff4a83b));
    third.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));

    addAndMakeVisible (first);
    addAndMakeVisible (second);
    addAndMakeVisible (third);

    processor.getMuteState().changed.connect (this, [this] { updateLights(); });
    // A bar made while pads are muted or soloed shows it at once.
    updateLights();
}

PadMenu::~PadMenu()
{
    actionReceiver.disconnectAllSignals();
}

void PadMenu::setMode (int newMode)
{
    // Notifies even when the mode stays the same, and leaves the buttons' toggle states alone.
    mode = newMode;
    modeChanged.fire (mode);
}

void PadMenu::setRightAligned (bool shouldBeRightAligned)
{
    rightAligned = shouldBeRightAligned;
    // Called by hand, as a new alignment leaves the bounds unchanged and JUCE would not lay out
    // again.
    resized();
}

void PadMenu::showMuteSoloButtons()
{
    first.setButtonText (TRANS ("Mute"));
    first.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffd00000));
    first.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff000000));
    first.setClickingTogglesState (true);
    second.setButtonText (TRANS ("Solo"));
    second.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xfff4a83b));
    second.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff000000));
    second.setClickingTogglesState (true);
    // Without this, a click on "Mute" after trigger mode would still set the sounds to one shot.
    actionReceiver.disconnectAllSignals();
}

void PadMenu::handleToggled (ColourStripButton& button, bool on)
{
    // A button going off clears nothing, so all three are then off and updateMode falls through to
    // play.
    if (on)
        for (auto* other : { &first, &second, &third })
            if (other != &button)
                other->setToggleState (false, juce::dontSendNotification);
    updateMode();
}

void PadMenu::updateMode()
{
    if (first.getToggleState())
    {
        showMuteSoloButtons();
        setMode (mute);
    }
    else if (second.getToggleState())
    {
        showMuteSoloButtons();
        setMode (solo);
    }
    else if (third.getToggleState())
    {
        first.setButtonText (TRANS ("One Shot"));
        first.setColour (juce::TextButton::buttonColourId, findColour (PadTriggerModeOneShotColourId));
        second.setButtonText (TRANS ("Gated"));
        second.setColour (juce::TextButton::buttonColourId, findColour (PadTriggerModeGatedColourId));
        // A toggling "One Shot" would read as mute in the next updateMode. Clicks on the bar
        // therefore leave trigger mode only through the third button.
        first.setClickingTogglesState (false);
        second.setClickingTogglesState (false);
        actionReceiver.disconnectAllSignals();
        first.clicked.connect (&actionReceiver, [this] { setAllPlaybackModes (ids::oneShot.toString()); });
        second.clicked.connect (&actionReceiver, [this] { setAllPlaybackModes (ids::gated.toString()); });
        setMode (triggerMode);
    }
    else
    {
        showMuteSoloButtons();
        setMode (play);
    }
}

void PadMenu::setAllPlaybackModes (const juce::String& value)
{
    auto sounds = processor.getState().getChildWithName (ids::sounds);
    // Each ValueTree is a handle to shared data, so the loop's copy changes the document itself.
    // The null undo manager keeps the change out of undo.
    for (auto sound : sounds)
        if (sound.hasType (ids::sound))
            sound.setProperty (ids::playbackMode, value, nullptr);
}

void PadMenu::updateLights()
{
    bool anyMute = false, anySolo = false;
    for (int pad = 0; pad < PadParameters::numPads; ++pad)
    {
        // A parameter counts as on only above 0.5, and a null one is passed over.
        if (auto* v = processor.getRawParameterValue (makePadParameterId (pad, ids::mute)); v != nullptr && v->load() > 0.5f)
            anyMute = true;
        if (auto* v = processor.getRawParameterValue (makePadParameterId (pad, ids::solo)); v != nullptr && v->load() > 0.5f)
            anySolo = true;
    }
    first.setLit (anyMute);
    second.setLit (anySolo);
}

void PadMenu::resized()
{
    const int w = getWidth(), h = getHeight();
    const int tw = third.getLookAndFeel().getTextButtonWidthToFitText (third, h);

    if (! rightAligned)
    {
        const int fw = juce::jmin (w, buttonWidth);
        first.setBounds (0, 0, fw, h);
        second.setBounds (gap + fw, 0, fw, h);
        third.setBounds (w - juce::jmin (w, tw), 0, juce::jmin (w, tw), h);
        return;
    }

    // Filled from the right end: a narrow bar squeezes the leftmost buttons first.
    int x = w;
    // With w = 200 and tw = 90 the third button gets x 110 to 200, the second 30 to 100, and the
    // first only 0 to 20. The jmin calls keep x from going below zero.
    const int t = juce::jmin (x, tw);
    x -= t;
    third.setBounds (x, 0, t, h);
    x -= juce::jmin (x, gap);
    const int s = juce::jmin (x, buttonWidth);
    x -= s;
    second.setBounds (x, 0, s, h);
    x -= juce::jmin (x, gap);
    const int f = juce::jmin (x, buttonWidth);
    first.setBounds (x - f, 0, f, h);
}
