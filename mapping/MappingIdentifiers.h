/*
 * Gives each element and property name one program-wide juce::Identifier, shared by whatever
 * builds or reads the mapping trees.
 */
#pragma once

#include <juce_core/juce_core.h>

// Element and property names of the state's "mapping" and "generalMidiMapping" elements.
namespace MappingIdentifiers
{
// The name is also stringised into the text, so renaming a constant changes the name looked up in
// stored documents.
#define VANTOR_MAPPING_ID(name) inline const juce::Identifier name { #name };

VANTOR_MAPPING_ID (mapping)
VANTOR_MAPPING_ID (generalMidiMapping)
VANTOR_MAPPING_ID (triggerMap)
VANTOR_MAPPING_ID (parameterMap)
VANTOR_MAPPING_ID (padSelectMap)
VANTOR_MAPPING_ID (commandsMap)
VANTOR_MAPPING_ID (item)
VANTOR_MAPPING_ID (preset)
VANTOR_MAPPING_ID (midiNote)
VANTOR_MAPPING_ID (channel)
VANTOR_MAPPING_ID (midiCC)
VANTOR_MAPPING_ID (midiPC)
VANTOR_MAPPING_ID (slot)
VANTOR_MAPPING_ID (id)
VANTOR_MAPPING_ID (selected)

#undef VANTOR_MAPPING_ID
} // namespace MappingIdentifiers
