/*
 * Levels the buffer by a gain that depends on how loud its first channel is. process works in
 * chunks of up to 64 samples: it follows the level with separate attack and release speeds, has
 * computeGains turn the levels into gains, then multiplies every channel by them. The envelope is
 * kept between chunks and calls, so blocks join without a step. The setters refresh the linear
 * knee limits that both gain functions read, while the time coefficients wait for the next
 * process. gainForLevel is the one-level form of the same curve.
 */
#include "engine/PadCompressor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/VectorMath.h"

namespace
{
// Decibels to linear, with -100 dB and below taken as 0, a limit that no level can be under.
float kneeLimit (double db) noexcept
{
    return db <= -100.0 ? 0.0f : (float) std::pow (10.0, db * 0.05);
}
} // namespace

// Keeps the knee limits linear so that levels can be compared without a logarithm. With a
// threshold of -20 dB and a knee of 10 dB they lie at -25 and -15 dB, about 0.056 and 0.178; a
// knee of 0 puts both on the threshold.
void PadCompressor::updateKnee() noexcept
{
    if (settings.threshold == kneeThreshold && settings.knee == kneeWidth)
        return;

    kneeThreshold = settings.threshold;
    kneeWidth = settings.knee;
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
    // The coefficients are not touched here: updateCoefficients notices the changed rate at the
    // next process.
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
        // The parabola meets the straight line at the upper limit. With threshold -20, knee 10 and
        // ratio 4, a level of -15 dB gives over = 10 and 100 * -0.75 / 20 = -3.75 dB, the same as
        // the line below gives.
        gainDb = over * over * (1.0 / ratio - 1.0) / (2.0 * knee);
    }
    else
    {
        // Matters for a hard knee only; with a soft one, levels under the upper limit have already
        // returned.
        if (x < kneeUpper)
            return 1.0f;

        const float levelDb = x > 0.0f ? std::max (20.0f * std::log10 (x), -100.0f) : -100.0f;
        gainDb = (levelDb - threshold) / ratio + threshold - levelDb;
    }

    return gainDb > -100.0 ? (float) std::pow (10.0, gainDb * 0.05) : 0.0f;
}

// Reads and writes whole groups of four, so both arrays must have room for count rounded up to a
// multiple of 4.
void PadCompressor::computeGains (const float* levels, float* gains, int count) const noexcept
{
    using namespace VectorMath;
    const float threshold = settings.threshold;
    const float ratio = settings.ratio;
    const float knee = settings.knee;
    const bool soft = knee > 1e-5f;
    const Float4 lower = splat (kneeLower), upper = splat (kneeUpper);
    const Float4 toDb = splat (8.6858896380650365f); // 20 / ln 10
    const Float4 fromDb = splat (0.11512925464970229f); // ln 10 / 20
    // Not finite for a knee of 0, but only the soft branch uses it.
    const float kneeScale = (float) ((1.0 / ratio - 1.0) / (2.0 * knee));
    const float perRatio = 1.0f / ratio;

    // As gainForLevel, four levels at a time: decibels by the natural logarithm.
    for (int k = 0; k < count; k += 4)
    {
        Float4 x;
        std::memcpy (&x, levels + k, sizeof x);

        // Below the knee the gain is 1: quiet stretches skip the logarithms.
        const Int4 below = x < (soft ? lower : upper);
        // One lane at or above the limit sends all four through the logarithms; the unity mask
        // then restores 1 for the others.
        if (below[0] && below[1] && below[2] && below[3])
        {
            const Float4 one = splat (1.0f);
            std::memcpy (gains + k, &one, sizeof one);
            continue;
        }

        Float4 levelDb = toDb * log (x);
        // log gives -100 for silence, which toDb scales to about -869; the clamp brings it back to
        // the floor gainForLevel uses.
        levelDb = select (levelDb < splat (-100.0f), splat (-100.0f), levelDb);

        Float4 gainDb;
        Int4 unity;

        if (soft)
        {
            const Float4 over = levelDb - splat (threshold - knee / 2.0f);
            const Float4 inKnee = over * over * splat (kneeScale);
            const Float4 above = (levelDb - splat (threshold)) * splat (perRatio) + splat (threshold) - levelDb;
            gainDb = select (x < upper, inKnee, above);
            unity = x < lower;
        }
        else
        {
            gainDb = (levelDb - splat (threshold)) * splat (perRatio) + splat (threshold) - levelDb;
            unity = x < upper;
        }

        Float4 gain = select (gainDb > splat (-100.0f), exp (gainDb * fromDb), splat (0.0f));
        // Must come last: below the knee the parabola would reduce again and the hard line would
        // boost, for instance by 15 dB at -40 dB with threshold -20 and ratio 4.
        gain = select (unity, splat (1.0f), gain);
        std::memcpy (gains + k, &gain, sizeof gain);
    }
}

