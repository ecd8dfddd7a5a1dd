/*
 * Turns the start of a sound's playable range into a magnitude spectrum, draws it as a curve over
 * a logarithmic frequency axis and judges from it whether the sound has a pitch and which.
 * setSound binds the sound and its rate, and computeSpectrum fills the cached spectrum and builds
 * the curve. magnitudeAt, bandMaximum, isPitched and estimatePitch only read that cache and give 0
 * or false before it exists. A new sound, a moved sample start or a changed range empties it, so
 * computeSpectrum has to run again.
 */
#include "ui/overview/viewers/OverviewSpectralComponent.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <juce_dsp/juce_dsp.h>

#include "engine/pads/SampledSound.h"
#include "state/document/StateIdentifiers.h"
#include "ui/overview/waveform/TrimHandle.h"

namespace ids = StateIdentifiers;

namespace
{
constexpr int numBins = OverviewSpectralComponent::numBins;

// The window, scaled so its values sum to its length; made once.
const std::vector<float>& blackmanWindow()
{
    static const std::vector<float> window = []
    {
        constexpr int n = OverviewSpectralComponent::windowSize;
        std::vector<double> w ((size_t) n);
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            // Dividing by n - 1 makes both ends come out at 0.42 - 0.5 + 0.08 = 0, while the
            // middle reaches 0.42 + 0.5 + 0.08 = 1.
            const double a = juce::MathConstants<double>::twoPi * i / (n - 1);
            w[(size_t) i] = 0.42 - 0.5 * std::cos (a) + 0.08 * std::cos (2.0 * a);
            sum += w[(size_t) i];
        }
        std::vector<float> scaled ((size_t) n);
        // The raw values average about 0.42, so each is raised by about 2.38; without this the
        // window would lower the whole spectrum.
        for (int i = 0; i < n; ++i)
            scaled[(size_t) i] = (float) (w[(size_t) i] * n / sum);
        return scaled;
    }();
    return window;
}

struct Band
{
    int start, end; // end excluded
    bool empty() const { return end <= start; }
};

// Turns frequencies into bins: at 2.5 Hz per bin, 20 to 5000 Hz is bin 8 up to but not including
// 2000. Only the end is held to numBins, so a band wholly above the spectrum comes out empty.
Band bandOf (double binWidth, double low, double high)
{
    return { (int) std::floor (low / binWidth), std::min ((int) std::floor (high / binWidth), numBins) };
}

// Places a peak between bins by laying a parabola through it and its two neighbours. With 0.5, 1
// and 0.7 the shift is -0.2 / -1.6 = 0.125 bins towards the larger neighbour; at bin 100 and 2 Hz
// per bin that gives 200.25 Hz. A bin that is no strict local maximum, or has no neighbour on one
// side, gives its own centre.
float refine (const float* b, int c, double binWidth)
{
    const float l = c < 1 ? 0.0f : b[c - 1];
    const float r = c >= numBins - 1 ? 0.0f : b[c + 1];
    double bin = c;
    if (l > 0.0f && r > 0.0f && b[c] > l && b[c] > r)
    {
        const double d = (double) l - 2.0 * b[c] + r;
        if (std::abs (d) > 1.0e-10)
            bin += juce::jlimit (-0.5, 0.5, ((double) l - r) / (2.0 * d));
    }
    return (float) (bin * binWidth);
}

// Gives -1 for an empty band, so callers check for that before they use the result as an index.
// Among equal values the lowest bin wins.
int argMax (const float* values, Band band)
{
    int best = -1;
    for (int i = band.start; i < band.end; ++i)
        if (best < 0 || values[i] > values[best])
            best = i;
    return best;
}

