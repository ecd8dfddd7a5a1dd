#pragma once

#include "engine/core/Object.h"

#include <memory>

class PadSoundSet;
class VoiceDispatcher;

// Follows the 16 pad sounds after a restore: `loaded` once every pad's sample has loaded or failed
// (then `samplesMissing` when some failed), `analysed` whenever every pad has loaded and been analysed.
// Message thread only; held by std::shared_ptr.
class LoadStatus : public Object
{
public:
    // Follows the dispatcher's sounds; null follows no pads.
    explicit LoadStatus (VoiceDispatcher* dispatcher);
    explicit LoadStatus (PadSoundSet* padSounds);
    ~LoadStatus() override;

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
    std::unique_ptr<PadSoundSet> ownedSounds;
    PadSoundSet* sounds = nullptr;
};
