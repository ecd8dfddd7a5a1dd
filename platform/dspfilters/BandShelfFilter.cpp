#include "platform/dspfilters/BandShelfFilter.h"

#include "engine/dsp/VectorMath.h"
#include "platform/dspfilters/LaneMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>
#include <numbers>
#include <type_traits>

namespace
{
using LaneMath::Double2;

// The design's steps, written once for a double and for the lanes of several chunks' designs:
// the same operations in the same order, so the same bits in each.
// A and 1 / A.
template <typename V>
VANTOR_LANES_INLINE void gainFactors (V gainDb, V& A, V& inverseA) noexcept
{
    LaneMath::expBoth (gainDb * (std::numbers::ln10 / 40.0), A, inverseA);
}

template <typename V>
VANTOR_LANES_INLINE V angleOf (V frequency, V sampleRate) noexcept
{
    return 2.0 * std::numbers::pi * frequency / sampleRate;
}

template <typename V>
VANTOR_LANES_INLINE V hyperbolicSine (V x) noexcept
{
    // Near 0 the difference of exponentials would cancel; there the series is exact enough.
    const V series = x * (1.0 + x * x * (1.0 / 6.0));

    if constexpr (std::is_same_v<V, double>)
        if (std::abs (x) < 1e-4)
            return series;

    V e, inverse;
    LaneMath::expBoth (x, e, inverse);
    return LaneMath::pick (LaneMath::absolute (x) < 1e-4, series, 0.5 * (e - inverse));
}

template <typename V>
VANTOR_LANES_INLINE V alphaOf (V bandwidth, V w0, V sinW0) noexcept
{
    return sinW0 * hyperbolicSine (std::numbers::ln2 / 2.0 * bandwidth * w0 / sinW0);
}

// b0, b1 (= a1), b2 and a2, normalised by a0.
template <typename V>
VANTOR_LANES_INLINE void normalised (V A, V inverseA, V alpha, V cosW0, V& b0, V& b1, V& b2, V& a2) noexcept
{
    const V a0 = 1.0 + alpha * inverseA;
    const V scale = 1.0 / a0;
    b0 = (1.0 + alpha * A) * scale;
    b1 = -2.0 * cosW0 * scale;
    b2 = (1.0 - alpha * A) * scale;
    a2 = (1.0 - alpha * inverseA) * scale;
}

bool designable (const BandShelfFilter::Parameters& p) noexcept
{
    return p.sampleRate > 2.0 && std::isfinite (p.frequency) && std::isfinite (p.gainDb) && std::isfinite (p.bandwidth);
}

// makeKernel's steps for the lanes of two designs.
VANTOR_LANES_INLINE void makeKernels (Double2 b0, Double2 a1, Double2 b2, Double2 a2, BandShelfFilter::Kernel& first,
                                      BandShelfFilter::Kernel& second) noexcept
{
    const Double2 h1 = -a1;
    const Double2 h2 = -a1 * h1 - a2;
    const Double2 h3 = -a1 * h2 - a2 * h1;
    const Double2 h4 = -a1 * h3 - a2 * h2;
    const Double2 q0 = -a2, q1 = -a2 * h1, q2 = -a2 * h2, q3 = -a2 * h3;
    const Double2 c0 = b0 - 1.0, c1 = a1 - a1, c2 = b2 - a2;

    for (int lane = 0; lane < 2; ++lane)
        (lane == 0 ? first : second) = { h1[lane], h2[lane], h3[lane], h4[lane], q0[lane], q1[lane], q2[lane], q3[lane], c0[lane], c1[lane], c2[lane] };
}

// Two designs side by side, each lane the scalar design's steps: their divisions, exponentials,
// sines and cosines overlap instead of waiting one on another. Both must be designable.
VANTOR_LANES_INLINE void designPairInLanes (const BandShelfFilter::Parameters& p, const BandShelfFilter::Parameters& q, BandShelfFilter::Coefficients& forP,
                                            BandShelfFilter::Coefficients& forQ, BandShelfFilter::Kernel& kernelP, BandShelfFilter::Kernel& kernelQ) noexcept
{
    const Double2 rate { p.sampleRate, q.sampleRate };
    const Double2 frequency { BandShelfFilter::clampFrequency (p.frequency, p.sampleRate), BandShelfFilter::clampFrequency (q.frequency, q.sampleRate) };
    const Double2 w0 = angleOf (frequency, rate);
    Double2 sinW0, cosW0;
    LaneMath::sinCos (w0, sinW0, cosW0);

    // gainFactors' and hyperbolicSine's exponentials in the lanes of one: A is not wanted
    // before alpha.
    const Double2 gainExponent = Double2 { p.gainDb, q.gainDb } * (std::numbers::ln10 / 40.0);
    const Double2 x = std::numbers::ln2 / 2.0 * Double2 { p.bandwidth, q.bandwidth } * w0 / sinW0;
    LaneMath::Double4 e, inverse;
    LaneMath::expBoth (__builtin_shufflevector (gainExponent, x, 0, 1, 2, 3), e, inverse);
    const Double2 A = __builtin_shufflevector (e, e, 0, 1), inverseA = __builtin_shufflevector (inverse, inverse, 0, 1);
    const Double2 series = x * (1.0 + x * x * (1.0 / 6.0));
    const Double2 sinh = LaneMath::pick (LaneMath::absolute (x) < 1e-4, series, 0.5 * (__builtin_shufflevector (e, e, 2, 3) - __builtin_shufflevector (inverse, inverse, 2, 3)));
    const Double2 alpha = sinW0 * sinh;

    Double2 b0, b1, b2, a2;
    normalised (A, inverseA, alpha, cosW0, b0, b1, b2, a2);
    forP = { b0[0], b1[0], b2[0], b1[0], a2[0] };
    forQ = { b0[1], b1[1], b2[1], b1[1], a2[1] };
    makeKernels (b0, b1, b2, a2, kernelP, kernelQ);
}

// The same steps in the three-operand instructions where the processor has them (no fused
// multiply-add: the bits stay those of the scalar design), which take fewer copies.
VANTOR_EIGHT_LANES void designPairEight (const BandShelfFilter::Parameters& p, const BandShelfFilter::Parameters& q, BandShelfFilter::Coefficients& forP,
                                         BandShelfFilter::Coefficients& forQ, BandShelfFilter::Kernel& kernelP, BandShelfFilter::Kernel& kernelQ) noexcept
{
    designPairInLanes (p, q, forP, forQ, kernelP, kernelQ);
}

void designPair (const BandShelfFilter::Parameters& p, const BandShelfFilter::Parameters& q, BandShelfFilter::Coefficients& forP,
                 BandShelfFilter::Coefficients& forQ, BandShelfFilter::Kernel& kernelP, BandShelfFilter::Kernel& kernelQ) noexcept
{
    if (VectorMath::runsEightLanes())
        designPairEight (p, q, forP, forQ, kernelP, kernelQ);
    else
        designPairInLanes (p, q, forP, forQ, kernelP, kernelQ);
}
} // namespace

