#pragma once

// Adds several voices' frames, each with its own gain, into one output channel in a single
// pass: the output is read and written once per frame instead of once per voice. Per frame the
// products are added one by one in the order given, as separate passes would add them, so the
// result is the same to the bit. Uses AVX where the processor has it.
class VoiceSum
{
public:
    static constexpr int maxSources = 32;

    // dest[i] = (((dest[i] + sources[0][i] * gains[0]) + sources[1][i] * gains[1]) + ...), for
    // up to maxSources sources (more are ignored); no source may overlap dest.
    static void addScaled (float* dest, const float* const* sources, const float* gains, int count, int n) noexcept;
};
