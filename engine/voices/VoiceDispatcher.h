#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "engine/channels/DeletionQueue.h"
#include "engine/channels/MessageChannel.h"
#include "engine/core/Object.h"
#include "engine/voices/RunMix.h"
#include "engine/voices/SampledVoice.h"
#include "engine/voices/VoiceLane.h"
#include "engine/voices/VoiceScratchBuffer.h"
#include "state/document/ValueTreeSignaler.h"

class AudioProcessor;
class PreviewVoice;
class SampleSource;
class SampledSound;

// The hub between the pads' state and the voices that play them: 16 sounds built from the
// "sounds" element, 16 voices, the running previews, the sounds and voices locks (always taken
// in that order) and the channels between the message thread and the audio thread. The audio
// thread only tries the locks on its trigger path and never allocates or frees there.
class VoiceDispatcher : public juce::AsyncUpdater, public Object
{
public:
    using Origin = SampledVoice::TriggerData::Origin;
    static constexpr int numPads = 16;
    static constexpr int numVoices = 16;
    static_assert (numVoices <= 32, "one bit per voice in a word");
    static constexpr int maxPreviews = 16;

    explicit VoiceDispatcher (AudioProcessor& processor);
    ~VoiceDispatcher() override;

    juce::String getTypeName() const override { return "VoiceDispatcher"; }

    Nano::Signal<void (int pad, Origin origin)> padTriggered;
    Nano::Signal<void (int a, int b)> padsSwapped;
    Nano::Signal<void()> soundsChanged;

    // Message thread.
    void setSoundsTree (juce::ValueTree sounds);
    void prepareToPlay (double sampleRate, int blockSize);

    // Message thread; copies without a lock. Empty for a pad outside 0 to 15.
    std::shared_ptr<SampledSound> getSound (int pad) const;
    std::vector<std::shared_ptr<SampledSound>> getSounds() const;
    // The voice playing the sound with the highest trigger counter, read from what the voices publish.
    SampledVoice* findNewestVoiceFor (const std::shared_ptr<SampledSound>& sound) const;
    juce::TimeSliceThread& getPreviewThread() { return previewThread; }
    ValueTreeSignaler& getSoundsSignaler() { return soundsSignaler; }
    const std::shared_ptr<DeletionQueue>& getDeletionQueue() const { return deletionQueue; }
    bool isMultiOut() const noexcept { return multiOut.load (std::memory_order_relaxed); }

    // Requests from the views (message thread): one post each; a full channel drops it.
    void hitPad (int pad, float velocity, Origin origin);
    void releasePad (int pad, Origin origin);
    void auditionPad (int pad, int rangeStart, int rangeEnd);
    void postSoundChanged (std::shared_ptr<SampledSound> sound);
    // The caller keeps the preview to follow it; one that cannot open its source never plays.
    std::shared_ptr<PreviewVoice> startPreview (const SampleSource& source);

    void updateHostNoteNames();

    // Audio thread: the trigger step of one block. A voices lock the step took stays held for the
    // caller's rendering, and the result says whether it did: the caller then leaves it.
    bool processTriggers (juce::MidiBuffer& midi, int numSamples)
    {
        voiceStopChannel.dispatch();
        soundStopChannel.dispatch();

        // Without an event or a request the locks would guard nothing: most blocks end the step
        // here, with no call.
        if (midi.isEmpty() && ! rangeTriggerChannel.hasPending() && ! triggerRequestChannel.hasPending())
            return false;
        return takeTriggers (midi, numSamples);
    }
    void triggerPad (int sampleOffset, int pad, float velocity, SampledVoice::TriggerData data);
    void handleTriggerRequest (int pad, float velocity, Origin origin);
    void startVoice (const std::shared_ptr<SampledSound>& sound, int sampleOffset, float velocity, const SampledVoice::TriggerData& data);
    SampledVoice* findNewestPlaying (const SampledSound* sound) const noexcept;
    SampledVoice* findOldestPlaying (const SampledSound* sound) const noexcept;

