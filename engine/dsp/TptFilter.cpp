#include "engine/dsp/TptFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__x86_64__) && defined(__GNUC__)
 #include <immintrin.h>
#endif

using VectorMath::Float4;
using VectorMath::Int4;

namespace
{
double prewarp (double x) noexcept
{
    // Designed at every update while the tone glides: a polynomial on [0, pi/4] and the
    // reciprocal of its value at pi/2 - x above, within 2e-8 of the library's tan, which
    // single-precision coefficients cannot tell apart by more than their last bit.
    if (! (x >= 0.0 && x < std::numbers::pi / 2))
        return std::tan (x);

    const bool above = x > std::numbers::pi / 4;
    const double r = above ? std::numbers::pi / 2 - x : x;
    const double z = r * r;
    const double p = ((((9.38540185543e-3 * z + 3.11992232697e-3) * z + 2.44301354525e-2) * z + 5.34112807005e-2) * z + 1.33387994085e-1) * z
                   + 3.33331568548e-1;
    const double t = p * z * r + r;
    return above ? 1.0 / t : t;
}
} // namespace

TptFilter::Coefficients TptFilter::design (double sampleRate, float frequency) noexcept
{
    Coefficients c;
    c.g = (float) prewarp (std::numbers::pi * frequency / sampleRate);
    c.R2 = (float) (1.0 / (float) (1.0 / std::numbers::sqrt2));
    c.h = (float) (1.0 / (1.0 + (double) c.R2 * c.g + (double) c.g * c.g));
    return c;
}

