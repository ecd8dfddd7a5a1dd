#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "platform/signals/Signal.h"

// What the state code reads of one live pad sound: its load and analysis progress for the load
// status, and the informative settings trees that the state writer puts beside the one-knob values.
class PadSoundView
{
public:
    virtual ~PadSoundView() = default;

    // No sample resource, or its loading failed.
    virtual bool isMissing() const = 0;
    virtual bool isLoaded() const = 0;
    // All four analyses of the sample have finished.
    virtual bool hasFinishedAnalyses() const = 0;

    virtual Nano::Signal<void()>& getLoadFailedSignal() = 0;
    virtual Nano::Signal<void()>& getAnalysedSignal() = 0;

    // "shape", "compression" and "tone" elements describing what the amount does to this sound.
    virtual juce::ValueTree getShapeParametersTree (float amount) const = 0;
    virtual juce::ValueTree getCompressionParametersTree (float amount) const = 0;
    virtual juce::ValueTree getToneParametersTree (float amount) const = 0;
};
