#include "samples/CompressionMakeupAnalyzerJob.h"

#include <cmath>

#include "engine/dsp/PadCompressor.h"
#include "samples/SquareSums.h"

CompressionMakeupAnalyzerJob::CompressionMakeupAnalyzerJob (AnalysisRange r, double rate, const std::array<Curve, numPoints>& settings)
    : AnalysisJob ("CompressionMakeupAnalyzerJob", r, rate), curves (settings)
{
}

bool CompressionMakeupAnalyzerJob::measure (const std::function<bool()>& shouldStop)
{
    std::array<PadCompressor, numPoints> compressors;
    for (int k = 0; k < numPoints; ++k)
    {
        auto& c = compressors[(size_t) k];
        c.setParameters (PadCompressor::Settings {});
        c.prepare (sampleRate);
        c.setThreshold (curves[(size_t) k].threshold);
        c.setRatio (curves[(size_t) k].ratio);
    }

    // Every compressor has the default attack and release, so the first one's follower serves all.
    auto& follower = compressors[0];
    float input[blockSize], levels[blockSize], gains[blockSize];
    float decibels[blockSize];
    std::array<double, numPoints> sums {};

    for (int offset = 0; offset < range.count; offset += blockSize)
    {
        if (shouldStop && shouldStop())
            return false;
        const int n = std::min (blockSize, range.count - offset);
        range.read (input, offset, n);
        follower.followLevels (input, levels, n);

        // A level that is not a number counts as loud: its gains are taken as process() takes them.
        float loudest = 0.0f;
        for (int i = 0; i < n; ++i)
            loudest = levels[i] > loudest || levels[i] != levels[i] ? levels[i] : loudest;

        const double drySum = SquareSums::of (input, n);
        // The levels in decibels, which every curve above its knee takes alike.
        bool haveDecibels = false;

        for (int k = 0; k < numPoints; ++k)
        {
            auto& compressor = compressors[(size_t) k];
            double sum = sums[(size_t) k];

            // Below the curve's knee every gain is 1 and the compressed sample is the input.
            if (loudest < compressor.getUnityLimit())
            {
                sum += drySum;
            }
            else
            {
                if (! haveDecibels)
                    PadCompressor::decibelsOfLevels (levels, decibels, n);
                haveDecibels = true;
                compressor.gainsForLevels (levels, decibels, gains, n);
                sum += SquareSums::ofProducts (input, gains, n);
            }
            sums[(size_t) k] = sum;
        }
    }

    for (int k = 0; k < numPoints; ++k)
        rms[(size_t) k] = range.count > 0 ? (float) std::sqrt (sums[(size_t) k] / range.count) : 0.0f;
    dryRms = range.getRms();
    return true;
}

juce::ThreadPoolJob::JobStatus CompressionMakeupAnalyzerJob::runJob()
{
    if (measure ([this] { return shouldExit(); }))
        triggerAsyncUpdate();
    return jobHasFinished;
}
