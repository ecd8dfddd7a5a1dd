/*
 * Turns measured levels into a gain curve over ten shape amounts. Each analysis stops the running
 * job and starts another, whose completion fills the points, builds a curve and swaps it in under
 * a spin lock. Readers take a copy under the same lock, and until a first job finishes they get a
 * flat gain of 1.
 */
#include "samples/ShapeMakeupAnalyzer.h"

#include <cmath>

ShapeMakeupAnalyzer::ShapeMakeupAnalyzer (juce::ThreadPool* analysisPool)
    : SampleAnalyzer (analysisPool)
{
    for (int k = 0; k < 10; ++k)
        makeupCurve.points[(size_t) k] = { (double) ((float) k / 10.0f), 1.0f, 1.0 };
}

void ShapeMakeupAnalyzer::stopAll()
{
    stopJob (runningJob);
    runningJob.reset();
}

void ShapeMakeupAnalyzer::analyse (AnalysisRange range, double sampleRate)
{
    const auto r = range.clipped();
    duration = sampleRate > 0.0 ? r.count / sampleRate : 0.0;
    stopAll();
    for (int k = 0; k < 10; ++k)
        points[(size_t) k] = { ShapeMakeupAnalyzerJob::amountOf (k), 1.0, 0.0f };
    runningJob = std::make_shared<ShapeMakeupAnalyzerJob> (range, sampleRate);
    runningJob->finished.connect<&ShapeMakeupAnalyzer::jobFinished> (this);
    startJob (runningJob);
}

MSEGEnvelope<10> ShapeMakeupAnalyzer::buildCurve (const std::array<Point, 10>& points, float dryRms, double duration, bool legacy)
{
    const float a = std::pow (10.0f, 0.25f);
    // The cap falls from 2 at zero duration to 1 at four seconds and beyond; two seconds give 1.5.
    const float c = (float) (2.0 - std::min (4.0, duration) * 0.25);

    MSEGEnvelope<10> curve;
    for (int k = 0; k < 10; ++k)
    {
        const auto& p = points[(size_t) k];
        const float g = safeRatio (dryRms, p.rms);
        // The peak limit is 10^0.25, about 1.778, over the peak, but at least 1: a peak of 0.5
        // allows 3.56, a peak of 2 allows 1. With g = 1.8, a peak of 0.5 and two seconds, point 3
        // ends at 1.5 and point 5 at 1.8.
        const float h = p.peak > 0.0f ? std::max (1.0f, a / p.peak) : std::numeric_limits<float>::max();
        float value = g;
        if (! legacy)
        {
            value = std::min (h, g);
            if (k <= 4)
                value = std::min (c, value);
        }
        curve.points[(size_t) k] = { (double) ((float) k / 10.0f), value, 1.0 };
    }
    return curve;
}

void ShapeMakeupAnalyzer::jobFinished (std::shared_ptr<ShapeMakeupAnalyzerJob> job)
{
    // A completion from a job that has since been replaced or stopped must not overwrite the
    // points.
    if (job != runningJob)
        return;
    retireJob (job);
    runningJob.reset();
    for (size_t k = 0; k < 10; ++k)
    {
        points[k].rms = job->rms[k];
        points[k].peak = job->peak[k];
    }

    const auto curve = buildCurve (points, job->dryRms, duration, legacyShape);
    {
        const juce::SpinLock::ScopedLockType sl (curveLock);
        makeupCurve = curve;
    }
    markFinished();
}

MSEGEnvelope<10> ShapeMakeupAnalyzer::getMakeupCurve() const
{
    const juce::SpinLock::ScopedLockType sl (curveLock);
    return makeupCurve;
}
