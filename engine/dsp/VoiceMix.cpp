#include "engine/dsp/VoiceMix.h"

#include <atomic>
#include <cstring>

namespace
{
typedef float Float4 __attribute__ ((vector_size (16)));

// dest[i] + src[i] * gain, or with a ramp dest[i] + src[i] * (ramp[i] * gain), over whole
// vectors of one width (a float is a width of one) from i on; i ends past the last one.
template <typename Vector, int width, bool ramped, bool fused>
__attribute__ ((always_inline)) inline void addSpan (float* d, const float* s, const float* ramp, float g, int& i, int n) noexcept
{
    for (; i + width <= n; i += width)
    {
        Vector x, y;
        std::memcpy (&x, s + i, sizeof x);
        std::memcpy (&y, d + i, sizeof y);
        if constexpr (ramped)
        {
            Vector k;
            std::memcpy (&k, ramp + i, sizeof k);
            addProduct<fused> (y, x, k * g);
        }
        else
        {
            addProduct<fused> (y, x, g);
        }
        std::memcpy (d + i, &y, sizeof y);
    }
}

// The widest vectors first, then four lanes, then single floats: any length, any alignment.
template <typename Vector, int width, bool ramped, bool fused = false>
__attribute__ ((always_inline)) inline void addAny (float* d, const float* s, const float* ramp, float g, int n) noexcept
{
    int i = 0;
    addSpan<Vector, width, ramped, fused> (d, s, ramp, g, i, n);
    addSpan<Float4, 4, ramped, fused> (d, s, ramp, g, i, n);
    addSpan<float, 1, ramped, fused> (d, s, ramp, g, i, n);
}

// Both channels at once, over whole vectors of one width (a float is a width of one); a mono
// source is read once for both.
template <typename Vector, int width, bool mono, bool fused>
__attribute__ ((always_inline)) inline void pairSpan (float* l, float* r, const float* sl, const float* sr, float gl, float gr, int& i, int n) noexcept
{
    for (; i + width <= n; i += width)
    {
        Vector a, b, x, y;
        std::memcpy (&a, sl + i, sizeof a);
        if constexpr (mono)
            b = a;
        else
            std::memcpy (&b, sr + i, sizeof b);
        std::memcpy (&x, l + i, sizeof x);
        std::memcpy (&y, r + i, sizeof y);
        addProduct<fused> (x, a, gl);
        addProduct<fused> (y, b, gr);
        std::memcpy (l + i, &x, sizeof x);
        std::memcpy (r + i, &y, sizeof y);
    }
}

template <typename Vector, int width, bool mono, bool fused = false>
__attribute__ ((always_inline)) inline void pairAny (float* l, float* r, const float* sl, const float* sr, float gl, float gr, int n) noexcept
{
    int i = 0;
    pairSpan<Vector, width, mono, fused> (l, r, sl, sr, gl, gr, i, n);
    pairSpan<Float4, 4, mono, fused> (l, r, sl, sr, gl, gr, i, n);
    pairSpan<float, 1, mono, fused> (l, r, sl, sr, gl, gr, i, n);
}

template <void (*stereo) (float*, float*, const float*, const float*, float, float, int) noexcept,
          void (*mono) (float*, float*, const float*, const float*, float, float, int) noexcept>
void pair (float* l, float* r, const float* sl, const float* sr, float gl, float gr, int n) noexcept
{
    (sl == sr ? mono : stereo) (l, r, sl, sr, gl, gr, n);
}

// SSE2: the portable baseline.
VANTOR_KERNEL_ALIGNED void addScaledSse2 (float* d, const float* s, float g, int n) noexcept { addAny<Float4, 4, false> (d, s, nullptr, g, n); }
template <bool mono>
VANTOR_KERNEL_ALIGNED void pairSse2 (float* l, float* r, const float* sl, const float* sr, float gl, float gr, int n) noexcept { pairAny<Float4, 4, mono> (l, r, sl, sr, gl, gr, n); }

VANTOR_KERNEL_ALIGNED void addRampedSse2 (float* d, const float* s, const float* ramp, float g, int n) noexcept { addAny<Float4, 4, true> (d, s, ramp, g, n); }

constexpr VoiceMix::Kernels sse2Kernels { addScaledSse2, pair<pairSse2<false>, pairSse2<true>>, addRampedSse2 };

#if defined(__x86_64__) && defined(__GNUC__)
typedef float Float8 __attribute__ ((vector_size (32)));
typedef float Float16 __attribute__ ((vector_size (64)));

VANTOR_KERNEL_ALIGNED __attribute__ ((target ("avx"))) void addScaledAvx (float* d, const float* s, float g, int n) noexcept { addAny<Float8, 8, false> (d, s, nullptr, g, n); }
template <bool mono>
VANTOR_KERNEL_ALIGNED __attribute__ ((target ("avx"))) void pairAvx (float* l, float* r, const float* sl, const float* sr, float gl, float gr, int n) noexcept
{
    pairAny<Float8, 8, mono> (l, r, sl, sr, gl, gr, n);
}

// AVX-512: fused, the FMA encodings of the narrower tails included.
VANTOR_KERNEL_ALIGNED __attribute__ ((target ("avx512f,fma"))) void addScaledAvx512 (float* d, const float* s, float g, int n) noexcept
{
    addAny<Float16, 16, false, true> (d, s, nullptr, g, n);
}
template <bool mono>
VANTOR_KERNEL_ALIGNED __attribute__ ((target ("avx512f,fma"))) void pairAvx512 (float* l, float* r, const float* sl, const float* sr, float gl, float gr, int n) noexcept
{
    pairAny<Float16, 16, mono, true> (l, r, sl, sr, gl, gr, n);
}

VANTOR_KERNEL_ALIGNED __attribute__ ((target ("avx"))) void addRampedAvx (float* d, const float* s, const float* ramp, float g, int n) noexcept
{
    addAny<Float8, 8, true> (d, s, ramp, g, n);
}

VANTOR_KERNEL_ALIGNED __attribute__ ((target ("avx512f,fma"))) void addRampedAvx512 (float* d, const float* s, const float* ramp, float g, int n) noexcept
{
    addAny<Float16, 16, true, true> (d, s, ramp, g, n);
}

constexpr VoiceMix::Kernels avxKernels { addScaledAvx, pair<pairAvx<false>, pairAvx<true>>, addRampedAvx };
constexpr VoiceMix::Kernels avx512Kernels { addScaledAvx512, pair<pairAvx512<false>, pairAvx512<true>>, addRampedAvx512 };
#endif

const VoiceMix::Kernels* kernelsOf (VoiceMix::InstructionSet set) noexcept
{
    switch (set)
    {
        case VoiceMix::InstructionSet::sse2: return &sse2Kernels;
#if defined(__x86_64__) && defined(__GNUC__)
        case VoiceMix::InstructionSet::avx: return &avxKernels;
        case VoiceMix::InstructionSet::avx512f: return &avx512Kernels;
#else
        default: return nullptr;
#endif
    }
    return nullptr;
}

// Constant-initialised, so reading it needs no guard; the tables it points to are constants too,
// so racing first callers only store the same pointer.
constinit std::atomic<const VoiceMix::Kernels*> chosen { nullptr };

const VoiceMix::Kernels& kernels() noexcept
{
    const auto* k = chosen.load (std::memory_order_relaxed);
    if (k == nullptr) [[unlikely]]
    {
        k = kernelsOf (VoiceMix::widestInstructionSet());
        chosen.store (k, std::memory_order_relaxed);
    }
    return *k;
}

// Chosen while the program starts, so that no audio block pays for asking the CPU.
[[maybe_unused]] const bool chosenAtStart = (kernels(), true);
} // namespace

