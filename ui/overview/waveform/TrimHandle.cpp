/*
 * Maps a waveform marker between pixels of its parent and sample positions, and decides where a
 * drag may drop it. setSamplePosition() places the marker from a sample; a drag goes the other
 * way, through the dragger into checkBounds(), which sets samplePosition and corrects the bounds
 * to match, so listeners of moved read the settled position. The parent needs a width and the
 * sound a length before the conversions give usable values.
 */
#include "ui/overview/waveform/TrimHandle.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/AudioProcessor.h"
#include "engine/pads/SampledSound.h"
#include "samples/SampleResource.h"
#include "samples/SliceHints.h"
#include "state/document/StateIdentifiers.h"
#include "ui/overview/waveform/ZeroCrossingFinder.h"

namespace ids = StateIdentifiers;

TrimHandle::TrimHandle (int k) : kind (k)
{
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

void TrimHandle::setSound (std::shared_ptr<SampledSound> s)
{
    sound = std::move (s);
    auto resource = sound != nullptr ? sound->getResource() : nullptr;
    sliceHints = resource != nullptr ? resource->getSliceHintsIfAny() : nullptr;
}

int TrimHandle::parentInnerWidth() const
{
    // Two pixels of the parent's width stay outside the scale.
    return (getParentComponent() != nullptr ? getParentComponent()->getWidth() : getWidth()) - 2;
}

// With 500 inner pixels and 100000 samples, sample 25000 lies at x 125, and xToSample() turns 125
// back into 25000. Without a sound, a length or a width the result is -1.
int TrimHandle::sampleToX (int s) const
{
    const int w = parentInnerWidth();
    const int n = sound != nullptr ? sound->getLength() : 0;
    if (sound == nullptr || w <= 0 || n == 0)
        return -1;
    return (int) std::lround ((double) w / n * s);
}

int TrimHandle::xToSample (int x) const
{
    const int w = parentInnerWidth();
    if (sound == nullptr || w <= 0)
        return kind == start ? 0 : -1;
    return (int) std::lround ((float) sound->getLength() / (float) w * (float) x);
}

void TrimHandle::setSamplePosition (int s)
{
    samplePosition = juce::jmax (s, 0);
    if (kind == end && s == -1)
    {
        // No end set: the whole sample, with the marker 2 px from the right border.
        samplePosition = sound != nullptr ? juce::jmax (sound->getLength(), 0) : 0;
        // In a parent 502 px wide the left edge goes to 493 and the marker, 7 px in, to 500, the
        // same x that sampleToX() gives for the full length.
        if (auto* parent = getParentComponent())
            setTopLeftPosition (parent->getWidth() - handleWidth, getY());
        return;
    }
    placeAt (sampleToX (s));
}

void TrimHandle::placeAt (int x)
{
    if (getParentComponent() == nullptr)
        return;
    if (kind == end)
    {
        setTopLeftPosition (juce::jmax (x - endMarkerOffset, 2), getY());
        return;
    }
    const int w = parentInnerWidth();
    if (w > 0)
        setTopLeftPosition (juce::jlimit (0, juce::jmax (0, w - 2), x), getY());
}

void TrimHandle::resized()
{
    // The x is worked out again from the sample, which stays the reference. Moving the handle
    // leaves its size alone, so this does not call itself.
    if (samplePosition >= 0)
        placeAt (sampleToX (samplePosition));
}

// mouseDrag() passes the handle as its own constrainer, so the dragger's proposed bounds arrive
// here before they are applied. Shift keeps the proposed pixel, the left border gives sample 0,
// and otherwise a near hint wins over a zero crossing.
void TrimHandle::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>&, const juce::Rectangle<int>&,
                              bool, bool, bool, bool)
{
    const int m = kind == end ? endMarkerOffset : 0;
    bounds.setY (getY());
    if (getParentComponent() == nullptr)
        return;

    const int w = parentInnerWidth();
    if (kind == start)
        bounds.setX (juce::jlimit (0, juce::jmax (0, w - 2), bounds.getX()));
    else
        bounds.setX (juce::jlimit (-endMarkerOffset, juce::jmax (-endMarkerOffset, w - 8), bounds.getX()));

    if (sound == nullptr || ! sound->isLoaded())
        return;

    // Fetched again, since the hints may have come into being after setSound().
    if (auto resource = sound->getResource())
        sliceHints = resource->getSliceHintsIfAny();

    auto element = sound->getState();
    const int p = bounds.getX() + m;

    if (juce::ModifierKeys::currentModifiers.isShiftDown())
    {
        samplePosition = juce::jmax (0, xToSample (p));
        if (kind == end)
            element.setProperty (ids::sliced, false, nullptr);
        return;
    }

    // The left border means the first sample; snapping could move the marker away from it.
    if (p == 0)
    {
        samplePosition = 0;
        return;
    }

    const int t = xToSample (p);
    const auto viewState = sound->getProcessor().getState().getChildWithName (ids::viewState);
    const bool snapToHints = viewState.getProperty (ids::snapToSliceHints, true);

    bool onHint = false;
    int target = -1;
    if (snapToHints && sliceHints != nullptr && sliceHints->hasOnsets())
    {
        const auto onsets = sliceHints->getOnsets (sound->isReversed());
        // Starting at 16 lets a hint exactly 15 px away qualify.
        int best = -1, bestDistance = snapDistancePx + 1;
        for (size_t i = 0; i < onsets.size(); ++i)
        {
            const int distance = std::abs (sampleToX (onsets[i]) - p);
            // Strictly nearer only: of equal distances the earlier hint stays.
            if (distance <= snapDistancePx && distance < bestDistance)
            {
                best = (int) i;
                bestDistance = distance;
            }
        }
        if (best >= 0)
        {
            target = onsets[(size_t) best];
            lastSnappedHint = target;
            onHint = true;
        }
    }

    if (! onHint)
        target = ZeroCrossingFinder (sound, zeroCrossingWindow).find (t, nullptr);

    samplePosition = juce::jmax (0, target);
    // The handle jumps to the pixel of the chosen sample, so the picture agrees with
    // samplePosition.
    bounds.setX (sampleToX (samplePosition) - m);
    // The end handle records whether the range stops on a detected hit; a start drag leaves this
    // property as it was.
    if (kind == end)
        element.setProperty (ids::sliced, onHint, nullptr);
}

