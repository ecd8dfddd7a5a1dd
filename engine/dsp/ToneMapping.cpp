/*
 * Turns one tone value into low-pass, high-pass and notch settings. setFrequencies changes only
 * the ranges, so setTone must run afterwards for them to reach the outputs.
 */
#include "engine/dsp/ToneMapping.h"

void ToneMapping::setFrequencies (double newLowPassMinHz, double notchLowHz, double notchHighHz, double newHighPassMaxHz) noexcept
{
    lowPassMinHz = (float) newLowPassMinHz;
    lowPassOctaves = std::log2 (22000.0f / lowPassMinHz);
    highPassMaxHz = (float) newHighPassMaxHz;
    highPassOctaves = (float) std::log2 (newHighPassMaxHz / 100.0);
    notchFrequencyCurve.points[0].value = (float) notchLowHz;
    notchFrequencyCurve.points[1].value = (float) notchHighHz;
}

void ToneMapping::setTone (float x) noexcept
{
    const double amount = x;

    // Equal steps give equal octaves, meeting 22000 at 0.315: with a 220 Hz minimum, 0.1575 gives
    // 2200 Hz.
    if (amount < 0.315)
        lowPassHz = (float) std::exp2 (amount / 0.315 * lowPassOctaves) * lowPassMinHz;
    else
        lowPassHz = 22000.0f;

    if (amount > 0.8)
    {
        // Runs from 0.2 down to 0, sweeping up from 100 Hz: with a 6400 Hz maximum, 0.9 gives 800
        // Hz.
        const float rest = 1.0f - x;
        highPassHz = (float) (100.0 * std::exp2 ((1.0 - rest / (1.0 - 0.8)) * highPassOctaves));
    }
    else
    {
        highPassHz = highPassCurve.valueAt (amount);
    }

    notchHz = notchFrequencyCurve.valueAt (amount);
    notchGainDb = notchGainCurve.valueAt (amount);
    notchQ = notchQCurve.valueAt (amount);
    tone = x;
}