void TptFilter::prepareBlock() noexcept
{
    const double g = coefficients.g, R2 = coefficients.R2, h = coefficients.h;

    // One sample as rows over (s1, s2, x), from the recursion:
    // high = (x - R2 s1 - g s1 - s2) h, band = g high + s1, low = g band + s2,
    // s1' = g high + band, s2' = g band + low.
    struct Row
    {
        double s1, s2, x;
    };
    const Row high { -h * (R2 + g), -h, h };
    const Row band { g * high.s1 + 1.0, g * high.s2, g * high.x };
    const Row low { g * band.s1, g * band.s2 + 1.0, g * band.x };
    const Row out = type == Type::lowPass ? low : type == Type::bandPass ? band : high;

    // s' = s + M s + B x. Powers of A = I + M are kept as A^k - I, whose entries are small
    // for a low cutoff and would lose their digits next to the 1 on the diagonal.
    struct Matrix
    {
        double a, b, c, d; // [[a, b], [c, d]]
    };
    const Matrix M { 2.0 * g * high.s1, 2.0 * g * high.s2, 2.0 * g * band.s1, 2.0 * g * band.s2 };
    const auto grow = [] (const Matrix& n) { // (I + n)^2 - I
        return Matrix { 2.0 * n.a + (n.a * n.a + n.b * n.c), 2.0 * n.b + (n.a * n.b + n.b * n.d),
                        2.0 * n.c + (n.c * n.a + n.d * n.c), 2.0 * n.d + (n.c * n.b + n.d * n.d) };
    };
    const Matrix D = grow (grow (M)); // A^4 - I

    // A^(3-j) B, the state four samples on from x[j] (written out: arrays here would go
    // through memory at every coefficient change).
    const auto times = [&M] (double u, double v, double& ru, double& rv) { // (I + M) (u, v)
        ru = u + (M.a * u + M.b * v);
        rv = v + (M.c * u + M.d * v);
    };
    const double k3u = 2.0 * g * high.x, k3v = 2.0 * g * band.x;
    double k2u, k2v, k1u, k1v, k0u, k0v;
    times (k3u, k3v, k2u, k2v);
    times (k2u, k2v, k1u, k1v);
    times (k1u, k1v, k0u, k0v);

    // C A^k, output k from the state; C A^(k-1) B, output k from the input k samples back.
    const auto timesRow = [&M] (double u, double v, double& ru, double& rv) { // (u, v) (I + M)
        ru = u + (u * M.a + v * M.c);
        rv = v + (u * M.b + v * M.d);
    };
    const double r0u = out.s1, r0v = out.s2;
    double r1u, r1v, r2u, r2v, r3u, r3v;
    timesRow (r0u, r0v, r1u, r1v);
    timesRow (r1u, r1v, r2u, r2v);
    timesRow (r2u, r2v, r3u, r3v);

    const float m0 = (float) out.x;
    const float m1 = (float) (r0u * k3u + r0v * k3v);
    const float m2 = (float) (r1u * k3u + r1v * k3v);
    const float m3 = (float) (r2u * k3u + r2v * k3v);

    block.fromS1 = Float4 { (float) r0u, (float) r1u, (float) r2u, (float) r3u };
    block.fromS2 = Float4 { (float) r0v, (float) r1v, (float) r2v, (float) r3v };
    block.fromX[0] = Float4 { m0, m1, m2, m3 };
    block.fromX[1] = Float4 { 0.0f, m0, m1, m2 };
    block.fromX[2] = Float4 { 0.0f, 0.0f, m0, m1 };
    block.fromX[3] = Float4 { 0.0f, 0.0f, 0.0f, m0 };

    const auto pair = [] (double u, double v) { return Float4 { (float) u, (float) v, (float) u, (float) v }; };
    block.stateFromX[0] = pair (k0u, k0v);
    block.stateFromX[1] = pair (k1u, k1v);
    block.stateFromX[2] = pair (k2u, k2v);
    block.stateFromX[3] = pair (k3u, k3v);
    block.stepS1 = pair (D.a, D.c);
    block.stepS2 = pair (D.b, D.d);
    blockReady = true;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The 256-bit values pass only between functions that always inline into one built for AVX2.
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
// (I + n)^2 - I for n = [[a, b], [c, d]] in the lanes (a, b, c, d): grow in prepareBlock, each
// entry by its products and sums in their order.
VANTOR_EIGHT_LANES VANTOR_LANES_INLINE __m256d grown (__m256d n) noexcept
{
    const __m256d aacc = _mm256_movedup_pd (n), abab = _mm256_permute2f128_pd (n, n, 0x00);
    const __m256d bbdd = _mm256_permute_pd (n, 0xf), cdcd = _mm256_permute2f128_pd (n, n, 0x11);
    return _mm256_add_pd (_mm256_mul_pd (_mm256_set1_pd (2.0), n), _mm256_add_pd (_mm256_mul_pd (aacc, abab), _mm256_mul_pd (bbdd, cdcd)));
}

// One step of both chains in prepareBlock: lanes (u, v) of times and (u, v) of timesRow, with
// fromState (M.a, M.c, M.a, M.b) and fromOther (M.b, M.d, M.c, M.d).
VANTOR_EIGHT_LANES VANTOR_LANES_INLINE __m256d stepped (__m256d x, __m256d fromState, __m256d fromOther) noexcept
{
    return _mm256_add_pd (x, _mm256_add_pd (_mm256_mul_pd (fromState, _mm256_movedup_pd (x)), _mm256_mul_pd (fromOther, _mm256_permute_pd (x, 0xf))));
}

// (float) v[0], (float) v[1], (float) v[0], (float) v[1].
VANTOR_EIGHT_LANES VANTOR_LANES_INLINE Float4 firstPairTwice (__m256d v) noexcept
{
    const Float4 f = (Float4) _mm256_cvtpd_ps (v);
    return __builtin_shufflevector (f, f, 0, 1, 0, 1);
}
} // namespace