// Local maxima above a share of the band's largest, from band start + 1 to band end - 2.
std::vector<int> peaksOf (const float* b, Band band, float threshold)
{
    std::vector<int> peaks;
    // The extra limits of 1 and numBins - 2 keep both neighbours inside the spectrum. Bins come
    // out in rising order, which isPitched relies on to take the first as the lowest.
    for (int i = std::max (band.start + 1, 1); i <= std::min (band.end - 2, numBins - 2); ++i)
        if (b[i] > threshold && b[i] > b[i - 1] && b[i] > b[i + 1])
            peaks.push_back (i);
    return peaks;
}
} // namespace

OverviewSpectralComponent::OverviewSpectralComponent() : octaveSpan (std::log2 (highFrequency / lowFrequency))
{
    // A moved sample start makes both the spectrum and the curve out of date; the rate is read
    // again as well, and is 0 while the sound is not loaded.
    startSignaler.changed.connect (this, [this]
    {
        if (sound != nullptr)
            sampleRate = sound->isLoaded() ? sound->getSampleRate() : 0.0;
        resetCurveState();
        reset();
    });
}

OverviewSpectralComponent::~OverviewSpectralComponent()
{
    // startValue keeps a plain pointer to startSignaler, so the tie is cut before either is
    // destroyed.
    startValue.removeListener (&startSignaler);
}

void OverviewSpectralComponent::resetCurveState()
{
    curve.clear();
    curveLargest = curveWidth = 0.0;
    curveColumns = 0;
}

void OverviewSpectralComponent::bindStart (const std::shared_ptr<SampledSound>& s)
{
    // JUCE's referTo calls the listeners when the source changes. With the listener taken off
    // meanwhile, the binding itself does not count as a moved start.
    startValue.removeListener (&startSignaler);
    if (s != nullptr)
        startValue.referTo (s->getState().getPropertyAsValue (ids::sampleStart, nullptr));
    else
        startValue.referTo (juce::Value());
    startValue.addListener (&startSignaler);
}

// Returns true if the sound can be analysed at once. One that is not loaded yet leaves the rate at
// 0, which makes the readers answer with nothing, and the method runs again when the sound reports
// that it has loaded.
bool OverviewSpectralComponent::setSound (std::shared_ptr<SampledSound> s)
{
    sound = std::move (s);
    reset();
    soundReceiver = nullptr;

    if (sound != nullptr && sound->isLoaded())
    {
        bindStart (sound);
        setSampleRate (sound->getSampleRate());
        return true;
    }
    if (sound != nullptr)
    {
        struct Receiver : Object
        {
            juce::String getTypeName() const override { return "OverviewSpectralComponent::Receiver"; }
        };
        soundReceiver = std::make_unique<Receiver>();
        sound->loaded.connect (soundReceiver.get(), [this] { setSound (sound); });
        setSampleRate (0.0);
        return false;
    }
    bindStart (nullptr);
    setSampleRate (0.0);
    return false;
}

// low has to be above 0 and high above low, as the span divides positions later: 20 to 20480 Hz
// gives 10 octaves. The curve keeps its old axis until computeSpectrum runs again.
void OverviewSpectralComponent::setFrequencyRange (float low, float high)
{
    lowFrequency = low;
    highFrequency = high;
    octaveSpan = std::log2 (high / low);
}

void OverviewSpectralComponent::setSampleRate (double rate)
{
    sampleRate = rate;
    resetCurveState();
}

void OverviewSpectralComponent::reset()
{
    spectrum.setSize (0, 0);
    // -1 marks that no range has been analysed.
    spectrumStart = spectrumEnd = -1;
}

// The lower of 20 kHz and half the rate: 20000 Hz at a rate of 44100, 16000 Hz at 32000.
float OverviewSpectralComponent::topFrequency() const
{
    return (float) std::min (20000.0, sampleRate / 2.0);
}

float OverviewSpectralComponent::magnitudeAt (float frequency) const
{
    if (! hasSpectrum() || sampleRate <= 0.0)
        return 0.0f;
    const int bin = (int) std::lround (juce::jlimit (0.0f, topFrequency(), frequency) / getBinWidth());
    return spectrum.getSample (0, juce::jlimit (0, numBins - 1, bin));
}

