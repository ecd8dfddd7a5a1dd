#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

class AudioProcessor;
class SampledSound;
class SampledSoundThumbnail;

// The pan slider's picture: both channels side by side, each scaled by the engine's pan gain.
class OverviewPanViewer : public juce::Component, public juce::Value::Listener, public Object
{
public:
    OverviewPanViewer (AudioProcessor&, std::shared_ptr<SampledSound>);

    juce::String getTypeName() const override { return "OverviewPanViewer"; }

    void setSound (std::shared_ptr<SampledSound>);
    // The channel gains the picture uses for a pan of -50 to 50: the engine's own.
    static std::pair<float, float> gainsFor (float pan);
    std::shared_ptr<SampledSoundThumbnail> getLeftThumbnail() const { return leftThumbnail; }

    void paint (juce::Graphics&) override;
    void valueChanged (juce::Value&) override;

private:
    AudioProcessor& processor;
    std::shared_ptr<SampledSound> sound;
    juce::Value panValue, startValue, endValue, reversedValue;
    std::shared_ptr<SampledSoundThumbnail> leftThumbnail, rightThumbnail;
    int thumbnailWidth = 0;
    bool thumbnailsStale = true;
};
