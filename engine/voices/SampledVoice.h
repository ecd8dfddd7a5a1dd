#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/core/Object.h"
#include "engine/dsp/FadeAudioSource.h"
#include "engine/dsp/PadCompressor.h"
#include "engine/dsp/RealtimeResampler.h"
#include "engine/dsp/ToneProcessor.h"
#include "engine/voices/SampledAudioSource.h"
#include "engine/voices/VoiceLane.h"
#include "engine/voices/VoiceScratchBuffer.h"

class MuteState;
class SampledSound;

// Plays one pad's sound once through the source chain (sample, shape, end fade, make-up,
// resampler), then velocity, compression, tone, volume with mute and solo, and pan. Audio
// thread only, under the dispatcher's voices lock; it never blocks and never deletes a sound.
// What the views read of it (which sound, how new, how far) is published in atomics.
class SampledVoice : public Object
{
public:
    struct TriggerData
    {
        enum Origin : std::int32_t
        {
            midi = 0,
            overview = 1,
            mainGrid = 2,
            auxiliaryGrid = 3
        };

        bool audition = false;
        std::int32_t neutral = 0;
        std::int32_t rangeStart = 0;
        std::int32_t rangeEnd = 0;
        Origin origin = midi;
    };

    // A dispatcher gives each of its voices a lane of its own, which outlives the voice; a voice
    // given none keeps one inside itself.
    explicit SampledVoice (int channelCount, VoiceLane* lane = nullptr);
    ~SampledVoice() override;

    juce::String getTypeName() const override { return "SampledVoice"; }

    void prepareToPlay (double sampleRate, int blockSize);

    // A voice rendering on a thread of its own (an export) beside the engine's: it takes no
    // values from the sound's handovers and posts nothing to the sound, since both belong to the
    // audio thread; it reads the published analysis results instead.
    void setRendersOffline (bool shouldRenderOffline) noexcept { offline = shouldRenderOffline; }
    void startNote (std::shared_ptr<SampledSound> sound, float velocity, const TriggerData& trigger);
    void stopNote();
    void renderNextBlock (juce::AudioBuffer<float>& output, VoiceScratchBuffer& scratch, int startSample, int numSamples);

    // Lets frames in step with the output go from the sample into the mix past the chain
    // (on by default; off renders every block through every stage, for comparison).
    void setMixesInStep (bool shouldMix) noexcept { lane.mixesInStep = shouldMix; }

    // Any thread: progress through the played range, 0 to 1.
    float getPosition() const noexcept { return lane.getProgress(); }
    // Any thread: the sound being played (compare only, never dereference off the audio thread).
    const SampledSound* getSoundIdentity() const noexcept { return soundIdentity.load (std::memory_order_acquire); }
    std::uint32_t getPublishedTriggerCounter() const noexcept { return publishedCounter.load (std::memory_order_relaxed); }

    // Audio thread.
    bool isBusy() const noexcept { return sound != nullptr; }
    const std::shared_ptr<SampledSound>& getSound() const noexcept { return sound; }
    bool isActive() const noexcept { return active; }
    bool isReleasing() const noexcept { return releasing; }
    const TriggerData& getTrigger() const noexcept { return trigger; }
    int getNumChannels() const noexcept { return channelCount; }
    void setTriggerCounter (std::uint32_t value) noexcept
    {
        triggerCounter = value;
        publishedCounter.store (value, std::memory_order_relaxed);
    }

private:
    VoiceLane ownLane;
    VoiceLane& lane;

public:
    // Written by the dispatcher.
    std::uint32_t triggerCounter = 0;
    int& startOffset;
    int& releaseOffset;

private:
    void finish();
    void setSound (std::shared_ptr<SampledSound> newSound);
    void updateProgress() noexcept;
    float computeVolumeTarget() noexcept;
    void updatePanGains() noexcept;
    bool mixInStep (juce::AudioBuffer<float>& output, VoiceScratchBuffer& scratch, int startSample, int n, int channels, int work,
                    float gain, bool stereoOutput, bool volumeGlides) noexcept;
    void beginRun (const juce::AudioBuffer<float>& output) noexcept;
    void followParameters() noexcept;
    bool continueRun (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept;
    void endRun() noexcept;

    // The pad's parameters as the last block read them, with the count of changes they were
    // read at; they are read again after the count moved.
    struct Followed
    {
        const std::atomic<std::uint32_t>* count = nullptr; // null: read every block
        const MuteState* mute = nullptr;
        std::uint32_t seen = 0;
        int pad = -1;
        float volumeDb = 0.0f, cents = 0.0f, compression = 0.0f, tone = 0.5f, pan = 0.0f;
    } followed;

    // The run's state lives in the lane (the comments there say what it is).
    using Run = VoiceLane::Run;
    Run& run;

    std::shared_ptr<SampledSound> sound;
    TriggerData trigger;
    bool active = false;
    bool releasing = false;
    bool offline = false;

    double sampleRate = 44100.0;
    const int channelCount;
    float velocityGain = 1.0f;
    float panTarget = 0.5f, panPosition = 0.5f, panStep = 0.0f;
    int panRampRemaining = 0;
    float panGainsPosition = -1.0f, panGains[2] {};
    double endPosition = 0.0;
    double baseRatio = 1.0;
    float lastCents = 0.0f;
    double lastTuningRatio = 1.0;
    int rangeStart = 0, rangeEnd = 0;
    int workChannels = 2; // 1 while a mono sample plays: one channel is rendered up to the pan
    float lastVolumeDb = 0.0f, lastVolumeGain = 1.0f;
    float lastCompressionAmount = -1.0f, lastThreshold = 0.0f;
    PadCompressor compressor;
    ToneProcessor tone;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> volume;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> compression;
    SampledAudioSource source;
    FadeAudioSource<4> shapeFade;
    FadeAudioSource<3> endFade;
    FadeAudioSource<4> makeupFade;
    RealtimeResampler resampler;

    std::atomic<const SampledSound*> soundIdentity { nullptr };
    std::atomic<std::uint32_t> publishedCounter { 0 };
};
