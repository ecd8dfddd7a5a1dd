#include "engine/dsp/RealtimeResampler.h"

#include "engine/dsp/VectorMath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__x86_64__)
 #include <immintrin.h>
#endif

RealtimeResampler::RealtimeResampler (juce::AudioSource* inputSource, int channels)
    : input (inputSource), numChannels (std::clamp (channels, 1, maxChannels)), activeChannels (numChannels)
{
}

void RealtimeResampler::setResamplingRatio (double samplesInPerOutputSample) noexcept
{
    ratio = std::isfinite (samplesInPerOutputSample) ? std::max (0.0, samplesInPerOutputSample) : 1.0;
}

void RealtimeResampler::flushBuffers() noexcept
{
    held = 0;
    subSampleOffset = 0.0;
    filterStates.fill ({});
}

void RealtimeResampler::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    // Room for a whole block at four times the speed; faster blocks come in pieces.
    const int capacity = std::max (1, samplesPerBlockExpected) * 4 + 32;
    buffer.setSize (numChannels, capacity, false, true, false);
    buffer.clear();
    flushBuffers();

    for (int count = 1; count <= numChannels; ++count)
        storeViews[(std::size_t) count - 1].setDataToReferTo (buffer.getArrayOfWritePointers(), count, capacity);

    if (input != nullptr)
        input->prepareToPlay (capacity, sampleRate * std::max (ratio, 1e-3));
}

void RealtimeResampler::releaseResources()
{
    if (input != nullptr)
        input->releaseResources();

    buffer.setSize (numChannels, 0);
    flushBuffers();

    for (auto& view : storeViews)
        view.setSize (1, 0);
}

RealtimeResampler::Filter RealtimeResampler::makeLowPass (double proportionalCutoff) noexcept
{
    // Two-pole Butterworth through the bilinear transform, cutoff as a fraction of the rate.
    const double n = 1.0 / std::tan (std::numbers::pi * std::max (0.001, proportionalCutoff));
    const double nSquared = n * n;
    const double norm = 1.0 / (1.0 + std::numbers::sqrt2 * n + nSquared);

    Filter f;
    f.b0 = (float) norm;
    f.b1 = (float) (2.0 * norm);
    f.b2 = (float) norm;
    f.a1 = (float) (2.0 * norm * (1.0 - nSquared));
    f.a2 = (float) (norm * (1.0 - std::numbers::sqrt2 * n + nSquared));
    return f;
}

RealtimeResampler::FilterBlock RealtimeResampler::makeBlock (const Filter& f) noexcept
{
    // The impulse response h of 1 / (1 + a1 z^-1 + a2 z^-2) gives every weight: output j takes
    // input k (k <= j) by g[j - k], the inputs before by b1 h[j] + b2 h[j - 1] and b2 h[j], the
    // outputs before by h[j + 1] and -a2 h[j].
    const double b0 = f.b0, b1 = f.b1, b2 = f.b2, a1 = f.a1, a2 = f.a2;
    double h[9] { 1.0, -a1 };
    for (int j = 2; j < 9; ++j)
        h[j] = -a1 * h[j - 1] - a2 * h[j - 2];

    const auto at = [&h] (int j) { return j < 0 ? 0.0 : h[j]; };
    const auto g = [&] (int j) { return j < 0 ? 0.0 : b0 * at (j) + b1 * at (j - 1) + b2 * at (j - 2); };
    // Lanes for outputs first to first + 3.
    const auto lanes = [] (int first, auto&& weight) {
        return VectorMath::Float4 { (float) weight (first), (float) weight (first + 1), (float) weight (first + 2), (float) weight (first + 3) };
    };

    FilterBlock b;
    for (int k = 0; k < 4; ++k)
    {
        b.fromX[k] = lanes (0, [&] (int j) { return g (j - k); });
        b.nextFromX[k] = lanes (4, [&] (int j) { return g (j - k); });
    }

    b.fromX1 = lanes (0, [&] (int j) { return b1 * at (j) + b2 * at (j - 1); });
    b.fromX2 = lanes (0, [&] (int j) { return b2 * at (j); });
    b.fromY1 = lanes (0, [&] (int j) { return at (j + 1); });
    b.fromY2 = lanes (0, [&] (int j) { return -a2 * at (j); });
    b.nextFromX1 = lanes (4, [&] (int j) { return b1 * at (j) + b2 * at (j - 1); });
    b.nextFromX2 = lanes (4, [&] (int j) { return b2 * at (j); });
    b.nextFromY1 = lanes (4, [&] (int j) { return at (j + 1); });
    b.nextFromY2 = lanes (4, [&] (int j) { return -a2 * at (j); });

    for (int j = 0; j < 8; ++j)
    {
        for (int k = 0; k < 8; ++k)
            b.eight[k][j] = (float) g (j - k);

        b.eight[8][j] = (float) (b1 * at (j) + b2 * at (j - 1));
        b.eight[9][j] = (float) (b2 * at (j));
        b.eight[10][j] = (float) at (j + 1);
        b.eight[11][j] = (float) (-a2 * at (j));
    }

    return b;
}

