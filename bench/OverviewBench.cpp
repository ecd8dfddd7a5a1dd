#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <juce_dsp/juce_dsp.h>

#include "ui/overview/viewers/OverviewSpectralComponent.h"

namespace
{
// Magnitudes of a 220 Hz tone with four harmonics at 44.1 kHz, as the display computes them.
std::vector<float> toneBins()
{
    std::vector<float> data (2 * OverviewSpectralComponent::fftSize, 0.0f);
    for (int i = 0; i < OverviewSpectralComponent::windowSize; ++i)
    {
        const double w = 0.42 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / 8191.0)
                         + 0.08 * std::cos (2.0 * juce::MathConstants<double>::twoPi * i / 8191.0);
        double v = 0.0;
        for (int n = 1; n <= 4; ++n)
            v += 0.4 / n * std::sin (juce::MathConstants<double>::twoPi * 220.0 * n * i / 44100.0);
        data[(size_t) i] = (float) (v * w);
    }
    juce::dsp::FFT (OverviewSpectralComponent::fftOrder).performFrequencyOnlyForwardTransform (data.data(), true);
    for (int i = 0; i < OverviewSpectralComponent::numBins; ++i)
        data[(size_t) i] /= (float) OverviewSpectralComponent::numBins;
    return data;
}

// The estimate on a spectrum already taken: what the tuning snap pays on every ask.
void BM_PitchEstimateWarm (benchmark::State& state)
{
    const auto bins = toneBins();
    for (auto _ : state)
    {
        auto estimates = OverviewSpectralComponent::estimateAll (bins.data(), 44100.0 / OverviewSpectralComponent::fftSize);
        benchmark::DoNotOptimize (OverviewSpectralComponent::vote (estimates));
    }
}
BENCHMARK (BM_PitchEstimateWarm)->Unit (benchmark::kMicrosecond);

// Window, transform and estimate from the samples: the first ask after the range moved.
void BM_PitchEstimateCold (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto bins = toneBins();
        auto estimates = OverviewSpectralComponent::estimateAll (bins.data(), 44100.0 / OverviewSpectralComponent::fftSize);
        benchmark::DoNotOptimize (OverviewSpectralComponent::vote (estimates));
    }
}
BENCHMARK (BM_PitchEstimateCold)->Unit (benchmark::kMicrosecond);
} // namespace
