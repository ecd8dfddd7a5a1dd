#include "engine/dsp/ToneProcessor.h"

#include "engine/core/ApproximatelyEqual.h"

#include <algorithm>
#include <cmath>

ToneProcessor::ToneProcessor()
    : state (new State())
{
    highPass.setType (TptFilter::Type::highPass);
}

void ToneProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    scratch.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);

    mapping.setTone (tone);
    smoother.setTargetValue (tone);
    resetGlide();

    updateInterval = (int) std::nearbyint (0.001 * sampleRate); // ties to even
    const int transition = (int) (0.15 * sampleRate);

    lowPass.reset();
    highPass.reset();
    highPass.setType (TptFilter::Type::highPass);
    notch.prepare (spec.numChannels == 1 ? 1 : 2, transition);
}

void ToneProcessor::resetGlide() noexcept
{
    smoother.reset ((int) std::floor (0.02 * sampleRate));
}

void ToneProcessor::reset() noexcept
{
    lowPass.reset();
    highPass.reset();

    tone = state->tone;
    smoother.setTargetValue (tone);
    resetGlide();

    mapping.setTone (tone);
    lastApplied = -1.0f;
    notch.reset();

    // A new note has no filtered past to fade from: at neutral it is dry from its first sample,
    // whatever the voice played before.
    previousBlockBypassed = true;
}

void ToneProcessor::applySettings() noexcept
{
    // The mapping pins the low-pass at 22000 Hz and lets the high-pass reach its maximum;
    // at or above half the sample rate both would be unstable.
    const auto limit = [this] (float frequency) { return std::min (frequency, (float) (0.49 * sampleRate)); };

    lowPass.setCutOffFrequency (sampleRate, limit (mapping.lowPassHz));
    highPass.setCutOffFrequency (sampleRate, limit (mapping.highPassHz));
    notch.setParameters ({ sampleRate, limit (mapping.notchHz), mapping.notchGainDb, mapping.notchQ });
}

void ToneProcessor::process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, float toneAmount) noexcept
{
    numChannels = std::min ({ numChannels, buffer.getNumChannels(), TptFilter::maxChannels });
    numSamples = std::min (numSamples, buffer.getNumSamples());

    if (numChannels <= 0 || numSamples <= 0)
        return;

    // A host may send a longer block than it announced: take it as several blocks.
    const int sliceLength = std::max (1, scratch.getNumSamples());

    for (int start = 0; start < numSamples; start += sliceLength)
        processSlice (buffer, numChannels, start, std::min (sliceLength, numSamples - start), toneAmount);
}

void ToneProcessor::processSlice (juce::AudioBuffer<float>& buffer, int numChannels, int start, int n, float toneAmount) noexcept
{
    state->tone = toneAmount;
    const bool bypassed = approximatelyEqual (toneAmount, 0.5f);

    if (toneAmount != tone)
    {
        tone = toneAmount;
        smoother.setTargetValue (tone);
    }

    // Neutral after neutral: the filters rest and the signal stays dry, untouched.
    if (bypassed && previousBlockBypassed)
        return;

    // Scratch may be missing before prepare; then a neutral block simply stays dry.
    const bool canCopy = scratch.getNumChannels() >= numChannels && scratch.getNumSamples() >= n;
    float* voice[TptFilter::maxChannels] {};
    float* filtered[TptFilter::maxChannels] {};

    for (int channel = 0; channel < numChannels; ++channel)
    {
        voice[channel] = buffer.getWritePointer (channel, start);
        filtered[channel] = voice[channel];
    }

    if (bypassed)
    {
        if (! canCopy)
        {
            previousBlockBypassed = true;
            return;
        }

        for (int channel = 0; channel < numChannels; ++channel)
        {
            filtered[channel] = scratch.getWritePointer (channel);
            std::copy_n (voice[channel], n, filtered[channel]);
        }
    }

    if (previousBlockBypassed && ! bypassed)
    {
        lowPass.reset();
        highPass.reset();
        notch.reset();
    }

    if (! (bypassed && previousBlockBypassed))
    {
        const int chunkLength = smoother.isSmoothing() ? std::max (1, updateInterval) : n;

        for (int chunkStart = 0; chunkStart < n; chunkStart += chunkLength)
        {
            const int length = std::min (chunkLength, n - chunkStart);
            const float u = smoother.getNextValue();
            smoother.skip (length);

            if (! approximatelyEqual (u, lastApplied))
            {
                mapping.setTone (u);
                applySettings();
                lastApplied = u;
            }

            // The notch's designs do not wait on the filters before it.
            notch.designAhead (length);
            TptFilter::processPair (lowPass, highPass, filtered, numChannels, chunkStart, length);

            float* notchChannels[TptFilter::maxChannels] {};

            for (int channel = 0; channel < numChannels; ++channel)
                notchChannels[channel] = filtered[channel] + chunkStart;

            notch.process (length, notchChannels, numChannels);
        }
    }

    if (! previousBlockBypassed && bypassed)
    {
        const int m = std::min (n, (int) std::lround (0.003 * sampleRate));

        for (int channel = 0; channel < numChannels; ++channel)
            for (int j = 0; j < m; ++j)
            {
                const float dry = (float) j / (float) m;
                voice[channel][j] = (1.0f - dry) * filtered[channel][j] + dry * voice[channel][j];
            }
    }

    previousBlockBypassed = bypassed;
}

void ToneProcessor::passDry (float toneAmount) noexcept
{
    state->tone = toneAmount;

    if (toneAmount != tone)
    {
        tone = toneAmount;
        smoother.setTargetValue (tone);
    }

    previousBlockBypassed = true;
}
