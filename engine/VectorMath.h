#pragma once

#include <cstdint>
#include <cstring>

// Natural logarithm and exponential of four floats at a time, for the per-sample curves of the
// render path (envelope power laws, compressor gains in decibels). Relative error about 2e-7
// against the double-precision library functions; written with the compiler's vector types so
// that every lane runs the same instructions.
namespace VectorMath
{
typedef float Float4 __attribute__ ((vector_size (16)));
typedef std::int32_t Int4 __attribute__ ((vector_size (16)));

inline Float4 splat (float v) noexcept { return Float4 { v, v, v, v }; }
inline Int4 splat (std::int32_t v) noexcept { return Int4 { v, v, v, v }; }

inline Int4 bitsOf (Float4 x) noexcept { Int4 i; std::memcpy (&i, &x, sizeof i); return i; }
inline Float4 floatOf (Int4 i) noexcept { Float4 x; std::memcpy (&x, &i, sizeof x); return x; }
inline Float4 select (Int4 mask, Float4 a, Float4 b) noexcept { return floatOf ((bitsOf (a) & mask) | (bitsOf (b) & ~mask)); }

// ln x for x > 0 (normal numbers); x at or below 1e-30 gives -100.
inline Float4 log (Float4 x) noexcept
{
    const Int4 tiny = x <= splat (1.0e-30f);
    x = select (tiny, splat (1.0f), x);

    const Int4 bits = bitsOf (x);
    Int4 e = ((bits >> 23) & splat (0xff)) - splat (126);
    Float4 m = floatOf ((bits & splat (0x007fffff)) | splat (0x3f000000)); // [0.5, 1)

    const Int4 low = m < splat (0.707106781186547524f);
    e = e + low; // the mask is -1 where set
    m = m + select (low, m, splat (0.0f)) - splat (1.0f);

    const Float4 fe = __builtin_convertvector (e, Float4);
    const Float4 z = m * m;
    Float4 y = splat (7.0376836292e-2f);
    y = y * m + splat (-1.1514610310e-1f);
    y = y * m + splat (1.1676998740e-1f);
    y = y * m + splat (-1.2420140846e-1f);
    y = y * m + splat (1.4249322787e-1f);
    y = y * m + splat (-1.6668057665e-1f);
    y = y * m + splat (2.0000714765e-1f);
    y = y * m + splat (-2.4999993993e-1f);
    y = y * m + splat (3.3333331174e-1f);
    y = y * m * z;
    y = y + fe * splat (-2.12194440e-4f);
    y = y - splat (0.5f) * z;
    Float4 result = m + y + fe * splat (0.693359375f);

    return select (tiny, splat (-100.0f), result);
}

// e^x; below -87 gives 0, above 88 is held at e^88.
inline Float4 exp (Float4 x) noexcept
{
    const Int4 underflow = x < splat (-87.0f);
    x = select (x > splat (88.0f), splat (88.0f), x);
    x = select (underflow, splat (0.0f), x);

    // n = round (x / ln 2), then x - n ln 2 in two parts.
    const Float4 scaled = x * splat (1.44269504088896341f) + splat (0.5f);
    Int4 n = __builtin_convertvector (scaled, Int4);
    n = n + (__builtin_convertvector (n, Float4) > scaled); // truncation towards zero, made floor
    const Float4 fn = __builtin_convertvector (n, Float4);
    Float4 r = x - fn * splat (0.693359375f);
    r = r - fn * splat (-2.12194440e-4f);

    Float4 p = splat (1.9875691500e-4f);
    p = p * r + splat (1.3981999507e-3f);
    p = p * r + splat (8.3334519073e-3f);
    p = p * r + splat (4.1665795894e-2f);
    p = p * r + splat (1.6666665459e-1f);
    p = p * r + splat (5.0000001201e-1f);
    p = p * r * r + r + splat (1.0f);

    const Float4 result = p * floatOf ((n + splat (127)) << 23);
    return select (underflow, splat (0.0f), result);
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
