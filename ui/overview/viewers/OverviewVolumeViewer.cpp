/*
 * Draws a pad's waveform twice: faintly at its unscaled height and, over that, brightly with the
 * height scaled by the volume's gain. Changes to the bound Values only mark state and request a
 * repaint; paint rebuilds the cached thumbnail when the range, direction or width has changed, and
 * reads the volume directly from the sound.
 */
#include "ui/overview/viewers/OverviewVolumeViewer.h"

#include "engine/pads/SampledSound.h"
#include "state/document/StateIdentifiers.h"
#include "ui/overview/thumbnails/SampledSoundThumbnail.h"
#include "ui/overview/viewers/ViewerValues.h"
#include "ui/toolkit/ColourIds.h"

namespace ids = StateIdentifiers;

OverviewVolumeViewer::OverviewVolumeViewer (AudioProcessor& p, std::shared_ptr<SampledSound> s) : processor (p)
{
    setInterceptsMouseClicks (false, false);
    for (auto* v : { &volumeValue, &startValue, &endValue, &reversedValue })
        v->addListener (this);
    setSound (std::move (s));
}

void OverviewVolumeViewer::setSound (std::shared_ptr<SampledSound> s)
{
    sound = std::move (s);
    // Slot -1 matches no parameter, so a null sound leaves the volume Value void.
    ViewerValues::referToParameter (volumeValue, processor, sound != nullptr ? sound->getSlot() : -1, "volume");
    ViewerValues::referToProperty (startValue, sound, ids::sampleStart);
    ViewerValues::referToProperty (endValue, sound, ids::sampleEnd);
    ViewerValues::referToProperty (reversedValue, sound, ids::reversed);
    thumbnailsStale = true;
    repaint();
}

float OverviewVolumeViewer::gainFor (float db)
{
    return SampledSound::gainForVolume (db);
}

void OverviewVolumeViewer::valueChanged (juce::Value& v)
{
    // Volume only scales the finished thumbnail, so a change of it needs no rebuild.
    if (! v.refersToSameSourceAs (volumeValue))
        thumbnailsStale = true;
    // While fully transparent no repaint is requested, but the stale flag stays set for the next
    // paint.
    if (getAlpha() > 0.0f)
        repaint();
}

void OverviewVolumeViewer::paint (juce::Graphics& g)
{
    if (! ViewerValues::hasRange (sound))
        return;
    if (thumbnailsStale || getWidth() != thumbnailWidth)
    {
        thumbnailsStale = false;
        thumbnailWidth = getWidth();
        thumbnail = getWidth() > 0 ? std::make_shared<SampledSoundThumbnail> (sound, getWidth(), true, 0) : nullptr;
        if (thumbnail != nullptr)
            thumbnail->setReversed (sound->isReversed());
    }
    if (thumbnail == nullptr)
        return;

    const auto accent = AccentYellow;
    const int h = getHeight() <= 8 ? 0 : getHeight() - 8;
    const juce::Rectangle<int> area (0, 4, std::max (0, getWidth()), h);
    thumbnail->draw (g, area, accent.withAlpha ((juce::uint8) 0x29));
    const float gain = gainFor (sound->getVolume());
    if (gain <= 0.0f)
        return;
    juce::Graphics::ScopedSaveState save (g);
    // Scales about the centre of area: with a height of 108, h is 100 and the pivot 54, so a gain
    // of 0.5 moves the top from 4 to 29.
    g.addTransform (juce::AffineTransform::scale (1.0f, gain, 0.0f, (float) (h / 2 + 4)));
    thumbnail->draw (g, area, accent.brighter (0.4f).withAlpha ((juce::uint8) 0xe6));
}
