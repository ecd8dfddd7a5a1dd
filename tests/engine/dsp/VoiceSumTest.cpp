/*
 * Checks sums of many sources made in one pass against a scalar loop, first for one channel and
 * then for a stereo pair. One random generator feeds the samples, the gains and the starting
 * content of the outputs, which the sums are added to. Each case takes a copy of the output first,
 * runs the loop on one copy and the kernel on the other, and compares the whole buffers as bytes.
 */
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/dsp/VoiceSum.h"

// The one-pass sum must give, to the bit, what adding each source in its own pass gives, for
// every length around the vector widths, unaligned pointers and any number of sources, with
// each instruction set this CPU runs.
TEST (VoiceSum, EqualsOnePassPerSourceToTheBit)
{
    // Each with whether its set fuses a product and its sum, as the voice mix's kernels of it do.
    std::vector<std::pair<VoiceSum::Kernels, bool>> kernels { { { &VoiceSum::addScaled, &VoiceSum::addScaledPairs },
                                                                VoiceMix::fuses (VoiceMix::widestInstructionSet()) } };
    // Sets without kernels here come back as null and are skipped, leaving at least the dispatched
    // entry.
    for (auto set : { VoiceMix::InstructionSet::sse2, VoiceMix::InstructionSet::avx, VoiceMix::InstructionSet::avx512f })
        if (auto* k = VoiceSum::kernelsFor (set))
            kernels.push_back ({ *k, VoiceMix::fuses (set) });

    const auto addProduct = [] (float acc, float x, float g, bool fused) { return fused ? std::fma (x, g, acc) : acc + x * g; };

    // The fixed seed repeats the same numbers on each run, but the generator runs on from case to
    // case, so adding or removing a case changes the data of those after it.
    juce::Random random (5);
    const int lengths[] = { 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, 80, 513 };
    // With 0 sources the pointer and gain arrays are empty, and the output must keep its starting
    // content.
    const int counts[] = { 0, 1, 2, 5, 16 };

    for (auto [kernel, fused] : kernels)
        for (int n : lengths)
            for (int count : counts)
                for (int offset = 0; offset < 3; ++offset)
                {
                    // Each source starts offset floats into its buffer and ends exactly where the
                    // buffer ends.
                    std::vector<std::vector<float>> data ((size_t) count, std::vector<float> ((size_t) (n + offset)));
                    std::vector<const float*> sources;
                    std::vector<float> gains;

                    for (auto& d : data)
                    {
                        for (auto& x : d)
                            x = random.nextFloat() * 2.0f - 1.0f;
                        sources.push_back (d.data() + offset);
                        gains.push_back (random.nextFloat() * 1.5f);
                    }

                    // The output starts at index 1. Element 0 takes no part in the sum, yet is
                    // compared too, so a write before the start shows.
                    std::vector<float> expected ((size_t) (n + 1)), actual;
                    for (auto& x : expected)
                        x = random.nextFloat() - 0.5f;
                    actual = expected;

                    // The order of the sources matters, since float addition is not associative:
                    // sample i takes source 0 first, then 1, and so on, and the kernel has to add
                    // in that order.
                    for (int k = 0; k < count; ++k)
                        for (int i = 0; i < n; ++i)
                            expected[(size_t) i + 1] = addProduct (expected[(size_t) i + 1], sources[(size_t) k][i], gains[(size_t) k], fused);

                    kernel.addScaled (actual.data() + 1, sources.data(), gains.data(), count, n);
                    // Comparing bytes also catches a zero of the wrong sign.
                    ASSERT_EQ (0, std::memcmp (expected.data(), actual.data(), expected.size() * sizeof (float))) << "n " << n << ", sources " << count;

                    // Both channels at once: the sources above on the left, and on the right
                    // every other one shared with the left (a mono voice), the rest reversed.
                    std::vector<const float*> rights;
                    std::vector<float> rightGains;
                    std::vector<std::vector<float>> reversed;
                    for (int k = 0; k < count; ++k)
                    {
                        if (k % 2 == 0)
                            rights.push_back (sources[(size_t) k]);
                        else
                        {
                            // The reversed copy has no offset, so with offset 1 or 2 the two sides
                            // of such a pair begin at different places in their buffers.
                            reversed.emplace_back (sources[(size_t) k], sources[(size_t) k] + n);
                            std::reverse (reversed.back().begin(), reversed.back().end());
                        }
                        // Gains from 0 up to 1.5 become 0.1 up to 0.85, so a shared source still
                        // carries a gain of its own on each side.
                        rightGains.push_back (0.5f * gains[(size_t) k] + 0.1f);
                    }
                    // Fills the odd places once all reversed copies exist. For 5 sources, rights
                    // holds sources 0, 2, 4; inserting at 1 and then at 3 gives 0, reversed 1, 2,
                    // reversed 3, 4. Going upwards keeps each position k within the list.
                    for (int k = 0, r = 0; k < count; ++k)
                        if (k % 2 != 0)
                            rights.insert (rights.begin() + k, reversed[(size_t) r++].data());

                    std::vector<float> left (expected.size()), right (expected.size()), expectedRight (expected.size());
                    for (auto& x : left)
                        x = random.nextFloat() - 0.5f;
                    for (auto& x : right)
                        x = random.nextFloat() - 0.5f;
                    auto expectedLeft = left;
                    expectedRight = right;

                    for (int k = 0; k < count; ++k)
                        for (int i = 0; i < n; ++i)
                        {
                            expectedLeft[(size_t) i + 1] = addProduct (expectedLeft[(size_t) i + 1], sources[(size_t) k][i], gains[(size_t) k], fused);
                            expectedRight[(size_t) i + 1] = addProduct (expectedRight[(size_t) i + 1], rights[(size_t) k][i], rightGains[(size_t) k], fused);
                        }

                    kernel.addScaledPairs (left.data() + 1, right.data() + 1, sources.data(), rights.data(), gains.data(), rightGains.data(), count, n);
                    ASSERT_EQ (0, std::memcmp (expectedLeft.data(), left.data(), left.size() * sizeof (float))) << "pairs, n " << n << ", sources " << count;
                    ASSERT_EQ (0, std::memcmp (expectedRight.data(), right.data(), right.size() * sizeof (float))) << "pairs, n " << n << ", sources " << count;
                }
}
