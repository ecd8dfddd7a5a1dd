#pragma once

#include "engine/Object.h"

class PadSoundSet;

// Follows the 16 pad sounds after a restore: `loaded` once every pad's sample has loaded or failed
// (then `samplesMissing` when some failed), `analysed` whenever every pad has loaded and been analysed.
// Message thread only; held by std::shared_ptr.
class LoadStatus : public Object
{
public:
    explicit LoadStatus (PadSoundSet* padSounds);

    juce::String getTypeName() const override { return "LoadStatus"; }

    void reset();
    void checkPadsLoaded();
    bool hasMissingSamples() const { return someMissing; }

    Nano::Signal<void()> samplesMissing;
    Nano::Signal<void()> loaded;
    Nano::Signal<void()> analysed;

private:
    bool loadedReported = false;
    bool allAnalysed = false;
    bool someMissing = false;
    PadSoundSet* sounds = nullptr;
};