double BandShelfFilter::clampFrequency (double frequency, double sampleRate) noexcept
{
    // Above half the rate the design folds over; at 0 Hz it divides by zero.
    return std::clamp (frequency, 1.0, 0.49 * sampleRate);
}

BandShelfFilter::Coefficients BandShelfFilter::design (const Parameters& p) noexcept
{
    DesignSteps fresh;
    return design (p, fresh);
}

BandShelfFilter::Coefficients BandShelfFilter::design (const Parameters& p, DesignSteps& steps) noexcept
{
    if (! designable (p))
        return {};

    const double frequency = clampFrequency (p.frequency, p.sampleRate);

    // Designed at every smoothing chunk while gliding: exp in place of pow and sinh, its own
    // exponentials, sine and cosine (inlined, and in lanes for designs made together), and
    // reciprocals off the chain of dependent steps give the same coefficients to a few units in
    // the last place.
    if (! (p.gainDb == steps.gainDb))
    {
        steps.gainDb = p.gainDb;
        gainFactors (p.gainDb, steps.A, steps.inverseA);
    }

    if (! (frequency == steps.frequency && p.sampleRate == steps.sampleRate))
    {
        steps.frequency = frequency;
        steps.sampleRate = p.sampleRate;
        steps.w0 = angleOf (frequency, p.sampleRate);
        LaneMath::sinCos (steps.w0, steps.sinW0, steps.cosW0);
        steps.bandwidth = DesignSteps::none; // the width's step takes w0
    }

    if (! (p.bandwidth == steps.bandwidth))
    {
        steps.bandwidth = p.bandwidth;
        steps.alpha = alphaOf (p.bandwidth, steps.w0, steps.sinW0);
    }

    Coefficients c;
    normalised (steps.A, steps.inverseA, steps.alpha, steps.cosW0, c.b0, c.b1, c.b2, c.a2);
    c.a1 = c.b1;
    return c;
}

