/*
 * Builds a complete mapping tree from scratch on each call, so the caller gets one without a
 * parent.
 */
#include "mapping/MappingPresets.h"

#include "state/StateIdentifiers.h"

namespace ids = StateIdentifiers;

juce::ValueTree makeChromaticMapping()
{
    juce::ValueTree mapping (ids::mapping, { { ids::preset, ids::chromatic.toString() } });
    juce::ValueTree triggerMap (ids::triggerMap);

    for (int pad = 0; pad < 16; ++pad)
        triggerMap.appendChild (juce::ValueTree (ids::item, { { ids::midiNote, 36 + pad }, { ids::slot, pad } }), nullptr);

    mapping.appendChild (triggerMap, nullptr);
    // Added empty: the preset maps notes only, no controllers.
    mapping.appendChild (juce::ValueTree (ids::parameterMap), nullptr);
    return mapping;
}
