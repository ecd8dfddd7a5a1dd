#pragma once

#include <array>
#include <atomic>
#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/channels/DeletionQueue.h"
#include "engine/channels/MessageChannel.h"
#include "engine/core/Object.h"
#include "state/locations/SampleSource.h"

class AudioProcessor;
class VoiceDispatcher;

// Plays a sample straight from its location for the browser's preview: a buffering reader kept
// two seconds ahead by the "Preview reader" thread, Lagrange interpolation to the device rate,
// gain 0.5012, a 5 ms fade when stopped, and the end announced on the message thread. The
// audio thread never waits for the disk: samples not buffered yet play as silence.
class PreviewVoice : public Object, public DeferredDeletable,
                     // The weak self-reference keeps the shared count block alive until the object is
                     // deleted on the message thread, so a last release on the audio thread frees nothing.
                     public std::enable_shared_from_this<PreviewVoice>
{
public:
    static constexpr float gain = 0.5012f;

    PreviewVoice (const SampleSource& source, VoiceDispatcher* dispatcher);
    ~PreviewVoice() override;

    juce::String getTypeName() const override { return "PreviewVoice"; }

    Nano::Signal<void()> finished;

    // Does nothing before the device rate is known; the preview stays silent until then.
    void prepareToPlay (double sampleRate, int blockSize);
    // Audio thread: adds the preview into output from sample 0.
    void renderNextBlock (juce::AudioBuffer<float>& output, int numSamples);
    // Audio thread.
    void stop() noexcept { stopRequested = true; }

    bool isPlaying() const noexcept { return ! finishedFlag.load(); }
    float getProgress() const noexcept;
    SampleSource getSource() const { return source; }
    bool isValid() const noexcept { return reader != nullptr; }

private:
    // Input frames the interpolator may look at beyond what one block consumes.
    static constexpr int lookAhead = 8;

    void announceEnd() { finished.fire(); }
    // At most the prepared length, added into output from startSample.
    void renderPiece (juce::AudioBuffer<float>& output, int startSample, int numSamples);

    SampleSource source;
    AudioProcessor* processor = nullptr;
    std::unique_ptr<juce::BufferingAudioReader> reader;
    double sourceSampleRate = 0.0;
    int numChannels = 0;
    juce::int64 length = 0;
    double ratio = 1.0;
    double deviceSampleRate = 0.0;
    std::atomic<bool> stopRequested { false };
    std::atomic<juce::int64> readPosition { 0 };
    std::atomic<bool> finishedFlag { false };
    juce::AudioBuffer<float> readBuffer;
    juce::AudioBuffer<float> outputBuffer;
    std::array<juce::LagrangeInterpolator, 2> interpolators;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> fade { 1.0f };
    MessageChannel<PreviewVoice, 16> channel { this };
    bool registered = false;
};
