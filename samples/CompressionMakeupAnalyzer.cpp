/*
 * Turns the measurements of one background job into a make-up gain curve. start() drops the
 * current job and launches a new one with nine threshold and ratio pairs; jobFinished() divides
 * the dry level by each compressed level and publishes ten points. The curve is flat at gain 1
 * until a first job finishes, and a later job leaves the old curve readable until its own is
 * ready.
 */
#include "samples/CompressionMakeupAnalyzer.h"

namespace
{
MSEGEnvelope<10> flatCurve()
{
    MSEGEnvelope<10> curve;
    for (int k = 0; k < 10; ++k)
        curve.points[(size_t) k] = { (double) ((float) k / 9.0f), 1.0f, 1.0 };
    return curve;
}
} // namespace

CompressionMakeupAnalyzer::CompressionMakeupAnalyzer (juce::ThreadPool* analysisPool)
    : SampleAnalyzer (analysisPool), makeupCurve (flatCurve())
{
}

void CompressionMakeupAnalyzer::stopAll()
{
    stopJob (runningJob);
    runningJob.reset();
}

void CompressionMakeupAnalyzer::start (AnalysisRange range, double sampleRate, const std::array<Point, 9>& settings)
{
    stopAll();
    points = settings;
    std::array<CompressionMakeupAnalyzerJob::Curve, 9> curves;
    for (size_t k = 0; k < 9; ++k)
        curves[k] = { points[k].threshold, points[k].ratio };
    runningJob = std::make_shared<CompressionMakeupAnalyzerJob> (range, sampleRate, curves);
    // Connected before the job starts, so its result cannot arrive without a listener.
    runningJob->finished.connect<&CompressionMakeupAnalyzer::jobFinished> (this);
    startJob (runningJob);
}

void CompressionMakeupAnalyzer::jobFinished (std::shared_ptr<CompressionMakeupAnalyzerJob> job)
{
    if (job != runningJob)
        return; // replaced
    retireJob (job);
    runningJob.reset();

    MSEGEnvelope<10> curve;
    for (int k = 0; k < 10; ++k)
    {
        if (k > 0)
            points[(size_t) k - 1].rms = job->rms[(size_t) k - 1];
        // Point 0 is no compression and stays at gain 1; point k uses measurement k - 1. A dry
        // level of 0.2 against a compressed 0.1 asks for a gain of 2.
        const float value = k == 0 ? 1.0f : safeRatio (job->dryRms, job->rms[(size_t) k - 1]);
        curve.points[(size_t) k] = { (double) ((float) k / 9.0f), value, 1.0 };
    }
    {
        // The curve is built outside the lock, so a reader spins only for the copy.
        const juce::SpinLock::ScopedLockType sl (curveLock);
        makeupCurve = curve;
    }
    markFinished();
}

MSEGEnvelope<10> CompressionMakeupAnalyzer::getMakeupCurve() const
{
    const juce::SpinLock::ScopedLockType sl (curveLock);
    return makeupCurve;
}
