/*
 * Declares a component that shows one sound and holds the results of its job in shared pointers,
 * which are null until the job's callbacks fill them. Value changes go through triggerAsyncUpdate,
 * so several in a row can end in one handleAsyncUpdate, which marks the picture as pending. The
 * next paint turns that mark into a job.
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

// The compression slider's picture: the compressor's gain over the range and the sample as it
// sounds compressed and shaped, both from a background job.
class OverviewCompressionViewer : public juce::Component, public juce::Value::Listener, public juce::AsyncUpdater, public Object
{
public:
    OverviewCompressionViewer (AudioProcessor&, std::shared_ptr<SampledSound>);
    ~OverviewCompressionViewer() override;

    juce::String getTypeName() const override { return "OverviewCompressionViewer"; }

    void setSound (std::shared_ptr<SampledSound>);
    void setThumbnail (std::shared_ptr<SampledSoundThumbnail>);
    std::shared_ptr<AntiAliasedThumbnail> getCompressedThumbnail() const { return compressedThumbnail; }
    std::shared_ptr<juce::Path> getGainPath() const { return gainPath; }
    bool isVisualisationPending() const noexcept { return visualisationPending; }

    void paint (juce::Graphics&) override;
    void valueChanged (juce::Value&) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override;

private:
    void startJob();

    AudioProcessor& processor;
    std::shared_ptr<SampledSound> sound;
    // Watched for changes only; a job takes its compression setting from the sound itself.
    juce::Value shapeValue, compressionValue, startValue, endValue, reversedValue;
    // Taken with getInstance in the constructor and given back with release in the destructor.
    UIProcessingThreadPool* pool;
    std::shared_ptr<SampledSoundThumbnail> displayThumbnail;
    std::shared_ptr<AntiAliasedThumbnail> compressedThumbnail;
    std::shared_ptr<juce::Path> gainPath;
    bool visualisationPending = false;
    // Declared after sound, so it is destroyed before it.
    std::unique_ptr<Object> soundReceiver;
};
