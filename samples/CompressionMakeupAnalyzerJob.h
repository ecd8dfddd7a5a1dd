#pragma once

#include "samples/AnalysisJob.h"

// The RMS level of the range through a pad compressor at one threshold and ratio.
class CompressionMakeupAnalyzerJob : public AnalysisJob<CompressionMakeupAnalyzerJob>
{
public:
    CompressionMakeupAnalyzerJob (AnalysisRange range, double rate, int pointIndex, float thresholdDb, float ratio);

    JobStatus runJob() override;

    const int point;
    const float threshold, ratio;
    double rms = 0.0;
};
