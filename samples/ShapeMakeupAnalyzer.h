#pragma once

#include <array>

#include "engine/dsp/MSEGEnvelope.h"
#include "samples/SampleAnalyzer.h"
#include "samples/ShapeMakeupAnalyzerJob.h"

// The make-up gain for each shape amount, limited so peaks and short samples are not pushed too far.
class ShapeMakeupAnalyzer : public SampleAnalyzer
{
public:
    explicit ShapeMakeupAnalyzer (juce::ThreadPool* analysisPool);
    ~ShapeMakeupAnalyzer() override { stopAll(); }

    juce::String getTypeName() const override { return "ShapeMakeupAnalyzer"; }

    struct Point
    {
        float amount = 0.0f;
        double rms = 1.0;
        float peak = 0.0f;
    };

    // Replaces running jobs; measures the ten amounts k / 10.
    void analyse (AnalysisRange range, double sampleRate);

    MSEGEnvelope<10> getMakeupCurve() const;

    void setLegacyShape (bool legacy) noexcept { legacyShape = legacy; }
    bool isLegacyShape() const noexcept { return legacyShape; }

    // The curve from measured points (also used by tests with chosen points).
    static MSEGEnvelope<10> buildCurve (const std::array<Point, 10>& points, float dryRms, double duration, bool legacy);

private:
    void stopAll();
    void jobFinished (std::shared_ptr<ShapeMakeupAnalyzerJob> job);

    std::shared_ptr<ShapeMakeupAnalyzerJob> runningJob;
    std::array<Point, 10> points {};
    double duration = 0.0;
    mutable juce::SpinLock curveLock;
    MSEGEnvelope<10> makeupCurve;
    bool legacyShape = false;
};