void PadCompressor::updateCoefficients() noexcept
{
    if (settings.attack == coefficientsAttack && settings.release == coefficientsRelease && sampleRate == coefficientsRate)
        return;

    coefficientsAttack = settings.attack;
    coefficientsRelease = settings.release;
    coefficientsRate = sampleRate;
    // Attack and release are in seconds. 0.01 s at 48000 Hz gives exp(-1/480), about 0.9979, so
    // the distance to a steady input shrinks to 1/e in 480 samples; a time of 0 gives 0 and the
    // level jumps at once.
    attackCoefficient = (float) std::exp (-1.0 / (settings.attack * sampleRate));
    releaseCoefficient = (float) std::exp (-1.0 / (settings.release * sampleRate));
}

void PadCompressor::process (const juce::AudioSourceChannelInfo& info) noexcept
{
    updateCoefficients();
    auto& buffer = *info.buffer;
    const int numChannels = buffer.getNumChannels();
    float reduction = 0.0f;

    buffer.setNotClear();
    maxGain = 0.0f;

    if (numChannels > 0)
    {
        float* const* channels = buffer.getArrayOfWritePointers();
        // Points into the buffer being processed: each chunk must be read in full before the
        // multiplication at the end of the loop changes it.
        const float* detector = channels[0] + info.startSample;
        constexpr int chunk = 64;
        alignas (16) float levels[chunk];
        alignas (16) float gains[chunk];

        for (int done = 0; done < info.numSamples; done += chunk)
        {
            const int m = std::min (chunk, info.numSamples - done);

            // The level follows the detector sample by sample; the gains come after, together.
            // Both candidate steps are taken and one kept: the chain from one level to the next
            // is then a multiply, an add and a select, the comparison running alongside.
            float level = envelope;

            for (int i = 0; i < m; ++i)
            {
                const float x = std::abs (detector[done + i]);
                const float attacked = x + (level - x) * attackCoefficient;
                const float released = x + (level - x) * releaseCoefficient;
                level = x > level ? attacked : released;
                levels[i] = level;
            }

            envelope = level;

            // Rounds up to whole vectors, 10 to 12 for example. As chunk is a multiple of 4, this
            // never passes the arrays' end.
            const int padded = (m + 3) & ~3;
            std::fill (levels + m, levels + padded, 0.0f);
            computeGains (levels, gains, padded);

            // The largest reduction is that of the smallest gain.
            maxGain = std::max (maxGain, juce::FloatVectorOperations::findMaximum (gains, m));
            reduction = std::max (reduction, 1.0f - juce::FloatVectorOperations::findMinimum (gains, m));
            // Makeup comes after both readings, so they describe the curve alone; they also stop
            // at m, leaving out the gains of the padding.
            juce::FloatVectorOperations::multiply (gains, settings.makeup, m);

            for (int channel = 0; channel < numChannels; ++channel)
                juce::FloatVectorOperations::multiply (channels[channel] + info.startSample + done, gains, m);
        }
    }

    maxGainReduction = reduction;
}
