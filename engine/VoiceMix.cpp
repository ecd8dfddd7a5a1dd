/*
 * Adds source samples onto float buffers, scaled or plain, for one channel or for a pair in one
 * pass. Each instruction set has its own kernels, gathered in a constant table, and the public
 * functions call through the table that chosen points to. widest() picks that table once, at
 * start-up or at the first call if one comes sooner. The kernels round the product and the sum
 * separately, so a frame gets the same value whether it falls in a vector or in the tail, and
 * whichever table is in use.
 */
#include "engine/VoiceMix.h"

#include <atomic>
#include <immintrin.h>

namespace
{
// SSE2: the portable baseline, which has no fused multiply-add for the compiler to contract into.
template <bool scaled>
void accumulateSse2 (float* d, const float* s, float g, int n) noexcept
{
    const __m128 gv = _mm_set1_ps (g);
    // The flag is a template constant, so the choice is made at compile time and the unscaled
    // version does no multiply.
    const auto term = [gv] (__m128 x) { return scaled ? _mm_mul_ps (x, gv) : x; };
    int i = 0;

    // For n = 23 this loop does 16 frames, the step after it 4 and the scalar loop the last 3.
    for (; i + 8 <= n; i += 8)
    {
        _mm_storeu_ps (d + i, _mm_add_ps (_mm_loadu_ps (d + i), term (_mm_loadu_ps (s + i))));
        _mm_storeu_ps (d + i + 4, _mm_add_ps (_mm_loadu_ps (d + i + 4), term (_mm_loadu_ps (s + i + 4))));
    }

    // A single test is enough here, since fewer than 8 frames are left after the loop.
    if (i + 4 <= n)
    {
        _mm_storeu_ps (d + i, _mm_add_ps (_mm_loadu_ps (d + i), term (_mm_loadu_ps (s + i))));
        i += 4;
    }

    for (; i < n; ++i)
        d[i] = d[i] + (scaled ? s[i] * g : s[i]);
}

// With mono set, the left source feeds both outputs and sr is never read, which saves one load per
// step. The two gains still apply separately.
template <bool mono>
void pairSse2 (float* l, float* r, const float* sl, const float* sr, float gl, float gr, int n) noexcept
{
    const __m128 glv = _mm_set1_ps (gl), grv = _mm_set1_ps (gr);
    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        const __m128 a = _mm_loadu_ps (sl + i);
        const __m128 b = mono ? a : _mm_loadu_ps (sr + i);
        _mm_storeu_ps (l + i, _mm_add_ps (_mm_loadu_ps (l + i), _mm_mul_ps (a, glv)));
        _mm_storeu_ps (r + i, _mm_add_ps (_mm_loadu_ps (r + i), _mm_mul_ps (b, grv)));
    }

    for (; i < n; ++i)
    {
        const float a = sl[i];
        const float b = mono ? a : sr[i];
        l[i] = l[i] + a * gl;
        r[i] = r[i] + b * gr;
    }
}

// AVX without FMA, so nothing can be fused here either.
template <bool scaled>
__attribute__ ((target ("avx"))) void accumulateAvx (float* d, const float* s, float g, int n) noexcept
{
    const __m256 gv = _mm256_set1_ps (g);
    int i = 0;

    // The steps shrink from 16 to 8 to 4 to single frames, and each of the middle two can run at
    // most once. For n = 31 that is 16 + 8 + 4 + 3.
    for (; i + 16 <= n; i += 16)
    {
        const __m256 x = _mm256_loadu_ps (s + i), y = _mm256_loadu_ps (s + i + 8);
        _mm256_storeu_ps (d + i, _mm256_add_ps (_mm256_loadu_ps (d + i), scaled ? _mm256_mul_ps (x, gv) : x));
        _mm256_storeu_ps (d + i + 8, _mm256_add_ps (_mm256_loadu_ps (d + i + 8), scaled ? _mm256_mul_ps (y, gv) : y));
    }

    if (i + 8 <= n)
    {
        const __m256 x = _mm256_loadu_ps (s + i);
        _mm256_storeu_ps (d + i, _mm256_add_ps (_mm256_loadu_ps (d + i), scaled ? _mm256_mul_ps (x, gv) : x));
        i += 8;
    }

    if (i + 4 <= n)
    {
        const __m128 x = _mm_loadu_ps (s + i);
        // The cast takes the low half of the gain vector, where all four lanes hold the same gain,
        // so no second gain vector has to be built.
        _mm_storeu_ps (d + i, _mm_add_ps (_mm_loadu_ps (d + i), scaled ? _mm_mul_ps (x, _mm256_castps256_ps128 (gv)) : x));
        i += 4;
    }

    for (; i < n; ++i)
        d[i] = d[i] + (scaled ? s[i] * g : s[i]);
}