float OverviewSpectralComponent::bandMaximum (float low, float high) const
{
    if (! hasSpectrum() || sampleRate <= 0.0 || high <= 0.0f || low >= 20000.0f)
        return 0.0f;
    const double bw = getBinWidth();
    low = std::max (low, 0.0f);
    high = std::min (high, 20000.0f);
    const int first = (int) std::lround (low / bw);
    // A band narrower than a bin, or one with its ends swapped, still reads one bin. At 2 Hz per
    // bin, 100 to 110 Hz reads the five bins from 50 to 54.
    const int count = std::max (1, (int) std::lround (std::max (low, high) / bw - low / bw));
    // Never past the bins that exist, whatever the rate.
    const int from = juce::jlimit (0, numBins - 1, first);
    // Stays above from, so the search below never gets an empty range.
    const int to = juce::jlimit (from + 1, numBins, first + count);
    const auto* b = spectrum.getReadPointer (0);
    return *std::max_element (b + from, b + to);
}

// lowFrequency lands at 0 and highFrequency at the full width; on an axis of 10 octaves and 1000
// px, five octaves up is 500. Lower frequencies give negative positions, and f has to be above 0.
float OverviewSpectralComponent::frequencyToX (float f) const
{
    return std::log2 (f / lowFrequency) / octaveSpan * (float) getWidth();
}

void OverviewSpectralComponent::computeSpectrum()
{
    if (sound == nullptr || ! sound->isLoaded() || juce::approximatelyEqual (sampleRate, 0.0) || getWidth() <= 0)
        return;

    const auto range = sound->getPlayableRange();
    if (hasSpectrum() && (range.start != spectrumStart || range.end != spectrumEnd))
        reset();

    // The transform is done only when the cache is empty; the curve below is made on each call,
    // since it depends on the width.
    if (! hasSpectrum())
    {
        // JUCE's transform works in place and needs twice the FFT size as room.
        spectrum.setSize (1, 2 * fftSize);
        // setSize leaves the contents undefined here; the zeros pad a range shorter than the
        // window.
        spectrum.clear();
        const auto rendered = sound->renderRange();
        // Limited by the range, the window and what was really rendered. Only the first channel is
        // analysed.
        const int n = std::min ({ range.end - range.start, windowSize, rendered.getNumSamples() });
        if (n > 0 && rendered.getNumChannels() > 0)
            spectrum.copyFrom (0, 0, rendered, 0, 0, n);
        juce::FloatVectorOperations::multiply (spectrum.getWritePointer (0), blackmanWindow().data(), windowSize);
        // The samples are replaced by magnitudes; from here on only the first numBins values are
        // scaled and read.
        juce::dsp::FFT (fftOrder).performFrequencyOnlyForwardTransform (spectrum.getWritePointer (0), true);
        juce::FloatVectorOperations::multiply (spectrum.getWritePointer (0), 1.0f / (float) numBins, numBins);
        spectrumStart = range.start;
        spectrumEnd = range.end;
    }

    const auto* b = spectrum.getReadPointer (0);
    const float largest = *std::max_element (b, b + numBins);
    // The curve is divided by the largest bin, so a silent spectrum or one with a value that is
    // not finite cannot be drawn.
    if (juce::approximatelyEqual (largest, 0.0f) || ! std::isfinite (largest))
        return;

    const double w = getWidth();
    const double bw = getBinWidth();
    auto x = [this, w] (double f) { return std::log2 (f / lowFrequency) / octaveSpan * w; };
    curve.clear();
    // Starts an octave below the axis, outside the left edge, so the curve is already under way
    // where it enters the view. With 10 octaves over 1000 px that is x = -100.
    double a = x (lowFrequency / 2.0);
    curve.startNewSubPath ((float) a, magnitudeAt (lowFrequency / 2.0f) / largest);
    int columns = 0;
    while (a < w)
    {
        const double f0 = lowFrequency * std::pow (2.0, a / w * octaveSpan);
        const double f1 = lowFrequency * std::pow (2.0, std::min (a + 1.0, w) / w * octaveSpan);
        // At the low end a pixel is narrower than a bin, and drawing each pixel would give steps,
        // so the curve goes from bin to bin: at 2.5 Hz per bin, from 40 to 42.5 Hz. As f0 + bw
        // lies beyond f1, a moves on in any case and the loop ends.
        if (f1 - f0 < bw && f1 < 19999.99)
        {
            curve.lineTo ((float) a, magnitudeAt ((float) f0) / largest);
            a = x (f0 + bw);
        }
        else
        {
            // Here a pixel can cover several bins; taking the largest keeps a narrow peak from
            // falling between two pixels.
            curve.lineTo ((float) a, bandMaximum ((float) f0, (float) f1) / largest);
            a += 1.0;
        }
        ++columns;
    }
    curveLargest = largest;
    curveWidth = w;
    curveColumns = columns;
}