std::complex<double> BandShelfFilter::response (const Coefficients& c, double frequency, double sampleRate) noexcept
{
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const std::complex<double> z1 = std::polar (1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
}

void BandShelfFilter::prepare (int channels, int smoothing) noexcept
{
    numChannels = std::clamp (channels, 1, maxChannels);
    smoothingSamples = std::max (0, smoothing);
    current = target = {};
    use ({}, makeKernel ({}));
    reset();
}

void BandShelfFilter::setParameters (const Parameters& parameters) noexcept
{
    if (! hasParameters || smoothingSamples == 0)
    {
        hasParameters = true;
        current = target = parameters;
        remaining = 0;
        chunkLeft = 0;
        ahead.numSamples = -1;
        const Coefficients designed = design (current, steps);
        use (designed, makeKernel (designed));
        return;
    }

    if (parameters == target)
        return;

    target = parameters;
    remaining = smoothingSamples;
    ahead.numSamples = -1;
}

void BandShelfFilter::reset() noexcept
{
    states.fill ({});
    ahead.numSamples = -1;
    remaining = 0;
    chunkLeft = 0;
    current = target;
    hasParameters = false;
}

namespace
{
// The next chunk of a glide: its length, and the parameters moved on to its end.
int glideChunk (BandShelfFilter::Parameters& current, const BandShelfFilter::Parameters& target, int& remaining) noexcept
{
    const int chunk = std::min (BandShelfFilter::smoothingChunk, remaining);
    const double fraction = (double) chunk / (double) remaining;
    // A setting that does not move (the rate, often the frequency or width) is taken as it is,
    // not through the division: the designs that take it need not wait for that.
    const auto glide = [fraction] (double from, double to) { return from == to ? from : from + (to - from) * fraction; };

    remaining -= chunk;

    if (remaining == 0)
    {
        current = target;
    }
    else
    {
        current.sampleRate = glide (current.sampleRate, target.sampleRate);
        current.frequency = glide (current.frequency, target.frequency);
        current.gainDb = glide (current.gainDb, target.gainDb);
        current.bandwidth = glide (current.bandwidth, target.bandwidth);
    }

    return chunk;
}
} // namespace

void BandShelfFilter::designAhead (int numSamples) noexcept
{
    ahead.numSamples = -1;
    ahead.chunks = 0;
    // The glide moves on in locals: copied from the fields just written, the settings would wait
    // for the stores.
    Parameters at = current;
    int left = remaining;
    auto& ends = ahead.ends;

    for (int done = std::min (chunkLeft, numSamples); left > 0 && done < numSamples;)
    {
        // A glide longer than the chunks kept here designs the rest as it goes.
        if (ahead.chunks == Ahead::maxChunks)
            return;

        const int chunk = glideChunk (at, target, left);
        ahead.lengths[(std::size_t) ahead.chunks] = chunk;
        ends[(std::size_t) ahead.chunks] = at;
        ++ahead.chunks;
        done += chunk;
    }

    ahead.current = at;
    ahead.remaining = left;

    int i = 0;

    for (; i + 2 <= ahead.chunks; i += 2)
    {
        const auto& p = ends[(std::size_t) i];
        const auto& q = ends[(std::size_t) i + 1];

        if (designable (p) && designable (q))
        {
            designPair (p, q, ahead.coefficients[(std::size_t) i], ahead.coefficients[(std::size_t) i + 1], ahead.kernels[(std::size_t) i],
                        ahead.kernels[(std::size_t) i + 1]);
            continue;
        }

        for (int j = i; j < i + 2; ++j)
        {
            ahead.coefficients[(std::size_t) j] = design (ends[(std::size_t) j], steps);
            ahead.kernels[(std::size_t) j] = makeKernel (ahead.coefficients[(std::size_t) j]);
        }
    }

    if (i < ahead.chunks)
    {
        ahead.coefficients[(std::size_t) i] = design (ends[(std::size_t) i], steps);
        ahead.kernels[(std::size_t) i] = makeKernel (ahead.coefficients[(std::size_t) i]);
    }

    ahead.numSamples = numSamples;
}

void BandShelfFilter::use (const Coefficients& designed, const Kernel& made) noexcept
{
    coefficients = designed;
    kernel = made;
}

void BandShelfFilter::process (int numSamples, float* const* channels, int channelCount) noexcept
{
    channelCount = std::min (channelCount, numChannels);

    if (numSamples <= 0)
    {
        ahead.numSamples = -1;
        return;
    }

    // The chunk in progress goes on with the kernel it has, and the chunks designed ahead (with
    // the rest of the call where the glide ends in it) follow in one run: their state stays in
    // registers from one to the next.
    std::array<Segment, Ahead::maxChunks + 2> segments;
    int numSegments = 0;
    int done = std::min (chunkLeft, numSamples);
    chunkLeft -= done;

    if (done > 0)
        segments[(std::size_t) numSegments++] = { done, &kernel };

    const bool designedAhead = ahead.numSamples == numSamples;
    ahead.numSamples = -1;

    if (designedAhead)
    {
        for (int i = 0; i < ahead.chunks; ++i)
        {
            // A chunk that passes the end of this call goes on in the next.
            const int length = ahead.lengths[(std::size_t) i];
            const int count = std::min (length, numSamples - done);
            segments[(std::size_t) numSegments++] = { count, &ahead.kernels[(std::size_t) i] };
            chunkLeft = length - count;
            done += count;
        }

        current = ahead.current;
        remaining = ahead.remaining;

        if (remaining == 0 && done < numSamples)
        {
            segments[(std::size_t) numSegments++] = { numSamples - done, ahead.chunks > 0 ? &ahead.kernels[(std::size_t) ahead.chunks - 1] : &kernel };
            done = numSamples;
        }
    }

    runSegments (segments.data(), numSegments, channels, channelCount);

    if (designedAhead && ahead.chunks > 0)
        use (ahead.coefficients[(std::size_t) ahead.chunks - 1], ahead.kernels[(std::size_t) ahead.chunks - 1]);

    while (remaining > 0 && done < numSamples)
    {
        const int chunk = glideChunk (current, target, remaining);
        const Coefficients designed = design (current, steps);
        use (designed, makeKernel (designed));
        const int count = std::min (chunk, numSamples - done);
        run (done, count, channels, channelCount, kernel);
        chunkLeft = chunk - count;
        done += count;
    }

    if (done < numSamples)
        run (done, numSamples - done, channels, channelCount, kernel);
}

namespace
{
using Kernel = BandShelfFilter::Kernel;
// V is a double (one channel) or a pair of them (two channels, one per lane): every lane goes
// through the same operations, so a channel's result does not depend on the other.
template <bool withC1, typename V>
inline void step4 (const Kernel& k, V& x0, V& x1, V& x2, V& x3, V& w1, V& w2) noexcept
{
    const V u1 = x1 + k.h1 * x0;
    const V u2 = (x2 + k.h1 * x1) + k.h2 * x0;
    const V u3 = ((x3 + k.h1 * x2) + k.h2 * x1) + k.h3 * x0;

    const V v0 = x0 + (k.h1 * w1 + k.q0 * w2);
    const V v1 = u1 + (k.h2 * w1 + k.q1 * w2);
    const V v2 = u2 + (k.h3 * w1 + k.q2 * w2);
    const V v3 = u3 + (k.h4 * w1 + k.q3 * w2);

    if constexpr (withC1)
    {
        x0 = x0 + ((k.c0 * v0 + k.c2 * w2) + k.c1 * w1);
        x1 = x1 + ((k.c0 * v1 + k.c2 * w1) + k.c1 * v0);
        x2 = x2 + ((k.c0 * v2 + k.c2 * v0) + k.c1 * v1);
        x3 = x3 + ((k.c0 * v3 + k.c2 * v1) + k.c1 * v2);
    }
    else
    {
        x0 = x0 + (k.c0 * v0 + k.c2 * w2);
        x1 = x1 + (k.c0 * v1 + k.c2 * w1);
        x2 = x2 + (k.c0 * v2 + k.c2 * v0);
        x3 = x3 + (k.c0 * v3 + k.c2 * v1);
    }

    w2 = v2;
    w1 = v3;
}

template <bool withC1, typename V>
inline V tick (const Kernel& k, V x, V& w1, V& w2) noexcept
{
    const V w = x + (k.h1 * w1 + k.q0 * w2);
    V y = x + (k.c0 * w + k.c2 * w2);

    if constexpr (withC1)
        y = x + ((k.c0 * w + k.c2 * w2) + k.c1 * w1);

    w2 = w1;
    w1 = w;
    return y;
}

template <bool withC1>
void runMono (const Kernel& k, float* samples, int count, double& w1, double& w2) noexcept
{
    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        double x0 = samples[i], x1 = samples[i + 1], x2 = samples[i + 2], x3 = samples[i + 3];
        step4<withC1> (k, x0, x1, x2, x3, w1, w2);
        samples[i] = (float) x0;
        samples[i + 1] = (float) x1;
        samples[i + 2] = (float) x2;
        samples[i + 3] = (float) x3;
    }

    for (; i < count; ++i)
        samples[i] = (float) tick<withC1> (k, (double) samples[i], w1, w2);
}

template <bool withC1>
void runStereo (const Kernel& k, float* left, float* right, int count, __m128d& w1, __m128d& w2) noexcept
{
    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        const __m128 l = _mm_loadu_ps (left + i), r = _mm_loadu_ps (right + i);
        const __m128 lo = _mm_unpacklo_ps (l, r), hi = _mm_unpackhi_ps (l, r); // l0 r0 l1 r1, l2 r2 l3 r3
        __m128d x0 = _mm_cvtps_pd (lo), x1 = _mm_cvtps_pd (_mm_movehl_ps (lo, lo));
        __m128d x2 = _mm_cvtps_pd (hi), x3 = _mm_cvtps_pd (_mm_movehl_ps (hi, hi));

        step4<withC1> (k, x0, x1, x2, x3, w1, w2);

        const __m128 y01 = _mm_movelh_ps (_mm_cvtpd_ps (x0), _mm_cvtpd_ps (x1));
        const __m128 y23 = _mm_movelh_ps (_mm_cvtpd_ps (x2), _mm_cvtpd_ps (x3));
        _mm_storeu_ps (left + i, _mm_shuffle_ps (y01, y23, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (right + i, _mm_shuffle_ps (y01, y23, _MM_SHUFFLE (3, 1, 3, 1)));
    }

    for (; i < count; ++i)
    {
        const __m128d y = tick<withC1> (k, _mm_set_pd ((double) right[i], (double) left[i]), w1, w2);
        left[i] = (float) y[0];
        right[i] = (float) y[1];
    }
}

// The eight-lane types pass only between functions that always inline into one built for AVX2:
// the calling convention the compiler warns of is never used.
#if defined(__GNUC__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

typedef double Double4 __attribute__ ((vector_size (32)));

// runMono with the four samples of a step in the lanes of one vector: each lane takes the
// products and sums the scalar step takes, in its order, so the results are the same bit for
// bit. A term a lane lacks (an input before the block) is left out by a blend, not added as 0.
template <bool withC1>
VANTOR_LANES_INLINE void runMonoWide (const Kernel& k, float* samples, int count, double& w1, double& w2) noexcept
{
    // No lambdas here: a lambda's body is built for the baseline set whatever its caller's.
    const Double4 none {};
    const Double4 h1 = none + k.h1, h2 = none + k.h2, h3 = none + k.h3;
    const Double4 fromW1 = { k.h1, k.h2, k.h3, k.h4 }, fromW2 = { k.q0, k.q1, k.q2, k.q3 };
    const Double4 c0 = none + k.c0, c1 = none + k.c1, c2 = none + k.c2;
    // The state stays in the lanes of the last step (w2, w1 in the top two): through the
    // references, or a scalar taken out and spread again, each step would wait the longer.
    Double4 last { 0.0, 0.0, w2, w1 };
    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        VectorMath::Float4 in;
        std::memcpy (&in, samples + i, sizeof in);
        const Double4 x = __builtin_convertvector (in, Double4);
        // u: x, then the earlier inputs' terms in the scalar order.
        Double4 u = x;
        u = __builtin_shufflevector (u, u + h1 * __builtin_shufflevector (none, x, 0, 4, 5, 6), 0, 5, 6, 7);
        u = __builtin_shufflevector (u, u + h2 * __builtin_shufflevector (none, x, 0, 0, 4, 5), 0, 1, 6, 7);
        u = __builtin_shufflevector (u, u + h3 * __builtin_shufflevector (none, x, 0, 0, 0, 4), 0, 1, 2, 7);

        const Double4 v = u + (fromW1 * __builtin_shufflevector (last, last, 3, 3, 3, 3) + fromW2 * __builtin_shufflevector (last, last, 2, 2, 2, 2));
        const Double4 twoBack = __builtin_shufflevector (last, v, 2, 3, 4, 5); // w2 w1 v0 v1
        const Double4 oneBack = __builtin_shufflevector (last, v, 3, 4, 5, 6); // w1 v0 v1 v2

        Double4 y;
        if constexpr (withC1)
            y = x + ((c0 * v + c2 * twoBack) + c1 * oneBack);
        else
            y = x + (c0 * v + c2 * twoBack);

        const VectorMath::Float4 out = __builtin_convertvector (y, VectorMath::Float4);
        std::memcpy (samples + i, &out, sizeof out);
        last = v;
    }

    double one = last[3], two = last[2];

    for (; i < count; ++i)
        samples[i] = (float) tick<withC1> (k, (double) samples[i], one, two);

    w1 = one;
    w2 = two;
}

VANTOR_EIGHT_LANES void runMonoEight (const Kernel& k, bool withC1, float* samples, int count, double& w1, double& w2) noexcept
{
    if (withC1)
        runMonoWide<true> (k, samples, count, w1, w2);
    else
        runMonoWide<false> (k, samples, count, w1, w2);
}

// runStereo<false> with two samples of both channels in each vector of four: every lane takes
// the products and sums of the two-lane step in its order, so the results are the same bit for
// bit. A term a lane lacks is left out by a blend, not added as 0. The state vector holds w2, w1.
// The band shelf's design has b1 = a1; a kernel without it keeps the two-lane steps.
VANTOR_EIGHT_LANES void runStereoEight (const Kernel& k, float* left, float* right, int count, __m128d& w1, __m128d& w2) noexcept
{
    const __m256d h1 = _mm256_set1_pd (k.h1), h2 = _mm256_set1_pd (k.h2), h3 = _mm256_set1_pd (k.h3);
    const __m256d firstFromW1 = _mm256_setr_pd (k.h1, k.h1, k.h2, k.h2), firstFromW2 = _mm256_setr_pd (k.q0, k.q0, k.q1, k.q1);
    const __m256d laterFromW1 = _mm256_setr_pd (k.h3, k.h3, k.h4, k.h4), laterFromW2 = _mm256_setr_pd (k.q2, k.q2, k.q3, k.q3);
    const __m256d c0 = _mm256_set1_pd (k.c0), c2 = _mm256_set1_pd (k.c2);
    __m256d state = _mm256_set_m128d (w1, w2);
    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        const __m128 l = _mm_loadu_ps (left + i), r = _mm_loadu_ps (right + i);
        const __m256d x01 = _mm256_cvtps_pd (_mm_unpacklo_ps (l, r)); // x0 x1, each left and right
        const __m256d x23 = _mm256_cvtps_pd (_mm_unpackhi_ps (l, r));
        const __m256d x00 = _mm256_permute2f128_pd (x01, x01, 0x00);
        const __m256d x12 = _mm256_permute2f128_pd (x01, x23, 0x21);

        const __m256d u01 = _mm256_blend_pd (x01, _mm256_add_pd (x01, _mm256_mul_pd (h1, x00)), 0b1100);
        __m256d u23 = _mm256_add_pd (_mm256_add_pd (x23, _mm256_mul_pd (h1, x12)), _mm256_mul_pd (h2, x01));
        u23 = _mm256_blend_pd (u23, _mm256_add_pd (u23, _mm256_mul_pd (h3, x00)), 0b1100);

        const __m256d oneBack = _mm256_permute2f128_pd (state, state, 0x11), twoBack = _mm256_permute2f128_pd (state, state, 0x00);
        const __m256d v01 = _mm256_add_pd (u01, _mm256_add_pd (_mm256_mul_pd (firstFromW1, oneBack), _mm256_mul_pd (firstFromW2, twoBack)));
        const __m256d v23 = _mm256_add_pd (u23, _mm256_add_pd (_mm256_mul_pd (laterFromW1, oneBack), _mm256_mul_pd (laterFromW2, twoBack)));

        // w2 w1 before the first two outputs, v0 v1 before the last two.
        const __m256d y01 = _mm256_add_pd (_mm256_mul_pd (c0, v01), _mm256_mul_pd (c2, state));
        const __m256d y23 = _mm256_add_pd (_mm256_mul_pd (c0, v23), _mm256_mul_pd (c2, v01));
        const __m128 out01 = _mm256_cvtpd_ps (_mm256_add_pd (x01, y01)), out23 = _mm256_cvtpd_ps (_mm256_add_pd (x23, y23));
        _mm_storeu_ps (left + i, _mm_shuffle_ps (out01, out23, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (right + i, _mm_shuffle_ps (out01, out23, _MM_SHUFFLE (3, 1, 3, 1)));
        state = v23;
    }

    w2 = _mm256_castpd256_pd128 (state);
    w1 = _mm256_extractf128_pd (state, 1);

    // Fewer than four left: the two-lane steps' own tail.
    runStereo<false> (k, left + i, right + i, count - i, w1, w2);
}

void flush (double& v) noexcept
{
    // Keep a decaying tail out of the denormal range.
    if (std::abs (v) < 1e-15)
        v = 0.0;
}

// runMonoEight over a call's segments, each with its kernel, flushed after each as run does.
VANTOR_EIGHT_LANES void runMonoEightSegments (const BandShelfFilter::Segment* segments, int numSegments, float* samples, double& w1, double& w2) noexcept
{
    double one = w1, two = w2;

    for (int i = 0; i < numSegments; ++i)
    {
        const Kernel& k = *segments[i].kernel;
        const int count = std::max (0, segments[i].count);

        if (k.c1 != 0.0)
            runMonoWide<true> (k, samples, count, one, two);
        else
            runMonoWide<false> (k, samples, count, one, two);

        flush (one);
        flush (two);
        samples += count;
    }

    w1 = one;
    w2 = two;
}
} // namespace

void BandShelfFilter::runSegments (const Segment* segments, int numSegments, float* const* channels, int channelCount) noexcept
{
    if (numSegments == 0)
        return;

    if (channelCount == 1 && eightLanes && VectorMath::runsEightLanes())
    {
        runMonoEightSegments (segments, numSegments, channels[0], states[0].w1, states[0].w2);
        return;
    }

    for (int i = 0, start = 0; i < numSegments; start += segments[i].count, ++i)
        run (start, segments[i].count, channels, channelCount, *segments[i].kernel);
}

// The direct form II recursion w[n] = x[n] - a1 w[n-1] - a2 w[n-2] taken four samples at a
// time: each w[n..n+3] is a sum of independent products of the two previous w and the inputs,
// so that only the last two wait on the block before. The output comes from the identity
// y = x + (b0 - 1) w + (b1 - a1) w[n-1] + (b2 - a2) w[n-2], which the design's b1 = a1 shortens.
BandShelfFilter::Kernel BandShelfFilter::makeKernel (const Coefficients& c) noexcept
{
    Kernel k;
    k.h1 = -c.a1;
    k.h2 = -c.a1 * k.h1 - c.a2;
    k.h3 = -c.a1 * k.h2 - c.a2 * k.h1;
    k.h4 = -c.a1 * k.h3 - c.a2 * k.h2;
    k.q0 = -c.a2;
    k.q1 = -c.a2 * k.h1;
    k.q2 = -c.a2 * k.h2;
    k.q3 = -c.a2 * k.h3;
    k.c0 = c.b0 - 1.0;
    k.c1 = c.b1 - c.a1;
    k.c2 = c.b2 - c.a2;
    return k;
}

void BandShelfFilter::run (int start, int count, float* const* channels, int channelCount, const Kernel& k) noexcept
{
    count = std::max (0, count);

    // A mono sample fills both channels alike: filtered once, the result is the same bit for bit.
    if (channelCount == 2 && std::memcmp (&states[0], &states[1], sizeof (State)) == 0
        && std::memcmp (channels[0] + start, channels[1] + start, sizeof (float) * (size_t) count) == 0)
    {
        run (start, count, channels, 1, k);
        std::copy_n (channels[0] + start, count, channels[1] + start);
        states[1] = states[0];
        return;
    }

    const bool withC1 = k.c1 != 0.0;

    if (channelCount == 2)
    {
        __m128d w1 = _mm_set_pd (states[1].w1, states[0].w1);
        __m128d w2 = _mm_set_pd (states[1].w2, states[0].w2);

        if (eightLanes && ! withC1 && VectorMath::runsEightLanes())
            runStereoEight (k, channels[0] + start, channels[1] + start, count, w1, w2);
        else if (withC1)
            runStereo<true> (k, channels[0] + start, channels[1] + start, count, w1, w2);
        else
            runStereo<false> (k, channels[0] + start, channels[1] + start, count, w1, w2);

        states[0] = { w1[0], w2[0] };
        states[1] = { w1[1], w2[1] };
    }
    else
    {
        for (int channel = 0; channel < channelCount; ++channel)
        {
            State& s = states[(std::size_t) channel];

            if (eightLanes && VectorMath::runsEightLanes())
            {
                runMonoEight (k, withC1, channels[channel] + start, count, s.w1, s.w2);
                continue;
            }

            if (withC1)
                runMono<true> (k, channels[channel] + start, count, s.w1, s.w2);
            else
                runMono<false> (k, channels[channel] + start, count, s.w1, s.w2);
        }
    }

    for (int channel = 0; channel < channelCount; ++channel)
    {
        flush (states[(std::size_t) channel].w1);
        flush (states[(std::size_t) channel].w2);
    }
}
