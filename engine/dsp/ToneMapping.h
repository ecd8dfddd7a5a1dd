#pragma once

#include "engine/dsp/MSEGEnvelope.h"

#include <cmath>

// Turns the pad's one tone knob (0 to 1, neutral 0.5) into the settings of its three
// filters: a low-pass closing below 0.315, a high-pass opening above 0.5 and a peaking notch
// whose frequency, gain and width move with the knob. Plain value type.
struct ToneMapping
{
    float tone = 0.5f;
    float lowPassMinHz = 40.0f;
    float highPassMaxHz = 10000.0f;
    float lowPassHz = 22000.0f;
    float highPassHz = 1.0f;
    float notchHz = 400.0f;
    float notchGainDb = 0.0f;
    float notchQ = 0.4f;
    float lowPassOctaves = std::log2 (22000.0f / 40.0f);
    float highPassOctaves = 0.0f;

    MSEGEnvelope<3> highPassCurve { { { { 0.5, 1.0f, 1.0 }, { 0.8, 100.0f, 2.8 }, { 1.0, 10000.0f, 1.0 } } } };
    MSEGEnvelope<2> notchFrequencyCurve { { { { 0.63, 400.0f, 3.0 }, { 0.77, 4000.0f, 1.0 } } } };
    MSEGEnvelope<6> notchGainCurve { { { { 0.3, 0.0f, 1.0 }, { 0.4, -17.0f, 1.0 }, { 0.475, 0.0f, 1.0 },
                                         { 0.525, 0.0f, 0.5 }, { 0.7, 10.0f, 1.0 }, { 0.85, 0.0f, 1.0 } } } };
    MSEGEnvelope<2> notchQCurve { { { { 0.5, 3.5f, 1.0 }, { 0.53, 1.5f, 1.0 } } } };

    // The four frequencies measured on the sample (40, 400, 4000, 10000 Hz without analysis).
    void setFrequencies (double newLowPassMinHz, double notchLowHz, double notchHighHz, double newHighPassMaxHz) noexcept;

    void setTone (float x) noexcept;
};
