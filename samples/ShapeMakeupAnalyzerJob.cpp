/*
 * Measures how loud a range is under ten shape envelopes without rendering each one in full. A
 * first pass stores the square sum and peak of each dry block; then each envelope walks the same
 * blocks, reusing those values where its gain is a constant 1 or 0 and rendering the rest. Results
 * are announced only after a complete measurement.
 */
#include "samples/ShapeMakeupAnalyzerJob.h"

#include <cmath>
#include <limits>
#include <vector>

#include "engine/dsp/ShapeEnvelope.h"
#include "samples/SquareSums.h"

ShapeMakeupAnalyzerJob::ShapeMakeupAnalyzerJob (AnalysisRange r, double rate)
    : AnalysisJob ("ShapeMakeupAnalyzerJob", r, rate)
{
    rms.fill (1.0);
}

namespace
{
struct BlockLevel
{
    double sum = 0.0; // of the squares
    float peak = 0.0f;
    bool finite = true;
};
} // namespace

bool ShapeMakeupAnalyzerJob::measure (const std::function<bool()>& shouldStop)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 1.0;
    // Rounds up so a partial block counts: 1000 samples in blocks of 256 make 4 blocks, the last
    // with 232 samples.
    const int numBlocks = (range.count + blockSize - 1) / blockSize;
    float block[blockSize];

    // One pass for the dry blocks; a few bytes per block of 256 samples.
    std::vector<BlockLevel> levels ((size_t) numBlocks);
    for (int b = 0; b < numBlocks; ++b)
    {
        if (shouldStop && shouldStop())
            return false;
        const int offset = b * blockSize;
        const int n = std::min (blockSize, range.count - offset);
        range.read (block, offset, n);
        auto& level = levels[(size_t) b];
        SquareSums::addSquaresAndPeak (block, n, level.sum, level.peak);
        // Squares of finite floats cannot overflow a double here, so a non-finite sum means the
        // block holds an infinity or a NaN.
        level.finite = std::isfinite (level.sum);
    }

    for (int k = 0; k < numPoints; ++k)
    {
        const auto envelope = makeShapeEnvelope (amountOf (k), (float) (range.count / rate));
        double sum = 0.0, t = 0.0;
        float highest = 0.0f;

        for (int b = 0; b < numBlocks; ++b)
        {
            const int offset = b * blockSize;
            const int n = std::min (blockSize, range.count - offset);
            const double span = n / rate;
            const int first = envelope.findSegment (t), last = envelope.findSegment (t + span);
            float value = 0.0f;

            // The same test renderRange makes before it multiplies a whole block by one value.
            if (first == last && envelope.isFlat (first, value) && (value == 1.0f || value == 0.0f))
            {
                const auto& level = levels[(size_t) b];
                if (value == 1.0f)
                {
                    sum += level.sum;
                    highest = std::max (highest, level.peak);
                }
                else if (! level.finite)
                {
                    sum += std::numeric_limits<double>::quiet_NaN(); // zero times infinity
                }
            }
            else
            {
                if (shouldStop && shouldStop())
                    return false;
                range.read (block, offset, n);
                envelope.renderRange (block, (std::uint64_t) n, t, t + span);
                SquareSums::addSquaresAndPeak (block, n, sum, highest);
            }
            t += span;
        }

        const float level = range.count > 0 ? (float) std::sqrt (sum / range.count) : 0.0f;
        // Silence, an empty range and a NaN or infinite level all become 1.0, so the stored level
        // is a usable divisor.
        rms[(size_t) k] = std::isnormal (level) ? level : 1.0;
        peak[(size_t) k] = highest;
    }

    dryRms = range.getRms();
    return true;
}

juce::ThreadPoolJob::JobStatus ShapeMakeupAnalyzerJob::runJob()
{
    // A stopped measurement leaves partly filled arrays, so it posts nothing. The job still
    // reports itself finished, which keeps the pool from running it again.
    if (measure ([this] { return shouldExit(); }))
        triggerAsyncUpdate();
    return jobHasFinished;
}
