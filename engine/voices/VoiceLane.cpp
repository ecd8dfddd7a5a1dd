#include "engine/voices/VoiceLane.h"

#include "engine/dsp/VoiceMix.h"
#include "engine/pads/SampledSound.h"

void VoiceLane::publishPlayhead() noexcept
{
    run.playhead->setPlayheadPosition ((int) (run.position + 2));
}

void VoiceLane::mixGliding (float* const* outputs, float* ramp, int numSamples) noexcept
{
    takeGlide (run.glide, ramp, numSamples);

    for (int ch = 0; ch < run.audibleOutputs; ++ch)
        VoiceMix::addRamped (outputs[ch], run.data[ch] + run.position, ramp, run.gains[ch], numSamples);

    advance (numSamples);
}

// Stepped on a copy that lives in registers: stepping the smoother itself would store and
// reload its value for every sample.
void VoiceLane::takeGlide (juce::SmoothedValue<float>& smoother, float* into, int n) noexcept
{
    auto local = smoother;
    for (int i = 0; i < n; ++i)
        into[i] = local.getNextValue();
    smoother = local;
}