void RealtimeResampler::flushDenormals (FilterState& s) noexcept
{
    // A decaying tail must not sink into denormals; checked once per run, off the recursion.
    for (float* v : { &s.y1, &s.y2 })
        if (std::abs (*v) < 1e-15f)
            *v = 0.0f;
}

namespace
{
using VectorMath::Float4;
using VectorMath::Int4;

// samples[from, end) to the front of a buffer of capacity samples. A block leaves a few samples,
// which the filter has just stored four at a time: read one by one, each comes straight from
// its store, where a wider read across two of them would wait for both to be written.
void moveToFront (float* samples, int from, int end, int capacity) noexcept
{
    if (from <= 0)
        return;

    if (end - from <= 4 && from + 4 <= capacity)
    {
        // Past end the samples are not used; the copies run forwards, so an overlap is safe.
        const float a = samples[from], b = samples[from + 1], c = samples[from + 2], d = samples[from + 3];
        samples[0] = a;
        samples[1] = b;
        samples[2] = c;
        samples[3] = d;
        return;
    }

    std::copy (samples + from, samples + end, samples);
}

#if defined(__x86_64__)
// The 256-bit values pass only between functions that always inline into one built for AVX2.
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wpsabi"

// A channel's state in the fused steps: x[-1], x[-2], y[-1], y[-2], each in every lane.
struct FusedState
{
    __m256 x1, x2, y1, y2;
};

// From and to the resampler's filter state (its x1, x2, y1, y2).
template <typename State>
VANTOR_FUSED_LANES VANTOR_LANES_INLINE FusedState fusedStateOf (const State& state) noexcept
{
    return { _mm256_set1_ps (state.x1), _mm256_set1_ps (state.x2), _mm256_set1_ps (state.y1), _mm256_set1_ps (state.y2) };
}

template <typename State>
VANTOR_FUSED_LANES VANTOR_LANES_INLINE void storeFusedState (const FusedState& s, State& state) noexcept
{
    state.x1 = _mm256_cvtss_f32 (s.x1);
    state.x2 = _mm256_cvtss_f32 (s.x2);
    state.y1 = _mm256_cvtss_f32 (s.y1);
    state.y2 = _mm256_cvtss_f32 (s.y2);
}

// Eight samples in one register with fused multiply-adds: the recursion waits two operations.
VANTOR_FUSED_LANES VANTOR_LANES_INLINE void fusedStep (const float (*w)[8], float* x, FusedState& s) noexcept
{
    __m256 even = _mm256_mul_ps (_mm256_loadu_ps (w[0]), _mm256_broadcast_ss (x));
    __m256 odd = _mm256_mul_ps (_mm256_loadu_ps (w[1]), _mm256_broadcast_ss (x + 1));
    even = _mm256_fmadd_ps (_mm256_loadu_ps (w[2]), _mm256_broadcast_ss (x + 2), even);
    odd = _mm256_fmadd_ps (_mm256_loadu_ps (w[3]), _mm256_broadcast_ss (x + 3), odd);
    even = _mm256_fmadd_ps (_mm256_loadu_ps (w[4]), _mm256_broadcast_ss (x + 4), even);
    odd = _mm256_fmadd_ps (_mm256_loadu_ps (w[5]), _mm256_broadcast_ss (x + 5), odd);
    even = _mm256_fmadd_ps (_mm256_loadu_ps (w[6]), _mm256_broadcast_ss (x + 6), even);
    odd = _mm256_fmadd_ps (_mm256_loadu_ps (w[7]), _mm256_broadcast_ss (x + 7), odd);
    even = _mm256_fmadd_ps (_mm256_loadu_ps (w[8]), s.x1, even);
    odd = _mm256_fmadd_ps (_mm256_loadu_ps (w[9]), s.x2, odd);
    const __m256 input = _mm256_add_ps (even, odd);
    // Only the outputs before wait on the step before.
    const __m256 y = _mm256_fmadd_ps (_mm256_loadu_ps (w[10]), s.y1, _mm256_fmadd_ps (_mm256_loadu_ps (w[11]), s.y2, input));
    s.x1 = _mm256_broadcast_ss (x + 7);
    s.x2 = _mm256_broadcast_ss (x + 6);
    _mm256_storeu_ps (x, y);
    s.y1 = _mm256_permutevar8x32_ps (y, _mm256_set1_epi32 (7));
    s.y2 = _mm256_permutevar8x32_ps (y, _mm256_set1_epi32 (6));
}

// Eight samples per step where the processor fuses multiply-adds. Runs whole steps of eight only
// and leaves the state (x[-1], x[-2], y[-1], y[-2]) in state.
template <typename State>
VANTOR_FUSED_LANES void filterEightsFused (const float (*w)[8], float* samples, int count, State& state) noexcept
{
    FusedState s = fusedStateOf (state);

    for (int i = 0; i + 8 <= count; i += 8)
        fusedStep (w, samples + i, s);

    storeFusedState (s, state);
}

// filterEightsFused on two channels in one loop, each through the same operations as alone: two
// recursions in flight.
template <typename State>
VANTOR_FUSED_LANES void filterEightsFusedPair (const float (*w)[8], float* a, float* b, int count, State& stateA, State& stateB) noexcept
{
    FusedState sa = fusedStateOf (stateA), sb = fusedStateOf (stateB);

    for (int i = 0; i + 8 <= count; i += 8)
    {
        fusedStep (w, a + i, sa);
        fusedStep (w, b + i, sb);
    }

    storeFusedState (sa, stateA);
    storeFusedState (sb, stateB);
}

