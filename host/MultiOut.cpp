/*
 * Turns changes in the processor's state into three virtual calls, which do nothing here. A pad's
 * name reaches renamePadOutput when its sound is added or its name property changes, and a removed
 * sound gives the pad the unused name; swaps come from the voice dispatcher rather than the state.
 */
#include "host/MultiOut.h"

#include "engine/AudioProcessor.h"
#include "engine/voices/VoiceDispatcher.h"
#include "state/document/StateIdentifiers.h"

namespace ids = StateIdentifiers;

namespace Host
{
MultiOut::MultiOut (AudioProcessor& owner) : processor (owner), signaler (owner.getState())
{
    signaler.descendantPropertyChanged.connect (this, [this] (juce::ValueTree element, const juce::Identifier& property) {
        handlePropertyChanged (element, property);
    });
    signaler.anyChildAdded.connect (this, [this] (juce::ValueTree child) {
        if (child.hasType (ids::sound))
            renamePadOutput ((int) child.getProperty (ids::slot, -1), child.getProperty (ids::name).toString());
    });
    // The removed tree still carries its properties, so the slot can be read after the sound has
    // left the state.
    signaler.anyChildRemoved.connect (this, [this] (juce::ValueTree child, int) {
        if (child.hasType (ids::sound))
            renamePadOutput ((int) child.getProperty (ids::slot, -1), unusedPadName());
    });
    processor.getVoiceDispatcher().padsSwapped.connect (this, [this] (int a, int b) { swapPadOutputs (a, b); });
}

MultiOut::~MultiOut() = default;

void MultiOut::handlePropertyChanged (juce::ValueTree element, const juce::Identifier& property)
{
    // The element's type is not checked; one without a slot arrives as pad -1, which overrides
    // have to expect.
    if (property == ids::name)
        renamePadOutput ((int) element.getProperty (ids::slot, -1), element.getProperty (ids::name).toString());
    else if (property == ids::multiOut)
        setEnabled ((bool) element.getProperty (ids::multiOut, false));
}

void MultiOut::setEnabled (bool) {}
void MultiOut::renamePadOutput (int, const juce::String&) {}
void MultiOut::swapPadOutputs (int, int) {}

juce::String MultiOut::unusedPadName()
{
    return "(" + TRANS ("unused") + ")";
}
} // namespace Host
