/*
 * Declares a component that listens to four values of a pad's sound and keeps one waveform
 * thumbnail between paints.
 */
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

class AudioProcessor;
class SampledSound;
class SampledSoundThumbnail;

// The volume slider's picture: the waveform scaled by the engine's gain for the volume.
class OverviewVolumeViewer : public juce::Component, public juce::Value::Listener, public Object
{
public:
    OverviewVolumeViewer (AudioProcessor&, std::shared_ptr<SampledSound>);

    juce::String getTypeName() const override { return "OverviewVolumeViewer"; }

    void setSound (std::shared_ptr<SampledSound>);
    static float gainFor (float db);

    void paint (juce::Graphics&) override;
    void valueChanged (juce::Value&) override;

private:
    AudioProcessor& processor;
    std::shared_ptr<SampledSound> sound;
    // Changes to the last three outdate the thumbnail; volumeValue only calls for a redraw.
    juce::Value volumeValue, startValue, endValue, reversedValue;
    std::shared_ptr<SampledSoundThumbnail> thumbnail;
    // Width the thumbnail was built for; a different component width rebuilds it.
    int thumbnailWidth = 0;
    bool thumbnailsStale = true;
};
