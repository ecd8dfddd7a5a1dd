/*
 * Mixes several sources, each with its gain, into one output through a kernel picked during static
 * initialisation. The kernels share one templated body, sumInto, built for vectors of 4, 8 or 16
 * floats. It walks the block in tiles and adds all the sources to a tile before moving on.
 * forSet() turns an instruction set into a kernel, or null where it cannot run, and choose() takes
 * the first that can, from the widest down.
 */
#include "engine/VoiceSum.h"

#include <algorithm>
#include <cstring>

namespace
{
using Function = void (*) (float*, const float* const*, const float*, int, int) noexcept;

// Where the target has fused multiply-add, GCC would contract the product and the add after
// it into one rounding; the empty asm hides the product from it.
#if defined(__GNUC__)
 #define VANTOR_SUM_UNFUSED(v) asm ("" : "+v" (v))
#else
 #define VANTOR_SUM_UNFUSED(v)
#endif

// A tile of the output stays in registers while every source is added to it in turn.
template <typename Vector, int width, int lanes>
__attribute__ ((always_inline)) inline void addTile (float* dest, const float* const* sources, const float* gains, int count, int at) noexcept
{
    Vector acc[(std::size_t) lanes];
    // Copying with memcpy allows any alignment of dest, where dereferencing a vector pointer would
    // require an aligned address.
    std::memcpy (acc, dest + at, sizeof acc);

    // The sources form the outer loop, so each frame receives its products in the order given.
    // Float addition depends on that order, so changing it could change the result.
    for (int k = 0; k < count; ++k)
    {
        const float* s = sources[k] + at;
        const float g = gains[k];

        for (int j = 0; j < lanes; ++j)
        {
            Vector x;
            std::memcpy (&x, s + j * width, sizeof x);
            x = x * g;
            VANTOR_SUM_UNFUSED (x);
            acc[j] = acc[j] + x;
        }
    }

    std::memcpy (dest + at, acc, sizeof acc);
}

// Inlining is forced so that this body is compiled for the instruction set of the kernel that
// calls it.
template <typename Vector, int width>
__attribute__ ((always_inline)) inline void sumInto (float* dest, const float* const* sources, const float* gains, int count, int n) noexcept
{
    // Counted in vectors, so that a big tile is 64 frames and a small one 16 at each width used
    // here: 16 and 4 vectors of 4 floats, or 4 and 1 of 16. For n = 100 that makes one big tile,
    // two small ones and 4 single frames.
    constexpr int big = 64 / width, small = 16 / width > 0 ? 16 / width : 1;
    int i = 0;

    for (; i + big * width <= n; i += big * width)
        addTile<Vector, width, big> (dest, sources, gains, count, i);

    for (; i + small * width <= n; i += small * width)
        addTile<Vector, width, small> (dest, sources, gains, count, i);

    for (; i < n; ++i)
    {
        float acc = dest[i];
        for (int k = 0; k < count; ++k)
        {
            float x = sources[k][i] * gains[k];
            VANTOR_SUM_UNFUSED (x);
            acc = acc + x;
        }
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
typedef float Float16 __attribute__ ((vector_size (64)));

__attribute__ ((target ("avx"))) void sumAvx (float* dest, const float* const* sources, const float* gains, int count, int n) noexcept
{
    sumInto<Float8, 8> (dest, sources, gains, count, n);
}

__attribute__ ((target ("avx512f"))) void sumAvx512 (float* dest, const float* const* sources, const float* gains, int count, int n) noexcept
{
    sumInto<Float16, 16> (dest, sources, gains, count, n);
}

Function forSet (VoiceMix::InstructionSet set) noexcept
{
    __builtin_cpu_init();

    switch (set)
    {
        case VoiceMix::InstructionSet::sse2: return &sumPortable;
        case VoiceMix::InstructionSet::avx: return __builtin_cpu_supports ("avx") ? &sumAvx : nullptr;
        case VoiceMix::InstructionSet::avx512f: return __builtin_cpu_supports ("avx512f") ? &sumAvx512 : nullptr;
    }

    return nullptr;
}
#else
Function forSet (VoiceMix::InstructionSet set) noexcept
{
    return set == VoiceMix::InstructionSet::sse2 ? &sumPortable : nullptr;
}
#endif

// Where forSet() knows only the portable kernel, both tries give null and the last line decides.
Function choose() noexcept
{
    for (auto set : { VoiceMix::InstructionSet::avx512f, VoiceMix::InstructionSet::avx })
        if (auto f = forSet (set))
            return f;

    return &sumPortable;
}

// Chosen once, before main: the audio thread only reads it.
const Function chosen = choose();
} // namespace

// Until its initialiser has run, chosen is null, so a call from an earlier static initialiser
// falls back to the portable kernel.
void VoiceSum::addScaled (float* dest, const float* const* sources, const float* gains, int count, int n) noexcept
{
    if (dest == nullptr || n <= 0 || count <= 0)
        return;

    (chosen != nullptr ? chosen : &sumPortable) (dest, sources, gains, std::min (count, maxSources), n);
}

VoiceSum::Kernel VoiceSum::kernelFor (VoiceMix::InstructionSet set) noexcept
{
    return forSet (set);
}
