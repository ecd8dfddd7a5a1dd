#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#else
 #include <cmath>
#endif

// Natural logarithm and exponential of four floats at a time, for the per-sample curves of the
// render path (envelope power laws, compressor gains in decibels). Relative error about 2e-7
// against the double-precision library functions; written with the compiler's vector types so
// that every lane runs the same instructions.
namespace VectorMath
{
typedef float Float4 __attribute__ ((vector_size (16)));
typedef std::int32_t Int4 __attribute__ ((vector_size (16)));
typedef float Float2 __attribute__ ((vector_size (8)));
typedef double Double2 __attribute__ ((vector_size (16)));
// Eight lanes, for code built for AVX2 only (a function with that target, chosen at run time):
// outside one, these travel through memory, so only functions that always inline take them.
typedef float Float8 __attribute__ ((vector_size (32)));
typedef std::int32_t Int8 __attribute__ ((vector_size (32)));

#define VANTOR_LANES_INLINE inline __attribute__ ((always_inline))

// The eight-lane code's functions: built for AVX2 on x86-64, and called only where
// runsEightLanes(), which is false on every other processor.
#if defined(__x86_64__) && defined(__GNUC__)
 #define VANTOR_EIGHT_LANES __attribute__ ((target ("avx2")))
 #define VANTOR_FUSED_LANES __attribute__ ((target ("avx2,fma")))
#else
 #define VANTOR_EIGHT_LANES
 #define VANTOR_FUSED_LANES
#endif

// Whether this processor runs the eight-lane code (AVX2). Read from a value found when the
// program loads: no guard or lock at the call, so the audio thread may ask.
bool runsEightLanes() noexcept;
// The same for code built for AVX2 with fused multiply-add (VANTOR_FUSED_LANES).
bool runsFusedLanes() noexcept;

// The functions that take eight lanes always inline (above): the calling convention GCC warns
// of for them is never used.
#if defined(__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

inline Float4 splat (float v) noexcept { return Float4 { v, v, v, v }; }
inline Int4 splat (std::int32_t v) noexcept { return Int4 { v, v, v, v }; }

// The lanes' integer vector of a float vector.
template <typename F> struct IntegerLanes;
template <> struct IntegerLanes<Float4> { using Type = Int4; };
template <> struct IntegerLanes<Float8> { using Type = Int8; };
template <typename F> using IntOf = typename IntegerLanes<F>::Type;

template <typename F>
VANTOR_LANES_INLINE IntOf<F> bitsOf (F x) noexcept { IntOf<F> i; std::memcpy (&i, &x, sizeof i); return i; }
template <typename I>
VANTOR_LANES_INLINE auto floatOf (I i) noexcept
{
    typedef float F __attribute__ ((vector_size (sizeof (I))));
    F x;
    std::memcpy (&x, &i, sizeof x);
    return x;
}
// mask a comparison's result: every bit of a lane set or clear. As a vector condition the
// compiler takes one blend where the processor has it.
template <typename F>
VANTOR_LANES_INLINE F select (IntOf<F> mask, F a, F b) noexcept { return mask != 0 ? a : b; }

// Lanes converted as the processor converts them: integers to floats, floats to integers
// truncated towards zero.
template <typename F, typename I>
VANTOR_LANES_INLINE F toFloats (I i) noexcept { return __builtin_convertvector (i, F); }
template <typename F>
VANTOR_LANES_INLINE IntOf<F> toIntegers (F x) noexcept { return __builtin_convertvector (x, IntOf<F>); }

// Two vectors taken as one: every operation on both halves, one after the other. A long chain
// of dependent steps (the logarithm, the exponential) run for two groups at once this way keeps
// the processor busy with one while the other waits, where the two chains run one after the
// other would fill its queue with steps waiting on each other. The same results lane by lane.
template <typename V>
struct Paired
{
    V a, b;

    friend constexpr Paired operator+ (Paired x, Paired y) noexcept { return { x.a + y.a, x.b + y.b }; }
    friend constexpr Paired operator- (Paired x, Paired y) noexcept { return { x.a - y.a, x.b - y.b }; }
    friend constexpr Paired operator* (Paired x, Paired y) noexcept { return { x.a * y.a, x.b * y.b }; }
    friend constexpr Paired operator& (Paired x, Paired y) noexcept { return { x.a & y.a, x.b & y.b }; }
    friend constexpr Paired operator| (Paired x, Paired y) noexcept { return { x.a | y.a, x.b | y.b }; }
    friend constexpr Paired operator~ (Paired x) noexcept { return { ~x.a, ~x.b }; }
    friend constexpr Paired operator>> (Paired x, int n) noexcept { return { x.a >> n, x.b >> n }; }
    friend constexpr Paired operator<< (Paired x, int n) noexcept { return { x.a << n, x.b << n }; }
    template <typename S>
    friend constexpr Paired operator+ (Paired x, S v) noexcept { return { x.a + v, x.b + v }; }
    template <typename S>
    friend constexpr Paired operator* (Paired x, S v) noexcept { return { x.a * v, x.b * v }; }

