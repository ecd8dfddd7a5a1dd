/*
 * Runs a one-pole envelope with separate attack and release over the range, block by block, and
 * derives the threshold from its highest value. A stopped job returns without triggering the
 * update, so no partial result is announced.
 */
#include "samples/CompressionThresholdAnalyzerJob.h"

#include <cmath>

CompressionThresholdAnalyzerJob::CompressionThresholdAnalyzerJob (AnalysisRange r, double rate, double attack, double release)
    : AnalysisJob ("CompressionThresholdAnalyzerJob", r, rate), attackSeconds (attack), releaseSeconds (release)
{
}

float CompressionThresholdAnalyzerJob::thresholdForPeak (float peak)
{
    // The logarithm needs a positive peak, so silence takes the floor. A peak of 0.5 is about -6
    // dB and gives -26 dB; silence gives -120 dB.
    const float db = peak > 0.0f ? std::max (20.0f * std::log10 (peak), -100.0f) : -100.0f;
    return db - 20.0f;
}

juce::ThreadPoolJob::JobStatus CompressionThresholdAnalyzerJob::runJob()
{
    // Without a usable rate the envelope follows the signal at once.
    const double a = sampleRate > 0.0 ? std::exp (-1.0 / (sampleRate * attackSeconds)) : 0.0;
    const double r = sampleRate > 0.0 ? std::exp (-1.0 / (sampleRate * releaseSeconds)) : 0.0;

    float envelope = 0.0f, peak = 0.0f;
    float block[blockSize];
    for (int offset = 0; offset < range.count; offset += blockSize)
    {
        if (shouldExit())
            return jobHasFinished;
        const int n = std::min (blockSize, range.count - offset);
        range.read (block, offset, n);
        for (int i = 0; i < n; ++i)
        {
            const double y = std::abs ((double) block[i]);
            // The coefficient is the share of the old distance kept per sample: at 48 kHz an
            // attack of 0.0009 s keeps about 0.977.
            envelope = (float) (y > envelope ? (envelope - y) * a + y : (envelope - y) * r + y);
            peak = std::max (peak, envelope);
        }
    }

    peakEnvelope = peak;
    threshold = thresholdForPeak (peak);
    triggerAsyncUpdate();
    return jobHasFinished;
}
