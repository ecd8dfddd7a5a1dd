#pragma once

#include "samples/AnalysisJob.h"

// Follows the level envelope of the range and suggests a compressor threshold 20 dB below its peak.
class CompressionThresholdAnalyzerJob : public AnalysisJob<CompressionThresholdAnalyzerJob>
{
public:
    CompressionThresholdAnalyzerJob (AnalysisRange range, double rate, double attackSeconds, double releaseSeconds);

    JobStatus runJob() override;

    // The threshold for an envelope peak: -100 dB floor, then 20 dB below.
    static float thresholdForPeak (float peak);

    const double attackSeconds, releaseSeconds;
    float peakEnvelope = 0.0f;
    float threshold = -20.0f;
};
