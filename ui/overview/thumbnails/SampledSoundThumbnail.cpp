#include "ui/overview/thumbnails/SampledSoundThumbnail.h"

#include "engine/pads/SampledSound.h"

SampledSoundThumbnail::SampledSoundThumbnail (std::shared_ptr<SampledSound> s, int columns, bool playableRange,
                                              int channel)
    : AntiAliasedThumbnail (columns), sound (std::move (s))
{
    if (sound == nullptr || ! sound->isLoaded())
        return;
    if (playableRange)
        // The view shares the sample's channels, so the pointer taken stays valid with the sound.
        setSource (sound->renderRange(), sound->getSampleRate(), channel);
    else
        setSource (sound->getBuffer(), sound->getSampleRate(), channel);
}
