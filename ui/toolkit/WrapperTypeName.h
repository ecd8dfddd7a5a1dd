#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The program's own name of a deliverable's format ("VST v3", "Standalone", ...).
juce::String getWrapperTypeName (juce::AudioProcessor::WrapperType type);
