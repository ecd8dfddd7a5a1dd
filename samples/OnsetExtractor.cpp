/*
 * Finds the sample positions where hits begin in a short loop, either on a thread pool with the
 * result announced on the message thread, or directly on the calling thread through the static
 * function. The signal is first classified by how often its filtered level jumps, and material
 * that does not look like a series of hits ends there with an empty result. Otherwise per-frame
 * energy and flux are computed, the flux decides whether to go on, and peaks in the slope of the
 * smoothed energy become onsets. A false return from the analysis means it was stopped; finding
 * nothing still returns true.
 */
#include "samples/OnsetExtractor.h"

#include "samples/UIProcessingThreadPool.h"

#include <algorithm>
#include <complex>
#include <cmath>
#include <limits>


namespace
{
bool approximatelyZero (float v)
{
    // The first test holds for zero, the second for values below the smallest normal float, which
    // are too small to divide by usefully.
    const auto m = std::abs (v);
    return m <= 2.0f * std::numeric_limits<float>::epsilon() * m || m < std::numeric_limits<float>::min();
}

float rms (const float* values, int count)
{
    // An empty block has level 0 rather than a division by zero.
    if (count <= 0)
        return 0.0f;
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += (double) values[i] * values[i];
    return (float) std::sqrt (sum / count);
}

// Transposed direct form II in double precision; each stage adds a tiny offset of alternating
// sign (keeps the recursion out of denormals) and hands single precision on.
void runChain (const OnsetExtractor::ProcessJob::Chain& chain, const float* x, int length, std::vector<float>& out)
{
    out.assign ((size_t) length, 0.0f);
    // There is state for three stages, so a longer chain needs larger arrays. It starts at zero on
    // each call, which keeps runs independent of each other.
    double z1[3] = {}, z2[3] = {};
    for (int i = 0; i < length; ++i)
    {
        const double offset = (i & 1) ? -1e-8 : 1e-8;
        float value = x[i];
        for (size_t s = 0; s < chain.size(); ++s)
        {
            const auto& q = chain[s];
            const double in = value;
            const double y = q.b0 * in + z1[s] + offset;
            z1[s] = q.b1 * in - q.a1 * y + z2[s];
            z2[s] = q.b2 * in - q.a2 * y;
            value = (float) y;
        }
        out[(size_t) i] = value;
    }
}
} // namespace

//==============================================================================
OnsetExtractor::ProcessJob::Biquad OnsetExtractor::ProcessJob::Biquad::highPass (double rate, double frequency, double q)
{
    // The corner is kept below half the sample rate, where the design would break down. All
    // coefficients are divided by a0, so filtering and the magnitude formula can take the leading
    // denominator term as 1 and never read a0.
    frequency = std::min (frequency, 0.49 * rate);
    const double w0 = 2.0 * juce::MathConstants<double>::pi * frequency / rate;
    const double c = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
    Biquad b;
    b.a0 = 1.0 + alpha;
    b.b0 = (1.0 + c) / 2.0 / b.a0;
    b.b1 = -(1.0 + c) / b.a0;
    b.b2 = (1.0 + c) / 2.0 / b.a0;
    b.a1 = -2.0 * c / b.a0;
    b.a2 = (1.0 - alpha) / b.a0;
    return b;
}

OnsetExtractor::ProcessJob::Biquad OnsetExtractor::ProcessJob::Biquad::peaking (double rate, double frequency, double gainDb, double octaves)
{
    // Above Nyquist the design turns unstable; low sample rates keep the band just below it.
    frequency = std::min (frequency, 0.49 * rate);
    // The gain at the centre is A squared, hence 40 and not 20. For -15 dB, A is about 0.42 and
    // the centre gain about 0.18.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * juce::MathConstants<double>::pi * frequency / rate;
    const double s = std::sin (w0), c = std::cos (w0);
    const double alpha = s * std::sinh (std::log (2.0) / 2.0 * octaves * w0 / s);
    Biquad b;
    b.a0 = 1.0 + alpha / A;
    b.b0 = (1.0 + alpha * A) / b.a0;
    b.b1 = -2.0 * c / b.a0;
    b.b2 = (1.0 - alpha * A) / b.a0;
    b.a1 = -2.0 * c / b.a0;
    b.a2 = (1.0 - alpha / A) / b.a0;
    return b;
}

