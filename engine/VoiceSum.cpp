#include "engine/VoiceSum.h"

#include <algorithm>
#include <cstring>

namespace
{
using Function = void (*) (float*, const float* const*, const float*, int, int) noexcept;

template <typename Vector, int width>
inline void sumInto (float* dest, const float* const* sources, const float* gains, int count, int n) noexcept
{
    int i = 0;

    for (; i + width <= n; i += width)
    {
        Vector acc;
        std::memcpy (&acc, dest + i, sizeof acc);

        for (int k = 0; k < count; ++k)
        {
            Vector x;
            std::memcpy (&x, sources[k] + i, sizeof x);
            acc = acc + x * gains[k];
        }

        std::memcpy (dest + i, &acc, sizeof acc);
    }

    for (; i < n; ++i)
    {
        float acc = dest[i];
        for (int k = 0; k < count; ++k)
            acc = acc + sources[k][i] * gains[k];
        dest[i] = acc;
    }
}

typedef float Float4 __attribute__ ((vector_size (16)));

void sumPortable (float* dest, const float* const* sources, const float* gains, int count, int n) noexcept
{
    sumInto<Float4, 4> (dest, sources, gains, count, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
typedef float Float8 __attribute__ ((vector_size (32)));

// Multiplies and adds stay separate instructions: without FMA enabled none are contracted.
__attribute__ ((target ("avx"))) void sumAvx (float* dest, const float* const* sources, const float* gains, int count, int n) noexcept
{
    sumInto<Float8, 8> (dest, sources, gains, count, n);
}

Function choose() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") ? &sumAvx : &sumPortable;
}
#else
Function choose() noexcept
{
    return &sumPortable;
}
#endif

// Chosen once, before main: the audio thread only reads it.
const Function chosen = choose();
} // namespace

void VoiceSum::addScaled (float* dest, const float* const* sources, const float* gains, int count, int n) noexcept
{
    if (dest == nullptr || n <= 0 || count <= 0)
        return;

    (chosen != nullptr ? chosen : &sumPortable) (dest, sources, gains, std::min (count, maxSources), n);
}
