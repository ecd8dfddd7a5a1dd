#include "samples/CompressionMakeupAnalyzerJob.h"

#include <cmath>

#include "engine/dsp/PadCompressor.h"

CompressionMakeupAnalyzerJob::CompressionMakeupAnalyzerJob (AnalysisRange r, double rate, int pointIndex, float thresholdDb, float newRatio)
    : AnalysisJob ("CompressionMakeupAnalyzerJob", r, rate), point (pointIndex), threshold (thresholdDb), ratio (newRatio)
{
}

juce::ThreadPoolJob::JobStatus CompressionMakeupAnalyzerJob::runJob()
{
    PadCompressor compressor;
    compressor.setParameters (PadCompressor::Settings {});
    compressor.prepare (sampleRate);
    compressor.setThreshold (threshold);
    compressor.updateKnee();
    compressor.setRatio (ratio);
    compressor.updateKnee();

    juce::AudioBuffer<float> scratch (1, blockSize);
    double sum = 0.0;
    for (int offset = 0; offset < range.count; offset += blockSize)
    {
        if (shouldExit())
            return jobHasFinished;
        const int n = std::min (blockSize, range.count - offset);
        range.read (scratch.getWritePointer (0), offset, n);
        compressor.process (juce::AudioSourceChannelInfo (&scratch, 0, n));
        const float* s = scratch.getReadPointer (0);
        for (int i = 0; i < n; ++i)
            sum += (double) s[i] * s[i];
    }

    rms = range.count > 0 ? (float) std::sqrt (sum / range.count) : 0.0f;
    triggerAsyncUpdate();
    return jobHasFinished;
}