 #pragma GCC diagnostic pop
#endif

std::atomic<bool> fusedMultiplyAddAllowed { true };

// A position or ratio (not negative) with 32 fraction bits, rounded.
std::int64_t toFixed (double value) noexcept
{
    return (std::int64_t) (value * 0x1p32 + 0.5);
}

template <int lane>
Float4 broadcast (Float4 v) noexcept
{
    return __builtin_shufflevector (v, v, lane, lane, lane, lane);
}

} // namespace

bool RealtimeResampler::allowFusedMultiplyAdd (bool allowed) noexcept
{
    fusedMultiplyAddAllowed.store (allowed, std::memory_order_relaxed);
    return allowed && VectorMath::runsFusedLanes();
}

// Four samples of one channel at a time. The state is held broadcast: x[-1], x[-2], y[-1], y[-2].
struct RealtimeResampler::FilterRun
{
    Float4 x1, x2, y1, y2;

    explicit FilterRun (const FilterState& s) noexcept
        : x1 (VectorMath::splat (s.x1)), x2 (VectorMath::splat (s.x2)), y1 (VectorMath::splat (s.y1)), y2 (VectorMath::splat (s.y2))
    {
    }

    void store (FilterState& s) const noexcept { s = { x1[0], x2[0], y1[0], y2[0] }; }

