/*
 * Runs each kernel set of the voice mixer over misaligned blocks and compares the output, bit for
 * bit, with a plain loop that does the same arithmetic one sample at a time. The kernel sets come
 * from kernelsHere, the input and the guarded buffers from Block, and the reference arithmetic
 * from addProduct. The expected values have to be computed from a copy of the destination before
 * the kernel runs, because a kernel adds into its destination in place.
 */
#include "engine/dsp/VoiceMix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Comparing bits tells 0.0 from -0.0, which == on floats treats as equal.
std::uint32_t bitsOf (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// Values spread over several octaves and both signs, so that a fused multiply-add or a
// reordered sum rounds differently somewhere.
std::vector<float> values (std::size_t count, std::uint32_t seed)
{
    std::vector<float> v (count);
    for (auto& x : v)
    {
        // The low three bits of this generator run through all eight values in any eight steps, so
        // eight neighbouring values get eight different scales.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly. Scaled by 2^-24 and shifted they lie in [-0.5,
        // 0.5), and the factor of 1 to 128 widens that to at most 64 either way.
        x = ((float) (seed >> 8) * 5.96046448e-8f - 0.5f) * (float) (1u << (seed & 7u));
    }
    return v;
}

struct Kernel
{
    const char* name;
    const VoiceMix::Kernels* kernels;
    bool fused;
};

// The scalar form of one product added, rounded as the kernel's instruction set rounds it.
float addProduct (float acc, float x, float g, bool fused)
{
    // One rounding against two: with x = g = 1 + 2^-12 and acc = -(1 + 2^-11), the fma gives
    // 2^-24, while the separate product rounds to 1 + 2^-11 and the sum is 0. The second form
    // needs a build that does not contract it into an fma.
    return fused ? std::fma (x, g, acc) : acc + x * g;
}

// Every implementation this CPU runs, plus the dispatched one.
std::vector<Kernel> kernelsHere()
{
    // Static because the returned list keeps a pointer to it.
    static const VoiceMix::Kernels dispatched { VoiceMix::addScaled, VoiceMix::addScaledPair, VoiceMix::addRamped };
    std::vector<Kernel> all { { "dispatched", &dispatched, VoiceMix::fuses (VoiceMix::widestInstructionSet()) } };
    const std::pair<const char*, VoiceMix::InstructionSet> sets[] { { "sse2", VoiceMix::InstructionSet::sse2 },
                                                                    { "avx", VoiceMix::InstructionSet::avx },
                                                                    { "avx512f", VoiceMix::InstructionSet::avx512f } };
    // A set for which kernelsFor gives null is left out, so the list can be shorter on some
    // machines.
    for (const auto& [name, set] : sets)
        if (const auto* k = VoiceMix::kernelsFor (set))
            all.push_back ({ name, k, VoiceMix::fuses (set) });
    return all;
}

// Each block sits at a misalignment inside a buffer with guard floats on both sides, which
// must come out untouched.
constexpr int guard = 16;
constexpr float guardValue = 12345.0f;

// With offset from 0 to 3, the buffer has 16 + offset guards before the data and 19 - offset after
// it. A copied Block would still point into the storage of the first.
struct Block
{
    Block (int n, int offset, std::uint32_t seed) : storage ((std::size_t) (n + 2 * guard + 3), guardValue), data (storage.data() + guard + offset)
    {
        const auto v = values ((std::size_t) n, seed);
        std::copy (v.begin(), v.end(), data);
    }

    bool guardsIntact (int n) const
    {
        for (const float* p = storage.data(); p < data; ++p)
            if (*p != guardValue)
                return false;
        for (const float* p = data + n; p < storage.data() + storage.size(); ++p)
            if (*p != guardValue)
                return false;
        return true;
    }

    // Has to stay declared before data, whose initialiser takes its address from this vector.
    std::vector<float> storage;
    float* data;
};

void expectBitExact (const float* actual, const std::vector<float>& expected, const std::string& what)
{
    // Stops at the first difference, so one bad kernel gives one message per block instead of
    // hundreds.
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (bitsOf (actual[i]) != bitsOf (expected[i]))
        {
            ADD_FAILURE() << what << " differs at " << i << ": " << actual[i] << " instead of " << expected[i];
            return;
        }
}

// Lengths on both sides of 4, 8 and 16 floats reach the leftover samples: 511 is 31 groups of 16
// and 15 over. At 0 nothing may be written.
constexpr int lengths[] { 0, 1, 3, 7, 8, 15, 16, 17, 63, 64, 65, 511 };
constexpr float gains[] { 0.7071068f, -1.3f, 1.0f, 0.0f };
} // namespace