void VoiceMix::addScaled (float* dest, const float* src, float gain, int n) noexcept
{
    kernels().addScaled (dest, src, gain, n);
}

void VoiceMix::addScaledPair (float* destLeft, float* destRight, const float* srcLeft, const float* srcRight,
                              float gainLeft, float gainRight, int n) noexcept
{
    kernels().addScaledPair (destLeft, destRight, srcLeft, srcRight, gainLeft, gainRight, n);
}

void VoiceMix::addRamped (float* dest, const float* src, const float* ramp, float gain, int n) noexcept
{
    kernels().addRamped (dest, src, ramp, gain, n);
}

bool VoiceMix::runs (InstructionSet set) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    // The CPU model may not be filled in yet when this runs from a static initialiser.
    __builtin_cpu_init();
    switch (set)
    {
        case InstructionSet::sse2: return true;
        case InstructionSet::avx: return __builtin_cpu_supports ("avx");
        case InstructionSet::avx512f: return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("fma");
    }
    return false;
#else
    return set == InstructionSet::sse2;
#endif
}

VoiceMix::InstructionSet VoiceMix::widestInstructionSet() noexcept
{
    for (auto set : { InstructionSet::avx512f, InstructionSet::avx })
        if (runs (set))
            return set;
    return InstructionSet::sse2;
}

const VoiceMix::Kernels* VoiceMix::kernelsFor (InstructionSet set) noexcept
{
    return runs (set) ? kernelsOf (set) : nullptr;
}
