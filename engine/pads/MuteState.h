#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/channels/MessageChannel.h"
#include "engine/core/Object.h"

class AudioProcessor;

// The pads' mute and solo switches turned into one verdict per pad (silenced or audible),
// handed to the audio thread as a whole at the start of a block, so a block never mixes two
// verdicts. The hand-over is one atomic word: bit i silences pad i, bit 16 marks it pending.
class MuteState : public juce::AudioProcessorValueTreeState::Listener,
                  public juce::AsyncUpdater,
                  public Object
{
public:
    static constexpr int numPads = 16;

    explicit MuteState (AudioProcessor& processor);
    ~MuteState() override;

    juce::String getTypeName() const override { return "MuteState"; }

    // Called once the processor's parameters exist.
    void attachToParameters();

    // Any thread.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Message thread.
    void toggleMute (int pad);
    void toggleSolo (int pad, bool additive);
    bool isMuted (int pad) const;
    bool isSoloed (int pad) const;
    bool isAnySoloActive() const;
    bool isAnyMuteActive() const;

    // Audio thread: the newest published verdict becomes current.
    void swapIn() noexcept;
    // Audio thread; every pad is audible until a verdict was published.
    bool isSilenced (int pad) const noexcept { return pad >= 0 && pad < numPads && (current >> pad) & 1u; }
    // Audio thread: one bit per pad, set for the silenced ones.
    std::uint16_t getSilencedPads() const noexcept { return current; }

    // The verdict of the given switches: with any solo on only soloed pads sound, else muted pads are silent.
    static std::uint16_t computeVerdict (std::uint16_t muted, std::uint16_t soloed) noexcept;

    Nano::Signal<void()> changed;
    Nano::Signal<void (bool anySolo)> soloChanged;

private:
    static constexpr std::uint32_t pendingFlag = 1u << 16;

    void publish();
    std::uint16_t readVerdict() const noexcept;
    void notice();
    void handleAsyncUpdate() override;
    void handleNotice();
    static bool isOn (const std::atomic<float>* value) noexcept { return value != nullptr && value->load() > 0.5f; }
    void flip (juce::RangedAudioParameter* parameter, float value);

    AudioProcessor& processor;
    std::array<std::atomic<float>*, numPads> muteValues {};
    std::array<std::atomic<float>*, numPads> soloValues {};
    std::atomic<std::uint32_t> pending { 0 };
    std::uint16_t current = 0; // audio thread only
    std::atomic<bool> noticePending { false };
    MessageChannel<MuteState, 1024> notices { this };
};
