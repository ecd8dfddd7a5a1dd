#pragma once

#include "state/document/PadSoundSet.h"

class VoiceDispatcher;

// The voice dispatcher's 16 pad sounds as the state code reads them (load status, state writer).
class DispatcherPadSounds : public PadSoundSet
{
public:
    explicit DispatcherPadSounds (VoiceDispatcher& voiceDispatcher) : dispatcher (voiceDispatcher) {}

    std::vector<std::shared_ptr<PadSoundView>> getPadSounds() const override;

private:
    VoiceDispatcher& dispatcher;
};