// prepareBlock with its independent products side by side in lanes of doubles: each value takes
// the same products and sums in the same order and rounds to float alike, so the block is the
// same bit for bit.
VANTOR_EIGHT_LANES void TptFilter::prepareBlockWide() noexcept
{
    const double g = coefficients.g, R2 = coefficients.R2, h = coefficients.h;
    const __m256d gs = _mm256_set1_pd (g);

    // The rows in the lanes (s1, s2, x, unused). Adding -0 leaves a value as it is, a zero's sign
    // included, so only the diagonal's 1 changes anything.
    const __m256d high = _mm256_setr_pd (-h * (R2 + g), -h, h, 0.0);
    const __m256d band = _mm256_add_pd (_mm256_mul_pd (gs, high), _mm256_setr_pd (1.0, -0.0, -0.0, -0.0));
    const __m256d out = type == Type::highPass ? high
                      : type == Type::bandPass ? band
                                               : _mm256_add_pd (_mm256_mul_pd (gs, band), _mm256_setr_pd (-0.0, 1.0, -0.0, -0.0));

    const __m256d M = _mm256_mul_pd (_mm256_set1_pd (2.0 * g), _mm256_permute2f128_pd (high, band, 0x20));
    const __m256d D = grown (grown (M));

    // Lanes (k u, k v, r u, r v): k3 = 2 g (high.x, band.x) and r0 = (out.s1, out.s2) on, as
    // v0 = (k3, r0), v1 = (k2, r1), v2 = (k1, r2), v3 = (k0, r3).
    const __m256d fromState = _mm256_permute4x64_pd (M, 0x48), fromOther = _mm256_permute4x64_pd (M, 0xed);
    const __m256d first = _mm256_permute2f128_pd (_mm256_unpacklo_pd (high, band), out, 0x21); // high.x band.x out.s1 out.s2
    const __m256d v0 = _mm256_mul_pd (first, _mm256_setr_pd (2.0 * g, 2.0 * g, 1.0, 1.0));
    const __m256d v1 = stepped (v0, fromState, fromOther);
    const __m256d v2 = stepped (v1, fromState, fromOther);
    const __m256d v3 = stepped (v2, fromState, fromOther);

    // (r0 u, r1 u, r2 u, r3 u) and the same of v, then m1 to m3 as their products with k3.
    const __m256d low01 = _mm256_unpacklo_pd (v0, v1), low23 = _mm256_unpacklo_pd (v2, v3);
    const __m256d high01 = _mm256_unpackhi_pd (v0, v1), high23 = _mm256_unpackhi_pd (v2, v3);
    const __m256d ru = _mm256_permute2f128_pd (low01, low23, 0x31), rv = _mm256_permute2f128_pd (high01, high23, 0x31);
    const __m256d m = _mm256_add_pd (_mm256_mul_pd (ru, _mm256_permute4x64_pd (v0, 0x00)), _mm256_mul_pd (rv, _mm256_permute4x64_pd (v0, 0x55)));

    const Float4 outs = (Float4) _mm256_cvtpd_ps (out), ms = (Float4) _mm256_cvtpd_ps (m), zero {};
    const Float4 fromX0 = __builtin_shufflevector (outs, ms, 2, 4, 5, 6); // m0 = (float) out.x
    block.fromS1 = (Float4) _mm256_cvtpd_ps (ru);
    block.fromS2 = (Float4) _mm256_cvtpd_ps (rv);
    block.fromX[0] = fromX0;
    block.fromX[1] = __builtin_shufflevector (zero, fromX0, 0, 4, 5, 6);
    block.fromX[2] = __builtin_shufflevector (zero, fromX0, 0, 1, 4, 5);
    block.fromX[3] = __builtin_shufflevector (zero, fromX0, 0, 1, 2, 4);

    block.stateFromX[0] = firstPairTwice (v3);
    block.stateFromX[1] = firstPairTwice (v2);
    block.stateFromX[2] = firstPairTwice (v1);
    block.stateFromX[3] = firstPairTwice (v0);

    const Float4 d = (Float4) _mm256_cvtpd_ps (D);
    block.stepS1 = __builtin_shufflevector (d, d, 0, 2, 0, 2);
    block.stepS2 = __builtin_shufflevector (d, d, 1, 3, 1, 3);
    blockReady = true;
}

 #pragma GCC diagnostic pop
#endif

inline Float4 TptFilter::step (const Block& b, Float4 x, Float4& s) noexcept
{
    const Float4 x0 = __builtin_shufflevector (x, x, 0, 0, 0, 0);
    const Float4 x1 = __builtin_shufflevector (x, x, 1, 1, 1, 1);
    const Float4 x2 = __builtin_shufflevector (x, x, 2, 2, 2, 2);
    const Float4 x3 = __builtin_shufflevector (x, x, 3, 3, 3, 3);
    const Float4 s1 = __builtin_shufflevector (s, s, 0, 0, 0, 0);
    const Float4 s2 = __builtin_shufflevector (s, s, 1, 1, 1, 1);

    const Float4 y = ((b.fromX[0] * x0 + b.fromX[1] * x1) + (b.fromX[2] * x2 + b.fromX[3] * x3)) + (b.fromS1 * s1 + b.fromS2 * s2);

    // Only this update waits on the previous block.
    const Float4 input = (b.stateFromX[0] * x0 + b.stateFromX[1] * x1) + (b.stateFromX[2] * x2 + b.stateFromX[3] * x3);
    s = (s + input) + (b.stepS1 * s1 + b.stepS2 * s2);
    return y;
}

