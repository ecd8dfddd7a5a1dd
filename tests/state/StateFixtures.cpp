/*
 * Supplies the state trees and fake pad sounds that document and load tests work on. A live state
 * is assembled in memory, and its flat parameters are then reached by pad and name through one
 * lookup, which the setter uses too. Tree nodes refer to shared data, so a change made through a
 * found node shows in the state it came from.
 */
#include "StateFixtures.h"

#include "engine/pads/PadParameters.h"
#include "state/document/StateIdentifiers.h"

namespace ids = StateIdentifiers;

namespace vantor::test
{
// Slots are taken as given, without a check for range or duplicates, so a repeated slot gives two
// "sound" nodes. The parameters are made for every pad, whichever slots are listed.
juce::ValueTree makeLiveState (std::initializer_list<int> slots)
{
    juce::ValueTree state (ids::state, { { ids::instanceId, "00112233445566778899aabbccddeeff" } });

    juce::ValueTree sounds (ids::sounds, { { ids::multiOut, false } });
    for (int slot : slots)
    {
        juce::ValueTree sound (ids::sound, { { ids::slot, slot },
                                             { ids::name, "Pad " + juce::String (slot) },
                                             { ids::location, "file:///samples/pad" + juce::String (slot) + ".wav" },
                                             { ids::sampleStart, 0 },
                                             { ids::sampleEnd, 44100 },
                                             { ids::playbackMode, ids::oneShot.toString() } });
        // Each sound's choke group holds just its own slot, while its trigger group is present but
        // empty.
        juce::ValueTree choke (ids::chokeGroup);
        choke.appendChild (juce::ValueTree (ids::item, { { ids::index, slot } }), nullptr);
        sound.appendChild (choke, nullptr);
        sound.appendChild (juce::ValueTree (ids::triggerGroup), nullptr);
        sounds.appendChild (sound, nullptr);
    }
    state.appendChild (sounds, nullptr);

    juce::ValueTree mapping (ids::mapping, { { ids::preset, "chromatic" } });
    mapping.appendChild (juce::ValueTree (ids::triggerMap), nullptr);
    state.appendChild (mapping, nullptr);
    state.appendChild (juce::ValueTree (ids::generalMidiMapping), nullptr);
    state.appendChild (juce::ValueTree (ids::auxiliaryPadMap), nullptr);
    state.appendChild (juce::ValueTree (ids::kit, { { ids::label, "Test Kit" }, { ids::modified, false } }), nullptr);
    state.appendChild (juce::ValueTree (ids::meta), nullptr);
    state.appendChild (juce::ValueTree (ids::viewState, { { ids::selectedSlot, 0 } }), nullptr);
    state.appendChild (juce::ValueTree (ids::importHistory), nullptr);

    // The flat parameter state, as the parameter state keeps it: every pad at its defaults.
    juce::ValueTree parameters (ids::parameters);
    for (const auto& id : getAllPadParameterIds())
    {
        int pad = -1;
        // The id is parsed for its name because the default depends on that and not on the pad:
        // two names start at 0.5, the rest at 0.
        const auto name = parsePadParameterId (id, &pad);
        double value = 0.0;
        if (name == ids::shape || name == ids::reserved1)
            value = 0.5;
        parameters.appendChild (juce::ValueTree (ids::PARAM, { { ids::id, id }, { ids::value, value } }), nullptr);
    }
    state.appendChild (parameters, nullptr);
    return state;
}

juce::ValueTree findParameter (const juce::ValueTree& flatParameters, int pad, const juce::Identifier& name)
{
    return flatParameters.getChildWithProperty (ids::id, makePadParameterId (pad, name));
}

// The parameter must already exist, since an invalid node cannot take a property. No undo manager
// is passed, so the change is not undoable.
void setParameter (juce::ValueTree& state, int pad, const juce::Identifier& name, double value)
{
    findParameter (state.getChildWithName (ids::parameters), pad, name).setProperty (ids::value, value, nullptr);
}

// The attack scales with the amount, so 0.5 gives 5 ms and a test can tell which amount was passed
// on. The compression and tone trees below are the same for every amount.
juce::ValueTree FakePadSound::getShapeParametersTree (float amount) const
{
    juce::ValueTree shape (ids::shape);
    shape.appendChild (juce::ValueTree (ids::attack, { { ids::ms, amount * 10.0 } }), nullptr);
    return shape;
}

juce::ValueTree FakePadSound::getCompressionParametersTree (float) const
{
    juce::ValueTree compression (ids::compression);
    compression.appendChild (juce::ValueTree (ids::bypassed), nullptr);
    return compression;
}

juce::ValueTree FakePadSound::getToneParametersTree (float) const
{
    juce::ValueTree tone (ids::tone);
    tone.appendChild (juce::ValueTree (ids::lowPass, { { ids::hz, 10000.0 }, { ids::q, 0.7 } }), nullptr);
    return tone;
}
} // namespace vantor::test
