#pragma once

#include "engine/dsp/VoiceMix.h"

// Adds several voices' frames, each with its own gain, into one output channel in a single
// pass: the output is read and written once per frame instead of once per voice. Per frame the
// products are added one by one in the order given, as separate passes of the voice mix's
// kernels of the same instruction set would add them (fused where those fuse), so the result
// is the same to the bit. Uses AVX or AVX-512 where the processor has them.
class VoiceSum
{
public:
    static constexpr int maxSources = 32;

    // dest[i] = (((dest[i] + sources[0][i] * gains[0]) + sources[1][i] * gains[1]) + ...), for
    // up to maxSources sources (more are ignored); no source may overlap dest.
    static void addScaled (float* dest, const float* const* sources, const float* gains, int count, int n) noexcept;

    // Both channels of a stereo output at once: lefts[k] and rights[k] go to destLeft and
    // destRight with their own gains; where they are the same pointer (a mono voice) its frames
    // are read once.
    static void addScaledPairs (float* destLeft, float* destRight, const float* const* lefts, const float* const* rights, const float* gainsLeft,
                                const float* gainsRight, int count, int n) noexcept;

    // The implementations for one instruction set (null where this CPU cannot run it), so that
    // each can be checked on a machine that has it. They take at most maxSources sources.
    struct Kernels
    {
        void (*addScaled) (float*, const float* const*, const float*, int, int) noexcept;
        void (*addScaledPairs) (float*, float*, const float* const*, const float* const*, const float*, const float*, int, int) noexcept;
    };

    static const Kernels* kernelsFor (VoiceMix::InstructionSet) noexcept;
};
