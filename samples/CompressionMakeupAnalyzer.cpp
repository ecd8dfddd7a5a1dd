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
    for (auto& job : runningJobs)
        stopJob (job);
    runningJobs.clear();
}

void CompressionMakeupAnalyzer::start (AnalysisRange range, double sampleRate, const std::array<Point, 9>& settings)
{
    dryRms = range.clipped().getRms();
    stopAll();
    points = settings;
    for (int k = 0; k < 9; ++k)
    {
        auto job = std::make_shared<CompressionMakeupAnalyzerJob> (range, sampleRate, k, points[(size_t) k].threshold, points[(size_t) k].ratio);
        job->finished.connect<&CompressionMakeupAnalyzer::jobFinished> (this);
        runningJobs.insert (job);
        startJob (job);
    }
}

void CompressionMakeupAnalyzer::jobFinished (std::shared_ptr<CompressionMakeupAnalyzerJob> job)
{
    if (runningJobs.erase (job) == 0)
        return; // replaced
    retireJob (job);
    points[(size_t) job->point].rms = job->rms;

    if (! runningJobs.empty())
        return;

    MSEGEnvelope<10> curve;
    for (int k = 0; k < 10; ++k)
    {
        const float value = k == 0 ? 1.0f : safeRatio (dryRms, points[(size_t) k - 1].rms);
        curve.points[(size_t) k] = { (double) ((float) k / 9.0f), value, 1.0 };
    }
    {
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
