#pragma once

#include <memory>

#include "ui/overview/thumbnails/AntiAliasedThumbnail.h"

class SampledSound;

// A thumbnail of one channel of a pad's sound, its playable range or the whole sample, filled at
// its first draw. It holds the sound so the samples it reads stay alive.
class SampledSoundThumbnail : public AntiAliasedThumbnail
{
public:
    SampledSoundThumbnail (std::shared_ptr<SampledSound> sound, int width, bool playableRange, int channel);

    juce::String getTypeName() const override { return "SampledSoundThumbnail"; }

private:
    std::shared_ptr<SampledSound> sound;
};