    // y[0..3] from x[0..3] and the state, which is left as it was.
    Float4 outputs (const FilterBlock& b, Float4 x) const noexcept
    {
        const Float4 x0 = broadcast<0> (x), xa = broadcast<1> (x), xb = broadcast<2> (x), xc = broadcast<3> (x);
        const Float4 input = ((b.fromX[0] * x0 + b.fromX[1] * xa) + (b.fromX[2] * xb + b.fromX[3] * xc)) + (b.fromX1 * x1 + b.fromX2 * x2);
        // Only the outputs before wait on the block before.
        return input + (b.fromY1 * y1 + b.fromY2 * y2);
    }

    Float4 step (const FilterBlock& b, Float4 x) noexcept
    {
        const Float4 y = outputs (b, x);
        x1 = broadcast<3> (x);
        x2 = broadcast<2> (x);
        y1 = broadcast<3> (y);
        y2 = broadcast<2> (y);
        return y;
    }

    // Eight samples, both halves from the state before them.
    void stepEight (const FilterBlock& b, Float4& low, Float4& high) noexcept
    {
        const Float4 x0 = broadcast<0> (low), xa = broadcast<1> (low), xb = broadcast<2> (low), xc = broadcast<3> (low);
        const Float4 x4 = broadcast<0> (high), x5 = broadcast<1> (high), x6 = broadcast<2> (high), x7 = broadcast<3> (high);
        const Float4 first = ((b.fromX[0] * x0 + b.fromX[1] * xa) + (b.fromX[2] * xb + b.fromX[3] * xc)) + (b.fromX1 * x1 + b.fromX2 * x2);
        const Float4 second = (((b.nextFromX[0] * x0 + b.nextFromX[1] * xa) + (b.nextFromX[2] * xb + b.nextFromX[3] * xc))
                               + ((b.fromX[0] * x4 + b.fromX[1] * x5) + (b.fromX[2] * x6 + b.fromX[3] * x7)))
                              + (b.nextFromX1 * x1 + b.nextFromX2 * x2);
        low = first + (b.fromY1 * y1 + b.fromY2 * y2);
        high = second + (b.nextFromY1 * y1 + b.nextFromY2 * y2);
        x1 = x7;
        x2 = x6;
        y1 = broadcast<3> (high);
        y2 = broadcast<2> (high);
    }

    // The last one to three samples of a run, as the first lanes of a step.
    void stepPart (const FilterBlock& b, float* samples, int count) noexcept
    {
        const Float4 x { samples[0], count > 1 ? samples[1] : 0.0f, count > 2 ? samples[2] : 0.0f, 0.0f };
        const Float4 y = outputs (b, x);
        samples[0] = y[0];

        if (count == 1)
        {
            x2 = x1;
            y2 = y1;
            x1 = broadcast<0> (x);
            y1 = broadcast<0> (y);
            return;
        }

        samples[1] = y[1];

        if (count == 2)
        {
            x2 = broadcast<0> (x);
            y2 = broadcast<0> (y);
            x1 = broadcast<1> (x);
            y1 = broadcast<1> (y);
            return;
        }

        samples[2] = y[2];
        x2 = broadcast<1> (x);
        y2 = broadcast<1> (y);
        x1 = broadcast<2> (x);
        y1 = broadcast<2> (y);
    }
};

bool RealtimeResampler::filtersFused (int count) noexcept
{
    return VectorMath::runsFusedLanes() && count >= 8 && fusedMultiplyAddAllowed.load (std::memory_order_relaxed);
}

void RealtimeResampler::applyFilter (float* samples, int count, FilterState& s) const noexcept
{
    int i = 0;

#if defined(__x86_64__)
    if (filtersFused (count))
    {
        filterEightsFused (filterBlock.eight, samples, count, s);
        i = count / 8 * 8;
    }
#endif

    finishFilter (samples, i, count, s);
}

