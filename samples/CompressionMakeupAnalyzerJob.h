#pragma once

#include <array>

#include "samples/AnalysisJob.h"

// The RMS level of the range through a pad compressor at each of several thresholds and ratios,
// and the dry level. The compressor's level follower does not depend on them: it runs once and
// each curve takes its gains from the same levels.
class CompressionMakeupAnalyzerJob : public AnalysisJob<CompressionMakeupAnalyzerJob>
{
public:
    static constexpr int numPoints = 9;

    struct Curve
    {
        float threshold = 0.0f;
        float ratio = 1.0f;
    };

    CompressionMakeupAnalyzerJob (AnalysisRange range, double rate, const std::array<Curve, numPoints>& curves);

    JobStatus runJob() override;

    // The measurement itself; false when asked to stop. Any thread.
    bool measure (const std::function<bool()>& shouldStop);

    const std::array<Curve, numPoints> curves;
    std::array<double, numPoints> rms {};
    float dryRms = 0.0f;
};
