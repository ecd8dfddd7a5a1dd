#include "mapping/BuiltInMappings.h"

#include "mapping/MappingIdentifiers.h"

namespace ids = MappingIdentifiers;

void addTriggerMapItem (juce::ValueTree& table, int note, int pad)
{
    juce::ValueTree item (ids::item);
    item.setProperty (ids::midiNote, note, nullptr);
    item.setProperty (ids::slot, pad, nullptr);
    table.appendChild (item, nullptr);
}

namespace
{
juce::ValueTree makeNoteMapping (const char* preset, const int (&notes)[16])
{
    juce::ValueTree mapping (ids::mapping);
    mapping.setProperty (ids::preset, preset, nullptr);

    juce::ValueTree triggers (ids::triggerMap);
    for (int pad = 0; pad < 16; ++pad)
        addTriggerMapItem (triggers, notes[pad], pad);

    mapping.appendChild (triggers, nullptr);
    mapping.appendChild (juce::ValueTree (ids::parameterMap), nullptr);
    return mapping;
}
} // namespace

juce::ValueTree makeChromaticMapping()
{
    static constexpr int notes[16] { 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51 };
    return makeNoteMapping ("chromatic", notes);
}

juce::ValueTree makeWhiteKeysMapping()
{
    static constexpr int notes[16] { 36, 38, 40, 41, 43, 45, 47, 48, 50, 52, 53, 55, 57, 59, 60, 62 };
    return makeNoteMapping ("whiteKeys", notes);
}
