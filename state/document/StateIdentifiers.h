#pragma once

#include <juce_core/juce_core.h>

// The one vocabulary of element types and property names used by the state tree, state documents,
// kit manifests and clipboard fragments. Identifiers are interned, so equal texts are the same object
// and comparisons are pointer comparisons. Names are case-sensitive ("Kit" is not "kit").
namespace StateIdentifiers
{
#define VANTOR_STATE_ID(name) inline const juce::Identifier name { #name };

// Document frame
VANTOR_STATE_ID (vantor)
VANTOR_STATE_ID (state)
VANTOR_STATE_ID (kit)
VANTOR_STATE_ID (fragment)
VANTOR_STATE_ID (version)
VANTOR_STATE_ID (minorVersion)
VANTOR_STATE_ID (creator)
VANTOR_STATE_ID (importHistory)
VANTOR_STATE_ID (conversion)
VANTOR_STATE_ID (instanceId)

// Host parameters
VANTOR_STATE_ID (parameters)
VANTOR_STATE_ID (PARAM)
VANTOR_STATE_ID (id)
VANTOR_STATE_ID (value)
VANTOR_STATE_ID (volume)
VANTOR_STATE_ID (shape)
VANTOR_STATE_ID (compression)
VANTOR_STATE_ID (tuning)
VANTOR_STATE_ID (mute)
VANTOR_STATE_ID (solo)
VANTOR_STATE_ID (reserved0)
VANTOR_STATE_ID (reserved1)
VANTOR_STATE_ID (reserved2)
VANTOR_STATE_ID (reserved3)
VANTOR_STATE_ID (reserved4)
VANTOR_STATE_ID (reserved5)
VANTOR_STATE_ID (pan)
VANTOR_STATE_ID (tone)
VANTOR_STATE_ID (selected)

// Sub-parameters and units of the per-sound parameter subtree and the shaping trees
VANTOR_STATE_ID (macro)
VANTOR_STATE_ID (db)
VANTOR_STATE_ID (ms)
VANTOR_STATE_ID (ct)
VANTOR_STATE_ID (position)
VANTOR_STATE_ID (hz)
VANTOR_STATE_ID (gainDb)
VANTOR_STATE_ID (q)
VANTOR_STATE_ID (oneTo)
VANTOR_STATE_ID (bypassed)
VANTOR_STATE_ID (makeup)
VANTOR_STATE_ID (attack)
VANTOR_STATE_ID (hold)
VANTOR_STATE_ID (decay)
VANTOR_STATE_ID (release)
VANTOR_STATE_ID (threshold)
VANTOR_STATE_ID (ratio)
VANTOR_STATE_ID (lowPass)
VANTOR_STATE_ID (highPass)
VANTOR_STATE_ID (notch)
VANTOR_STATE_ID (compatibility)

// Sounds and pads
VANTOR_STATE_ID (sounds)
VANTOR_STATE_ID (sound)
VANTOR_STATE_ID (slot)
VANTOR_STATE_ID (name)
VANTOR_STATE_ID (sampleStart)
VANTOR_STATE_ID (sampleEnd)
VANTOR_STATE_ID (reversed)
VANTOR_STATE_ID (sliced)
VANTOR_STATE_ID (playbackMode)
VANTOR_STATE_ID (oneShot)
VANTOR_STATE_ID (gated)
VANTOR_STATE_ID (triggerGroup)
VANTOR_STATE_ID (chokeGroup)
VANTOR_STATE_ID (item)
VANTOR_STATE_ID (index)
VANTOR_STATE_ID (multiOut)
VANTOR_STATE_ID (shapeCompatibility)
VANTOR_STATE_ID (wasTriggered)
VANTOR_STATE_ID (newSample)
VANTOR_STATE_ID (substituteLocations)
VANTOR_STATE_ID (locationMatch)
VANTOR_STATE_ID (indexChangedOverlayObject)

// Sample location of a sound
VANTOR_STATE_ID (location)
VANTOR_STATE_ID (locationOriginal)
VANTOR_STATE_ID (internal)
VANTOR_STATE_ID (external)
VANTOR_STATE_ID (alternate)
VANTOR_STATE_ID (origin)
VANTOR_STATE_ID (md5)
VANTOR_STATE_ID (fileSize)

// Kit record and kit metadata
VANTOR_STATE_ID (label)
VANTOR_STATE_ID (ref)
VANTOR_STATE_ID (date)
VANTOR_STATE_ID (modified)
VANTOR_STATE_ID (meta)
VANTOR_STATE_ID (description)
VANTOR_STATE_ID (generalMidiMapping)

// View state
VANTOR_STATE_ID (viewState)
VANTOR_STATE_ID (selectedSlot)
VANTOR_STATE_ID (snapToSliceHints)
VANTOR_STATE_ID (showsAuxiliaryGrid)
VANTOR_STATE_ID (auxGridSplitRatio)

// Mapping
VANTOR_STATE_ID (mapping)
VANTOR_STATE_ID (triggerMap)
VANTOR_STATE_ID (parameterMap)
VANTOR_STATE_ID (padSelectMap)
VANTOR_STATE_ID (commandsMap)
VANTOR_STATE_ID (kitPath)
VANTOR_STATE_ID (midiNote)
VANTOR_STATE_ID (channel)
VANTOR_STATE_ID (midiCC)
VANTOR_STATE_ID (midiPC)
VANTOR_STATE_ID (previousSample)
VANTOR_STATE_ID (nextSample)
VANTOR_STATE_ID (preset)
VANTOR_STATE_ID (chromatic)
VANTOR_STATE_ID (whiteKeys)
VANTOR_STATE_ID (vantorMappingPreset)
VANTOR_STATE_ID (auxiliaryPadMap)
VANTOR_STATE_ID (auxiliaryPadSlot)

// Names of older documents, read only by the upgrade chain and the kit reader
VANTOR_STATE_ID (Vantor)
VANTOR_STATE_ID (Kit)
VANTOR_STATE_ID (VantorParams)
VANTOR_STATE_ID (ViewState)
VANTOR_STATE_ID (gmMapping)
VANTOR_STATE_ID (killGroup)
VANTOR_STATE_ID (url)
VANTOR_STATE_ID (note)
VANTOR_STATE_ID (sampled)
VANTOR_STATE_ID (color)
VANTOR_STATE_ID (module)

// Component property: the slider value from which a rotary slider's fill is drawn.
VANTOR_STATE_ID (BipolarPoint)

#undef VANTOR_STATE_ID

// The private clipboard format of a copied pad.
inline const juce::Identifier clipboardFragmentFormat { "de.orbiquelle.Vantor.Clipboard.Fragment" };

// U+2026, one character, for label texts cut to a line count.
inline const juce::String ellipsis { juce::CharPointer_UTF8 ("\xe2\x80\xa6") };

// The per-pad parameter name lists are PadParameters::getPadParameterIdentifiers and getReservedIdentifiers.
} // namespace StateIdentifiers
