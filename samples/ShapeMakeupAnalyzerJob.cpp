#include "samples/ShapeMakeupAnalyzerJob.h"

#include <cmath>

#include "engine/dsp/ShapeEnvelope.h"

ShapeMakeupAnalyzerJob::ShapeMakeupAnalyzerJob (AnalysisRange r, double rate, int pointIndex, float shapeAmount)
    : AnalysisJob ("ShapeMakeupAnalyzerJob", r, rate), point (pointIndex), amount (shapeAmount)
{
}

juce::ThreadPoolJob::JobStatus ShapeMakeupAnalyzerJob::runJob()
{
    const double rate = sampleRate > 0.0 ? sampleRate : 1.0;
    const auto envelope = makeShapeEnvelope (amount, (float) (range.count / rate));

    float block[blockSize];
    double sum = 0.0, t = 0.0;
    float highest = 0.0f;
    for (int offset = 0; offset < range.count; offset += blockSize)
    {
        if (shouldExit())
            return jobHasFinished;
        const int n = std::min (blockSize, range.count - offset);
        range.read (block, offset, n);
        const double span = n / rate;
        envelope.renderRange (block, (std::uint64_t) n, t, t + span);
        t += span;
        for (int i = 0; i < n; ++i)
        {
            highest = std::max (highest, std::abs (block[i]));
            sum += (double) block[i] * block[i];
        }
    }

    const float level = range.count > 0 ? (float) std::sqrt (sum / range.count) : 0.0f;
    rms = std::isnormal (level) ? level : 1.0;
    peak = highest;
    triggerAsyncUpdate();
    return jobHasFinished;
}
