#pragma once

// Mixing a voice's block into the output: dest[i] = dest[i] + src[i] * gain. The portable build
// only assumes SSE2; these pick wider registers (AVX, AVX-512F) at run time when the CPU has
// them, and take unaligned pointers and any length. With SSE2 and AVX the product and the add
// are rounded apart, as written; with AVX-512, whose CPUs all fuse a multiply and an add, they
// are rounded once, which halves the kernels' arithmetic. One machine mixes every path with the
// same set, so that the runs' sum, a voice's own blocks and its chain agree to the bit; two
// machines may differ in the last bit. Lock-free and allocation-free: safe on the audio thread.
// dest must not overlap a source.
// Where the target has fused multiply-add, GCC would contract a product and the add after it
// into one rounding; the empty asm hides the product from it where the set must not fuse. For
// the kernels here and the voice sum's.
// Clang sizes the asm's register by the baseline set, not by the kernel's target, and refuses
// wider vectors: there the product is kept apart by not contracting in that block instead.
#if defined(__clang__)
 #define VANTOR_UNFUSED(v)
 #define VANTOR_NO_CONTRACT _Pragma ("clang fp contract(off)")
#elif defined(__GNUC__)
 #define VANTOR_UNFUSED(v) asm ("" : "+v" (v))
 #define VANTOR_NO_CONTRACT
#else
 #define VANTOR_UNFUSED(v)
 #define VANTOR_NO_CONTRACT
#endif

// acc += x * g for a float or a vector of them, rounded once where the kernel's set fuses and
// twice, as written, where it does not. By reference: vectors wider than the baseline's stay
// out of the calling convention.
template <bool fused, typename Value, typename Gain>
__attribute__ ((always_inline)) inline void addProduct (Value& acc, const Value& x, const Gain& g) noexcept
{
    if constexpr (fused)
    {
        acc = acc + x * g;
    }
    else
    {
        VANTOR_NO_CONTRACT
        Value product = x * g;
        VANTOR_UNFUSED (product);
        acc = acc + product;
    }
}

// The kernels start on a cache line, so their loops sit where the compiler put them whatever
// the linker does around them: left to the link, the same loop ran 10-15% apart between builds.
#if defined(__GNUC__)
 #define VANTOR_KERNEL_ALIGNED __attribute__ ((aligned (64)))
#else
 #define VANTOR_KERNEL_ALIGNED
#endif

class VoiceMix
{
public:
    static void addScaled (float* dest, const float* src, float gain, int n) noexcept;

    // Both output channels in one pass. srcLeft may equal srcRight (a mono sample spread to
    // stereo); each frame is then read once.
    static void addScaledPair (float* destLeft, float* destRight, const float* srcLeft, const float* srcRight,
                               float gainLeft, float gainRight, int n) noexcept;

    // dest[i] + src[i] * (ramp[i] * gain): a gain that changes sample by sample (a volume glide).
    static void addRamped (float* dest, const float* src, const float* ramp, float gain, int n) noexcept;

    // One implementation of each per instruction set; the functions above use the widest
    // this CPU runs. Reachable one by one so that each can be checked on a machine that has it.
    struct Kernels
    {
        void (*addScaled) (float*, const float*, float, int) noexcept;
        void (*addScaledPair) (float*, float*, const float*, const float*, float, float, int) noexcept;
        void (*addRamped) (float*, const float*, const float*, float, int) noexcept;
    };

    enum class InstructionSet { sse2, avx, avx512f };

    // Whether this CPU (and its operating system) runs a set, and the widest one it runs.
    static bool runs (InstructionSet) noexcept;
    // Whether a set's kernels round a product and its sum once.
    static constexpr bool fuses (InstructionSet set) noexcept { return set == InstructionSet::avx512f; }
    static InstructionSet widestInstructionSet() noexcept;

    // Null when this CPU (or its operating system) cannot run that set.
    static const Kernels* kernelsFor (InstructionSet) noexcept;
};