// The AVX counterpart of pairSse2, with the same meaning of mono. It steps by 8, then at most once
// by 4, then by single frames: 8 + 4 + 3 for n = 15.
template <bool mono>
__attribute__ ((target ("avx"))) void pairAvx (float* l, float* r, const float* sl, const float* sr, float gl, float gr, int n) noexcept
{
    const __m256 glv = _mm256_set1_ps (gl), grv = _mm256_set1_ps (gr);
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        const __m256 a = _mm256_loadu_ps (sl + i);
        const __m256 b = mono ? a : _mm256_loadu_ps (sr + i);
        _mm256_storeu_ps (l + i, _mm256_add_ps (_mm256_loadu_ps (l + i), _mm256_mul_ps (a, glv)));
        _mm256_storeu_ps (r + i, _mm256_add_ps (_mm256_loadu_ps (r + i), _mm256_mul_ps (b, grv)));
    }

    if (i + 4 <= n)
    {
        const __m128 a = _mm_loadu_ps (sl + i);
        const __m128 b = mono ? a : _mm_loadu_ps (sr + i);
        _mm_storeu_ps (l + i, _mm_add_ps (_mm_loadu_ps (l + i), _mm_mul_ps (a, _mm256_castps256_ps128 (glv))));
        _mm_storeu_ps (r + i, _mm_add_ps (_mm_loadu_ps (r + i), _mm_mul_ps (b, _mm256_castps256_ps128 (grv))));
        i += 4;
    }

    for (; i < n; ++i)
    {
        const float a = sl[i];
        const float b = mono ? a : sr[i];
        l[i] = l[i] + a * gl;
        r[i] = r[i] + b * gr;
    }
}

// AVX-512F has fused multiply-add, and GCC contracts a multiply feeding an add into one unless
// told otherwise; the empty asm hides the product from it. Tails use masked loads and stores,
// which do not touch the lanes outside the mask.
#define VANTOR_UNFUSED(v) asm ("" : "+v" (v))

// Sets the lowest count bits, one per lane to be used: a count of 5 gives 32 - 1 = 31, binary
// 11111. The callers handle full vectors themselves and pass 1 to 15.
__attribute__ ((target ("avx512f"))) inline __mmask16 tailMask (int count) noexcept
{
    return (__mmask16) ((1u << count) - 1u);
}