float TptFilter::tick (float x, State& state) const noexcept
{
    // In double: near half the rate the single-precision recursion loses digits the blocks keep.
    const double g = coefficients.g, R2 = coefficients.R2, h = coefficients.h;
    const double s1 = state.s1, s2 = state.s2;
    const double high = (x - s1 * R2 - s1 * g - s2) * h;
    const double band = high * g + s1;
    const double low = band * g + s2;
    state.s1 = (float) (high * g + band);
    state.s2 = (float) (band * g + low);

    switch (type)
    {
        case Type::lowPass:  return (float) low;
        case Type::bandPass: return (float) band;
        case Type::highPass: break;
    }

    return (float) high;
}

// The filters in turn over each channel. Whole blocks of four, then the rest sample by sample;
// every channel goes through the same operations, so a channel's result does not depend on
// which others run beside it.
template <int numFilters, int numChannels>
void TptFilter::run (TptFilter* const* filters, float* const* channels, int start, int count) noexcept
{
    static_assert (numFilters >= 1 && numFilters <= 2 && numChannels >= 1 && numChannels <= 2);

    // Written out rather than looped over, so that the states stay in registers.
    TptFilter& a = *filters[0];
    TptFilter& b = *filters[numFilters - 1];
    const auto load = [] (const State& st) { return Float4 { st.s1, st.s2, st.s1, st.s2 }; };
    Float4 a0 = load (a.states[0]), a1 = load (a.states[1]);
    Float4 b0 = load (b.states[0]), b1 = load (b.states[1]);
    float* left = channels[0] + start;
    float* right = channels[numChannels - 1] + start;
    const int whole = count & ~3;

    for (int i = 0; i < whole; i += 4)
    {
        Float4 l, r;
        std::memcpy (&l, left + i, sizeof l);
        l = step (a.block, l, a0);
        if constexpr (numFilters == 2)
            l = step (b.block, l, b0);

        if constexpr (numChannels == 2)
        {
            std::memcpy (&r, right + i, sizeof r);
            r = step (a.block, r, a1);
            if constexpr (numFilters == 2)
                r = step (b.block, r, b1);
            std::memcpy (right + i, &r, sizeof r);
        }

        std::memcpy (left + i, &l, sizeof l);
    }

    a.states[0] = { a0[0], a0[1] };
    if constexpr (numFilters == 2)
        b.states[0] = { b0[0], b0[1] };

    if constexpr (numChannels == 2)
    {
        a.states[1] = { a1[0], a1[1] };
        if constexpr (numFilters == 2)
            b.states[1] = { b1[0], b1[1] };
    }

    for (int c = 0; c < numChannels; ++c)
        for (int i = whole; i < count; ++i)
        {
            float x = channels[c][start + i];

            for (int f = 0; f < numFilters; ++f)
                x = filters[f]->tick (x, filters[f]->states[(std::size_t) c]);

            channels[c][start + i] = x;
        }
}

// The eight-lane types pass only between functions that always inline into one built for AVX2:
// the calling convention the compiler warns of is never used.
#if defined(__GNUC__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace
{
using VectorMath::Float8;

VANTOR_LANES_INLINE Float8 join (Float4 low, Float4 high) noexcept { return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7); }
VANTOR_LANES_INLINE Float4 lowHalf (Float8 v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }
VANTOR_LANES_INLINE Float4 highHalf (Float8 v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }

// Two blocks side by side, one per half.
struct Block8
{
    Float8 fromS1, fromS2, fromX[4], stepS1, stepS2, stateFromX[4];
};
} // namespace

