#include "samples/ToneParametersAnalyzerJob.h"

#include <cmath>
#include <limits>

#include <juce_dsp/juce_dsp.h>

#include "engine/dsp/ComplexFft.h"
#include "engine/dsp/VectorMath.h"
#include "samples/SquareSums.h"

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
    // The frame is real: its 4096-point transform is taken from a 2048-point complex one of
    // its even and odd samples, half the work of transforming it as complex.
    // Shared by every job: the window, the transform's tables and the twiddles of the real split.
    struct Tables
    {
        juce::dsp::WindowingFunction<float> window { (size_t) bins, juce::dsp::WindowingFunction<float>::blackman, true };
        ComplexFft fft { 11 };
        std::vector<float> twiddleRe, twiddleIm;
        std::vector<int> placeOfPair;

        Tables() : twiddleRe ((size_t) bins), twiddleIm ((size_t) bins), placeOfPair ((size_t) bins)
        {
            for (int k = 0; k < bins; ++k)
            {
                twiddleRe[(size_t) k] = (float) std::cos (juce::MathConstants<double>::twoPi * k / fftSize);
                twiddleIm[(size_t) k] = (float) -std::sin (juce::MathConstants<double>::twoPi * k / fftSize);
                placeOfPair[(size_t) k] = fft.inputIndexOf (k);
            }
        }
    };
    static const Tables tables;
    const auto& window = tables.window;
    const auto& fft = tables.fft;
    const auto& twiddleRe = tables.twiddleRe;
    const auto& twiddleIm = tables.twiddleIm;
    const auto& placeOfPair = tables.placeOfPair;
    std::vector<float> re ((size_t) bins), im ((size_t) bins);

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

        // In four running sums; the bound's margin covers the order of the additions.
        const double magnitude = SquareSums::sum (len, [&transform] (int i) { return (double) std::abs (transform[(size_t) i]); });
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
        {
            re[(size_t) placeOfPair[(size_t) n]] = transform[(size_t) (2 * n)];
            im[(size_t) placeOfPair[(size_t) n]] = transform[(size_t) (2 * n + 1)];
        }
        fft.perform (re.data(), im.data());

        // X[i] = E + W^i O, with E and O the transforms of the even and odd samples, from Z[i]
        // and the conjugate of Z[-i]; the same operations on single bins and on four at once.
        const auto binOf = [] (auto zRe, auto zIm, auto mRe, auto mIm, auto wRe, auto wIm) {
            const auto evenRe = 0.5f * (zRe + mRe), evenIm = 0.5f * (zIm + mIm);
            const auto oddRe = 0.5f * (zIm - mIm), oddIm = -0.5f * (zRe - mRe);
            const auto binRe = evenRe + wRe * oddRe - wIm * oddIm;
            const auto binIm = evenIm + wRe * oddIm + wIm * oddRe;
            return binRe * binRe + binIm * binIm;
        };
        float frameLargest = 0.0f;
        const auto single = [&] (int i) {
            const int k = (bins - i) & (bins - 1);
            const float bin = std::sqrt (binOf (re[(size_t) i], im[(size_t) i], re[(size_t) k], -im[(size_t) k], twiddleRe[(size_t) i], twiddleIm[(size_t) i])) / 2048.0f;
            frameLargest = std::max (frameLargest, bin);
            if (f > 0)
                spectrum[(size_t) i] *= decay;
            spectrum[(size_t) i] = std::max (spectrum[(size_t) i], bin);
        };

        using namespace VectorMath;
        const auto at = [] (const std::vector<float>& v, int i) { return load (v.data() + i, 4); };
        // Bins i .. i + 3 pair with bins 2048 - i - 3 .. 2048 - i, in reverse.
        const auto reversed = [&at] (const std::vector<float>& v, int i) {
            const Float4 x = at (v, bins - i - 3);
            return Float4 { x[3], x[2], x[1], x[0] };
        };
        Float4 largest4 = splat (0.0f);
        single (0);
        int i = 1;
        for (; i + 4 <= bins; i += 4)
        {
            const Float4 bin = squareRoot (binOf (at (re, i), at (im, i), reversed (re, i), -reversed (im, i), at (twiddleRe, i), at (twiddleIm, i))) / 2048.0f;
            largest4 = max (bin, largest4);
            Float4 level = at (spectrum, i);
            if (f > 0)
                level *= decay;
            level = max (bin, level);
            store (spectrum.data() + i, level, 4);
        }
        for (; i < bins; ++i)
            single (i);
        for (int lane = 0; lane < 4; ++lane)
            frameLargest = std::max (frameLargest, largest4[lane]);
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
