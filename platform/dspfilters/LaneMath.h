#pragma once

#include "engine/dsp/VectorMath.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

// Double-precision exponential, sine and cosine for the filter designs, written once for a
// double and for vectors of them: every lane runs the operations the scalar runs, in its order,
// so a design made in lanes gives the scalar design's bits. Inlined, they let the designs of
// several chunks run side by side. Within about one unit in the last place of the library's
// functions on the ranges they are meant for (see each).
// The functions that take four lanes always inline: the calling convention GCC warns of for
// them is never used.
#if defined(__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace LaneMath
{
typedef double Double2 __attribute__ ((vector_size (16)));
typedef std::int64_t Int64x2 __attribute__ ((vector_size (16)));
// Four lanes: for code built for AVX2 (outside it they travel through memory, as VectorMath's).
typedef double Double4 __attribute__ ((vector_size (32)));
typedef std::int64_t Int64x4 __attribute__ ((vector_size (32)));

namespace detail
{
template <typename V> struct IntegerOf;
template <> struct IntegerOf<double> { using Type = std::int64_t; };
template <> struct IntegerOf<Double2> { using Type = Int64x2; };
template <> struct IntegerOf<Double4> { using Type = Int64x4; };

template <typename V>
VANTOR_LANES_INLINE typename IntegerOf<V>::Type bitsOf (V x) noexcept
{
    typename IntegerOf<V>::Type i;
    std::memcpy (&i, &x, sizeof i);
    return i;
}

template <typename V>
VANTOR_LANES_INLINE V valueOf (typename IntegerOf<V>::Type i) noexcept
{
    V x;
    std::memcpy (&x, &i, sizeof x);
    return x;
}

// 1.5 x 2^52: added to a value below 2^51 in magnitude, it leaves that value rounded to an
// integer in the low bits, the same in every lane and in the scalar.
constexpr double roundingShift = 0x1.8p52;
} // namespace detail

// v in every lane (or v itself). Not for -0.0, which comes out as +0.0.
template <typename V>
VANTOR_LANES_INLINE V splat (double v) noexcept
{
    return V {} + v;
}

// a where the condition holds, else b: a comparison's result, a bool or a vector mask.
template <typename C, typename V>
VANTOR_LANES_INLINE V pick (C condition, V a, V b) noexcept
{
    return condition ? a : b;
}

template <typename V>
VANTOR_LANES_INLINE V absolute (V x) noexcept
{
    return detail::valueOf<V> (detail::bitsOf (x) & (std::int64_t) (~(std::uint64_t) 0 >> 1));
}

// e^x and e^-x. Infinity where the value is above 1.7e308, zero where it is below about 1e-307
// (the true value then near the smallest normal number or smaller); NaN stays NaN.
template <typename V>
VANTOR_LANES_INLINE void expBoth (V x, V& e, V& inverse) noexcept
{
    using Int = typename detail::IntegerOf<V>::Type;
    // ln 2 in two parts: the first short enough that k times it is exact.
    constexpr double ln2High = 0x1.62e42fee00000p-1, ln2Low = 0x1.a39ef35793c76p-33;
    constexpr double log2e = 0x1.71547652b82fep+0;

    const V shifted = x * log2e + detail::roundingShift;
    const V k = shifted - detail::roundingShift;
    const Int n = detail::bitsOf (shifted) - detail::bitsOf (splat<V> (detail::roundingShift));
    const V r = (x - k * ln2High) - k * ln2Low; // |r| <= ln 2 / 2

    // e^r = 1 + even + odd and e^-r = 1 + even - odd, by the series to r^13 / 13!, whose next
    // term is below 2^-60 here; both doubled (exactly: every constant doubled) so that the scale
    // 2^(n-1) stays a normal number over the whole range. Paired (Estrin) for a shorter chain.
    const V z = r * r, z2 = z * z, z4 = z2 * z2;
    const V e01 = 2.0 / 2.0 + z * (2.0 / 24.0);
    const V e23 = 2.0 / 720.0 + z * (2.0 / 40320.0);
    const V e45 = 2.0 / 3628800.0 + z * (2.0 / 479001600.0);
    const V o01 = 2.0 / 6.0 + z * (2.0 / 120.0);
    const V o23 = 2.0 / 5040.0 + z * (2.0 / 362880.0);
    const V o45 = 2.0 / 39916800.0 + z * (2.0 / 6227020800.0);
    const V even = z * ((e01 + z2 * e23) + z4 * e45);
    const V odd = (r + r) + (r * z) * ((o01 + z2 * o23) + z4 * o45);
    const V up = 2.0 + (even + odd), down = 2.0 + (even - odd);

    const V scaled = up * detail::valueOf<V> ((n + 1022) << 52);
    const V scaledInverse = down * detail::valueOf<V> ((1022 - n) << 52);
    const V infinity = splat<V> (__builtin_inf());
    e = pick (x > 709.78, infinity, pick (x < -707.0, V {}, scaled));
    inverse = pick (x < -709.78, infinity, pick (x > 707.0, V {}, scaledInverse));
}

template <typename V>
VANTOR_LANES_INLINE V exp (V x) noexcept
{
    V e, inverse;
    expBoth (x, e, inverse);
    return e;
}

// An all-ones lane (or -1) where the condition holds, else 0.
template <typename C>
VANTOR_LANES_INLINE auto maskOf (C condition) noexcept
{
    if constexpr (std::is_same_v<C, bool>)
        return -(std::int64_t) condition;
    else
        return condition;
}

// sin w and cos w for w in [0, pi] (the designs take (0, 0.98 pi]).
template <typename V>
VANTOR_LANES_INLINE void sinCos (V w, V& sine, V& cosine) noexcept
{
    // pi / 2 in three parts, the first two short enough that one or two times them are exact.
    // w less one or two times the first is exact (the two are within a factor of two), and
    // less the second too where the difference is small: r is good to 2^-53 of itself even next
    // to pi / 2 and pi. The quadrant comes from comparisons, beside the subtractions.
    constexpr double part1 = 0x1.921fb54400000p+0, part2 = 0x1.0b4611a600000p-34, part3 = 0x1.3198a2e037073p-69;
    const auto second = w > 0x1.921fb54442d18p-1, third = w > 0x1.2d97c7f3321d2p+1; // pi/4, 3pi/4
    const V r1 = ((w - part1) - part2) - part3;
    const V r2 = ((w - 2.0 * part1) - 2.0 * part2) - 2.0 * part3;
    const V r = pick (third, r2, pick (second, r1, w));

    // The series to r^17 / 17! and r^16 / 16!, whose next terms are below 2^-60 here.
    const V z = r * r, z2 = z * z, z4 = z2 * z2;
    const V s01 = -1.0 / 6.0 + z * (1.0 / 120.0);
    const V s23 = -1.0 / 5040.0 + z * (1.0 / 362880.0);
    const V s45 = -1.0 / 39916800.0 + z * (1.0 / 6227020800.0);
    const V s67 = -1.0 / 1307674368000.0 + z * (1.0 / 355687428096000.0);
    const V s = (s01 + z2 * s23) + z4 * (s45 + z2 * s67);
    const V sinR = r + (r * z) * s;

    const V c01 = 1.0 / 24.0 + z * (-1.0 / 720.0);
    const V c23 = 1.0 / 40320.0 + z * (-1.0 / 3628800.0);
    const V c45 = 1.0 / 479001600.0 + z * (-1.0 / 87178291200.0);
    const V c6 = splat<V> (1.0 / 20922789888000.0);
    const V c = (c01 + z2 * c23) + z4 * (c45 + z2 * c6);
    // 1 - z/2 rounded, and what that rounding lost, added back with the smaller terms.
    const V half = 0.5 * z;
    const V head = 1.0 - half;
    const V cosR = head + (((1.0 - head) - half) + z2 * c);

    // The second quadrant swaps the two and negates cosine; the third negates both (a flip of
    // the sign bit).
    const auto signBit = (std::int64_t) 1 << 63;
    const auto swapped = maskOf (second) & ~maskOf (third);
    const V s0 = pick (swapped != 0, cosR, sinR), c0 = pick (swapped != 0, sinR, cosR);
    sine = detail::valueOf<V> (detail::bitsOf (s0) ^ (maskOf (third) & signBit));
    cosine = detail::valueOf<V> (detail::bitsOf (c0) ^ (maskOf (second) & signBit));
}
} // namespace LaneMath

#if defined(__GNUC__)
 #pragma GCC diagnostic pop
#endif
