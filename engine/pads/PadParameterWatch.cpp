/*
 * Hooks one listener per pad to the followed parameters, so that a change of one raises that pad's
 * count and the total.
 */
#include "engine/pads/PadParameterWatch.h"

#include "engine/pads/PadParameters.h"

namespace
{
const juce::Identifier followed[] = { "volume", "tuning", "compression", "reserved0", "reserved1" };
}

PadParameterWatch::PadParameterWatch (juce::AudioProcessorValueTreeState& state) : parameters (state)
{
    for (int pad = 0; pad < numPads; ++pad)
    {
        auto& listener = listeners[(size_t) pad];
        // Filled in before registering, since a change may call the listener from another thread
        // at once.
        listener.watch = this;
        listener.pad = pad;

        for (const auto& id : followed)
            if (const auto parameterId = makePadParameterId (pad, id); parameters.getParameter (parameterId) != nullptr)
                parameters.addParameterListener (parameterId, &listener);
    }
}

PadParameterWatch::~PadParameterWatch()
{
    // The parameters must drop these pointers before the listeners are destroyed.
    for (int pad = 0; pad < numPads; ++pad)
        for (const auto& id : followed)
            parameters.removeParameterListener (makePadParameterId (pad, id), &listeners[(size_t) pad]);
}