// Without scaling there is no product to keep apart from the add, so both the multiply and the
// barrier drop out and g has no effect.
template <bool scaled>
__attribute__ ((target ("avx512f"))) void accumulateAvx512 (float* d, const float* s, float g, int n) noexcept
{
    const __m512 gv = _mm512_set1_ps (g);
    int i = 0;

    for (; i + 32 <= n; i += 32)
    {
        __m512 x = _mm512_loadu_ps (s + i), y = _mm512_loadu_ps (s + i + 16);
        if constexpr (scaled)
        {
            x = _mm512_mul_ps (x, gv);
            y = _mm512_mul_ps (y, gv);
            // The barrier must stand between the multiply and the add. Without it the two could
            // become one operation with a single rounding, and the last bit could differ from what
            // the other kernels give.
            VANTOR_UNFUSED (x);
            VANTOR_UNFUSED (y);
        }
        _mm512_storeu_ps (d + i, _mm512_add_ps (_mm512_loadu_ps (d + i), x));
        _mm512_storeu_ps (d + i + 16, _mm512_add_ps (_mm512_loadu_ps (d + i + 16), y));
    }

    // Takes what the unrolled loop left, up to 31 frames, in at most two rounds. For n = 50, 32
    // frames are already done, 16 follow under a full mask and the last 2 under mask 3. The index
    // then ends at 64, beyond n, which does no harm because it is not used again.
    for (; i < n; i += 16)
    {
        const __mmask16 m = n - i >= 16 ? (__mmask16) 0xffff : tailMask (n - i);
        __m512 x = _mm512_maskz_loadu_ps (m, s + i);
        if constexpr (scaled)
        {
            x = _mm512_mul_ps (x, gv);
            VANTOR_UNFUSED (x);
        }
        _mm512_mask_storeu_ps (d + i, m, _mm512_add_ps (_mm512_maskz_loadu_ps (m, d + i), x));
    }
}

// Mixes up to 16 frames of both channels, with the pointers already moved to the step's first
// frame. Full steps and the tail share this code and differ only in the mask, so they cannot drift
// apart in rounding.
template <bool mono>
__attribute__ ((target ("avx512f"))) inline void pairStepAvx512 (float* l, float* r, const float* sl, const float* sr, __m512 glv, __m512 grv,
                                                                  __mmask16 m) noexcept
{
    const __m512 a = _mm512_maskz_loadu_ps (m, sl);
    const __m512 b = mono ? a : _mm512_maskz_loadu_ps (m, sr);
    __m512 x = _mm512_mul_ps (a, glv), y = _mm512_mul_ps (b, grv);
    VANTOR_UNFUSED (x);
    VANTOR_UNFUSED (y);
    _mm512_mask_storeu_ps (l, m, _mm512_add_ps (_mm512_maskz_loadu_ps (m, l), x));
    _mm512_mask_storeu_ps (r, m, _mm512_add_ps (_mm512_maskz_loadu_ps (m, r), y));
}

template <bool mono>
__attribute__ ((target ("avx512f"))) void pairAvx512 (float* l, float* r, const float* sl, const float* sr, float gl, float gr, int n) noexcept
{
    const __m512 glv = _mm512_set1_ps (gl), grv = _mm512_set1_ps (gr);
    int i = 0;

    for (; i + 16 <= n; i += 16)
        pairStepAvx512<mono> (l + i, r + i, sl + i, sr + i, glv, grv, (__mmask16) 0xffff);

    // One masked step finishes the block, since at most 15 frames are left: n = 20 gives a full
    // step and then mask 15 for 4 frames. When n is a multiple of 16 it is skipped.
    if (i < n)
        pairStepAvx512<mono> (l + i, r + i, sl + i, sr + i, glv, grv, tailMask (n - i));
}

#undef VANTOR_UNFUSED

// Chooses between the two kernels once per call, by comparing the source pointers and not the
// samples. Two separate buffers with equal contents therefore take the stereo kernel, with the
// same result. The kernels are template arguments, so each table entry is one plain function that
// calls them directly.
template <void (*stereo) (float*, float*, const float*, const float*, float, float, int) noexcept,
          void (*mono) (float*, float*, const float*, const float*, float, float, int) noexcept>
void pair (float* l, float* r, const float* sl, const float* sr, float gl, float gr, int n) noexcept
{
    (sl == sr ? mono : stereo) (l, r, sl, sr, gl, gr, n);
}

