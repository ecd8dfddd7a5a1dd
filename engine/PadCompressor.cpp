#include "engine/PadCompressor.h"

#include <cmath>

namespace
{
float kneeLimit (double db) noexcept
{
    return db <= -100.0 ? 0.0f : (float) std::pow (10.0, db * 0.05);
}
} // namespace

void PadCompressor::updateKnee() noexcept
{
    const double threshold = settings.threshold;
    const double halfKnee = settings.knee / 2.0;
    kneeUpper = kneeLimit (threshold + halfKnee);
    kneeLower = kneeLimit (threshold - halfKnee);
}

void PadCompressor::setThreshold (float thresholdDb) noexcept
{
    settings.threshold = thresholdDb;
    updateKnee();
}

void PadCompressor::setRatio (float newRatio) noexcept
{
    settings.ratio = newRatio;
    updateKnee();
}

void PadCompressor::setParameters (const Settings& newSettings) noexcept
{
    settings = newSettings;
    updateKnee();
}

void PadCompressor::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    envelope = 0.0f;
    updateKnee();
}

float PadCompressor::gainForLevel (float x) const noexcept
{
    const float threshold = settings.threshold;
    const float ratio = settings.ratio;
    const float knee = settings.knee;
    double gainDb;

    if (knee > 1e-5f && x < kneeUpper)
    {
        if (x < kneeLower)
            return 1.0f;

        const double levelDb = x > 0.0f ? std::max (20.0 * std::log10 ((double) x), -100.0) : -100.0;
        const double over = levelDb - threshold + knee / 2.0;
        gainDb = over * over * (1.0 / ratio - 1.0) / (2.0 * knee);
    }
    else
    {
        if (x < kneeUpper)
            return 1.0f;

        const float levelDb = x > 0.0f ? std::max (20.0f * std::log10 (x), -100.0f) : -100.0f;
        gainDb = (levelDb - threshold) / ratio + threshold - levelDb;
    }

    return gainDb > -100.0 ? (float) std::pow (10.0, gainDb * 0.05) : 0.0f;
}

void PadCompressor::process (const juce::AudioSourceChannelInfo& info) noexcept
{
    const float attackCoefficient = (float) std::exp (-1.0 / (settings.attack * sampleRate));
    const float releaseCoefficient = (float) std::exp (-1.0 / (settings.release * sampleRate));
    auto& buffer = *info.buffer;
    const int numChannels = buffer.getNumChannels();
    float reduction = 0.0f;

    buffer.setNotClear();
    maxGain = 0.0f;

    if (numChannels > 0)
    {
        float* const* channels = buffer.getArrayOfWritePointers();
        const float* detector = channels[0] + info.startSample;

        for (int i = 0; i < info.numSamples; ++i)
        {
            const float x = std::abs (detector[i]);
            const float coefficient = x > envelope ? attackCoefficient : releaseCoefficient;
            envelope = x + (envelope - x) * coefficient;

            const float gain = gainForLevel (envelope);
            maxGain = std::max (maxGain, gain);
            reduction = std::max (reduction, 1.0f - gain);

            const float applied = gain * settings.makeup;

            for (int channel = 0; channel < numChannels; ++channel)
                channels[channel][info.startSample + i] *= applied;
        }
    }

    maxGainReduction = reduction;
}
