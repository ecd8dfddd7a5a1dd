/*
 * Turns JUCE's wrapper type into a fixed text through one switch; the text is not translated.
 */
#include "ui/toolkit/WrapperTypeName.h"

juce::String getWrapperTypeName (juce::AudioProcessor::WrapperType type)
{
    switch (type)
    {
        case juce::AudioProcessor::wrapperType_Undefined: return "Undefined";
        case juce::AudioProcessor::wrapperType_VST: return "VST";
        case juce::AudioProcessor::wrapperType_VST3: return "VST v3";
        case juce::AudioProcessor::wrapperType_AudioUnit: return "AudioUnit";
        case juce::AudioProcessor::wrapperType_AudioUnitv3: return "AudioUnit v3";
        case juce::AudioProcessor::wrapperType_AAX: return "AAX";
        case juce::AudioProcessor::wrapperType_Standalone: return "Standalone";
        case juce::AudioProcessor::wrapperType_Unity: return "Unity";
        case juce::AudioProcessor::wrapperType_LV2: return "LV2";
        // Also catches types that a newer JUCE may add. Because of this default, compilers usually
        // give no warning about a missing case, so a new format has to be added by hand.
        default: return "Unknown";
    }
}
