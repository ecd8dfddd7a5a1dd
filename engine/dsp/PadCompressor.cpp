#include "engine/dsp/PadCompressor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/dsp/VectorMath.h"

namespace
{
float kneeLimit (double db) noexcept
{
    return db <= -100.0 ? 0.0f : (float) std::pow (10.0, db * 0.05);
}
} // namespace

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

namespace
{
// gainForLevel four levels at a time: decibels by the natural logarithm.
struct GainCurve
{
    explicit GainCurve (const PadCompressor& c) noexcept
    {
        using namespace VectorMath;
        const auto& s = c.getSettings();
        soft = s.knee > 1e-5f;
        lower = splat (c.getKneeLower());
        upper = splat (c.getKneeUpper());
        threshold = splat (s.threshold);
        kneeStart = splat (s.threshold - s.knee / 2.0f);
        kneeScale = splat ((float) ((1.0 / s.ratio - 1.0) / (2.0 * s.knee)));
        perRatio = splat (1.0f / s.ratio);
    }

    static VectorMath::Float4 decibels (VectorMath::Float4 x) noexcept
    {
        using namespace VectorMath;
        const Float4 toDb = splat (8.6858896380650365f); // 20 / ln 10
        const Float4 levelDb = toDb * log (x);
        return select (levelDb < splat (-100.0f), splat (-100.0f), levelDb);
    }

    VectorMath::Float4 operator() (VectorMath::Float4 x) const noexcept
    {
        return (*this) (x, [x] { return decibels (x); });
    }

    // decibelsOfX gives the decibels of x, taken only where they are needed.
    template <typename Decibels>
    VectorMath::Float4 operator() (VectorMath::Float4 x, Decibels&& decibelsOfX) const noexcept
    {
        using namespace VectorMath;
        const Float4 fromDb = splat (0.11512925464970229f); // ln 10 / 20

        // Below the knee the gain is 1: quiet stretches skip the logarithms.
        if (allTrue (x < (soft ? lower : upper)))
            return splat (1.0f);

        const Float4 levelDb = decibelsOfX();

        Float4 gainDb;
        Int4 unity;

        if (soft)
        {
            const Float4 over = levelDb - kneeStart;
            const Float4 inKnee = over * over * kneeScale;
            const Float4 above = (levelDb - threshold) * perRatio + threshold - levelDb;
            gainDb = select (x < upper, inKnee, above);
            unity = x < lower;
        }
        else
        {
            gainDb = (levelDb - threshold) * perRatio + threshold - levelDb;
            unity = x < upper;
        }

        const Float4 gain = select (gainDb > splat (-100.0f), exp (gainDb * fromDb), splat (0.0f));
        return select (unity, splat (1.0f), gain);
    }

    bool soft;
    VectorMath::Float4 lower, upper, threshold, kneeStart, kneeScale, perRatio;
};
} // namespace

void PadCompressor::updateCoefficients() noexcept
{
    if (settings.attack == coefficientsAttack && settings.release == coefficientsRelease && sampleRate == coefficientsRate)
        return;

    coefficientsAttack = settings.attack;
    coefficientsRelease = settings.release;
    coefficientsRate = sampleRate;
    attackCoefficient = (float) std::exp (-1.0 / (settings.attack * sampleRate));
    releaseCoefficient = (float) std::exp (-1.0 / (settings.release * sampleRate));
}