// step in each half at once: per lane the same products and sums in the same order.
VANTOR_LANES_INLINE Float8 stepEight (const Block8& b, Float8 x, Float8& s) noexcept
{
    const Float8 x0 = __builtin_shufflevector (x, x, 0, 0, 0, 0, 4, 4, 4, 4);
    const Float8 x1 = __builtin_shufflevector (x, x, 1, 1, 1, 1, 5, 5, 5, 5);
    const Float8 x2 = __builtin_shufflevector (x, x, 2, 2, 2, 2, 6, 6, 6, 6);
    const Float8 x3 = __builtin_shufflevector (x, x, 3, 3, 3, 3, 7, 7, 7, 7);
    const Float8 s1 = __builtin_shufflevector (s, s, 0, 0, 0, 0, 4, 4, 4, 4);
    const Float8 s2 = __builtin_shufflevector (s, s, 1, 1, 1, 1, 5, 5, 5, 5);

    const Float8 y = ((b.fromX[0] * x0 + b.fromX[1] * x1) + (b.fromX[2] * x2 + b.fromX[3] * x3)) + (b.fromS1 * s1 + b.fromS2 * s2);
    const Float8 input = (b.stateFromX[0] * x0 + b.stateFromX[1] * x1) + (b.stateFromX[2] * x2 + b.stateFromX[3] * x3);
    s = (s + input) + (b.stepS1 * s1 + b.stepS2 * s2);
    return y;
}

VANTOR_EIGHT_LANES void TptFilter::runPairEight (TptFilter& first, TptFilter& second, float* const* channels, int numChannels, int start,
                                                 int count) noexcept
{
    if (numChannels == 1)
        runPairWide<1> (first, second, channels, start, count);
    else
        runPairWide<2> (first, second, channels, start, count);
}

template <int numChannels>
VANTOR_LANES_INLINE void TptFilter::runPairWide (TptFilter& a, TptFilter& b, float* const* channels, int start, int count) noexcept
{
    // Inlined like its caller: built apart, a lambda takes the baseline set whatever the caller's.
    const auto joined = [] (const Block& low, const Block& high) __attribute__ ((always_inline)) {
        Block8 j;
        j.fromS1 = join (low.fromS1, high.fromS1);
        j.fromS2 = join (low.fromS2, high.fromS2);
        j.stepS1 = join (low.stepS1, high.stepS1);
        j.stepS2 = join (low.stepS2, high.stepS2);
        for (int k = 0; k < 4; ++k)
        {
            j.fromX[k] = join (low.fromX[k], high.fromX[k]);
            j.stateFromX[k] = join (low.stateFromX[k], high.stateFromX[k]);
        }
        return j;
    };
    const auto load = [] (const State& st) { return Float4 { st.s1, st.s2, st.s1, st.s2 }; };
    const auto read = [] (const float* p) { Float4 v; std::memcpy (&v, p, sizeof v); return v; };
    const auto write = [] (float* p, Float4 v) { std::memcpy (p, &v, sizeof v); };
    const int whole = count & ~3;
    float* left = channels[0] + start;

    if constexpr (numChannels == 1)
    {
        // The second filter takes each block the first gave out two steps before: the blocks
        // in between keep its wait off the chain of steps.
        Float4 a0 = load (a.states[0]), b0 = load (b.states[0]);
        const int blocks = whole / 4;

        if (blocks == 1)
        {
            write (left, step (b.block, step (a.block, read (left), a0), b0));
        }
        else if (blocks >= 2)
        {
            const Block8 both = joined (a.block, b.block);
            Float4 older = step (a.block, read (left), a0);
            Float4 newer = step (a.block, read (left + 4), a0);
            Float8 s = join (a0, b0);

            for (int i = 8; i < whole; i += 4)
            {
                const Float8 y = stepEight (both, join (read (left + i), older), s);
                write (left + i - 8, highHalf (y));
                older = newer;
                newer = lowHalf (y);
            }

            a0 = lowHalf (s);
            b0 = highHalf (s);
            write (left + whole - 8, step (b.block, older, b0));
            write (left + whole - 4, step (b.block, newer, b0));
        }

        a.states[0] = { a0[0], a0[1] };
        b.states[0] = { b0[0], b0[1] };
    }
    else
    {
        float* right = channels[1] + start;
        const Block8 firsts = joined (a.block, a.block), seconds = joined (b.block, b.block);
        Float8 sa = join (load (a.states[0]), load (a.states[1])), sb = join (load (b.states[0]), load (b.states[1]));

        for (int i = 0; i < whole; i += 4)
        {
            Float8 x = join (read (left + i), read (right + i));
            x = stepEight (firsts, x, sa);
            x = stepEight (seconds, x, sb);
            write (left + i, lowHalf (x));
            write (right + i, highHalf (x));
        }

        a.states[0] = { sa[0], sa[1] };
        a.states[1] = { sa[4], sa[5] };
        b.states[0] = { sb[0], sb[1] };
        b.states[1] = { sb[4], sb[5] };
    }

    TptFilter* filters[] = { &a, &b };
    for (int c = 0; c < numChannels; ++c)
        for (int i = whole; i < count; ++i)
        {
            float x = channels[c][start + i];

            for (auto* f : filters)
                x = f->tick (x, f->states[(std::size_t) c]);

            channels[c][start + i] = x;
        }
}

