#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include "engine/core/Object.h"
#include "samples/SpectralProcessor.h"

class SampleResource;

// Finds the drum hits of one sample on a pool thread and reports them on the message thread.
class OnsetExtractor : public Object
{
public:
    class ProcessJob;

    // The sample's buffer stays valid while the shared resource lives; the extractor holds it.
    OnsetExtractor (juce::ThreadPool* poolToUse, std::shared_ptr<SampleResource> sample,
                    const juce::AudioBuffer<float>& samples, double sampleRate, juce::int64 length);
    // Removes the job from the pool, waiting for it to stop.
    ~OnsetExtractor() override;

    juce::String getTypeName() const override { return "OnsetExtractor"; }

    // Adds the job to the pool; with a positive wait, waits that long for it and delivers at once
    // when it finished in time. Returns true when the result was delivered before returning.
    bool start (int waitMs);

    // Emitted on the message thread when the detection delivered.
    Nano::Signal<void()> extracted;

    const std::vector<int>& getPositions() const noexcept { return positions; }

    // The detection itself, on any thread. Channels hold length samples at the given rate;
    // shouldStop is polled between steps. False when it stopped on request.
    static bool detect (const juce::AudioBuffer<float>& samples, juce::int64 length, double rate,
                        const std::function<bool()>& shouldStop, std::vector<int>& result);

private:
    void handleJobFinished();

    juce::ThreadPool* pool;
    // The views' pool goes when its last holder goes; a cached extractor can outlive every view.
    bool holdsUiPool = false;
    std::shared_ptr<SampleResource> resource;
    const juce::AudioBuffer<float>& buffer;
    const double rate;
    const juce::int64 length;
    std::vector<int> positions;
    std::unique_ptr<ProcessJob> job;
};

class OnsetExtractor::ProcessJob : public juce::ThreadPoolJob, public juce::AsyncUpdater, public Object
{
public:
    explicit ProcessJob (OnsetExtractor* owner);
    ~ProcessJob() override;

    juce::String getTypeName() const override { return "ProcessJob"; }

    JobStatus runJob() override;
    void handleAsyncUpdate() override;

    Nano::Signal<void()> jobFinished;

    // A biquad as a0 and the coefficients divided by a0.
    struct Biquad
    {
        double a0 = 1, a1 = 0, a2 = 0, b1 = 0, b2 = 0, b0 = 1;
        static Biquad highPass (double rate, double frequency, double q);
        static Biquad peaking (double rate, double frequency, double gainDb, double octaves);
        double magnitudeAt (double cyclesPerSample) const;
    };
    using Chain = std::array<Biquad, 3>;

private:
    friend class OnsetExtractor;

    bool run (const juce::AudioBuffer<float>& samples, juce::int64 length, double rate,
              const std::function<bool()>& shouldStop, std::vector<int>& result);
    bool classify (const float* x, int length, double rate);
    static int countRises (const Chain& chain, const float* x, int length, float factor);

    OnsetExtractor* extractor;
    SpectralProcessor<ProcessJob> spectral { this };
    juce::AudioBuffer<float> mono;
    juce::AudioBuffer<float> energy;
    int skip = 0;
    std::vector<float> binWeights;
    std::vector<int> candidates;
    std::array<float, 256> previousBands {};
    juce::AudioBuffer<float> flux;
    Chain chainA, chainB;
    int chainSelector = 0;
    std::array<float, 256> bandCurve {};
};