double OnsetExtractor::ProcessJob::Biquad::magnitudeAt (double cyclesPerSample) const
{
    // Evaluates the transfer function on the unit circle, where 0.5 cycles per sample is the
    // Nyquist frequency. For the high-pass the numerator sums to zero at frequency 0, so the
    // result there is 0.
    const std::complex<double> z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * cyclesPerSample);
    const auto z2 = z1 * z1;
    const auto num = b0 + b1 * z1 + b2 * z2;
    const auto den = 1.0 + a1 * z1 + a2 * z2;
    return std::abs (num / den);
}

//==============================================================================
OnsetExtractor::OnsetExtractor (juce::ThreadPool* poolToUse, std::shared_ptr<SampleResource> sample,
                                const juce::AudioBuffer<float>& samples, double sampleRate, juce::int64 sampleLength)
    : pool (poolToUse), resource (std::move (sample)), buffer (samples), rate (sampleRate), length (sampleLength)
{
    // Remembers whether a hold on the shared pool was taken, so that the destructor releases it
    // only in that case.
    holdsUiPool = UIProcessingThreadPool::retainIfThis (pool);
    job = std::make_unique<ProcessJob> (this);
    job->jobFinished.connect<&OnsetExtractor::handleJobFinished> (this);
}

OnsetExtractor::~OnsetExtractor()
{
    // The job is asked to exit and waited for without a time limit, because it reads this object's
    // buffer and writes its positions. An update it triggered just before ending is then
    // cancelled, and the pool is released last, once the job is out of it.
    if (pool != nullptr && job != nullptr)
        pool->removeJob (job.get(), true, -1);
    if (job != nullptr)
        job->cancelPendingUpdate();
    if (holdsUiPool)
        UIProcessingThreadPool::release();
}

bool OnsetExtractor::start (int waitMs)
{
    if (pool == nullptr)
        return false;
    // The pool does not delete the job, which stays owned by this object.
    pool->addJob (job.get(), false);
    if (waitMs <= 0 || ! pool->waitForJobToFinish (job.get(), waitMs))
        return false;

    // The job finished within the wait and left its message pending. Delivering it here, after
    // cancelling the message, lets the caller have the result at once and not a second time later.
    // True means exactly this; a job still running delivers through the message thread after a
    // false return.
    if (job->isUpdatePending())
    {
        job->cancelPendingUpdate();
        job->handleAsyncUpdate(); // may destroy this extractor
        return true;
    }
    return false;
}

void OnsetExtractor::handleJobFinished()
{
    auto keepSample = resource; // the slot below may destroy us
    extracted.fire();
}

bool OnsetExtractor::detect (const juce::AudioBuffer<float>& samples, juce::int64 length, double rate,
                             const std::function<bool()>& shouldStop, std::vector<int>& result)
{
    // The job has no owner and is never queued; it only provides the working buffers. The stop
    // function is called without a test, so it must not be empty.
    ProcessJob job (nullptr);
    return job.run (samples, length, rate, shouldStop, result);
}

//==============================================================================
OnsetExtractor::ProcessJob::ProcessJob (OnsetExtractor* owner)
    : juce::ThreadPoolJob ("SlicingPreProcessJob"), extractor (owner)
{
}

OnsetExtractor::ProcessJob::~ProcessJob()
{
    cancelPendingUpdate();
}

juce::ThreadPoolJob::JobStatus OnsetExtractor::ProcessJob::runJob()
{
    if (extractor == nullptr)
        return jobHasFinished;

    std::vector<int> found;
    if (run (extractor->buffer, extractor->length, extractor->rate, [this] { return shouldExit(); }, found))
    {
        // The positions are stored before the update is triggered, so a slot of the finished
        // signal sees them complete. A stopped run leaves the earlier positions alone and
        // announces nothing, while a completed run that found no onsets is announced too.
        extractor->positions = std::move (found);
        triggerAsyncUpdate();
    }
    return jobHasFinished;
}

void OnsetExtractor::ProcessJob::handleAsyncUpdate()
{
    jobFinished.fire();
}

