#pragma once

#include <array>

#include <juce_audio_processors/juce_audio_processors.h>

// One controller to parameter mapping with its precomputed value curve.
struct ParameterMapping
{
    static constexpr int fixedParameter = 1; // kind: one parameter
    static constexpr int selectedPad = 2;    // kind: a pad parameter of whichever pad is selected

    int kind = fixedParameter;
    int pad = -1;   // fixed parameter: its pad when it is a pad parameter, else -1
    int index = -1; // selected pad: the pad parameter index 0 to 7
    juce::AudioProcessorParameter* parameter = nullptr; // fixed parameter; not owned
    std::array<float, 128> curve {};

    // A linear curve that passes exactly through the default value at the controller value nearest
    // to it, so that a control resting at its centre notch lands on the default.
    void buildCurve (float defaultValue) noexcept;

    float valueFor (int controllerValue) const noexcept
    {
        return curve[(size_t) (controllerValue < 0 ? 0 : juce::jmin (controllerValue, 127))];
    }
};
