/*
 * Adds several sources, each times its own gain, into one output buffer or a left and right pair,
 * holding a stretch of output in registers while it goes through the sources. The public calls
 * reject empty work and cap the source count, then jump through a table of kernels picked once
 * from the widest instruction set the CPU runs. The kernels share the same templates and differ in
 * vector width and in whether a product and its sum are rounded once. Sources are added in index
 * order at each sample, so the rounding matches adding them one after another with the same set.
 */
#include "engine/dsp/VoiceSum.h"

#include <algorithm>
#include <cstring>

namespace
{

// A tile of the output stays in registers while every source is added to it in turn.
template <typename Vector, int width, int lanes, bool fused>
__attribute__ ((always_inline)) inline void addTile (float* dest, const float* const* sources, const float* gains, int count, int at) noexcept
{
    // Loaded and stored with memcpy, so dest and the sources need no vector alignment.
    Vector acc[(std::size_t) lanes];
    std::memcpy (acc, dest + at, sizeof acc);

    for (int k = 0; k < count; ++k)
    {
        const float* s = sources[k] + at;
        const float g = gains[k];

        for (int j = 0; j < lanes; ++j)
        {
            Vector x;
            std::memcpy (&x, s + j * width, sizeof x);
            // Each accumulator depends on its own previous value only, so the lanes' additions can
            // overlap in the processor while the order of sources within a lane stays fixed.
            addProduct<fused> (acc[j], x, g);
        }
    }

    std::memcpy (dest + at, acc, sizeof acc);
}

template <typename Vector, int width, bool fused = false>
__attribute__ ((always_inline)) inline void sumInto (float* dest, const float* const* sources, const float* gains, int count, int n) noexcept
{
    // Counts of vectors, chosen so that a tile is 64 and then 16 samples at each width used here:
    // 16 and 4 vectors of four floats, 8 and 2 of eight, 4 and 1 of sixteen. With n = 100 the
    // tiles start at 0, 64 and 80, and the last 4 samples go one by one.
    constexpr int big = 64 / width, small = 16 / width > 0 ? 16 / width : 1;
    int i = 0;

    for (; i + big * width <= n; i += big * width)
        addTile<Vector, width, big, fused> (dest, sources, gains, count, i);

    for (; i + small * width <= n; i += small * width)
        addTile<Vector, width, small, fused> (dest, sources, gains, count, i);

    for (; i < n; ++i)
    {
        float acc = dest[i];
        for (int k = 0; k < count; ++k)
        {
            // The same rounding as in the tiles, so a sample's value does not depend on whether it
            // falls in a tile or in the tail.
            addProduct<fused> (acc, sources[k][i], gains[k]);
        }
        dest[i] = acc;
    }
}

// Both channels of a tile at once: a source shared by the two (a mono voice) is read once.
template <typename Vector, int width, int lanes, bool fused>
__attribute__ ((always_inline)) inline void addPairTile (float* left, float* right, const float* const* lefts, const float* const* rights,
                                                         const float* gainsLeft, const float* gainsRight, int count, int at) noexcept
{
    Vector accLeft[(std::size_t) lanes], accRight[(std::size_t) lanes];
    std::memcpy (accLeft, left + at, sizeof accLeft);
    std::memcpy (accRight, right + at, sizeof accRight);

    for (int k = 0; k < count; ++k)
    {
        const float* a = lefts[k] + at;
        const float* b = rights[k] + at;
        const float gl = gainsLeft[k], gr = gainsRight[k];

        for (int j = 0; j < lanes; ++j)
        {
            Vector x, y;
            std::memcpy (&x, a + j * width, sizeof x);
            // Both pointers carry the same offset, so they are equal exactly when the two channels
            // were given the same source.
            if (a == b)
                y = x;
            else
                std::memcpy (&y, b + j * width, sizeof y);
            addProduct<fused> (accLeft[j], x, gl);
            addProduct<fused> (accRight[j], y, gr);
        }
    }

    // Both channels were loaded before either is stored, so left and right must be separate
    // buffers: if they were the same, this store would be overwritten by the next.
    std::memcpy (left + at, accLeft, sizeof accLeft);
    std::memcpy (right + at, accRight, sizeof accRight);
}

template <typename Vector, int width, bool fused = false>
__attribute__ ((always_inline)) inline void sumPairInto (float* left, float* right, const float* const* lefts, const float* const* rights,
                                                         const float* gainsLeft, const float* gainsRight, int count, int n) noexcept
{
    int i = 0;

    // Two channels need two sets of accumulators, hence four vectors a channel here. With eight
    // floats a vector and n = 100, three tiles cover 96 samples and the scalar loop takes 4.
    for (; i + 4 * width <= n; i += 4 * width)
        addPairTile<Vector, width, 4, fused> (left, right, lefts, rights, gainsLeft, gainsRight, count, i);

    for (; i + width <= n; i += width)
        addPairTile<Vector, width, 1, fused> (left, right, lefts, rights, gainsLeft, gainsRight, count, i);

    for (; i < n; ++i)
    {
        float l = left[i], r = right[i];
        for (int k = 0; k < count; ++k)
        {
            addProduct<fused> (l, lefts[k][i], gainsLeft[k]);
            addProduct<fused> (r, rights[k][i], gainsRight[k]);
        }
        left[i] = l;
        right[i] = r;
    }
}

typedef float Float4 __attribute__ ((vector_size (16)));

VANTOR_KERNEL_ALIGNED void sumPortable (float* dest, const float* const* sources, const float* gains, int count, int n) noexcept
{
    sumInto<Float4, 4> (dest, sources, gains, count, n);
}

VANTOR_KERNEL_ALIGNED void pairPortable (float* l, float* r, const float* const* ls, const float* const* rs, const float* gl, const float* gr, int count, int n) noexcept
{
    sumPairInto<Float4, 4> (l, r, ls, rs, gl, gr, count, n);
}

const VoiceSum::Kernels portableKernels { &sumPortable, &pairPortable };

#if defined(__x86_64__) && defined(__GNUC__)
typedef float Float8 __attribute__ ((vector_size (32)));
typedef float Float16 __attribute__ ((vector_size (64)));

VANTOR_KERNEL_ALIGNED __attribute__ ((target ("avx"))) void sumAvx (float* dest, const float* const* sources, const float* gains, int count, int n) noexcept
{
    sumInto<Float8, 8> (dest, sources, gains, count, n);
}

// AVX-512: fused, as the voice mix's kernels of the set.
VANTOR_KERNEL_ALIGNED __attribute__ ((target ("avx512f,fma"))) void sumAvx512 (float* dest, const float* const* sources, const float* gains, int count, int n) noexcept
{
    // The fused flag has to agree with VoiceMix::fuses for this set, or a sum here would differ in
    // the last bit from the same sources mixed one at a time.
    sumInto<Float16, 16, true> (dest, sources, gains, count, n);
}

VANTOR_KERNEL_ALIGNED __attribute__ ((target ("avx"))) void pairAvx (float* l, float* r, const float* const* ls, const float* const* rs, const float* gl, const float* gr, int count,
                                               int n) noexcept
{
    sumPairInto<Float8, 8> (l, r, ls, rs, gl, gr, count, n);
}

VANTOR_KERNEL_ALIGNED __attribute__ ((target ("avx512f,fma"))) void pairAvx512 (float* l, float* r, const float* const* ls, const float* const* rs, const float* gl,
                                                          const float* gr, int count, int n) noexcept
{
    sumPairInto<Float16, 16, true> (l, r, ls, rs, gl, gr, count, n);
}

const VoiceSum::Kernels avxKernels { &sumAvx, &pairAvx };
const VoiceSum::Kernels avx512Kernels { &sumAvx512, &pairAvx512 };

// Only maps a set to its table without asking the CPU; callers must first know that the set runs,
// since calling a kernel the processor lacks is an illegal instruction.
const VoiceSum::Kernels* kernelsOf (VoiceMix::InstructionSet set) noexcept
{
    switch (set)
    {
        case VoiceMix::InstructionSet::sse2: return &portableKernels;
        case VoiceMix::InstructionSet::avx: return &avxKernels;
        case VoiceMix::InstructionSet::avx512f: return &avx512Kernels;
    }

    return nullptr;
}
#else
const VoiceSum::Kernels* kernelsOf (VoiceMix::InstructionSet set) noexcept
{
    return set == VoiceMix::InstructionSet::sse2 ? &portableKernels : nullptr;
}
#endif

// Chosen once, before main: the audio thread only reads it.
const VoiceSum::Kernels* const chosen = kernelsOf (VoiceMix::widestInstructionSet());

// The pointer is still null if another file's static initialiser gets here before this file's has
// run; the portable kernels then do the work.
const VoiceSum::Kernels& kernels() noexcept
{
    return chosen != nullptr ? *chosen : portableKernels;
}
} // namespace

void VoiceSum::addScaled (float* dest, const float* const* sources, const float* gains, int count, int n) noexcept
{
    if (dest == nullptr || n <= 0 || count <= 0)
        return;

    // Entries from maxSources on are not read, so they add nothing to the output.
    kernels().addScaled (dest, sources, gains, std::min (count, maxSources), n);
}

void VoiceSum::addScaledPairs (float* destLeft, float* destRight, const float* const* lefts, const float* const* rights, const float* gainsLeft,
                               const float* gainsRight, int count, int n) noexcept
{
    if (destLeft == nullptr || destRight == nullptr || n <= 0 || count <= 0)
        return;

    kernels().addScaledPairs (destLeft, destRight, lefts, rights, gainsLeft, gainsRight, std::min (count, maxSources), n);
}

const VoiceSum::Kernels* VoiceSum::kernelsFor (VoiceMix::InstructionSet set) noexcept
{
    // The CPU is asked first, so a table that is returned can be called on this machine; null
    // means the set cannot be used.
    return VoiceMix::runs (set) ? kernelsOf (set) : nullptr;
}
