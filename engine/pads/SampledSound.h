#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include "engine/channels/DeletionQueue.h"
#include "engine/channels/MessageChannel.h"
#include "engine/channels/ResultHandover.h"
#include "engine/core/Object.h"
#include "engine/dsp/MSEGEnvelope.h"
#include "engine/dsp/PadCompressor.h"
#include "samples/CompressionMakeupAnalyzer.h"
#include "samples/CompressionThresholdAnalyzer.h"
#include "samples/ShapeMakeupAnalyzer.h"
#include "samples/ToneParametersAnalyzer.h"
#include "state/document/ValueTreeSignaler.h"
#include "state/locations/FilePath.h"
#include "state/locations/SampleSource.h"

class AudioProcessor;
class SampleResource;

// One pad's sound: the live counterpart of one "sound" element. It follows the element, holds
// the decoded sample, the playable range, the playback flags and group masks, starts the
// analyses and hands their results to the voices. Message thread, except where noted; what the
// audio thread reads is kept in atomics.
class SampledSound : public Object, public DeferredDeletable,
                     // The weak self-reference keeps the shared count block alive until the object is
                     // deleted on the message thread, so a last release on the audio thread frees nothing.
                     public std::enable_shared_from_this<SampledSound>
{
public:
    struct Range
    {
        int start = 0;
        int end = 0;
    };

    // A decoded sample as the loader hands it over.
    struct LoadedSample
    {
        std::shared_ptr<const juce::AudioBuffer<float>> buffer;
        double sampleRate = 0.0;
        int bitsPerSample = 16;
        juce::String md5Hex; // empty when unknown
        juce::int64 fileSize = 0;
        std::optional<int> leadingSilence;
        bool isFile = false;
    };

    SampledSound (juce::ValueTree sound, AudioProcessor& processor);
    ~SampledSound() override;

    juce::String getTypeName() const override { return "SampledSound"; }

    Nano::Signal<void()> loaded;
    Nano::Signal<void()> loadFailed;
    Nano::Signal<void()> analysed;
    Nano::Signal<void()> voiceStarted;
    Nano::Signal<void()> voiceEnded;
    Nano::Signal<void()> auditionStarted;
    Nano::Signal<void()> auditionEnded;

    // Resolves the sample and attaches the shared resource; completes now or when it has loaded.
    void load();
    // Retries a failed resource.
    void reload();
    // The completion of a load: a decoded sample, or none for a failed one.
    void completeLoad (const std::optional<LoadedSample>& sample);

    bool isMissing() const;
    std::shared_ptr<SampleResource> getResource() const { return resource; }
    SampleSource getSource() const;
    FilePath getEffectiveSource() const;
    FilePath getOriginFile() const { return originFile; }
    juce::String getSampleDescription() const;
    bool hasSubstituteLocations() const;
    bool checkFileIdentity (const SampleSource& source) const;
    void changeSource (const SampleSource& newSource);
    bool writeWavFile (const juce::File& target) const;

    bool isLoaded() const noexcept { return sampleLoaded.load (std::memory_order_acquire); }
    bool hasMd5Changed() const noexcept { return md5Changed; }

    void startAnalysis();
    void startShapeMakeupAnalysis();
    bool isAnalysed (bool emit);

    // Any thread; parameter reads need a slot of 0 to 15.
    int getSlot() const noexcept { return slot.load (std::memory_order_relaxed); }
    float getShape() const noexcept { return read (shapeValue, 0.5f); }
    float getCompression() const noexcept { return read (compressionValue, 0.0f); }
    float getTuning() const noexcept { return read (tuningValue, 0.0f); }
    float getTone() const noexcept { return read (toneValue, 0.5f); }
    float getPan() const noexcept { return read (panValue, 0.0f); }
    float getVolume() const noexcept { return read (volumeValue, 0.0f); }
    float getVolumeGain() const noexcept;
    static float gainForVolume (float db) noexcept;

    Range getFullRange() const noexcept { return { 0, juce::jmax (getLength(), 0) }; }
    Range getTrimRange() const noexcept { return { getSampleStart(), getSampleEnd() }; }
    Range getPlayableRange() const noexcept;
    double getLengthInSeconds() const noexcept;

    int getLength() const noexcept { return length.load (std::memory_order_relaxed); }
    int getSampleStart() const noexcept { return sampleStart.load (std::memory_order_relaxed); }
    int getSampleEnd() const noexcept { return sampleEnd.load (std::memory_order_relaxed); }
    int getBitsPerSample() const noexcept { return bitsPerSample; }
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    bool isReversed() const noexcept { return reversed.load (std::memory_order_relaxed); }
    bool isSliced() const noexcept { return sliced.load (std::memory_order_relaxed); }
    bool isGated() const noexcept { return gated.load (std::memory_order_relaxed); }
    std::uint16_t getTriggerMask() const noexcept { return triggerMask.load(); }
    std::uint16_t getChokeMask() const noexcept { return chokeMask.load(); }
    double getFirstPeakTime() const noexcept { return firstPeakTime.load (std::memory_order_relaxed); }
    bool isAuditioning() const noexcept { return auditioning; }
    int getPlayheadPosition() const noexcept { return playheadPosition.load(); }
    void setPlayheadPosition (int position) noexcept { playheadPosition.exchange (position); }

    // The decoded sample; only while loaded.
    const juce::AudioBuffer<float>& getBuffer() const noexcept { return *buffer.load (std::memory_order_acquire); }
    // Frames of the playable range; refers to the sample's channels without copying.
    juce::AudioBuffer<float> renderRange() const;

    juce::ValueTree getState() const { return state; }
    // The sound stops following the document.
    void detachState();

    // Any thread except the audio thread (it reads the published make-up through the handover).
    PadCompressor::Settings getCompressorParameters (float amount) const;
    // Audio thread: the same from the make-up the voices hold.
    PadCompressor::Settings getCompressorParametersForVoice (float amount) const noexcept;
    // Any thread: the threshold the compressor settings are made from (changes with analysis).
    float getAnalysedThreshold() const noexcept { return analysedThreshold.load (std::memory_order_relaxed); }
    std::shared_ptr<MSEGEnvelope<10>> getShapeMakeupEnvelope() const { return shapeMakeup.getEnvelopeOrDefault(); }
    std::shared_ptr<ToneParametersAnalyzer::Result> getToneResult() const { return toneResult.getEnvelopeOrDefault(); }

    ResultHandover<MSEGEnvelope<10>>& getCompressionMakeupHandover() noexcept { return compressionMakeup; }
    ResultHandover<MSEGEnvelope<10>>& getShapeMakeupHandover() noexcept { return shapeMakeup; }
    ResultHandover<ToneParametersAnalyzer::Result>& getToneResultHandover() noexcept { return toneResult; }

    // Audio thread: deferred calls run on the message thread; a full channel drops them.
    void postVoiceStarted() noexcept { channel.post (&SampledSound::handleVoiceStarted); }
    void postVoiceEnded() noexcept { channel.post (&SampledSound::handleVoiceEnded); }
    void postAuditionStarted() noexcept { channel.post (&SampledSound::handleAuditionStarted); }
    void postAuditionEnded() noexcept { channel.post (&SampledSound::handleAuditionEnded); }
    // After a voice took a handover's new value: the message thread releases the one it gave back.
    void postReclaim() noexcept { channel.post (&SampledSound::reclaimHandovers); }

    AudioProcessor& getProcessor() const noexcept { return processor; }

    bool isShapeCompatibilityMode() const noexcept { return shapeCompatibilityMode; }
    void clearShapeCompatibility();

    // A new "sound" element for a pad: the pad chokes itself.
    static juce::ValueTree makeSoundTree (int slot, const juce::String& locationText);
    // Puts a sample on a pad's element (its location URL), keeping the substitutes.
    static void setSoundSource (juce::ValueTree sound, const SampleSource& source, const juce::String& name);
    static void clearSubstituteLocations (juce::ValueTree sound, const juce::String& location, const juce::String& name, bool removeSubstitutes);
    static std::vector<juce::Identifier> getSampleSpecificAttributes();

    // The settings a restored document carried beside this pad's values (its "parameters"
    // element). Until the pad's analyses have given their own, the settings trees are these,
    // for the amounts the document had; for another amount, none.
    void setDocumentSettings (juce::ValueTree parameters) { documentSettings = std::move (parameters); }

    juce::ValueTree getShapeParametersTree (float amount) const;
    juce::ValueTree getCompressionParametersTree (float amount) const;
    juce::ValueTree getToneParametersTree (float amount) const;

    // The mask of a "triggerGroup" or "chokeGroup" child for a pad: bits of items 0 to 15; a
    // trigger group never holds the pad's own bit.
    static std::uint16_t buildMask (const juce::ValueTree& group, int ownSlot, bool keepOwnSlot);

private:
    static float read (const std::atomic<std::atomic<float>*>& value, float fallback) noexcept
    {
        const auto* p = value.load (std::memory_order_acquire);
        return p != nullptr ? p->load (std::memory_order_relaxed) : fallback;
    }

    void handlePropertyChanged (const juce::Identifier& property);
    void resourceFinished();
    void evaluateOrigin();
    SampleSource resolve (const juce::String& location) const;
    void bindParameters();
    void rebuildTriggerMask();
    void rebuildChokeMask();
    void evaluateShapeCompatibility();
    void clampRange();
    void computeFirstPeakTime();
    AnalysisRange getAnalysisRange() const;
    void startCompressionMakeupAnalysis();
    void emitAnalysedIfComplete();
    void handleVoiceStarted() { voiceStarted.fire(); }
    void handleVoiceEnded() { voiceEnded.fire(); }
    void handleAuditionStarted();
    void handleAuditionEnded();
    void reclaimHandovers();
    MSEGEnvelope<2> getThresholdCurve() const noexcept;
    PadCompressor::Settings makeCompressorSettings (float amount, const MSEGEnvelope<10>* makeup) const noexcept;
    juce::ValueTree getDocumentSettings (const juce::Identifier& type, float amount) const;

    AudioProcessor& processor;
    std::atomic<int> slot { -1 };
    SampleSource source;
    MessageChannel<SampledSound, 1024> channel { this };
    std::shared_ptr<SampleResource> resource;
    FilePath originFile;
    bool forceReload = false;
    // Every sample this sound held stays alive until it dies: voices may still read one.
    std::vector<std::shared_ptr<const juce::AudioBuffer<float>>> samples;
    std::atomic<const juce::AudioBuffer<float>*> buffer { nullptr };
    std::atomic<bool> sampleLoaded { false };
    int bitsPerSample = 16;
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<int> length { 0 };
    bool auditioning = false;
    std::atomic<int> playheadPosition { 0 };
    bool md5Changed = false;
    std::atomic<int> sampleStart { 0 }, sampleEnd { 0 };
    std::atomic<bool> reversed { false }, sliced { false }, gated { false };
    std::atomic<std::atomic<float>*> volumeValue { nullptr }, tuningValue { nullptr }, toneValue { nullptr },
        shapeValue { nullptr }, compressionValue { nullptr }, panValue { nullptr };
    juce::ValueTree state;
    bool shapeCompatibilityMode = false;
    std::optional<bool> shapeModeOfLastRun;
    CompressionThresholdAnalyzer thresholdAnalyzer;
    CompressionMakeupAnalyzer compressionMakeupAnalyzer;
    ShapeMakeupAnalyzer shapeMakeupAnalyzer;
    ToneParametersAnalyzer toneAnalyzer;
    ResultHandover<MSEGEnvelope<10>> compressionMakeup;
    ResultHandover<MSEGEnvelope<10>> shapeMakeup;
    ResultHandover<ToneParametersAnalyzer::Result> toneResult;
    MSEGEnvelope<2> thresholdCurve;
    std::atomic<float> analysedThreshold { -20.0f };
    MSEGEnvelope<2> ratioCurve;
    std::atomic<double> firstPeakTime { -1.0 };
    std::atomic<std::uint16_t> triggerMask { 0 }, chokeMask { 0 };
    ValueTreeSignaler triggerGroupSignaler;
    ValueTreeSignaler chokeGroupSignaler;
    ValueTreeSignaler soundSignaler;
    std::shared_ptr<SampleResource> connectedResource;
    juce::ValueTree documentSettings;
};

// Whether the file has the recorded size (when one is given) and the recorded MD5 digest.
bool isSameSampleFile (const juce::File& file, juce::int64 size, const juce::String& md5Hex);