void RealtimeResampler::finishFilter (float* samples, int i, int count, FilterState& s) const noexcept
{
    FilterRun run (s);

    for (; i + 8 <= count; i += 8)
    {
        Float4 low, high;
        std::memcpy (&low, samples + i, sizeof low);
        std::memcpy (&high, samples + i + 4, sizeof high);
        run.stepEight (filterBlock, low, high);
        std::memcpy (samples + i, &low, sizeof low);
        std::memcpy (samples + i + 4, &high, sizeof high);
    }

    if (i + 4 <= count)
    {
        Float4 x;
        std::memcpy (&x, samples + i, sizeof x);
        x = run.step (filterBlock, x);
        std::memcpy (samples + i, &x, sizeof x);
        i += 4;
    }

    if (i < count)
        run.stepPart (filterBlock, samples + i, count - i);

    run.store (s);
    flushDenormals (s);
}

void RealtimeResampler::applyFilter (float* const* channels, int count, int start, int numSamples) noexcept
{
    // A mono sample fills both channels alike: filtered once, the result is the same bit for bit.
    if (count == 2 && numSamples > 0 && std::memcmp (&filterStates[0], &filterStates[1], sizeof (FilterState)) == 0
        && std::memcmp (channels[0] + start, channels[1] + start, sizeof (float) * (size_t) numSamples) == 0)
    {
        applyFilter (channels[0] + start, numSamples, filterStates[0]);
        std::copy_n (channels[0] + start, numSamples, channels[1] + start);
        filterStates[1] = filterStates[0];
        return;
    }

    int first = 0;

#if defined(__x86_64__)
    // Two channels in one pass: two recursions in flight, each channel as it would be alone.
    if (count >= 2 && filtersFused (numSamples))
    {
        float* left = channels[0] + start;
        float* right = channels[1] + start;
        filterEightsFusedPair (filterBlock.eight, left, right, numSamples, filterStates[0], filterStates[1]);
        const int done = numSamples / 8 * 8;
        finishFilter (left, done, numSamples, filterStates[0]);
        finishFilter (right, done, numSamples, filterStates[1]);
        first = 2;
    }
#endif

    for (int channel = first; channel < count; ++channel)
        applyFilter (channels[channel] + start, numSamples, filterStates[(std::size_t) channel]);
}

