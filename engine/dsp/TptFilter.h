#pragma once

#include "engine/dsp/VectorMath.h"

#include <array>

// Two-pole state-variable filter in topology-preserving form (12 dB per octave, resonance
// 1/sqrt 2), for up to two channels processed in place. Pure value type.
class TptFilter
{
public:
    enum class Type { lowPass, bandPass, highPass };

    static constexpr int maxChannels = 2;

    struct Coefficients
    {
        float g = 0.0f;
        float R2 = 1.4142135f;
        float h = 1.0f;
    };

    static Coefficients design (double sampleRate, float frequency) noexcept;

    void setType (Type newType) noexcept
    {
        type = newType;
        blockReady = false;
    }
    Type getType() const noexcept { return type; }

    void setCutOffFrequency (double sampleRate, float frequency) noexcept
    {
        // Set at every update while the tone glides, often to the frequency it has.
        if (sampleRate == designedRate && frequency == designedFrequency)
            return;

        coefficients = design (sampleRate, frequency);
        designedRate = sampleRate;
        designedFrequency = frequency;
        blockReady = false;
    }
    const Coefficients& getCoefficients() const noexcept { return coefficients; }

    void reset() noexcept { states.fill ({}); }

    void process (float* const* channels, int numChannels, int start, int count) noexcept;

    // first.process and then second.process over the same samples, in one pass with the
    // channels side by side; each channel's result is the same bit for bit.
    static void processPair (TptFilter& first, TptFilter& second, float* const* channels, int numChannels, int start, int count) noexcept;
    // The same four lanes at a time, or eight where the processor runs AVX2 (as processPair does
    // there, preparing a changed filter's blocks in AVX2 too): the results are the same bit for bit.
    static void processPair (TptFilter& first, TptFilter& second, float* const* channels, int numChannels, int start, int count,
                             bool eightLanes) noexcept;

private:
    struct State
    {
        float s1 = 0.0f, s2 = 0.0f;
    };

    // The recursion taken four samples at a time: the outputs y[0..3] and the state four
    // samples on, each a sum of independent products of the state and x[0..3]. Lanes are
    // samples for the outputs; the state vector holds s1, s2, s1, s2.
    struct Block
    {
        VectorMath::Float4 fromS1, fromS2;   // outputs from the state
        VectorMath::Float4 fromX[4];         // outputs from each input (zero before it)
        VectorMath::Float4 stepS1, stepS2;   // state change from the state (A^4 - I)
        VectorMath::Float4 stateFromX[4];    // state change from each input
    };

    static VectorMath::Float4 step (const Block& block, VectorMath::Float4 x, VectorMath::Float4& state) noexcept;

    // One sample, for what is left after the blocks of four.
    float tick (float x, State& state) const noexcept;

    void prepareBlock() noexcept;
#if defined(__x86_64__) && defined(__GNUC__)
    // The same block bit for bit, its products taken four at a time in AVX2.
    VANTOR_EIGHT_LANES void prepareBlockWide() noexcept;
#endif

    template <int numFilters, int numChannels>
    static void run (TptFilter* const* filters, float* const* channels, int start, int count) noexcept;

    static void runAll (TptFilter* const* filters, int numFilters, float* const* channels, int numChannels, int start, int count,
                        bool eightLanes) noexcept;

    // run<2, numChannels> in eight lanes (AVX2), the same bit for bit: one channel's two filters
    // side by side, the second two blocks behind the first; two channels' each filter side by side.
    VANTOR_EIGHT_LANES static void runPairEight (TptFilter& first, TptFilter& second, float* const* channels, int numChannels, int start,
                                                 int count) noexcept;
    // Its body, inlined into it: the eight-lane values pass only between functions that inline.
    template <int numChannels>
    VANTOR_LANES_INLINE static void runPairWide (TptFilter& first, TptFilter& second, float* const* channels, int start, int count) noexcept;

    void flushDenormals() noexcept;

    Type type = Type::lowPass;
    double designedRate = 44100.0;
    float designedFrequency = 200.0f;
    Coefficients coefficients = design (designedRate, designedFrequency);
    bool blockReady = false;
    Block block {};
    std::array<State, maxChannels> states {};
};
