/*
 * Builds detached mapping trees for two fixed note layouts. The position in a layout's array is
 * the pad number, and the shared builder turns it into a preset-tagged tree with one trigger item
 * per pad.
 */
#include "mapping/BuiltInMappings.h"

#include "state/document/StateIdentifiers.h"

namespace ids = StateIdentifiers;

void addTriggerMapItem (juce::ValueTree& table, int note, int pad)
{
    table.appendChild (juce::ValueTree (ids::item, { { ids::midiNote, note }, { ids::slot, pad } }), nullptr);
}

namespace
{
juce::ValueTree makeNoteMapping (const juce::Identifier& preset, const int (&notes)[16])
{
    juce::ValueTree mapping (ids::mapping, { { ids::preset, preset.toString() } });
    juce::ValueTree triggerMap (ids::triggerMap);

    for (int pad = 0; pad < 16; ++pad)
        addTriggerMapItem (triggerMap, notes[pad], pad);

    mapping.appendChild (triggerMap, nullptr);
    // Left empty: the layout maps notes only, yet the tree still has a controller table for items
    // to be added to.
    mapping.appendChild (juce::ValueTree (ids::parameterMap), nullptr);
    return mapping;
}
} // namespace

juce::ValueTree makeChromaticMapping()
{
    static constexpr int notes[16] { 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51 };
    return makeNoteMapping (ids::chromatic, notes);
}

juce::ValueTree makeWhiteKeysMapping()
{
    static constexpr int notes[16] { 36, 38, 40, 41, 43, 45, 47, 48, 50, 52, 53, 55, 57, 59, 60, 62 };
    return makeNoteMapping (ids::whiteKeys, notes);
}
