#pragma once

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

    void setType (Type newType) noexcept { type = newType; }
    Type getType() const noexcept { return type; }

    void setCutOffFrequency (double sampleRate, float frequency) noexcept { coefficients = design (sampleRate, frequency); }
    const Coefficients& getCoefficients() const noexcept { return coefficients; }

    void reset() noexcept { states.fill ({}); }

    void process (float* const* channels, int numChannels, int start, int count) noexcept;

    // first.process and then second.process over the same samples, computed in one pass with
    // the channels side by side: the same arithmetic, without the wait on each recursion.
    static void processPair (TptFilter& first, TptFilter& second, float* const* channels, int numChannels, int start, int count) noexcept;

private:
    struct State
    {
        float s1 = 0.0f, s2 = 0.0f;
    };

    template <Type filterType>
    void run (float* samples, int count, State& state) const noexcept;

    template <Type filterType>
    static float tick (const Coefficients& c, float x, float& s1, float& s2) noexcept
    {
        const float high = (x - s1 * c.R2 - s1 * c.g - s2) * c.h;
        const float band = high * c.g + s1;
        s1 = high * c.g + band;
        const float low = band * c.g + s2;
        s2 = band * c.g + low;

        if constexpr (filterType == Type::lowPass)
            return low;
        else if constexpr (filterType == Type::bandPass)
            return band;
        else
            return high;
    }

    template <Type firstType, Type secondType>
    static void runPair (TptFilter& first, TptFilter& second, float* const* channels, int numChannels, int start, int count) noexcept;

    void flushDenormals() noexcept;

    Type type = Type::lowPass;
    Coefficients coefficients = design (44100.0, 200.0f);
    std::array<State, maxChannels> states {};
};