    // Audio thread: rendering, under the voices lock (the audio block takes it).
    juce::CriticalSection& getSoundsLock() noexcept { return soundsLock; }
    juce::CriticalSection& getVoicesLock() noexcept { return voicesLock; }
    const std::vector<std::shared_ptr<SampledVoice>>& getVoices() const noexcept { return voices; }
    // Voice i's lane: what a block of its run reads and writes, beside the other voices' lanes.
    std::array<VoiceLane, numVoices>& getLanes() noexcept { return lanes; }
    // The sum of the voices' runs, kept from block to block while they go on.
    RunMix& getRunMix() noexcept { return runMix; }
    // Bit i set from the start of voice i's note until a block finds it idle: the voices a block
    // has to look at. Voices start only through this dispatcher.
    std::uint32_t getStartedVoices() const noexcept { return startedVoices; }
    void forgetIdleVoice (int index) noexcept { startedVoices &= ~(1u << index); }
    VoiceScratchBuffer& getScratch() noexcept { return scratch; }
    juce::MidiBuffer& getEchoMidi() noexcept { return echoMidi; }
    double getSampleRate() const noexcept { return sampleRate; }
    AudioProcessor& getProcessor() const noexcept { return processor; }
    // Audio thread, under the voices lock: takes new previews, then mixes the running ones.
    void renderPreviews (juce::AudioBuffer<float>& mainBus, int numSamples)
    {
        if (hasPreviewStep())
            mixPreviews (mainBus, numSamples);
    }
    // Whether the previews' step has anything to do this block.
    bool hasPreviewStep() const noexcept { return ! previews.empty() || previewChannel.hasPending(); }
    int getNumPreviews() const noexcept { return (int) previews.size(); }
    int getNumVoiceChannels() const noexcept { return numVoiceChannels; }

    // Pad reordering (message thread).
    void recordMove (int oldSlot, int newSlot);
    void applyPendingMoves();
    // Every sound back at the index of its element's slot; sounds off the pads are let go.
    void reindexSounds();
    void swapPads (int a, int b);
    const std::map<int, int>& getPendingMoves() const { return pendingMoves; }

private:
    bool takeTriggers (juce::MidiBuffer& midi, int numSamples);
    void mixPreviews (juce::AudioBuffer<float>& mainBus, int numSamples);
    void rebuildSounds();
    void createSound (juce::ValueTree child);
    void removeSound (juce::ValueTree child, int index);
    void handleSoundsPropertyChanged (const juce::Identifier& property);
    void handleSoundPropertyChanged (juce::ValueTree element, const juce::Identifier& property);
    std::shared_ptr<SampledSound> makeSound (juce::ValueTree child);
    void storeSound (int slot, std::shared_ptr<SampledSound> sound);
    void handleAsyncUpdate() override;
    void markPadTriggered (int pad);
    void emitPadTriggered (int pad, Origin origin) { padTriggered.fire (pad, origin); }
    void stopVoice (std::weak_ptr<SampledVoice> voice);
    void handleSoundChanged (std::weak_ptr<SampledSound> sound);
    void createVoices (int channels);
    void addPreviewVoice (std::weak_ptr<PreviewVoice> preview);
    juce::ValueTree getStateChild (const juce::Identifier& type) const;

    AudioProcessor& processor;
    double sampleRate = 0.0;
    int blockSize = 0;
    int numVoiceChannels = 2;
    std::atomic<bool> multiOut { false };
    juce::TimeSliceThread previewThread { "Preview reader" };
    VoiceScratchBuffer scratch;
    std::array<std::shared_ptr<SampledSound>, numPads> sounds;
    // Before the voices, which write into them to their end.
    std::array<VoiceLane, numVoices> lanes;
    RunMix runMix; // under the voices lock
    std::vector<std::shared_ptr<SampledVoice>> voices;
    std::vector<std::shared_ptr<PreviewVoice>> previews;
    std::map<int, int> pendingMoves;
    bool slotsChanged = false;
    std::array<juce::Value, numPads> triggeredValues;
    juce::CriticalSection soundsLock;
    juce::CriticalSection voicesLock;
    juce::ValueTree soundsTree;
    ValueTreeSignaler soundsSignaler;
    juce::MidiBuffer echoMidi;
    std::uint32_t triggerCounter = 0;
    std::uint32_t startedVoices = 0; // under the voices lock

    MessageChannel<VoiceDispatcher, 1024, std::weak_ptr<SampledVoice>> voiceStopChannel { this };
    MessageChannel<VoiceDispatcher, 1024, std::weak_ptr<SampledSound>> soundStopChannel { this };
    MessageChannel<VoiceDispatcher, 1024, int, int, float, SampledVoice::TriggerData> rangeTriggerChannel { this };
    MessageChannel<VoiceDispatcher, 1024, int, float, Origin> triggerRequestChannel { this };
    MessageChannel<VoiceDispatcher, 1024, std::weak_ptr<PreviewVoice>> previewChannel { this };
    MessageChannel<VoiceDispatcher, 1024, int, Origin> padTriggeredChannel { this };
    MessageChannel<VoiceDispatcher, 1024, int> markTriggeredChannel { this };
    // Sounds and previews the audio thread let go, deleted on the message thread.
    std::shared_ptr<DeletionQueue> deletionQueue;
};
