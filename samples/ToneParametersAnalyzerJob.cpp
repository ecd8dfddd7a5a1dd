#include "samples/ToneParametersAnalyzerJob.h"

#include <cmath>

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
    constexpr int bins = 2048;
    std::vector<float> spectrum ((size_t) bins, 0.0f);
    std::vector<float> transform (8192, 0.0f);
    juce::dsp::WindowingFunction<float> window ((size_t) bins, juce::dsp::WindowingFunction<float>::blackman, true);
    juce::dsp::FFT fft (12);

    const auto list = frames (range.count);
    for (size_t f = 0; f < list.size(); ++f)
    {
        if (shouldExit())
            return jobHasFinished;
        const auto [offset, len] = list[f];
        std::fill (transform.begin(), transform.end(), 0.0f);
        range.read (transform.data(), offset, len);
        window.multiplyWithWindowingTable (transform.data(), (size_t) bins);
        fft.performFrequencyOnlyForwardTransform (transform.data());
        for (int i = 0; i < bins; ++i)
        {
            const float bin = transform[(size_t) i] / 2048.0f;
            if (f > 0)
                spectrum[(size_t) i] *= 0.99f;
            spectrum[(size_t) i] = std::max (spectrum[(size_t) i], bin);
        }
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
                if (spectrum[(size_t) b] > 0.2511886f)
                {
                    low = b;
                    break;
                }
            if (low >= 0)
                result.lowFrequency = std::max (40.0, low * width);

            const int lowest = (low >= 0 ? low : k0) + 1;
            for (int b = 1024; b >= lowest; --b)
                if (spectrum[(size_t) b] > 0.0056234f)
                {
                    result.highFrequency = std::min (10000.0, b * width);
                    break;
                }
        }
    }
    result.lowMidFrequency = std::max (400.0, result.lowFrequency);
    result.highMidFrequency = 16000.0;

    triggerAsyncUpdate();
    return jobHasFinished;
}
