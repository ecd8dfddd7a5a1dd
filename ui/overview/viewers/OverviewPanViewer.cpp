/*
 * Draws the left and right channel next to each other, each once faintly at its own height and
 * once brightly at the height its pan gain gives it. The two thumbnails are built inside paint,
 * when thumbnailsStale is set or the width has changed, and are reused otherwise. A pan change
 * therefore costs only a repaint, while a new range, direction or sound costs new thumbnails. No
 * background job takes part.
 */
#include "ui/overview/viewers/OverviewPanViewer.h"

#include "engine/dsp/PanLaw.h"
#include "engine/pads/SampledSound.h"
#include "state/document/StateIdentifiers.h"
#include "ui/overview/thumbnails/SampledSoundThumbnail.h"
#include "ui/overview/viewers/ViewerValues.h"
#include "ui/toolkit/ColourIds.h"

namespace ids = StateIdentifiers;

OverviewPanViewer::OverviewPanViewer (AudioProcessor& p, std::shared_ptr<SampledSound> s) : processor (p)
{
    setInterceptsMouseClicks (false, false);
    for (auto* v : { &panValue, &startValue, &endValue, &reversedValue })
        v->addListener (this);
    setSound (std::move (s));
}

void OverviewPanViewer::setSound (std::shared_ptr<SampledSound> s)
{
    sound = std::move (s);
    ViewerValues::referToParameter (panValue, processor, sound != nullptr ? sound->getSlot() : -1, "reserved0");
    ViewerValues::referToProperty (startValue, sound, ids::sampleStart);
    ViewerValues::referToProperty (endValue, sound, ids::sampleEnd);
    ViewerValues::referToProperty (reversedValue, sound, ids::reversed);
    thumbnailsStale = true;
    repaint();
}

std::pair<float, float> OverviewPanViewer::gainsFor (float pan)
{
    // Maps -50 to 50 onto 0 to 1, so 0 gives 0.5 and 25 gives 0.75; anything outside is clamped to
    // the ends of the tables.
    const float p = juce::jlimit (0.0f, 1.0f, (pan + 50.0f) / 100.0f);
    return { PanLaw::left.lookup (p), PanLaw::right.lookup (p) };
}

void OverviewPanViewer::valueChanged (juce::Value& v)
{
    // JUCE hands listeners a temporary copy of the Value, so the sources are compared, not the
    // addresses.
    if (! v.refersToSameSourceAs (panValue))
        thumbnailsStale = true;
    if (getAlpha() > 0.0f)
        repaint();
}

void OverviewPanViewer::paint (juce::Graphics& g)
{
    if (! ViewerValues::hasRange (sound))
        return;

    if (thumbnailsStale || getWidth() != thumbnailWidth)
    {
        thumbnailsStale = false;
        thumbnailWidth = getWidth();
        leftThumbnail = rightThumbnail = nullptr;
        if (getWidth() > 0)
        {
            const int w = std::max (1, (getWidth() - 12) / 2);
            leftThumbnail = std::make_shared<SampledSoundThumbnail> (sound, w, true, 0);
            // A mono sound has no channel 1; setSource clamps the index, and both sides show the
            // same channel.
            rightThumbnail = std::make_shared<SampledSoundThumbnail> (sound, w, true, 1);
            leftThumbnail->setReversed (sound->isReversed());
            rightThumbnail->setReversed (sound->isReversed());
        }
    }
    if (leftThumbnail == nullptr)
        return;

    const auto accent = AccentYellow;
    const auto [gl, gr] = gainsFor (sound->getPan());
    // The same width the thumbnails were built for: 212 px give two pictures of 100 px and a gap
    // of 12.
    const int w = std::max (1, (getWidth() - 12) / 2);
    // The margin above and below, 9 px at a height of 100, leaves room for a gain somewhat over 1.
    const int m = juce::roundToInt (getHeight() * 0.18 * 0.5);
    auto drawChannel = [&] (SampledSoundThumbnail& t, juce::Rectangle<int> area, float gain)
    {
        const auto inner = area.reduced (0, m);
        t.draw (g, inner, accent.withAlpha ((juce::uint8) 0x29));
        juce::Graphics::ScopedSaveState save (g);
        const float centre = (float) inner.getCentreY();
        // Scales about the centre line, so silence stays in place. The saved state ends with the
        // lambda, which keeps one channel's gain off the other.
        g.addTransform (juce::AffineTransform::scale (1.0f, gain, 0.0f, centre));
        t.draw (g, inner, accent.brighter (0.4f).withAlpha ((juce::uint8) 0xe6));
    };
    drawChannel (*leftThumbnail, { 0, 0, w, getHeight() }, gl);
    drawChannel (*rightThumbnail, { getWidth() - w, 0, w, getHeight() }, gr);

    g.setColour (accent.withSaturation (0.0f).darker (0.4f).withAlpha ((juce::uint8) 0x80));
    g.fillRect (getWidth() / 2, 0, 1, getHeight());
}