void PadCompressor::process (const juce::AudioSourceChannelInfo& info) noexcept
{
    using namespace VectorMath;
    updateCoefficients();
    auto& buffer = *info.buffer;
    const int numChannels = buffer.getNumChannels();

    buffer.setNotClear();
    maxGain = 0.0f;
    float minGain = 1.0f;

    if (numChannels > 0)
    {
        float* const* channels = buffer.getArrayOfWritePointers();
        const float* detector = channels[0] + info.startSample;
        constexpr int chunk = 64;
        alignas (16) float gains[chunk];
        const GainCurve curve (*this);
        const float attack = attackCoefficient, release = releaseCoefficient;
        const auto follow = [attack, release] (float level, float input) noexcept
        {
            const float x = std::abs (input);

            // Rises above the level are the rare case: a branch keeps the compare off the chain.
            if (__builtin_expect (x > level, 0))
                return x + (level - x) * attack;

            return x + (level - x) * release;
        };
        const Float4 makeup = splat (settings.makeup);
        Float4 highest = splat (0.0f), lowest = splat (1.0f);
        float level = envelope;

        for (int done = 0; done < info.numSamples; done += chunk)
        {
            const int m = std::min (chunk, info.numSamples - done);

            // The level follows the detector sample by sample, and each four levels' gains
            // are taken as soon as they are known: that work does not wait on the level's
            // serial chain, so the processor runs it while the next levels are followed. The
            // gains' extremes and the make-up are taken on the way, not in passes of their own.
            for (int k = 0; k < m; k += 4)
            {
                const float* in = detector + done + k;
                Float4 levels;

                if (k + 4 <= m)
                {
                    const float l0 = follow (level, in[0]), l1 = follow (l0, in[1]), l2 = follow (l1, in[2]), l3 = follow (l2, in[3]);
                    levels = Float4 { l0, l1, l2, l3 };
                    level = l3;
                    const Float4 g = curve (levels);
                    highest = max (g, highest);
                    lowest = min (g, lowest);
                    const Float4 applied = g * makeup;
                    std::memcpy (gains + k, &applied, sizeof applied);
                }
                else
                {
                    levels = splat (0.0f);

                    for (int i = 0; k + i < m; ++i)
                        levels[i] = level = follow (level, in[i]);

                    const Float4 g = curve (levels);

                    for (int i = 0; k + i < m; ++i)
                    {
                        maxGain = std::max (maxGain, g[i]);
                        minGain = std::min (minGain, g[i]);
                        gains[k + i] = g[i] * settings.makeup;
                    }
                }
            }

            for (int channel = 0; channel < numChannels; ++channel)
                juce::FloatVectorOperations::multiply (channels[channel] + info.startSample + done, gains, m);
        }

        envelope = level;

        for (int i = 0; i < 4; ++i)
        {
            maxGain = std::max (maxGain, highest[i]);
            minGain = std::min (minGain, lowest[i]);
        }
    }

    // The largest reduction is that of the smallest gain (none above unity).
    maxGainReduction = 1.0f - minGain;
}

void PadCompressor::followLevels (const float* detector, float* levels, int numSamples) noexcept
{
    updateCoefficients();
    const float attack = attackCoefficient, release = releaseCoefficient;
    float level = envelope;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = std::abs (detector[i]);
        level = x > level ? x + (level - x) * attack : x + (level - x) * release;
        levels[i] = level;
    }

    envelope = level;
}

void PadCompressor::gainsForLevels (const float* levels, float* gains, int numSamples) const noexcept
{
    const GainCurve curve (*this);
    int k = 0;

    for (; k + 4 <= numSamples; k += 4)
    {
        VectorMath::Float4 x;
        std::memcpy (&x, levels + k, sizeof x);
        const VectorMath::Float4 g = curve (x);
        std::memcpy (gains + k, &g, sizeof g);
    }

    // A short tail is padded with silence, as process() pads it.
    if (k < numSamples)
    {
        VectorMath::Float4 x = VectorMath::splat (0.0f);
        for (int i = 0; k + i < numSamples; ++i)
            x[i] = levels[k + i];
        const VectorMath::Float4 g = curve (x);
        for (int i = 0; k + i < numSamples; ++i)
            gains[k + i] = g[i];
    }
}

void PadCompressor::decibelsOfLevels (const float* levels, float* decibels, int numSamples) noexcept
{
    for (int k = 0; k + 4 <= numSamples; k += 4)
    {
        VectorMath::Float4 x;
        std::memcpy (&x, levels + k, sizeof x);
        const VectorMath::Float4 db = GainCurve::decibels (x);
        std::memcpy (decibels + k, &db, sizeof db);
    }
}

void PadCompressor::gainsForLevels (const float* levels, const float* decibels, float* gains, int numSamples) const noexcept
{
    const GainCurve curve (*this);
    int k = 0;

    for (; k + 4 <= numSamples; k += 4)
    {
        VectorMath::Float4 x;
        std::memcpy (&x, levels + k, sizeof x);
        const VectorMath::Float4 g = curve (x, [decibels, k] {
            VectorMath::Float4 db;
            std::memcpy (&db, decibels + k, sizeof db);
            return db;
        });
        std::memcpy (gains + k, &g, sizeof g);
    }

    // The short tail as gainsForLevels pads it.
    if (k < numSamples)
        gainsForLevels (levels + k, gains + k, numSamples - k);
}

float PadCompressor::getUnityLimit() const noexcept
{
    return settings.knee > 1e-5f ? kneeLower : kneeUpper;
}
