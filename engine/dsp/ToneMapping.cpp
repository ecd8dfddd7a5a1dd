#include "engine/dsp/ToneMapping.h"

ToneMapping::ToneMapping() noexcept
    : highPassLookup (lookupOf (highPassCurve)),
      notchFrequencyLookup (lookupOf (notchFrequencyCurve)),
      notchGainLookup (lookupOf (notchGainCurve)),
      notchQLookup (lookupOf (notchQCurve))
{
}

void ToneMapping::setFrequencies (double newLowPassMinHz, double notchLowHz, double notchHighHz, double newHighPassMaxHz) noexcept
{
    lowPassMinHz = (float) newLowPassMinHz;
    lowPassOctaves = std::log2 (22000.0f / lowPassMinHz);
    highPassMaxHz = (float) newHighPassMaxHz;
    highPassOctaves = (float) std::log2 (newHighPassMaxHz / 100.0);
    notchFrequencyCurve.points[0].value = (float) notchLowHz;
    notchFrequencyCurve.points[1].value = (float) notchHighHz;
    notchFrequencyLookup = lookupOf (notchFrequencyCurve);
}

void ToneMapping::setTone (float x) noexcept
{
    const double amount = x;

    // The lookups first: the exponentials' calls then come last, with little to keep across them.
    notchHz = valueOf (notchFrequencyLookup, amount);
    notchGainDb = valueOf (notchGainLookup, amount);
    notchQ = valueOf (notchQLookup, amount);
    tone = x;

    if (amount > 0.8)
    {
        const float rest = 1.0f - x;
        highPassHz = (float) (100.0 * std::exp2 ((1.0 - rest / (1.0 - 0.8)) * highPassOctaves));
    }
    else
    {
        highPassHz = valueOf (highPassLookup, amount);
    }

    if (amount < 0.315)
        lowPassHz = (float) std::exp2 (amount / 0.315 * lowPassOctaves) * lowPassMinHz;
    else
        lowPassHz = 22000.0f;
}
