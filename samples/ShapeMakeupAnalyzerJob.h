#pragma once

#include <array>

#include "samples/AnalysisJob.h"

// The RMS level and peak of the range under the shape envelope of each amount k / 10, and the
// dry level. Blocks where an envelope holds 1 or 0 take the block's own level and peak, measured
// once for all amounts; only the blocks where an envelope moves are multiplied out.
class ShapeMakeupAnalyzerJob : public AnalysisJob<ShapeMakeupAnalyzerJob>
{
public:
    static constexpr int numPoints = 10;

    ShapeMakeupAnalyzerJob (AnalysisRange range, double rate);

    JobStatus runJob() override;

    // The measurement itself; false when asked to stop. Any thread.
    bool measure (const std::function<bool()>& shouldStop);

    static float amountOf (int point) noexcept { return (float) point / 10.0f; }

    std::array<double, numPoints> rms;
    std::array<float, numPoints> peak {};
    float dryRms = 0.0f;
};