// These wrappers fix the scaled flag and give the kernels the signatures the tables need. The
// plain versions pass a gain of 1 only to fill the parameter.
void addScaledSse2 (float* d, const float* s, float g, int n) noexcept { accumulateSse2<true> (d, s, g, n); }
void addSse2 (float* d, const float* s, int n) noexcept { accumulateSse2<false> (d, s, 1.0f, n); }
// The wrapper carries the same target as its kernel, because GCC does not inline a function into a
// caller that lacks the instructions it was built for.
__attribute__ ((target ("avx"))) void addScaledAvx (float* d, const float* s, float g, int n) noexcept { accumulateAvx<true> (d, s, g, n); }
__attribute__ ((target ("avx"))) void addAvx (float* d, const float* s, int n) noexcept { accumulateAvx<false> (d, s, 1.0f, n); }
__attribute__ ((target ("avx512f"))) void addScaledAvx512 (float* d, const float* s, float g, int n) noexcept { accumulateAvx512<true> (d, s, g, n); }
__attribute__ ((target ("avx512f"))) void addAvx512 (float* d, const float* s, int n) noexcept { accumulateAvx512<false> (d, s, 1.0f, n); }

// The entries are matched to the table's fields by position: scaled, scaled pair, plain.
constexpr VoiceMix::Kernels sse2Kernels { addScaledSse2, pair<pairSse2<false>, pairSse2<true>>, addSse2 };
constexpr VoiceMix::Kernels avxKernels { addScaledAvx, pair<pairAvx<false>, pairAvx<true>>, addAvx };
constexpr VoiceMix::Kernels avx512Kernels { addScaledAvx512, pair<pairAvx512<false>, pairAvx512<true>>, addAvx512 };

const VoiceMix::Kernels* widest() noexcept
{
    // The CPU model may not be filled in yet when this runs from a static initialiser.
    __builtin_cpu_init();
    // The widest set has to be asked for first: a processor with AVX-512F also reports AVX, so the
    // opposite order would never reach the AVX-512 table.
    if (__builtin_cpu_supports ("avx512f"))
        return &avx512Kernels;
    if (__builtin_cpu_supports ("avx"))
        return &avxKernels;
    return &sse2Kernels;
}

// Constant-initialised, so reading it needs no guard; the tables it points to are constants too,
// so racing first callers only store the same pointer.
constinit std::atomic<const VoiceMix::Kernels*> chosen { nullptr };

const VoiceMix::Kernels& kernels() noexcept
{
    const auto* k = chosen.load (std::memory_order_relaxed);
    // Null only until the first call has stored a table. That call normally comes from
    // chosenAtStart below, but a static initialiser in another source file may get here earlier.
    if (k == nullptr) [[unlikely]]
    {
        k = widest();
        chosen.store (k, std::memory_order_relaxed);
    }
    return *k;
}

// Chosen while the program starts, so that no audio block pays for asking the CPU.
[[maybe_unused]] const bool chosenAtStart = (kernels(), true);
} // namespace

// The kernels use unaligned loads and stores, so the buffers may start at any sample. A count of
// zero or less changes nothing. The pointers are not checked.
void VoiceMix::addScaled (float* dest, const float* src, float gain, int n) noexcept
{
    kernels().addScaled (dest, src, gain, n);
}

// Passing the same pointer for both sources selects the mono kernels, which read it once per step.
void VoiceMix::addScaledPair (float* destLeft, float* destRight, const float* srcLeft, const float* srcRight,
                              float gainLeft, float gainRight, int n) noexcept
{
    kernels().addScaledPair (destLeft, destRight, srcLeft, srcRight, gainLeft, gainRight, n);
}

void VoiceMix::add (float* dest, const float* src, int n) noexcept
{
    kernels().add (dest, src, n);
}

// Gives the table for one particular set without touching the one in use. The result is null if
// the processor lacks that set, so a caller must test it before calling through it.
const VoiceMix::Kernels* VoiceMix::kernelsFor (InstructionSet set) noexcept
{
    __builtin_cpu_init();
    switch (set)
    {
        case InstructionSet::sse2: return &sse2Kernels;
        case InstructionSet::avx: return __builtin_cpu_supports ("avx") ? &avxKernels : nullptr;
        case InstructionSet::avx512f: return __builtin_cpu_supports ("avx512f") ? &avx512Kernels : nullptr;
    }
    // Reached only by a value that matches none of the cases above.
    return nullptr;
}
