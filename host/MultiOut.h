#pragma once

#include "engine/core/Object.h"
#include "state/document/ValueTreeSignaler.h"

class AudioProcessor;

namespace Host
{
// Follows the processor's state for what per-pad outputs in a host care about: pad names, removed
// sounds, the "multiOut" switch and swapped pads. Hosts that route per-pad outputs override the
// three operations; the base does nothing with them.
class MultiOut : public Object
{
public:
    explicit MultiOut (AudioProcessor& processor);
    ~MultiOut() override;

    juce::String getTypeName() const override { return "MultiOut"; }

    virtual void setEnabled (bool on);
    virtual void renamePadOutput (int pad, const juce::String& name);
    virtual void swapPadOutputs (int a, int b);

    // The name of a pad without a sound.
    static juce::String unusedPadName();

protected:
    AudioProcessor& processor;

private:
    void handlePropertyChanged (juce::ValueTree element, const juce::Identifier& property);

    ValueTreeSignaler signaler;
};
} // namespace Host