void RealtimeResampler::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const int n = info.numSamples;
    const int capacity = buffer.getNumSamples();
    const int active = getActiveChannels();
    const int channels = std::min (active, info.buffer->getNumChannels());

    if (n <= 0)
        return;

    if (input == nullptr || capacity < 8)
    {
        info.clearActiveBufferRegion();
        return;
    }

    const double r = effectiveRatio();

    if (r != filterRatio)
    {
        filter = makeLowPass (r > 1.0 ? 0.5 / r : 0.5 * r);
        filterBlock = makeBlock (filter);
        fixedStep = toFixed (r);
        filterRatio = r;
    }

    const bool filterInput = r > 1.0001;
    float* const* store = buffer.getArrayOfWritePointers();
    // The input fills the active channels only. The buffer is written through raw pointers
    // too: a view left marked clear would skip the input's next clear.
    auto& storeView = storeViews[(std::size_t) active - 1];
    storeView.getWritePointer (0);
    int done = 0;

    if (isInStep() && channels == active)
    {
        // In step with the input every weight is 0: the held input comes out first, the rest
        // is read straight into the output, and the look-ahead of two is topped up after, so
        // the input is read in the same order and amounts as through the buffer.
        const int fromStore = std::min (held, n);
        float* destination[maxChannels] {};

        for (int channel = 0; channel < channels; ++channel)
            destination[channel] = info.buffer->getWritePointer (channel, info.startSample);

        takeHeld (destination, fromStore);

        if (n > fromStore)
        {
            juce::AudioBuffer<float> direct (info.buffer->getArrayOfWritePointers(), channels, info.startSample + fromStore, n - fromStore);
            input->getNextAudioBlock (juce::AudioSourceChannelInfo (&direct, 0, n - fromStore));
        }

        if (held < 2)
        {
            input->getNextAudioBlock (juce::AudioSourceChannelInfo (&storeView, held, 2 - held));
            held = 2;
        }

        done = n;
    }

    while (done < n)
    {
        // Most blocks fit at once, which the product tells without a division. The read end
        // is not negative, so truncation is its floor.
        const double room = (double) capacity - 3.0 - subSampleOffset;
        const int fit = r <= 0.0 ? n : ((double) (n - done) * r < room - 1.0 ? n - done : (int) (room / r));
        const int m = std::min (n - done, std::max (1, fit));
        const int needed = std::min (capacity, (int) (subSampleOffset + m * r) + 2);

        if (held < needed)
        {
            juce::AudioSourceChannelInfo readInfo (&storeView, held, needed - held);
            input->getNextAudioBlock (readInfo);

            if (filterInput)
                applyFilter (store, active, held, needed - held);

            held = needed;
        }

        int base = 0;
        double offset = subSampleOffset;

        if (r == 1.0 && subSampleOffset == 0.0)
        {
            // In step with the input: every weight is 0, the interpolation a copy.
            for (int channel = 0; channel < channels; ++channel)
                std::copy_n (store[channel], m, info.buffer->getWritePointer (channel, info.startSample + done));

            base = channels > 0 ? m : 0;
            offset = 0.0;
        }
        else if (channels > 0)
        {
            // Channels holding the same input give the same output: computed once.
            const bool alike = channels == 2 && std::memcmp (store[0], store[1], sizeof (float) * (size_t) held) == 0;
            const int computed = alike ? 1 : channels;

            // Read positions in fixed point with 32 fraction bits, two to a vector: stepping
            // them is exact, and neither the index nor the weight waits on a conversion from
            // double. The ratio's rounding to 2^-32 keeps a block's positions well within 1e-6
            // of a sample; the position reached at the block's end is kept in double. An index
            // is held below the last buffered pair where a lane past the block's end (the last
            // four are computed whole) would pass it; positions only rise, so the last lane
            // tells whether any does.
            using namespace VectorMath;
            using Int64x2 = std::int64_t __attribute__ ((vector_size (16)));
            using UInt4 = std::uint32_t __attribute__ ((vector_size (16)));
            constexpr int chunk = 64;
            alignas (16) std::int32_t indices[chunk];
            alignas (16) float weights[chunk];
            const Int4 lastPair = splat ((std::int32_t) std::max (0, held - 2));
            const Float4 perUnit = splat (0x1p-31f);
            const std::int64_t start = toFixed (subSampleOffset);
            const Int64x2 advance = { 4 * fixedStep, 4 * fixedStep };
            Int64x2 early = { start, start + fixedStep }, late = { start + 2 * fixedStep, start + 3 * fixedStep };
            const int lanes = (m + 3) / 4 * 4;
            const bool passesLastPair = ((start + (std::int64_t) (lanes - 1) * fixedStep) >> 32) > held - 2;

            for (int first = 0; first < m; first += chunk)
            {
                const int count = std::min (chunk, m - first);

                for (int i = 0; i < count; i += 4)
                {
                    Int4 e, l;
                    std::memcpy (&e, &early, sizeof e);
                    std::memcpy (&l, &late, sizeof l);
                    const Int4 fraction = __builtin_shufflevector (e, l, 0, 2, 4, 6);
                    Int4 at = __builtin_shufflevector (e, l, 1, 3, 5, 7);
                    // The fraction's top 31 bits: SSE2 converts signed numbers only.
                    Float4 weight = __builtin_convertvector ((Int4) ((UInt4) fraction >> 1), Float4) * perUnit;

                    if (passesLastPair)
                    {
                        const Int4 whole = at;
                        at = whole > lastPair ? lastPair : whole;
                        weight += __builtin_convertvector (whole - at, Float4);
                    }

                    std::memcpy (indices + i, &at, sizeof at);
                    std::memcpy (weights + i, &weight, sizeof weight);
                    early += advance;
                    late += advance;
                }

                for (int channel = 0; channel < computed; ++channel)
                {
                    const float* in = store[channel];
                    float* out = info.buffer->getWritePointer (channel, info.startSample + done + first);
                    int i = 0;

                    // Four samples from each index in one load, the pairs dealt out by a
                    // transpose; the buffer has room for the two past its last pair.
                    if (held + 2 <= capacity)
                    {
                        for (; i + 4 <= count; i += 4)
                        {
                            Float4 v0, v1, v2, v3;
                            std::memcpy (&v0, in + indices[i], sizeof v0);
                            std::memcpy (&v1, in + indices[i + 1], sizeof v1);
                            std::memcpy (&v2, in + indices[i + 2], sizeof v2);
                            std::memcpy (&v3, in + indices[i + 3], sizeof v3);
                            const Float4 t0 = __builtin_shufflevector (v0, v1, 0, 4, 1, 5);
                            const Float4 t1 = __builtin_shufflevector (v2, v3, 0, 4, 1, 5);
                            const Float4 a = __builtin_shufflevector (t0, t1, 0, 1, 4, 5);
                            const Float4 b = __builtin_shufflevector (t0, t1, 2, 3, 6, 7);
                            Float4 w;
                            std::memcpy (&w, weights + i, sizeof w);
                            const Float4 y = a + w * (b - a);
                            std::memcpy (out + i, &y, sizeof y);
                        }
                    }

                    for (; i + 4 <= count; i += 4)
                    {
                        const Float4 a { in[indices[i]], in[indices[i + 1]], in[indices[i + 2]], in[indices[i + 3]] };
                        const Float4 b { in[indices[i] + 1], in[indices[i + 1] + 1], in[indices[i + 2] + 1], in[indices[i + 3] + 1] };
                        Float4 w;
                        std::memcpy (&w, weights + i, sizeof w);
                        const Float4 y = a + w * (b - a);
                        std::memcpy (out + i, &y, sizeof y);
                    }

                    for (; i < count; ++i)
                    {
                        const float a = in[indices[i]];
                        out[i] = a + weights[i] * (in[indices[i] + 1] - a);
                    }
                }

                if (alike)
                    std::copy_n (info.buffer->getReadPointer (0, info.startSample + done + first), count,
                                 info.buffer->getWritePointer (1, info.startSample + done + first));
            }

            const double advanced = subSampleOffset + (double) m * r;
            base = (int) advanced;
            offset = advanced - base;
        }

        if (channels == 0)
        {
            const double advanced = subSampleOffset + m * r;
            base = (int) std::floor (advanced);
            offset = advanced - base;
        }

        // Keep the unread input at the front.
        base = std::min (base, held);

        for (int channel = 0; channel < active; ++channel)
            moveToFront (store[channel], base, held, capacity);

        held -= base;
        subSampleOffset = offset;
        done += m;
    }

    if (r < 0.9999)
    {
        applyFilter (info.buffer->getArrayOfWritePointers(), channels, info.startSample, n);
    }
    else if (r <= 1.0001)
    {
        // Keep the filter's history on the signal, so that engaging it later does not click.
        for (int channel = 0; channel < channels; ++channel)
        {
            const float* out = info.buffer->getReadPointer (channel, info.startSample);
            keepHistory (channel, n > 1 ? out[n - 2] : out[n - 1], out[n - 1]);
        }
    }
}

void RealtimeResampler::takeHeld (float* const* destination, int count) noexcept
{
    count = std::clamp (count, 0, held);
    float* const* store = buffer.getArrayOfWritePointers();

    for (int channel = 0; channel < getActiveChannels(); ++channel)
    {
        std::copy_n (store[channel], count, destination[channel]);
        std::copy (store[channel] + count, store[channel] + held, store[channel]);
    }

    held -= count;
}

void RealtimeResampler::appendHeld (const float* const* values, int count) noexcept
{
    count = std::clamp (count, 0, buffer.getNumSamples() - held);
    float* const* store = buffer.getArrayOfWritePointers();

    for (int channel = 0; channel < getActiveChannels(); ++channel)
        std::copy_n (values[channel], count, store[channel] + held);

    held += count;
}

void RealtimeResampler::keepHistory (int channel, float beforeLast, float last) noexcept
{
    if (channel < 0 || channel >= maxChannels)
        return;

    auto& s = filterStates[(std::size_t) channel];
    s.x1 = s.y1 = last;
    s.x2 = s.y2 = beforeLast;
}
