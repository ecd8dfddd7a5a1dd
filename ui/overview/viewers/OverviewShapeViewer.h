/*
 * Declares a component that shows one sound with its shape envelope and keeps its job's thumbnail
 * in a shared pointer, null until the first one is delivered. Value changes are gathered through
 * triggerAsyncUpdate into handleAsyncUpdate, which sets visualisationPending; the next paint
 * starts the job and clears it.
 */
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

class AntiAliasedThumbnail;
class AudioProcessor;
class SampledSound;
class SampledSoundThumbnail;
class UIProcessingThreadPool;

// The shape slider's picture: the envelope over the range, the sample faintly behind it and,
// once its job delivers, the sample as it sounds with that shape.
class OverviewShapeViewer : public juce::Component, public juce::Value::Listener, public juce::AsyncUpdater, public Object
{
public:
    OverviewShapeViewer (AudioProcessor&, std::shared_ptr<SampledSound>);
    ~OverviewShapeViewer() override;

    juce::String getTypeName() const override { return "OverviewShapeViewer"; }

    void setSound (std::shared_ptr<SampledSound>);
    void setThumbnail (std::shared_ptr<SampledSoundThumbnail>);
    std::shared_ptr<AntiAliasedThumbnail> getShapedThumbnail() const { return shapedThumbnail; }
    bool isVisualisationPending() const noexcept { return visualisationPending; }

    void paint (juce::Graphics&) override;
    void valueChanged (juce::Value&) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override;

private:
    void startJob();

    AudioProcessor& processor;
    std::shared_ptr<SampledSound> sound;
    // Only their change messages are used; the shape itself is read from the sound.
    juce::Value shapeValue, startValue, endValue, reversedValue;
    UIProcessingThreadPool* pool;
    // Handed in through setThumbnail and drawn faintly behind the rest; null draws nothing.
    std::shared_ptr<SampledSoundThumbnail> displayThumbnail;
    std::shared_ptr<AntiAliasedThumbnail> shapedThumbnail;
    // True from a change until startJob runs, not until the job has delivered.
    bool visualisationPending = false;
};
