#pragma once

#include <functional>
#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include "engine/core/Object.h"
#include "engine/dsp/MSEGEnvelope.h"
#include "engine/dsp/PadCompressor.h"

class AntiAliasedThumbnail;
class SampledSound;
class SampleResource;

// A picture of a pad's range as it sounds, made on the UI pool: everything the job reads is
// taken on the message thread when it is made, so later edits cannot change it midway. The chain
// is the voice's: shape envelope, make-up fade and end fade, then the compressor.
class VisualisationJob : public juce::ThreadPoolJob, public Object
{
public:
    using ThumbnailDelivery = std::function<void (std::shared_ptr<AntiAliasedThumbnail>)>;
    using PathDelivery = std::function<void (juce::Path)>;

    // viewer names the requester (for removing its jobs); deliveries run on the message thread
    // and must check themselves that their viewer still exists.
    VisualisationJob (const void* viewer, std::shared_ptr<SampledSound> sound, int width, float shapeAmount,
                      float compressionAmount, bool compress);

    juce::String getTypeName() const override { return "VisualisationJob"; }

    JobStatus runJob() override;

    ThumbnailDelivery onThumbnail;
    PathDelivery onGainPath;

    const void* getViewer() const noexcept { return viewer; }
    bool isCompressionJob() const noexcept { return compress; }

    // Selects the jobs of one viewer and kind.
    class Selector : public juce::ThreadPool::JobSelector
    {
    public:
        Selector (const void* v, bool compressionJobs) : viewer (v), compression (compressionJobs) {}
        bool isJobSuitable (juce::ThreadPoolJob*) override;

    private:
        const void* viewer;
        bool compression;
    };

    // Removes the viewer's running and queued jobs of the kind (running ones are told to exit),
    // waiting at most the given time; then, unless job is null, adds it.
    static void replaceJobs (juce::ThreadPool&, const void* viewer, bool compression,
                             std::unique_ptr<VisualisationJob> job, int waitMs = 500);

    // The picture and gain curve the job makes, computed here on the calling thread; for tests
    // and for callers that want it at once. False when told to stop midway.
    bool render (std::shared_ptr<AntiAliasedThumbnail>& thumbnail, juce::Path& gainPath);

private:
    const void* viewer;
    std::shared_ptr<SampledSound> sound;
    std::shared_ptr<SampleResource> resource;
    juce::AudioBuffer<float> audio;
    int width;
    float shapeAmount, compressionAmount;
    bool compress;
    bool reversed = false;
    double rate = 0.0;
    int length = 0;
    MSEGEnvelope<4> shapeEnvelope {};
    MSEGEnvelope<4> makeupFade {};
    MSEGEnvelope<3> endFade {};
    bool hasEndFade = false;
    PadCompressor::Settings compressorSettings;
};