void TptFilter::runAll (TptFilter* const* filters, int numFilters, float* const* channels, int numChannels, int start, int count,
                        bool eightLanes) noexcept
{
    numChannels = std::min (numChannels, maxChannels);

    if (numChannels <= 0 || count <= 0)
    {
        for (int f = 0; f < numFilters; ++f)
            filters[f]->flushDenormals();
        return;
    }

    const bool wide = eightLanes && VectorMath::runsEightLanes();

    for (int f = 0; f < numFilters; ++f)
        if (! filters[f]->blockReady)
        {
#if defined(__x86_64__) && defined(__GNUC__)
            if (wide)
            {
                filters[f]->prepareBlockWide();
                continue;
            }
#endif
            filters[f]->prepareBlock();
        }

    // A mono sample fills both channels alike: filtered once, the result is the same bit for bit.
    const auto same = [] (const State& x, const State& y) { return std::memcmp (&x, &y, sizeof x) == 0; };
    bool alike = numChannels == 2 && std::memcmp (channels[0] + start, channels[1] + start, sizeof (float) * (size_t) count) == 0;

    for (int f = 0; f < numFilters; ++f)
        alike = alike && same (filters[f]->states[0], filters[f]->states[1]);

    const bool eight = numFilters == 2 && wide;

    if (numChannels == 2 && ! alike)
    {
        if (eight)
            runPairEight (*filters[0], *filters[1], channels, 2, start, count);
        else if (numFilters == 2)
            run<2, 2> (filters, channels, start, count);
        else
            run<1, 2> (filters, channels, start, count);
    }
    else
    {
        if (eight)
            runPairEight (*filters[0], *filters[1], channels, 1, start, count);
        else if (numFilters == 2)
            run<2, 1> (filters, channels, start, count);
        else
            run<1, 1> (filters, channels, start, count);

        if (alike)
        {
            std::copy_n (channels[0] + start, count, channels[1] + start);

            for (int f = 0; f < numFilters; ++f)
                filters[f]->states[1] = filters[f]->states[0];
        }
    }

    for (int f = 0; f < numFilters; ++f)
        filters[f]->flushDenormals();
}

void TptFilter::process (float* const* channels, int numChannels, int start, int count) noexcept
{
    TptFilter* filters[] = { this };
    runAll (filters, 1, channels, numChannels, start, count, false);
}

void TptFilter::flushDenormals() noexcept
{
    // A decaying tail must not sink into denormals.
    for (auto& state : states)
    {
        state.s1 = std::abs (state.s1) < 1e-15f ? 0.0f : state.s1;
        state.s2 = std::abs (state.s2) < 1e-15f ? 0.0f : state.s2;
    }
}

void TptFilter::processPair (TptFilter& first, TptFilter& second, float* const* channels, int numChannels, int start, int count) noexcept
{
    processPair (first, second, channels, numChannels, start, count, true);
}

void TptFilter::processPair (TptFilter& first, TptFilter& second, float* const* channels, int numChannels, int start, int count,
                             bool eightLanes) noexcept
{
    TptFilter* filters[] = { &first, &second };
    runAll (filters, 2, channels, numChannels, start, count, eightLanes);
}