void TrimHandle::mouseDown (const juce::MouseEvent& e)
{
    // Keeps the last hint met during a drag until the next press.
    lastSnappedHint = -1;
    pressed.fire();
    dragger.startDraggingComponent (this, e);
    dragStarted.fire();
}

void TrimHandle::mouseDrag (const juce::MouseEvent& e)
{
    dragger.dragComponent (this, e, this);
    moved.fire();
}

void TrimHandle::mouseUp (const juce::MouseEvent&)
{
    released.fire();
}

juce::Path TrimHandle::makeMarkerShape (float height, bool mirrored)
{
    juce::Path shape;
    shape.startNewSubPath (0.0f, 0.0f);
    shape.lineTo (8.5f, 3.5f);
    shape.lineTo (1.5f, 7.0f);
    shape.lineTo (1.5f, height);
    shape.lineTo (0.0f, height);
    shape.closeSubPath();
    // Maps x to 8.5 - x, so the stem from 0 to 1.5 ends up between 7 and 8.5.
    if (mirrored)
        shape.applyTransform (juce::AffineTransform (-1.0f, 0.0f, 8.5f, 0.0f, 1.0f, 0.0f));
    return shape;
}

void TrimHandle::paint (juce::Graphics& g)
{
    const auto shape = makeMarkerShape ((float) getHeight(), kind == end);

    juce::Colour colour (0xff0089ff);
    if (isMouseOver())
    {
        // Divides the gap to 255 by 1.35: red 0 becomes 67, green 137 becomes 168 and blue 255
        // stays.
        auto lighten = [] (juce::uint8 c) { return (juce::uint8) (255 - (int) ((255 - c) / 1.35)); };
        colour = juce::Colour (lighten (colour.getRed()), lighten (colour.getGreen()), lighten (colour.getBlue()),
                               colour.getAlpha());
    }
    g.setColour (colour);
    g.fillPath (shape);
}