TEST (VoiceMix, EveryKernelMatchesTheScalarFormBitForBit)
{
    for (const auto& kernel : kernelsHere())
        for (const int n : lengths)
            for (int destOffset = 0; destOffset < 4; ++destOffset)
                for (const float gain : gains)
                {
                    // Keeps source and destination at different misalignments: offset 0 goes with
                    // 1, and 3 with 0.
                    const int srcOffset = (destOffset + 1) % 4;
                    const std::string where = std::string (kernel.name) + " n=" + std::to_string (n) + " offset="
                                              + std::to_string (destOffset) + " gain=" + std::to_string (gain);

                    Block dest (n, destOffset, 1), src (n, srcOffset, 2);
                    std::vector<float> expected (dest.data, dest.data + n);
                    for (int i = 0; i < n; ++i)
                        expected[(std::size_t) i] = addProduct (expected[(std::size_t) i], src.data[i], gain, kernel.fused);
                    kernel.kernels->addScaled (dest.data, src.data, gain, n);
                    expectBitExact (dest.data, expected, "addScaled " + where);
                    EXPECT_TRUE (dest.guardsIntact (n)) << "addScaled " << where;

                    // A gain that moves per sample, its product with the constant taken first.
                    Block ramp (n, (destOffset + 3) % 4, 3), ramped (n, destOffset, 7);
                    std::vector<float> expectedRamped (ramped.data, ramped.data + n);
                    for (int i = 0; i < n; ++i)
                        expectedRamped[(std::size_t) i] = addProduct (expectedRamped[(std::size_t) i], src.data[i], ramp.data[i] * gain, kernel.fused);
                    kernel.kernels->addRamped (ramped.data, src.data, ramp.data, gain, n);
                    expectBitExact (ramped.data, expectedRamped, "addRamped " + where);
                    EXPECT_TRUE (ramped.guardsIntact (n)) << "addRamped " << where;

                    // Stereo sources, and one mono source feeding both sides.
                    Block srcRight (n, (srcOffset + 2) % 4, 4);
                    // The second pass hands over the left source's own pointer as the right one.
                    for (const float* right : { (const float*) srcRight.data, (const float*) src.data })
                    {
                        // Built anew in each pass, so the mono pass does not start from the stereo
                        // result.
                        Block left (n, destOffset, 5), rightOut (n, 3 - destOffset, 6);
                        std::vector<float> expectedLeft (left.data, left.data + n), expectedRight (rightOut.data, rightOut.data + n);
                        for (int i = 0; i < n; ++i)
                        {
                            expectedLeft[(std::size_t) i] = addProduct (expectedLeft[(std::size_t) i], src.data[i], gain, kernel.fused);
                            expectedRight[(std::size_t) i] = addProduct (expectedRight[(std::size_t) i], right[i], 0.31f, kernel.fused);
                        }
                        kernel.kernels->addScaledPair (left.data, rightOut.data, src.data, right, gain, 0.31f, n);
                        const std::string pairWhere = (right == src.data ? "mono pair " : "pair ") + where;
                        expectBitExact (left.data, expectedLeft, pairWhere + " left");
                        expectBitExact (rightOut.data, expectedRight, pairWhere + " right");
                        EXPECT_TRUE (left.guardsIntact (n) && rightOut.guardsIntact (n)) << pairWhere;
                    }
                }
}
