#pragma once

#include <atomic>
#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "engine/core/Object.h"

class SampledSound;

// Renders one pad's sound as a pad voice plays it, with the pad's sound shaping, into a stereo WAV
// file on a thread of its own. The file is written in a private folder beside the target and moved
// onto it only when every write succeeded, so a failed or stopped export leaves the target as it
// was and nothing behind.
class SampleExporter : public juce::Thread, public juce::AsyncUpdater, public Object
{
public:
    static constexpr int blockSize = 256;
    static constexpr int streamBufferSize = 16384;

    // What an export plays, block by block: the pad's own voice, or a test's own source.
    class Renderer
    {
    public:
        virtual ~Renderer() = default;
        virtual void prepare (double sampleRate, int maximumBlockSize) = 0;
        virtual void start() = 0;
        virtual bool isActive() const = 0;
        // Adds the next block into the cleared stereo buffer.
        virtual void renderNextBlock (juce::AudioBuffer<float>& block) = 0;
    };

    // The sound's rate and bit depth are the ones its sample had on disk. The thread is not started.
    SampleExporter (std::shared_ptr<SampledSound> sound, juce::File target);
    SampleExporter (std::unique_ptr<Renderer> renderer, double sampleRate, int bitsPerSample, juce::File target);
    // Asks the thread to stop and waits for it.
    ~SampleExporter() override;

    juce::String getTypeName() const override { return "SampleExporter"; }

    // Message thread, after a successful export.
    Nano::Signal<void()> finished;

    const juce::File& getTarget() const { return target; }

    void run() override;
    void handleAsyncUpdate() override;

private:
    // Writes the file into the given temporary path; false (logged) on any failure or stop.
    bool writeTemporary (const juce::File& temporary);

    std::shared_ptr<SampledSound> sound;
    std::unique_ptr<Renderer> renderer;
    const double sampleRate;
    const int bitsPerSample;
    const juce::File target;
};
