#pragma once

#include "samples/AnalysisJob.h"

// Finds the frequency range a sample occupies from a decaying peak-hold spectrum.
class ToneParametersAnalyzerJob : public AnalysisJob<ToneParametersAnalyzerJob>
{
public:
    struct Result
    {
        double lowFrequency = 40.0;
        double lowMidFrequency = 400.0;
        double highMidFrequency = 4000.0;
        double highFrequency = 10000.0;
    };

    ToneParametersAnalyzerJob (AnalysisRange range, double rate, Result previous);

    JobStatus runJob() override;

    // The measurement itself; false when asked to stop. Any thread.
    bool measure (const std::function<bool()>& shouldStop);

    // How the range is cut into frames: (start offset, length) of each.
    static std::vector<std::pair<int, int>> frames (int count);

    Result result;
    // Frames left out because they could not change the result.
    int skippedFrames = 0;
};