    friend constexpr auto operator< (Paired x, Paired y) noexcept { return Paired<decltype (x.a < y.a)> { x.a < y.a, x.b < y.b }; }
    friend constexpr auto operator<= (Paired x, Paired y) noexcept { return Paired<decltype (x.a <= y.a)> { x.a <= y.a, x.b <= y.b }; }
    friend constexpr auto operator> (Paired x, Paired y) noexcept { return Paired<decltype (x.a > y.a)> { x.a > y.a, x.b > y.b }; }
};

template <typename F> struct IntegerLanes<Paired<F>> { using Type = Paired<IntOf<F>>; };

template <typename F>
VANTOR_LANES_INLINE Paired<IntOf<F>> bitsOf (Paired<F> x) noexcept { return { bitsOf (x.a), bitsOf (x.b) }; }
template <typename I>
VANTOR_LANES_INLINE auto floatOf (Paired<I> i) noexcept { return Paired<decltype (floatOf (i.a))> { floatOf (i.a), floatOf (i.b) }; }
template <typename F>
VANTOR_LANES_INLINE Paired<F> select (Paired<IntOf<F>> mask, Paired<F> x, Paired<F> y) noexcept
{
    return { select (mask.a, x.a, y.a), select (mask.b, x.b, y.b) };
}
template <typename F, typename I>
VANTOR_LANES_INLINE F toFloats (Paired<I> i) noexcept { return { toFloats<decltype (F {}.a)> (i.a), toFloats<decltype (F {}.b)> (i.b) }; }
template <typename F>
VANTOR_LANES_INLINE Paired<IntOf<F>> toIntegers (Paired<F> x) noexcept { return { toIntegers (x.a), toIntegers (x.b) }; }

namespace detail
{
template <typename F>
struct Constants
{
    using I = IntOf<F>;
    F tiny, one, zero, half, sqrtHalf, minus100, expHigh, expLow, log2e, ln2High, ln2Low;
    F logPoly[9];
    F expPoly[6];
    I exponentMask, exponentBias, mantissaMask, halfBits, floatBias;
};

template <typename F>
constexpr Constants<F> makeConstants()
{
    using I = IntOf<F>;
    const auto all = [] (float v) { return F {} + v; };
    const auto allInt = [] (std::int32_t v) { return I {} + v; };
    return {
        all (1.0e-30f), all (1.0f), all (0.0f), all (0.5f), all (0.707106781186547524f), all (-100.0f),
        all (88.0f), all (-87.0f), all (1.44269504088896341f), all (0.693359375f), all (-2.12194440e-4f),
        { all (7.0376836292e-2f), all (-1.1514610310e-1f), all (1.1676998740e-1f), all (-1.2420140846e-1f), all (1.4249322787e-1f),
          all (-1.6668057665e-1f), all (2.0000714765e-1f), all (-2.4999993993e-1f), all (3.3333331174e-1f) },
        { all (1.9875691500e-4f), all (1.3981999507e-3f), all (8.3334519073e-3f), all (4.1665795894e-2f), all (1.6666665459e-1f),
          all (5.0000001201e-1f) },
        allInt (0xff), allInt (126), allInt (0x007fffff), allInt (0x3f000000), allInt (127)
    };
}

template <typename F>
inline constexpr Constants<F> constantValues = makeConstants<F>();

// SSE2 has no broadcast: GCC builds every splatted constant from a scalar, and in a loop with
// too few registers to keep them it rebuilds them on every pass. Hiding where the table comes
// from makes them plain memory operands instead.
template <typename F>
VANTOR_LANES_INLINE const Constants<F>& constants() noexcept
{
    const Constants<F>* c = &constantValues<F>;
    asm ("" : "+r" (c));
    return *c;
}
} // namespace detail

// ln x for x > 0 (normal numbers); x at or below 1e-30 gives -100. Every lane the same
// operations, whatever the width.
template <typename F>
VANTOR_LANES_INLINE F log (F x) noexcept
{
    using I = IntOf<F>;
    const auto& k = detail::constants<F>();
    const I tiny = x <= k.tiny;
    x = select (tiny, k.one, x);

    const I bits = bitsOf (x);
    I e = ((bits >> 23) & k.exponentMask) - k.exponentBias;
    F m = floatOf ((bits & k.mantissaMask) | k.halfBits); // [0.5, 1)

    const I low = m < k.sqrtHalf;
    e = e + low; // the mask is -1 where set
    m = m + floatOf (bitsOf (m) & low) - k.one;

    const F fe = toFloats<F> (e);
    const F z = m * m;
    // The polynomial in Estrin's form: shorter dependency chains than Horner's.
    const F* c = k.logPoly;
    const F z2 = z * z;
    const F q01 = c[0] * m + c[1], q23 = c[2] * m + c[3], q45 = c[4] * m + c[5], q67 = c[6] * m + c[7];
    const F r03 = q01 * z + q23, r47 = q45 * z + q67;
    F y = (r03 * z2 + r47) * m + c[8];
    y = y * m * z;
    y = y + fe * k.ln2Low;
    y = y - k.half * z;
    F result = m + y + fe * k.ln2High;

    return select (tiny, k.minus100, result);
}

// e^x; below -87 gives 0, above 88 is held at e^88.
template <typename F>
VANTOR_LANES_INLINE F exp (F x) noexcept
{
    using I = IntOf<F>;
    const auto& k = detail::constants<F>();
    const I underflow = x < k.expLow;
    x = select (x > k.expHigh, k.expHigh, x);
    x = floatOf (bitsOf (x) & ~underflow);

    // n = round (x / ln 2), then x - n ln 2 in two parts.
    const F scaled = x * k.log2e + k.half;
    I n = toIntegers (scaled);
    n = n + (toFloats<F> (n) > scaled); // truncation towards zero, made floor
    const F fn = toFloats<F> (n);
    F r = x - fn * k.ln2High;
    r = r - fn * k.ln2Low;

    const F* c = k.expPoly;
    const F r2 = r * r;
    const F q01 = c[0] * r + c[1], q23 = c[2] * r + c[3], q45 = c[4] * r + c[5];
    F p = (q01 * r2 + q23) * r2 + q45;
    p = p * r2 + r + k.one;

    const F result = p * floatOf ((n + k.floatBias) << 23);
    return floatOf (bitsOf (result) & ~underflow);
}

#if defined(__GNUC__)
 #pragma GCC diagnostic pop
#endif

// a > b ? a : b and a < b ? a : b lane by lane, as the processor's own instructions: where the
// comparison fails (equal, or either is NaN) the result is b.
inline Float4 max (Float4 a, Float4 b) noexcept
{
#if defined(__SSE2__)
    return _mm_max_ps (a, b);
#else
    return select (a > b, a, b);
#endif
}

inline Float4 min (Float4 a, Float4 b) noexcept
{
#if defined(__SSE2__)
    return _mm_min_ps (a, b);
#else
    return select (a < b, a, b);
#endif
}

inline Double2 max (Double2 a, Double2 b) noexcept
{
#if defined(__SSE2__)
    return _mm_max_pd (a, b);
#else
    return a > b ? a : b;
#endif
}

inline Double2 min (Double2 a, Double2 b) noexcept
{
#if defined(__SSE2__)
    return _mm_min_pd (a, b);
#else
    return a < b ? a : b;
#endif
}

// Whether every lane of a comparison's mask is set.
inline bool allTrue (Int4 mask) noexcept
{
#if defined(__SSE2__)
    return _mm_movemask_epi8 ((__m128i) mask) == 0xffff;
#else
    return mask[0] != 0 && mask[1] != 0 && mask[2] != 0 && mask[3] != 0;
#endif
}

#if defined(__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif
VANTOR_LANES_INLINE bool allTrue (Int8 mask) noexcept
{
    return allTrue (__builtin_shufflevector (mask, mask, 0, 1, 2, 3) & __builtin_shufflevector (mask, mask, 4, 5, 6, 7));
}

template <typename I>
VANTOR_LANES_INLINE bool allTrue (Paired<I> mask) noexcept
{
    return allTrue (mask.a & mask.b);
}

// max and min as above for any width: where the comparison fails the result is b.
template <typename F>
VANTOR_LANES_INLINE F maxOf (F a, F b) noexcept
{
    if constexpr (sizeof (F) == sizeof (Float4))
        return max (a, b);
    else
        return a > b ? a : b;
}

template <typename F>
VANTOR_LANES_INLINE F minOf (F a, F b) noexcept
{
    if constexpr (sizeof (F) == sizeof (Float4))
        return min (a, b);
    else
        return a < b ? a : b;
}
#if defined(__GNUC__)
 #pragma GCC diagnostic pop
#endif

// Correctly rounded, as std::sqrt.
inline Float4 squareRoot (Float4 x) noexcept
{
#if defined(__SSE2__)
    return _mm_sqrt_ps (x);
#else
    return Float4 { std::sqrt (x[0]), std::sqrt (x[1]), std::sqrt (x[2]), std::sqrt (x[3]) };
#endif
}

inline Float4 load (const float* p, int available) noexcept
{
    Float4 v = splat (1.0f);
    std::memcpy (&v, p, sizeof (float) * (std::size_t) (available < 4 ? available : 4));
    return v;
}

inline void store (float* p, Float4 v, int available) noexcept
{
    std::memcpy (p, &v, sizeof (float) * (std::size_t) (available < 4 ? available : 4));
}

// out[k] = base[k] ^ exponent for bases in [0, 1] and a positive exponent (0 ^ c = 0).
// A count that is a multiple of 4 runs without a partial tail.
inline void powerOfUnit (const float* base, float exponent, float* out, int count) noexcept
{
    const Float4 c = splat (exponent);

    const auto power = [c] (Float4 b) { return select (b <= splat (0.0f), splat (0.0f), exp (c * log (b))); };
    int k = 0;

    for (; k + 4 <= count; k += 4)
    {
        Float4 b;
        std::memcpy (&b, base + k, sizeof b);
        const Float4 p = power (b);
        std::memcpy (out + k, &p, sizeof p);
    }

    if (k < count)
        store (out + k, power (load (base + k, count - k)), count - k);
}
} // namespace VectorMath
