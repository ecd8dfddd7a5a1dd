/*
 * Runs one threshold job at a time and copies its results into atomics on completion. The finished
 * handler is connected before the job starts, and runningJob tells the current job from a replaced
 * one.
 */
#include "samples/CompressionThresholdAnalyzer.h"

void CompressionThresholdAnalyzer::analyse (AnalysisRange range, double sampleRate)
{
    stopJob (runningJob);
    runningJob = std::make_shared<CompressionThresholdAnalyzerJob> (range, sampleRate, attackSeconds, releaseSeconds);
    runningJob->finished.connect<&CompressionThresholdAnalyzer::jobFinished> (this);
    startJob (runningJob);
}

void CompressionThresholdAnalyzer::jobFinished (std::shared_ptr<CompressionThresholdAnalyzerJob> job)
{
    if (job != runningJob)
        return; // a replaced job never stores its result
    retireJob (job);
    runningJob.reset();
    // The results are stored before markFinished(), so whoever it informs reads the new values.
    peakEnvelope = job->peakEnvelope;
    threshold = job->threshold;
    markFinished();
}
