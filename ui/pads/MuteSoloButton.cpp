/*
 * Mirrors one on/off parameter of a pad as a toggle button. setSlot() chooses the parameter and
 * moves the listener to it; a change arrives in parameterChanged(), which only schedules
 * handleAsyncUpdate(), where the value is read and shown. clicked() does not touch the toggle
 * state but asks the processor's mute state for the change, and the button follows when the
 * parameter does.
 */
#include "ui/pads/MuteSoloButton.h"

#include "engine/AudioProcessor.h"
#include "engine/pads/MuteState.h"
#include "engine/pads/PadParameters.h"
#include "state/document/StateIdentifiers.h"

namespace ids = StateIdentifiers;

MuteSoloButton::MuteSoloButton (AudioProcessor& p, int buttonKind, int padSlot)
    : DrawableButton ({}), processor (p), kind (buttonKind)
{
    setColour (juce::TextButton::textColourOffId, juce::Colour (0x80000000));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
    setTinted();

    releasedWithModifiers.connect (this, [this] (juce::ModifierKeys mods) { clicked (mods); });
    if (kind == muteKind)
        processor.getMuteState().soloChanged.connect (this, [this] (bool anySolo) { soloStateChanged (anySolo); });

    setSlot (padSlot);
    setBufferedToImage (true);
}

MuteSoloButton::~MuteSoloButton()
{
    // The listener goes before the pending update is cancelled; the other way round, a late
    // parameter change could schedule a new one.
    if (parameterId.isNotEmpty())
        processor.getParameterState().removeParameterListener (parameterId, this);
    cancelPendingUpdate();
}

void MuteSoloButton::setSlot (int newSlot)
{
    // An invalid slot leaves the id empty and so gets past this test, which lets a first call with
    // -1 run the rest.
    if (newSlot == slot && parameterId.isNotEmpty())
        return;
    if (parameterId.isNotEmpty())
        processor.getParameterState().removeParameterListener (parameterId, this);

    slot = newSlot;
    // An empty id stands for no pad: no listener is registered, and the button shows as off.
    parameterId = PadParameters::isValidPad (slot) ? juce::StringPool::getGlobalPool().getPooledString (
                                                         makePadParameterId (slot, kind == muteKind ? ids::mute : ids::solo))
                                                   : juce::String();
    if (parameterId.isNotEmpty())
        processor.getParameterState().addParameterListener (parameterId, this);

    // Starts from the current state: a button made while a pad is soloed is disabled at once.
    if (kind == muteKind)
        soloStateChanged (processor.getMuteState().isAnySoloActive());
    handleAsyncUpdate();
}

void MuteSoloButton::clicked (juce::ModifierKeys mods)
{
    if (! PadParameters::isValidPad (slot))
        return;
    if (kind == soloKind)
        processor.getMuteState().toggleSolo (slot, mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown());
    else
        processor.getMuteState().toggleMute (slot);
}

void MuteSoloButton::soloStateChanged (bool anySolo)
{
    setEnabled (! anySolo);
    repaint();
}

void MuteSoloButton::parameterChanged (const juce::String&, float)
{
    triggerAsyncUpdate();
}

void MuteSoloButton::handleAsyncUpdate()
{
    const auto* value = parameterId.isNotEmpty() ? processor.getRawParameterValue (parameterId) : nullptr;
    // No notification, since the value came from the parameter and must not be reported as a
    // click.
    setToggleState (value != nullptr && value->load() > 0.5f, juce::dontSendNotification);
    repaint();
}

void MuteSoloButton::paint (juce::Graphics& g)
{
    using Edge = juce::Button::ConnectedEdgeFlags;
    const float w = (float) getWidth(), h = (float) getHeight();
    const bool left = connected & Edge::ConnectedOnLeft, right = connected & Edge::ConnectedOnRight;
    const bool top = connected & Edge::ConnectedOnTop, bottom = connected & Edge::ConnectedOnBottom;

    juce::Path path;
    // A corner is rounded only if neither of its sides is connected: with right and top set, just
    // the bottom left one is.
    path.addRoundedRectangle (0.0f, 0.0f, w, h, 3.0f, 3.0f, ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));

    if (getToggleState())
    {
        auto colour = findColour (juce::TextButton::buttonOnColourId);
        const bool disabled = ! isEnabled() || (getParentComponent() != nullptr && ! getParentComponent()->isEnabled());
        if (disabled)
            colour = colour.withSaturation (0.0f);
        g.setColour (colour);
    }
    else
    {
        g.setColour (juce::Colour (0x1a000000));
    }
    g.fillPath (path);
}
