#pragma once

#include "samples/AnalysisJob.h"

// The RMS level and peak of the range under the shape envelope of one amount.
class ShapeMakeupAnalyzerJob : public AnalysisJob<ShapeMakeupAnalyzerJob>
{
public:
    ShapeMakeupAnalyzerJob (AnalysisRange range, double rate, int pointIndex, float amount);

    JobStatus runJob() override;

    const int point;
    const float amount;
    double rms = 1.0;
    float peak = 0.0f;
};