int OnsetExtractor::ProcessJob::countRises (const Chain& chain, const float* x, int length, float factor)
{
    std::vector<float> filtered;
    runChain (chain, x, length, filtered);

    std::vector<float> blocks;
    // Blocks are 882 samples at any rate, which is 20 ms at 44100 Hz. The last may be shorter:
    // 2000 samples give blocks of 882, 882 and 236.
    for (int start = 0; start < length; start += 882)
        blocks.push_back (rms (filtered.data() + start, std::min (882, length - start)));

    int rises = 0;
    // Levels 0.1, 0.3 and 0.5 with a factor of 2 give ratios 3 and 1.67, so one rise. A zero level
    // counts as a rise and is tested first, which avoids dividing by it.
    for (size_t k = 0; k + 1 < blocks.size(); ++k)
        if (approximatelyZero (blocks[k]) || blocks[k + 1] / blocks[k] > factor)
            ++rises;
    return rises;
}

bool OnsetExtractor::ProcessJob::classify (const float* x, int length, double rate)
{
    double duration = juce::approximatelyEqual (rate, 0.0) ? 0.0 : length / rate;
    int analysed = length;

    if (duration < 15.0)
    {
        // Cuts a quiet tail, so that it does not stretch the duration the score divides by. If no
        // sample exceeds 0.1, the full length stands.
        for (int i = length - 1; i > 0; --i)
            if (x[i] > 0.1f)
            {
                analysed = i + 1;
                duration = i / rate;
                break;
            }
        if (duration < 1.0)
            return false;
    }
    if (duration > 30.0)
        return false;

    chainA = { Biquad::highPass (rate, 34.0, 0.75), Biquad::peaking (rate, 500.0, -15.0, 1.3), Biquad::peaking (rate, 10000.0, 10.0, 0.7) };
    chainB = { Biquad::highPass (rate, 34.0, 0.75), Biquad::peaking (rate, 5000.0, -15.0, 1.3), Biquad::peaking (rate, 19000.0, 15.0, 0.7) };

    const int risesA = countRises (chainA, x, analysed, 2.0f);
    const int risesB = countRises (chainB, x, analysed, 1.8f);
    int n = risesA;
    // A tie goes to the second chain. The choice outlives this method: the flux in the later
    // analysis is weighted with the response of the selected chain.
    if (risesB >= risesA)
    {
        chainSelector = 1;
        n = risesB;
    }

    // Rewards length, number of rises and rises per second together. Eight rises in 4 s give 0.63
    // * 0.8 * 1, about 0.51, and pass; three in 20 s give 1 * 0.3 * 0.1 = 0.03 and fail.
    const double score = std::sqrt (std::min (std::max (duration / 10.0, 0.166666), 1.0))
                         * std::min (1.0, n / 10.0) * std::min (1.0, n / duration / 1.5);
    return score >= 0.1;
}

