#include "engine/voices/RunMix.h"

#include <bit>

#include "engine/dsp/VoiceSum.h"

void RunMix::restart (int numSamples, int channels, Outside outside) noexcept
{
    count = 0;
    blockSize = numSamples;
    outputChannels = channels;
    seen = outside;
    silenced = outside.mute != nullptr ? outside.mute->getSilencedPads() : 0;
    allRuns = outside.mute != nullptr;
    allStereo = channels >= 2;
    kept = false;
}

void RunMix::addRun (int index, const VoiceLane& lane) noexcept
{
    const auto& run = lane.run;
    runNumbers[(size_t) index] = lane.runNumber;

    // A run that follows another mute state than the block's is looked at voice by voice.
    if (run.mute != seen.mute)
        allRuns = false;

    // A run at volume 0 only moves on.
    if (run.audibleOutputs <= 0 || count >= maxRuns)
        return;

    lefts[(size_t) count] = run.data[0] + run.position;
    rights[(size_t) count] = run.data[1] + run.position;
    gainsLeft[(size_t) count] = run.gains[0];
    gainsRight[(size_t) count] = run.gains[1];
    outputs[(size_t) count] = run.audibleOutputs;
    allStereo = allStereo && run.audibleOutputs == 2;
    ++count;
}

void RunMix::finish (juce::AudioBuffer<float>& mainBus, std::uint32_t startedVoices, bool multiOut) noexcept
{
    const int n = blockSize;

    if (allStereo && count > 0)
    {
        VoiceSum::addScaledPairs (mainBus.getWritePointer (0), mainBus.getWritePointer (1), lefts.data(), rights.data(), gainsLeft.data(),
                                  gainsRight.data(), count, n);
    }
    else
    {
        for (int ch = 0; ch < juce::jmin (2, mainBus.getNumChannels()) && count > 0; ++ch)
        {
            std::array<const float*, maxRuns> sources;
            std::array<float, maxRuns> gains;
            int summed = 0;

            for (int i = 0; i < count; ++i)
                if (outputs[(size_t) i] > ch)
                {
                    sources[(size_t) summed] = ch == 0 ? lefts[(size_t) i] : rights[(size_t) i];
                    gains[(size_t) summed++] = ch == 0 ? gainsLeft[(size_t) i] : gainsRight[(size_t) i];
                }

            VoiceSum::addScaled (mainBus.getWritePointer (ch), sources.data(), gains.data(), summed, n);
        }
    }

    kept = allRuns && allStereo && ! multiOut && n >= 2;
    voices = startedVoices;

    if (kept)
        for (int i = 0; i < count; ++i)
        {
            lefts[(size_t) i] += n;
            rights[(size_t) i] += n;
        }
}

bool RunMix::repeats (const std::array<VoiceLane, maxRuns>& lanes, std::uint32_t startedVoices, int numSamples, int channels, bool multiOut,
                      Outside outside) const noexcept
{
    // Every run took the kept block with the parameter values and the silenced pads of then:
    // while none of them changed, no run needs to look at its own pad's.
    if (! kept || multiOut || startedVoices != voices || numSamples != blockSize || channels != outputChannels
        || outside.mute != seen.mute || outside.parameterChanges != seen.parameterChanges || outside.mute->getSilencedPads() != silenced)
        return false;

    // A run moves only by the blocks it takes, and a new one has a new number: a run that
    // goes on reads where the kept sources now point.
    for (auto left = voices; left != 0; left &= left - 1)
    {
        const int index = std::countr_zero (left);
        const auto& lane = lanes[(size_t) index];

        if (lane.runNumber != runNumbers[(size_t) index] || lane.startOffset >= 0 || lane.releaseOffset >= 0 || lane.run.frames() < numSamples
            || ! lane.mixesInStep)
            return false;
    }

    return true;
}

void RunMix::play (std::array<VoiceLane, maxRuns>& lanes, float* left, float* right, int numSamples) noexcept
{
    if (count > 0)
        VoiceSum::addScaledPairs (left, right, lefts.data(), rights.data(), gainsLeft.data(),
                                  gainsRight.data(), count, numSamples);

    for (auto left = voices; left != 0; left &= left - 1)
        lanes[(size_t) std::countr_zero (left)].advance (numSamples);

    for (int i = 0; i < count; ++i)
    {
        lefts[(size_t) i] += numSamples;
        rights[(size_t) i] += numSamples;
    }
}