void OverviewSpectralComponent::drawFrequencyGrid (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withBrightness (0.6f));
    g.setFont (11.0f);
    for (float f : { 20.0f, 40.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
    {
        const int x = juce::roundToInt (frequencyToX (f));
        if (getHeight() > 0)
            g.fillRect (x, 0, 1, getHeight());
        juce::String label;
        if (f < 1000.0f)
            label = juce::String ((int) f);
        else if (juce::approximatelyEqual (f, 10000.0f))
            label = "10 kHz";
        else
            label = juce::String ((int) (f / 1000.0f)) + "k";
        g.drawText (label, juce::Rectangle<int> (x + 3, getHeight() - 20, 60, 20), juce::Justification::centredLeft, false);
    }
}

// Decides by how uneven the spectrum is, how far its largest bin stands out and whether its peaks
// form a harmonic row. Without a spectrum, a rate or a loaded sound the answer is false.
bool OverviewSpectralComponent::isPitched() const
{
    if (! hasSpectrum() || juce::approximatelyEqual (sampleRate, 0.0) || sampleRate < 1.0e-10 || sound == nullptr
        || ! sound->isLoaded())
        return false;

    const double bw = getBinWidth();
    const auto* b = spectrum.getReadPointer (0);
    // Bin 0 is left out, as a constant offset is no tone.
    const Band band { std::max (1, (int) std::floor (40.0 / bw)), std::min ((int) std::floor (10000.0 / bw), numBins) };
    if (band.empty())
        return false;

    const int peakBin = argMax (b, band);
    const float m = b[peakBin];
    if (m < 1.0e-5f)
        return false;

    double total = 0.0, sum = 0.0, logSum = 0.0;
    int k = 0;
    for (int i = band.start; i < band.end; ++i)
    {
        total += (double) b[i] * b[i];
        // Bins below 0.3 % of the largest count towards the power but not the flatness, as values
        // near zero would pull the mean of logarithms far down.
        if (b[i] > 0.003f * m)
        {
            ++k;
            sum += b[i];
            logSum += std::log ((double) b[i]);
        }
    }
    if (k < 3)
        return false;

    const double mean = sum / k;
    // Geometric over arithmetic mean: near 1 for even noise, near 0 for a few strong lines. The
    // values 1, 0.01 and 0.01 give 0.046 / 0.34, about 0.14, which is pitched by the first rule
    // below.
    const double flatness = mean <= 1.0e-10 ? 1.0 : std::exp (logSum / k) / mean;
    const double rms = std::sqrt (total / (band.end - band.start));
    const double crest = rms <= 1.0e-10 ? 0.0 : m / rms;
    const double share = total <= 1.0e-10 ? 0.0 : (double) m * m / total;
    const bool high = peakBin * bw > 1000.0;

    const auto peaks = peaksOf (b, band, 0.15f * m);
    const int c = (int) peaks.size();
    bool harmonic = false;
    if (c >= 3)
    {
        const double first = peaks[0] * bw;
        int count = 0;
        // Compares up to five peaks with the lowest one. Peaks at 100, 201, 305 and 400 Hz give
        // the ratios 2.01, 3.05 and 4, all within 0.12 of a whole number, and those three hits are
        // enough.
        for (int i = 1; i < std::min (c, 6); ++i)
        {
            const double r = peaks[(size_t) i] * bw / first;
            const double n = std::round (r);
            if (n >= 2 && n <= 6 && std::abs (r - n) < 0.12)
                ++count;
        }
        harmonic = count >= 3;
    }

    // The rules go from the clearest case to the weakest, and the first that fits decides. A
    // largest bin above 1000 Hz has to meet stricter limits.
    if (flatness < 0.2)
        return true;
    if (harmonic && flatness < 0.5 && crest > 3.5)
        return true;
    // Returns either way, so a spectrum that gets in here is never given to the weaker rules
    // below.
    if (crest > 10 && flatness < 0.6)
        return high ? (share > 0.015 && c < 5) : share > 0.005;
    if (flatness < 0.4 && crest > 7)
    {
        if (high)
            return share > 0.01 && c < 4;
        if (share > 0.002)
            return true;
    }
    return ! high && crest > 4 && flatness < 0.3;
}

// Makes four separate guesses from the same bins between 20 and 5000 Hz, for vote to weigh against
// each other.
OverviewSpectralComponent::Estimates OverviewSpectralComponent::estimateAll (const float* b, double bw)
{
    Estimates e;
    const Band band = bandOf (bw, 20.0, 5000.0);
    if (b == nullptr || bw <= 0.0 || band.empty())
        return e;

    // 1: the largest bin.
    const int peak = argMax (b, band);
    e.peak = b[peak] > 0.0f ? refine (b, peak, bw) : 0.0f;

    // 2: power weighted towards the low notes drums are tuned in.
    {
        int best = -1;
        double bestValue = 0.0;
        for (int i = band.start; i < band.end; ++i)
        {
            const double f = i * bw;
            double v = (double) b[i] * b[i];
            // The weights can overturn the plain maximum: 0.9 at 200 Hz counts 0.81 * 1.5 = 1.215
            // and beats 1.0 at 1500 Hz.
            v *= f < 500.0 ? 1.5 : (f < 1000.0 ? 1.2 : 1.0);
            if (f > 2000.0)
                v *= 0.7;
            if (best < 0 || v > bestValue)
            {
                best = i;
                bestValue = v;
            }
        }
        e.weightedPeak = bestValue > 0.0 ? refine (b, best, bw) : 0.0f;
    }

    // 3: peaks scored by the harmonics that line up with them.
    {
        const float m = b[peak];
        if (m >= 1.0e-5f)
        {
            auto peaks = peaksOf (b, band, 0.1f * m);
            if (peaks.empty())
                e.harmonicPeaks = e.peak;
            else
            {
                // Strongest first, so the limit below drops the weakest candidates and a harmonic
                // is matched with its strongest peak.
                std::stable_sort (peaks.begin(), peaks.end(), [b] (int x, int y) { return b[x] > b[y]; });
                double bestScore = 0.0;
                float best = 0.0f;
                bool any = false;
                // Only the 15 strongest can be the fundamental, but all peaks are searched for
                // harmonics.
                for (size_t ci = 0; ci < std::min<size_t> (15, peaks.size()); ++ci)
                {
                    const int g = peaks[ci];
                    const double c = g * bw;
                    double score = (double) b[g] * b[g];
                    const double tolerance = c > 2000.0 ? 0.15 : 0.1;
                    int count = 0;
                    double harmonicSum = 0.0;
                    for (int n = 2; n <= 8; ++n)
                    {
                        const int hb = (int) (c * n / bw);
                        if (hb >= numBins)
                            continue;
                        for (int p : peaks)
                        {
                            // The ratio of the bins is compared with n: for a candidate at bin 40,
                            // a peak at 81 gives 2.025 and counts as the second harmonic. The
                            // break lets each harmonic count once.
                            if (std::abs ((double) p / g - n) < tolerance)
                            {
                                ++count;
                                harmonicSum += b[p];
                                score += 0.4 * b[p];
                                break;
                            }
                        }
                        if (b[hb] > 0.05f * m)
                            harmonicSum += b[hb];
                    }
                    // Two matched harmonics with a harmonicSum of 1 multiply the score by 1 + 0.6
                    // + 0.1 = 1.7; without a match harmonicSum has no effect.
                    if (count >= 1)
                        score *= 1.0 + 0.3 * count + 0.1 * harmonicSum;
                    if (c < 200.0)
                        score *= 2.0;
                    else if (c < 500.0)
                        score *= 1.5;
                    else if (c > 1500.0)
                        score *= 0.5;
                    if (! any || score > bestScore)
                    {
                        any = true;
                        bestScore = score;
                        // The centre of the bin, unlike the other guesses, which go through
                        // refine.
                        best = (float) c;
                    }
                }
                e.harmonicPeaks = best > 0.0f ? best : e.peak;
            }
        }
    }

    // 4: the harmonic product.
    {
        int best = -1;
        double bestProduct = 0.0;
        for (int i = band.start; i < band.end; ++i)
        {
            // From here on the fifth multiple would lie past the spectrum.
            if (5 * i >= numBins)
                break;
            double product = 1.0;
            // Multiplies the bins at 1 to 5 times the frequency, the higher ones with less weight.
            // The small addend keeps an empty bin from wiping out the product: an empty fifth
            // multiple costs a factor of 0.01, an empty fundamental one of 1e-10.
            for (int j = 1; j <= 5; ++j)
                product *= std::pow ((double) b[j * i] + 1.0e-10, 1.0 / j);
            if (best < 0 || product > bestProduct)
            {
                best = i;
                bestProduct = product;
            }
        }
        e.harmonicProduct = best >= 0 && bestProduct > 0.0 ? refine (b, best, bw) : 0.0f;
    }
    return e;
}

// Averages the largest group of guesses that fall on the same note. 110, 111, 109 and 55 Hz give
// note 45 three times and note 33 once, so the result is 110 Hz.
float OverviewSpectralComponent::vote (const Estimates& e)
{
    // Grouped by nearest note; std::map keeps the lowest note first for ties.
    std::map<int, std::vector<float>> groups;
    for (float f : { e.peak, e.weightedPeak, e.harmonicPeaks, e.harmonicProduct })
        if (f > 0.0f && f < 5000.0f)
            groups[(int) std::lround (12.0 * std::log2 (f / 440.0) + 69.0)].push_back (f);
    if (groups.empty())
        return e.peak;

    const std::vector<float>* best = nullptr;
    for (auto& [note, members] : groups)
        if (best == nullptr || members.size() > best->size())
            best = &members;
    // No two guesses agree, so the one weighted towards low notes decides.
    if (best->size() < 2)
        return e.weightedPeak;
    double sum = 0.0;
    for (float f : *best)
        sum += f;
    return (float) (sum / (double) best->size());
}

// Does not ask isPitched, so noise gets a frequency too; 0 means there is no spectrum or rate to
// work from.
float OverviewSpectralComponent::estimatePitch() const
{
    if (! hasSpectrum() || juce::approximatelyEqual (sampleRate, 0.0))
        return 0.0f;
    return vote (estimateAll (spectrum.getReadPointer (0), getBinWidth()));
}

juce::Path OverviewSpectralComponent::makeMarkerPath (bool mirrored) const
{
    return TrimHandle::makeMarkerShape ((float) getHeight(), mirrored);
}
