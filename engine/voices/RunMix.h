#pragma once

#include <array>
#include <cstdint>

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/pads/MuteState.h"
#include "engine/voices/VoiceLane.h"

// The sum of the voices' runs into the main bus. A block gathers each run's sources and gains
// as the render loop meets it, and sums them all at once. When every started voice of a
// stereo main bus was a run, the gathered sum is kept: the next block, if every one of those
// runs still takes it, is the same sum with each source a block further on, and repeats it
// after a look at each lane instead of a gather. Audio thread, under the voices lock.
class RunMix
{
public:
    static constexpr int maxRuns = 16;

    // Forgets the kept sum: the voices it read were rebuilt.
    void forget() noexcept { kept = false; }

    // What a block reads before it looks at any voice, beside the voices' lanes: the count of
    // all pads' parameter changes (taken first) and the mute state the pads follow.
    struct Outside
    {
        std::uint32_t parameterChanges = 0;
        const MuteState* mute = nullptr;
    };

    // A block that renders its voices one by one into a main bus of that many channels.
    void restart (int numSamples, int channels, Outside outside) noexcept;
    // A voice whose run takes this block, before the run moves on.
    void addRun (int index, const VoiceLane& lane) noexcept;
    // A voice rendered through its chain, or not at all: this block's sum can't be kept.
    void addOther() noexcept { allRuns = false; }
    // Sums the gathered runs into the main bus, and keeps the sum when the block allows it.
    void finish (juce::AudioBuffer<float>& mainBus, std::uint32_t startedVoices, bool multiOut) noexcept;

    // Whether the kept sum is this block's: the same voices, each in the run it was in, which
    // takes the whole block.
    bool repeats (const std::array<VoiceLane, maxRuns>& lanes, std::uint32_t startedVoices, int numSamples, int channels, bool multiOut,
                  Outside outside) const noexcept;
    // Adds the kept sum into the main bus's two channels and moves every run on by the block.
    void play (std::array<VoiceLane, maxRuns>& lanes, float* left, float* right, int numSamples) noexcept;

private:
    std::array<const float*, maxRuns> lefts {}, rights {};
    std::array<float, maxRuns> gainsLeft {}, gainsRight {};
    std::array<std::int8_t, maxRuns> outputs {};
    std::array<std::uint32_t, maxRuns> runNumbers {};
    int count = 0;
    int blockSize = 0;
    int outputChannels = 0;
    std::uint32_t voices = 0;
    Outside seen;
    std::uint16_t silenced = 0;
    bool allRuns = false, allStereo = false, kept = false;
};