bool OnsetExtractor::ProcessJob::run (const juce::AudioBuffer<float>& samples, juce::int64 length64, double rate,
                                      const std::function<bool()>& shouldStop, std::vector<int>& result)
{
    result.clear();
    juce::ScopedNoDenormals noDenormals;

    // The stated length may exceed the buffer, so it is capped before anything is read. Unusable
    // input, including a length too near the int limit for the int positions used below, counts as
    // completed with no onsets.
    length64 = std::min<juce::int64> (length64, samples.getNumSamples());
    if (rate <= 0.0 || ! std::isfinite (rate) || length64 <= 0 || samples.getNumChannels() == 0
        || length64 > std::numeric_limits<int>::max() - 1024)
        return true;
    const int length = (int) length64;

    // 1. The signal: a stereo down-mix, otherwise the first channel.
    const float* x = samples.getReadPointer (0);
    if (samples.getNumChannels() == 2)
    {
        mono.setSize (1, length, false, false, true);
        const float* left = samples.getReadPointer (0);
        const float* right = samples.getReadPointer (1);
        float* out = mono.getWritePointer (0);
        for (int start = 0; start < length; start += 2048)
        {
            if (shouldStop())
                return false;
            for (int i = start; i < std::min (length, start + 2048); ++i)
                out[i] = 0.5f * left[i] + 0.5f * right[i];
        }
        x = mono.getReadPointer (0);
    }

    // 2. Is it a loop of hits at all?
    skip = classify (x, length, rate) ? 0 : 1;
    if (skip != 0)
        return true;

    // 3. Spectral energy and flux per frame.
    const int hop = spectral.getHop();
    // Rounds up so that a partial last hop gets its own frame: 1000 samples at a hop of 300 would
    // make 4 frames.
    const int frames = (length + hop - 1) / hop;
    energy.setSize (1, frames);
    energy.clear();
    flux.setSize (1, frames);
    flux.clear();
    previousBands.fill (0.0f);

    // The energy sum uses a bell-shaped weight over a number of bins that grows as the rate falls.
    // At 44100 Hz there are 186 bins, centred on bin 93 with a spread of 92.
    const int bins = juce::jlimit (1, 1 << 20, (int) std::lround (16000.0 * 512.0 / rate));
    const int half = bins / 2;
    const double spread = std::max (1, half - 1);
    binWeights.resize ((size_t) bins);
    for (int i = 0; i < bins; ++i)
        binWeights[(size_t) i] = (float) std::exp (-0.5 * std::pow ((i - half) / spread, 2.0));
    // Low rates can ask for more bins than the frame buffer holds, so the sum is limited to the
    // buffer's size.
    const int summedBins = std::min (bins, 2 * spectral.fftSize);

    const auto& chain = chainSelector == 1 ? chainB : chainA;
    for (int j = 0; j < 256; ++j)
    {
        const double f = j / 512.0;
        // The stages run in series, so their gains multiply. Taking the curve once here spares
        // filtering the signal again for the flux.
        bandCurve[(size_t) j] = (float) (chain[0].magnitudeAt (f) * chain[1].magnitudeAt (f) * chain[2].magnitudeAt (f));
    }

    std::vector<float> frame ((size_t) (2 * spectral.fftSize));
    float* e = energy.getWritePointer (0);
    float* fl = flux.getWritePointer (0);
    for (int s = 0; s < length; s += hop)
    {
        if (shouldStop())
            return false;
        // The transform overwrites the buffer, so it is cleared for each frame; this also pads the
        // shorter frames at the end with zeros.
        std::fill (frame.begin(), frame.end(), 0.0f);
        const int n = std::min (spectral.fftSize, length - s);
        std::copy (x + s, x + s + n, frame.begin());
        spectral.magnitudes (frame.data());

        const int t = s / hop;
        float sum = 0.0f;
        for (int l = 0; l < summedBins; ++l)
            sum += std::sqrt (frame[(size_t) l] / 256.0f) * binWeights[(size_t) l];
        e[t] = sum;

        float difference = 0.0f;
        for (int l = 0; l < 256; ++l)
        {
            const float band = frame[(size_t) l] / 256.0f * bandCurve[(size_t) l];
            // The squared change counts falls as well as rises. The previous bands start at zero,
            // so the first frame's flux is its whole weighted spectrum.
            const float d = band - previousBands[(size_t) l];
            difference += d * d;
            previousBands[(size_t) l] = band;
        }
        fl[t] = difference;
    }

    // 4. Gate: the flux must jump at least twice.
    std::vector<float> gate;
    // The floor keeps the divisor below positive and stops tiny changes in near silence from
    // counting as jumps.
    for (int start = 0; start < frames; start += 5)
        gate.push_back (std::max (0.00008f, rms (fl + start, std::min (5, frames - start))));
    if (gate.size() < 4)
        return true;
    int jumps = 0;
    // The first comparison is between the third and fourth blocks, so the start of the sound does
    // not count. Levels 0.0001, 0.001, 0.0002 and 0.002 from the third block on give ratios 10,
    // 0.2 and 10, which is two jumps.
    for (size_t k = 2; k + 2 <= gate.size(); ++k)
        if (gate[k + 1] / gate[k] > 5.0f)
            ++jumps;
    if (jumps < 2)
        return true;

    // 5. Starts of rising energy.
    const double frameRate = rate / hop;
    // Per-frame decay factors for time constants of 20 ms while the energy rises and 160 ms while
    // it falls.
    const double attack = std::exp (-1.0 / (frameRate * 0.02));
    const double release = std::exp (-1.0 / (frameRate * 0.16));
    candidates.clear();
    {
        double envelope = 0.0;
        // True means the next rise may record a start, so a rise over frames 4 to 6 yields one
        // candidate, at hop * 5. This pass must come before the next step, which overwrites the
        // energy.
        bool rising = true;
        for (int t = 0; t < frames; ++t)
        {
            if (shouldStop())
                return false;
            const double v = std::abs (e[t]);
            if (v > envelope)
            {
                envelope = attack * (envelope - v) + v;
                if (rising)
                    candidates.push_back (hop * (t + 1));
                rising = false;
            }
            else
            {
                envelope = release * (envelope - v) + v;
                rising = true;
            }
        }
    }

    // 6. The onset curve: smoothed, differentiated, normalised.
    {
        std::array<float, 50> taps {};
        for (int k = 0; k < 50; ++k)
            taps[(size_t) k] = (float) std::exp (-0.5 * std::pow ((k - 25) / 3.0625, 2.0));

        // Smoothing reads neighbours on both sides while writing in place, so it needs a copy of
        // the unsmoothed values.
        std::vector<float> old (e, e + frames);
        for (int t = 0; t < frames; ++t)
        {
            if (shouldStop())
                return false;
            const int from = std::max (0, t - 25), to = std::min (frames, t + 25);
            float sum = 0.0f;
            for (int u = from; u < to; ++u)
                sum += taps[(size_t) (u - t + 25)] * old[(size_t) u];
            // Divides by the number of frames in the window, not by the sum of the weights; the
            // constant scale this leaves disappears in the normalisation.
            e[t] = to > from ? sum / (float) (to - from) : 0.0f;
        }
    }
    if (shouldStop())
        return false;
    // Going forward is what makes this work in place, as the next value is still the smoothed one
    // when it is read.
    for (int t = 0; t < frames - 1; ++t)
        e[t] = e[t + 1] - e[t];
    e[frames - 1] = 0.0f;
    if (shouldStop())
        return false;

    float largest = 0.0f;
    for (int t = 0; t < frames - 1; ++t)
        largest = std::max (largest, std::abs (e[t]));
    // A flat curve has no slope to scale by and therefore no onsets.
    if (largest <= 0.0f || frames < 4)
        return true;
    for (int t = 0; t < frames - 1; ++t)
        e[t] /= largest;

    // 7. Peaks, snapped to the start of their rise, spaced by more than 50 ms.
    std::vector<int> peaks;
    const int snapRange = (int) std::lround (rate * 0.005);
    for (int t = 1; t <= frames - 3; ++t)
    {
        if (shouldStop())
            return false;
        if (e[t] > 0.07f && e[t] > e[t - 1] && e[t] > e[t + 1])
        {
            int position = hop * (t + 1) + 64;
            auto nearest = candidates.end();
            // Takes the latest candidate before the peak within 5 ms. At 48000 Hz that is 240
            // samples, so a peak at 10000 with candidates 9700, 9800 and 9900 moves to 9900. The
            // candidate is then erased, so no two peaks share it.
            for (auto it = candidates.begin(); it != candidates.end(); ++it)
                if (*it < position && position - *it < snapRange && (nearest == candidates.end() || *it > *nearest))
                    nearest = it;
            if (nearest != candidates.end())
            {
                position = *nearest;
                candidates.erase (nearest);
            }
            peaks.push_back (position);
        }
    }
    if (peaks.size() < 2)
        return true;
    // The peak search starts at frame 1, so a sound that begins at once is added here by its first
    // slope. It does not help to reach the two peaks required above.
    if (e[0] > 0.07f)
        peaks.insert (peaks.begin(), 0);

    std::vector<int> kept;
    const double spacing = 0.05 * rate;
    // Each peak is measured against the one before it, whether or not that one is kept. At 48000
    // Hz the spacing is 2400, so peaks 0, 2000, 6000 and 9000 lose 2000. The first peak has no
    // predecessor and is always kept.
    for (size_t i = peaks.size(); i-- > 1;)
        if (peaks[i] - peaks[i - 1] > spacing)
            kept.push_back (peaks[i]);
    kept.push_back (peaks.front());

    if (kept.size() < 3)
        return true;
    // The positions were collected from the last to the first, and the result is given in
    // ascending order.
    std::sort (kept.begin(), kept.end());
    result = std::move (kept);
    return true;
}
