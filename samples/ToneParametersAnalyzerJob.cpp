#include "samples/ToneParametersAnalyzerJob.h"

#include <cmath>
#include <complex>
#include <limits>

#include <juce_dsp/juce_dsp.h>

ToneParametersAnalyzerJob::ToneParametersAnalyzerJob (AnalysisRange r, double rate, Result previous)
    : AnalysisJob ("ToneParametersAnalyzerJob", r, rate), result (previous)
{
}

std::vector<std::pair<int, int>> ToneParametersAnalyzerJob::frames (int count)
{
    std::vector<std::pair<int, int>> list;
    const int n = (int) std::ceil ((float) count / 2048.0f);
    int e = 0;
    for (int f = 0; f < n; ++f)
    {
        const int len = std::min (4096, count - e);
        if (len <= 0)
            break;
        list.emplace_back (e, len);
        e += (int) std::nearbyint (len / 2.0); // halves round to even under the default mode
    }
    return list;
}

juce::ThreadPoolJob::JobStatus ToneParametersAnalyzerJob::runJob()
{
    if (measure ([this] { return shouldExit(); }))
        triggerAsyncUpdate();
    return jobHasFinished;
}

bool ToneParametersAnalyzerJob::measure (const std::function<bool()>& shouldStop)
{
    constexpr int bins = 2048;
    constexpr int fftSize = 4096;
    constexpr float decay = 0.99f;
    // Only comparisons with these fractions of the largest bin decide the result.
    constexpr float lowThreshold = 0.2511886f, highThreshold = 0.0056234f;
    std::vector<float> spectrum ((size_t) bins, 0.0f);
    std::vector<float> transform ((size_t) fftSize, 0.0f);
    juce::dsp::WindowingFunction<float> window ((size_t) bins, juce::dsp::WindowingFunction<float>::blackman, true);
    // The frame is real: its 4096-point transform is taken from a 2048-point complex one of
    // its even and odd samples, half the work of transforming it as complex.
    juce::dsp::FFT fft (11);
    std::vector<std::complex<float>> packed ((size_t) bins), transformed ((size_t) bins), twiddles ((size_t) bins);
    for (int k = 0; k < bins; ++k)
        twiddles[(size_t) k] = std::polar (1.0, -juce::MathConstants<double>::twoPi * k / fftSize);

    // A frame whose bins, however it falls, stay far below the smaller threshold of the largest
    // bin that frames before it leave in the end spectrum changes no comparison: it is not
    // transformed. No bin exceeds the sum of the frame's magnitudes (over 2048); the factor of
    // two covers the rounding of the transform and of the decay.
    const double logDecay = std::log ((double) decay);
    const double logMargin = std::log (0.5 * highThreshold);
    double bestLog = -std::numeric_limits<double>::infinity(); // log of (largest bin) / decay^frame
    skippedFrames = 0;

    const auto list = frames (range.count);
    for (size_t f = 0; f < list.size(); ++f)
    {
        if (shouldStop && shouldStop())
            return false;
        const auto [offset, len] = list[f];
        std::fill (transform.begin(), transform.begin() + fftSize, 0.0f);
        range.read (transform.data(), offset, len);
        window.multiplyWithWindowingTable (transform.data(), (size_t) bins);

        double magnitude = 0.0;
        for (int i = 0; i < len; ++i)
            magnitude += std::abs (transform[(size_t) i]);
        const double bound = magnitude / 2048.0;
        const double frameLog = std::log (bound) - (double) f * logDecay;

        if (bound == 0.0 || frameLog < bestLog + logMargin)
        {
            ++skippedFrames;
            if (f > 0)
                for (auto& v : spectrum)
                    v *= decay;
            continue;
        }

        for (int n = 0; n < bins; ++n)
            packed[(size_t) n] = { transform[(size_t) (2 * n)], transform[(size_t) (2 * n + 1)] };
        fft.perform (packed.data(), transformed.data(), false);

        float frameLargest = 0.0f;
        for (int i = 0; i < bins; ++i)
        {
            // X[i] = E + W^i O, with E and O the transforms of the even and odd samples.
            const auto z = transformed[(size_t) i];
            const auto m = std::conj (transformed[(size_t) ((bins - i) % bins)]);
            const float evenRe = 0.5f * (z.real() + m.real()), evenIm = 0.5f * (z.imag() + m.imag());
            const float oddRe = 0.5f * (z.imag() - m.imag()), oddIm = -0.5f * (z.real() - m.real());
            const auto w = twiddles[(size_t) i];
            const float re = evenRe + w.real() * oddRe - w.imag() * oddIm;
            const float im = evenIm + w.real() * oddIm + w.imag() * oddRe;
            const float bin = std::sqrt (re * re + im * im) / 2048.0f;
            frameLargest = std::max (frameLargest, bin);
            if (f > 0)
                spectrum[(size_t) i] *= decay;
            spectrum[(size_t) i] = std::max (spectrum[(size_t) i], bin);
        }
        if (frameLargest > 0.0f)
            bestLog = std::max (bestLog, std::log ((double) frameLargest) - (double) f * logDecay);
    }

    const float largest = *std::max_element (spectrum.begin(), spectrum.end());
    if (largest > 0.0f && sampleRate > 0.0)
    {
        for (auto& v : spectrum)
            v /= largest;

        const double width = sampleRate / 4096.0;
        const int k0 = (int) std::ceil (30.0 / width);
        if (k0 < 1024)
        {
            int low = -1;
            for (int b = k0; b <= 1023; ++b)
                if (spectrum[(size_t) b] > lowThreshold)
                {
                    low = b;
                    break;
                }
            if (low >= 0)
                result.lowFrequency = std::max (40.0, low * width);

            const int lowest = (low >= 0 ? low : k0) + 1;
            for (int b = 1024; b >= lowest; --b)
                if (spectrum[(size_t) b] > highThreshold)
                {
                    result.highFrequency = std::min (10000.0, b * width);
                    break;
                }
        }
    }
    result.lowMidFrequency = std::max (400.0, result.lowFrequency);
    result.highMidFrequency = 16000.0;
    return true;
}
