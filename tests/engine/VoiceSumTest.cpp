/*
 * Runs the plain kernel and each vector kernel the CPU offers over random data, and demands the
 * same bytes as a scalar reference loop.
 */
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstring>
#include <vector>

#include "engine/VoiceSum.h"

// The one-pass sum must give, to the bit, what adding each source in its own pass gives, for
// every length around the vector widths, unaligned pointers and any number of sources, with
// each instruction set this CPU runs.
TEST (VoiceSum, EqualsOnePassPerSourceToTheBit)
{
    // addScaled is in the list from the start, so the loops have a kernel to test even where
    // kernelFor gives null for all three sets.
    std::vector<VoiceSum::Kernel> kernels { &VoiceSum::addScaled };
    for (auto set : { VoiceMix::InstructionSet::sse2, VoiceMix::InstructionSet::avx, VoiceMix::InstructionSet::avx512f })
        if (auto kernel = VoiceSum::kernelFor (set))
            kernels.push_back (kernel);

    juce::Random random (5);
    const int lengths[] = { 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, 80, 513 };
    const int counts[] = { 0, 1, 2, 5, 16 };

    for (auto kernel : kernels)
        for (int n : lengths)
            for (int count : counts)
                for (int offset = 0; offset < 3; ++offset)
                {
                    // Each source gets offset extra floats, so exactly n samples remain after
                    // data() + offset and a read past them leaves the allocation.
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

                    // The extra float sits in front: the kernel writes from index 1, off the
                    // vector's start, and element 0 must come back unchanged.
                    std::vector<float> expected ((size_t) (n + 1)), actual;
                    for (auto& x : expected)
                        x = random.nextFloat() - 0.5f;
                    actual = expected;

                    // Sources are added in list order, because float addition rounds at each step
                    // and another order could change the last bit.
                    for (int k = 0; k < count; ++k)
                        for (int i = 0; i < n; ++i)
                            expected[(size_t) i + 1] = expected[(size_t) i + 1] + sources[(size_t) k][i] * gains[(size_t) k];

                    kernel (actual.data() + 1, sources.data(), gains.data(), count, n);
                    ASSERT_EQ (0, std::memcmp (expected.data(), actual.data(), expected.size() * sizeof (float))) << "n " << n << ", sources " << count;
                }
}
