/*
 * Shows a sample's waveform and lets the mouse choose the part that plays. The chosen range lives
 * in the sound's state; startValue and endValue are bound to it, so handle drags, clicks in the
 * waveform and outside changes meet there. setSound() sets up this binding and has to run before
 * the mouse can select anything. With slice hints, clicks and drags select whole slices; without
 * them, a drag selects a free range that snaps to zero crossings. Two timers run beside this, one
 * delaying the loading bar, the other following the playhead.
 */
#include "ui/overview/waveform/WaveformEditor.h"

#include <cmath>

#include "engine/AudioProcessor.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "samples/SampleResource.h"
#include "samples/SliceHints.h"
#include "samples/UIProcessingThreadPool.h"
#include "state/document/StateIdentifiers.h"
#include "ui/overview/waveform/DownloadSamplePlaceholder.h"
#include "ui/overview/waveform/ProgressiveLoadThumbnail.h"
#include "ui/overview/waveform/TrimHandlePriorityListener.h"
#include "ui/overview/waveform/ZeroCrossingFinder.h"
#include "ui/toolkit/ColourIds.h"

namespace ids = StateIdentifiers;

namespace
{
constexpr float k1 = 0.71428573f, k2 = 0.7692308f;

// Scales the gap between a colour channel and 255 by k and keeps alpha: with k1 a channel of 100
// becomes 255 - 155 * 0.714, cut to 144.
juce::Colour lightened (juce::Colour c, float k)
{
    auto channel = [k] (juce::uint8 v) { return (juce::uint8) (int) (255.0f - (255.0f - (float) v) * k); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

// The colour's hue and brightness without saturation.
juce::Colour greyed (juce::Colour c)
{
    return juce::Colour::fromHSV (c.getHue(), 0.0f, c.getBrightness(), c.getFloatAlpha());
}

// The fraction is cut off, so 9.9 px counts as 9 in the click checks.
int distance (juce::Point<int> a, juce::Point<int> b)
{
    return (int) a.getDistanceFrom (b);
}
} // namespace

WaveformEditor::WaveformEditor (AudioProcessor* p)
    : processor (p), priorityListener (std::make_unique<TrimHandlePriorityListener> (*this)),
      uiPool (UIProcessingThreadPool::getInstance())
{
    // Shown once a sound with a usable sample is bound.
    addChildComponent (startHandle);
    addChildComponent (endHandle);
    // With true the listener also gets the events of nested components such as the handles, which
    // do not reach the editor's own mouseDown().
    addMouseListener (priorityListener.get(), true);

    loadingBar.setProgress (-1.0);
    loadingBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0x00000000));
    loadingBar.setColour (0x900e403, juce::Colour (0x00000000));
    addChildComponent (loadingBar);

    for (auto* handle : { &startHandle, &endHandle })
    {
        handle->pressed.connect (this, [this] { auditionByReclick(); });
        handle->dragStarted.connect (this, [this]
        {
            setHandlesVisible (resourceUsable());
            handlePressed.fire();
        });
        handle->released.connect (this, [this]
        {
            if (sound != nullptr)
                sound->startAnalysis();
            // The values are written before trimFinished fires, so its listeners read the final
            // range.
            handlesToValues();
            trimFinished.fire();
            handleReleased.fire();
        });
    }
    // Neither handle passes the other: the one left behind is pushed along.
    startHandle.moved.connect (this, [this]
    {
        // A start dragged to 5000 past an end at 4000 takes the end to 5000, leaving an empty
        // range instead of a reversed one.
        if (endHandle.getSamplePosition() < startHandle.getSamplePosition())
            endHandle.setSamplePosition (startHandle.getSamplePosition());
        handlesToValues();
    });
    endHandle.moved.connect (this, [this]
    {
        if (endHandle.getSamplePosition() < startHandle.getSamplePosition())
            startHandle.setSamplePosition (endHandle.getSamplePosition());
        handlesToValues();
    });

    loadingTimer.timeout.connect (this, [this]
    {
        // Stopping the timer here makes it a single delay, not a repeating one.
        loadingTimer.stopTimer();
        loadingBar.setVisible (true);
    });
    playbackTimer.timeout.connect (this, [this] { updatePlayingSlice(); });
}

// Value listeners, timers and the mouse listener are detached before the objects they work with go
// away, and the binding goes before the sound whose signals are connected through it. The
// release() at the end pairs with getInstance() in the constructor.
WaveformEditor::~WaveformEditor()
{
    startValue.removeListener (this);
    endValue.removeListener (this);
    reversedValue.removeListener (this);
    downloadPlaceholder.reset();
    loadingTimer.stopTimer();
    playbackTimer.stopTimer();
    removeMouseListener (priorityListener.get());
    binding.reset();
    sound.reset();
    thumbnail.reset();
    sliceHints.reset();
    UIProcessingThreadPool::release();
}

// Also true while the sample is still loading; a missing or failed resource gives false.
bool WaveformEditor::resourceUsable() const
{
    auto resource = sound != nullptr ? sound->getResource() : nullptr;
    return resource != nullptr && ! resource->hasFailed();
}

int WaveformEditor::sampleCount() const
{
    return sound != nullptr ? sound->getLength() : 0;
}

bool WaveformEditor::hasSliceHints() const
{
    return sliceHints != nullptr && sliceHints->hasOnsets();
}

bool WaveformEditor::handleHeld() const
{
    return startHandle.isMouseButtonDown() || endHandle.isMouseButtonDown();
}

// In a 500 px editor with 100000 samples, x 250 gives 50000. The scale is the full width, whereas
// the handles and paint() leave out 2 px. No sound or no width gives -1, and x is not limited
// here.
int WaveformEditor::sampleAt (int x) const
{
    if (sound == nullptr || getWidth() <= 0)
        return -1;
    return (int) std::lround ((double) sampleCount() / getWidth() * x);
}

// A new thumbnail starts again from the first frame, so replacing it in the middle of a load loses
// nothing. Its column count comes from the current width, which is why resized() calls this too.
void WaveformEditor::makeThumbnail()
{
    auto resource = sound != nullptr ? sound->getResource() : nullptr;
    if (resource == nullptr)
        return;
    thumbnail = std::make_shared<ProgressiveLoadThumbnail> (resource, getWidth() - 2);
    thumbnail->changed.connect (this, [this] { repaint(); });
    thumbnail->setReversed (sound->isReversed());
}

// Connections and listeners of the old sound go first, then the values are pointed at the new
// state, and the handles are placed from them. A sound without a resource leaves early, with
// hidden handles and no thumbnail.
void WaveformEditor::setSound (std::shared_ptr<SampledSound> newSound)
{
    auto newResource = newSound != nullptr ? newSound->getResource() : nullptr;
    // Runs ahead of the same-sound return, so binding a sound again once it has loaded or failed
    // still takes the bar down.
    if (! (newSound != nullptr && ! newSound->isLoaded() && newResource != nullptr && ! newResource->hasFailed()))
    {
        loadingTimer.stopTimer();
        loadingBar.setVisible (false);
    }
    if (newSound == sound)
        return;

    // The sound's signals are connected through this object rather than the editor, so replacing
    // it drops the previous sound's connections together.
    binding = std::make_unique<Binding>();
    startHandle.setSound (newSound);
    endHandle.setSound (newSound);
    sound = newSound;
    playingSlice = -1;
    hoveredSlice = -1;
    lastClickPosition = { -1, -1 };
    playbackTimer.stopTimer();

    // Value::referTo() calls listeners at once. They stay off until the three values point at the
    // new state, or valueChanged() would run on a mix of old and new.
    startValue.removeListener (this);
    endValue.removeListener (this);
    reversedValue.removeListener (this);

    if (newResource == nullptr)
    {
        downloadPlaceholder.reset();
        thumbnail.reset();
        sliceHints.reset();
        setHandlesVisible (false);
        // An empty Value cuts the tie to the previous sound's state.
        startValue.referTo (juce::Value());
        endValue.referTo (juce::Value());
        repaint();
        return;
    }

    const auto source = newResource->getSource();
    if (source.isFile() && source.getFilePath().needsDownload)
    {
        downloadPlaceholder = std::make_unique<DownloadSamplePlaceholder>();
        downloadPlaceholder->setFile (source.getFilePath());
        // The callback holds the resource, so a download that ends after a rebind still has it.
        downloadPlaceholder->onDownloaded = [this, keep = newResource] (const SampleSource& downloaded)
        {
            juce::ignoreUnused (keep);
            downloadFinished.fire (downloaded);
        };
        addAndMakeVisible (*downloadPlaceholder);
        // The placeholder was created after the last layout and gets its bounds here.
        resized();
    }
    else
        downloadPlaceholder.reset();

    thumbnail.reset();
    // Without a width there are no columns to fill; resized() makes the thumbnail later.
    if (getWidth() > 0)
        makeThumbnail();

    auto element = newSound->getState();
    startValue.referTo (element.getPropertyAsValue (ids::sampleStart, nullptr));
    endValue.referTo (element.getPropertyAsValue (ids::sampleEnd, nullptr));
    reversedValue.referTo (element.getPropertyAsValue (ids::reversed, nullptr));
    startValue.addListener (this);
    endValue.addListener (this);
    reversedValue.addListener (this);

    handlesWanted = true;
    if (newSound->isLoaded())
        handlesFromValues();
    else
    {
        // A failed sample has nothing to trim, so its handles stay hidden.
        if (! newResource->hasFailed())
            loadingTimer.startTimer (250);
        else
            handlesWanted = false;
        newSound->loaded.connect (binding.get(), [this]
        {
            // Placed again, because pixel positions and an unset end depend on the length of the
            // loaded sample.
            handlesFromValues();
            setHandlesVisible (true);
            repaint();
        });
        newSound->loadFailed.connect (binding.get(), [this]
        {
            loadingTimer.stopTimer();
            loadingBar.setVisible (false);
            setHandlesVisible (false);
            repaint();
        });
    }

    sliceHints = newResource->getSliceHints (uiPool != nullptr ? &uiPool->pool : nullptr);
    // Set a second time because a handle takes just the hints that exist already, and
    // getSliceHints() above may have created them.
    startHandle.setSound (newSound);
    endHandle.setSound (newSound);
    if (! sliceHints->hasOnsets())
    {
        // Connected before the analysis starts, so a quick result is not missed.
        sliceHints->onsetsAvailable.connect (binding.get(), [this] { repaint(); });
        sliceHints->analyse (false);
    }
    else
        repaint();

    // A start signal of a voice or an audition sets the playhead timer going; an end signal stops
    // it and clears the highlight.
    auto started = [this] { playbackTimer.startTimer (40); };
    auto stopped = [this]
    {
        playbackTimer.stopTimer();
        playingSlice = -1;
        repaint();
    };
    newSound->voiceStarted.connect (binding.get(), started);
    newSound->auditionStarted.connect (binding.get(), started);
    newSound->voiceEnded.connect (binding.get(), stopped);
    newSound->auditionEnded.connect (binding.get(), stopped);

    setHandlesVisible (handlesWanted);
}

// The wish is checked against the resource, so a caller cannot show the handles over a missing or
// failed sample.
void WaveformEditor::setHandlesVisible (bool visible)
{
    const bool show = visible && resourceUsable();
    startHandle.setVisible (show);
    endHandle.setVisible (show);
}

void WaveformEditor::handlesFromValues()
{
    startHandle.setSamplePosition ((int) startValue.getValue());
    // An end that was never set is void and goes on as -1, which the end handle reads as the whole
    // sample.
    endHandle.setSamplePosition (endValue.getValue().isVoid() ? -1 : (int) endValue.getValue());
}

// After this an unset end is explicit, because the end handle holds the sample's length by then.
void WaveformEditor::handlesToValues()
{
    startValue = startHandle.getSamplePosition();
    endValue = endHandle.getSamplePosition();
}

void WaveformEditor::valueChanged (juce::Value& value)
{
    if (value.refersToSameSourceAs (reversedValue))
    {
        if (thumbnail != nullptr)
            thumbnail->setReversed ((bool) reversedValue.getValue());
        repaint();
        return;
    }
    // A held handle is itself the source of the change; placing it from the stored value could
    // pull it back in the middle of a drag.
    if (! handleHeld() && sound != nullptr)
    {
        startHandle.setSamplePosition ((int) startValue.getValue());
        endHandle.setSamplePosition ((int) endValue.getValue());
    }
    repaint();
}

// Puts one range into the handles, the state and the bound values, then starts the analysis. An
// unchanged range returns at once, which spares a drag within one slice from repeating the work.
// The null undo manager keeps these writes out of any undo history.
void WaveformEditor::setRange (int start, int end, bool sliced)
{
    if ((int) startValue.getValue() == start && (int) endValue.getValue() == end)
        return;
    startHandle.setSamplePosition (start);
    endHandle.setSamplePosition (end);
    if (sound != nullptr)
    {
        auto element = sound->getState();
        element.setProperty (ids::sampleStart, start, nullptr);
        element.setProperty (ids::sampleEnd, end, nullptr);
    }
    startValue = start;
    endValue = end;
    if (sound != nullptr)
        sound->getState().setProperty (ids::sliced, sliced, nullptr);
    // The handles turn negative positions into 0, and an end of -1 into the sample's length, so
    // what they settled on is written back.
    handlesToValues();
    if (sound != nullptr)
        sound->startAnalysis();
}

// Slices are half-open: a playhead at 5000 belongs to the slice that begins there, not to the one
// that ends there. Outside the slices the last highlight stays, and a repaint comes only when the
// slice changes.
void WaveformEditor::updatePlayingSlice()
{
    if (sound == nullptr || ! hasSliceHints())
        return;
    const auto slices = sliceHints->getSlices (sound->isReversed());
    const int position = sound->getPlayheadPosition();
    for (size_t i = 0; i < slices.size(); ++i)
    {
        if (slices[i].first <= position && position < slices[i].second)
        {
            if ((int) i != playingSlice)
            {
                playingSlice = (int) i;
                repaint();
            }
            return;
        }
    }
}

// Returns how many onsets lie at or before x, which needs them in ascending order. With onsets at
// 1000, 5000 and 9000, sample 500 gives 0 and sample 6000 gives 2. This number differs in kind
// from playingSlice, which indexes getSlices().
int WaveformEditor::sliceIndexAt (int x) const
{
    const int s = sampleAt (juce::jlimit (0, getWidth(), x));
    if (sound == nullptr || ! hasSliceHints() || s == -1)
        return -1;
    const auto onsets = sliceHints->getOnsets (sound->isReversed());
    int count = 0;
    while (count < (int) onsets.size() && onsets[(size_t) count] <= s)
        ++count;
    return count;
}

std::pair<int, int> WaveformEditor::sliceAt (int x) const
{
    if (sound == nullptr || sliceHints == nullptr)
        return { 0, 0 };
    const int s = sampleAt (x);
    for (const auto& slice : sliceHints->getSlices (sound->isReversed()))
        if (slice.first <= s && s < slice.second)
            return slice;
    // An empty pair stands for no slice: paint() fills no width for it, and a click without Shift
    // changes nothing.
    return { 0, 0 };
}

int WaveformEditor::xToSnappedSample (int x, juce::ModifierKeys mods) const
{
    const int s = sampleAt (x);
    if (s == -1 || mods.isShiftDown() || ! resourceUsable())
        return s;
    const int n = sampleCount();
    // The search window is 20 px worth of samples: 100000 samples over 500 px give 4000. It
    // therefore shrinks as the editor gets wider.
    const int window = getWidth() > 0 ? (int) std::lround ((float) n / (float) getWidth() * 20.0f) : 0;
    return ZeroCrossingFinder (sound, window).find (s, nullptr);
}

// True for an unset end stored as 0, or for a range that reaches the last sample and starts within
// the first tenth. Of 100000 samples, a start at 9000 counts and one at 12000 does not. Clicks and
// hovering then treat the range as no selection yet.
bool WaveformEditor::isNearlyWholeRange() const
{
    if (sound == nullptr)
        return false;
    const int end = sound->getSampleEnd();
    const int n = juce::jmax (sampleCount(), 0);
    return end == 0 || (end == n && n > 0 && (float) sound->getSampleStart() / (float) n < 0.1f);
}

// The nearer marker wins if it is less than 35 px away, and a tie goes to the start. The distance
// is horizontal; y just has to lie within the editor's height.
TrimHandle* WaveformEditor::findHandleNear (int x, int y)
{
    if (y < 0 || y > getHeight())
        return nullptr;
    const int toStart = std::abs (x - startHandle.getMarkerX());
    const int toEnd = std::abs (x - endHandle.getMarkerX());
    if (toStart <= toEnd)
        return toStart < 35 ? &startHandle : nullptr;
    return toEnd < 35 ? &endHandle : nullptr;
}

// Runs when a handle is pressed. Selecting a slice can move a handle under the mouse, so a second
// click there lands on the handle instead of the editor; if it is close to the first click and
// inside the range, it still auditions.
void WaveformEditor::auditionByReclick()
{
    if (sound == nullptr || ! hasSliceHints() || lastClickPosition.x < 0)
        return;
    const auto mouse = getMouseXYRelative();
    const int s = sampleAt (mouse.x);
    if (distance (mouse, lastClickPosition) <= 9 && sound->getSampleStart() <= s && s < sound->getSampleEnd())
        auditionRequested.fire();
}

// The menu comes before the sound check, so it opens for an empty editor too. Without hints the
// snapped press position becomes the fixed end of a possible drag.
void WaveformEditor::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        menuRequested.fire();
        return;
    }
    if (sound == nullptr)
        return;
    if (hasSliceHints())
    {
        sliceClick (e);
        return;
    }
    auditionRequested.fire();
    freeDragAnchor = xToSnappedSample (e.x, e.mods);
}

void WaveformEditor::sliceClick (const juce::MouseEvent& e)
{
    lastClickPosition = e.getPosition();
    // Stored ahead of the early returns, so a drag can select slices even when the press merely
    // auditioned the range.
    pressSliceIndex = sliceIndexAt (e.x);

    const int start = sound->getSampleStart(), end = sound->getSampleEnd();
    const int under = sampleAt (e.x);
    // A press inside the selection plays it again. A nearly whole range is left out, as otherwise
    // almost no slice could be picked by clicking.
    if (! isNearlyWholeRange() && start <= under && under < end)
    {
        auditionRequested.fire();
        return;
    }

    const auto slice = sliceAt (e.x);
    int newStart = slice.first, newEnd = slice.second;
    if (e.mods.isShiftDown())
    {
        // Shift widens the range to take in the slice: 4000 to 6000 with a slice from 8000 to 9000
        // becomes 4000 to 9000.
        newStart = juce::jmin (slice.first, start);
        newEnd = juce::jmax (newStart, juce::jmax (end, slice.second));
    }
    if (newEnd == newStart)
        return;

    setRange (newStart, newEnd, true);
    rangeSelected.fire();

    if (! e.mods.isShiftDown() && processor != nullptr)
    {
        int auditionEnd = newEnd;
        if (sound->isSliced())
        {
            // The audition stops 15 ms before the slice ends, 720 samples at 48000 Hz. A slice no
            // longer than that passes its start as the end, so the end never lies before the
            // start.
            auditionEnd = newEnd - (int) std::lround (sound->getSampleRate() * 0.015);
            if (auditionEnd - newStart < 1)
                auditionEnd = newStart;
        }
        processor->getVoiceDispatcher().auditionPad (sound->getSlot(), newStart, auditionEnd);
    }
    repaint();
}

void WaveformEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mouseWasDraggedSinceMouseDown() || sound == nullptr)
        return;

    if (! hasSliceHints())
    {
        freeDragActive = true;
        const int s = xToSnappedSample (juce::jlimit (0, getWidth(), e.x), e.mods);
        // The drag may cross its anchor in either direction; the smaller sample becomes the start.
        setRange (juce::jmin (s, freeDragAnchor), juce::jmax (s, freeDragAnchor), false);
        return;
    }

    const int i = sliceIndexAt (e.x);
    if (i == -1 || pressSliceIndex == -1)
        return;
    hoveredSlice = -1;
    // Index n covers the samples from onset n - 1 up to onset n. With onsets at 1000, 5000 and
    // 9000, a drag from index 0 to 2 selects 0 to 9000, and an index past the last onset ends at
    // the sample's length.
    const int lo = juce::jmin (i, pressSliceIndex), hi = juce::jmax (i, pressSliceIndex);
    const auto onsets = sliceHints->getOnsets (sound->isReversed());
    const int start = lo > 0 ? onsets[(size_t) (lo - 1)] : 0;
    const int end = hi < (int) onsets.size() ? onsets[(size_t) hi] : sampleCount();
    setRange (start, juce::jmax (start, end), true);
    rangeSelected.fire();
}

void WaveformEditor::mouseUp (const juce::MouseEvent&)
{
    pressSliceIndex = -1;
    // Free drags report their end here; slice selections have already fired rangeSelected.
    if (freeDragActive)
    {
        freeDragActive = false;
        trimFinished.fire();
    }
}

void WaveformEditor::mouseMove (const juce::MouseEvent& e)
{
    if (sound == nullptr || ! hasSliceHints())
        return;
    // Once the mouse has moved 11 px or more away, a later press on a handle no longer counts as a
    // repeated click.
    if (lastClickPosition.x >= 0 && distance (e.getPosition(), lastClickPosition) > 10)
        lastClickPosition = { -1, -1 };
    const int s = sampleAt (e.x);
    // Hovering highlights a slice just where a click would select it: outside the range, or
    // anywhere if the range is nearly whole.
    const bool outside = s < sound->getSampleStart() || s >= sound->getSampleEnd();
    const int hovered = isNearlyWholeRange() || outside ? sliceIndexAt (e.x) : -1;
    if (hovered != hoveredSlice)
    {
        hoveredSlice = hovered;
        repaint();
    }
}

// paint() hides the hint lines during a Shift drag, so pressing or letting go of Shift needs a
// repaint even if the mouse rests.
void WaveformEditor::modifierKeysChanged (const juce::ModifierKeys&)
{
    if (handleHeld() && hasSliceHints())
        repaint();
}

void WaveformEditor::resized()
{
    if (sound != nullptr && sound->getResource() != nullptr)
        makeThumbnail();

    // The edge positions are provisional. A handle's own resized() runs only when its size
    // changes, so after a change of width alone handlesFromValues() has to place the handles
    // again.
    const int hw = juce::jmin (getWidth(), TrimHandle::handleWidth);
    startHandle.setBounds (0, 0, hw, getHeight());
    endHandle.setBounds (getWidth() - hw, 0, hw, getHeight());
    if (sound != nullptr && sound->isLoaded())
        handlesFromValues();

    const int barHeight = juce::jmin (getHeight(), 5);
    loadingBar.setBounds (0, getHeight() - barHeight, getWidth(), barHeight);
    if (downloadPlaceholder != nullptr)
        downloadPlaceholder->setBounds (getLocalBounds());
}

void WaveformEditor::paint (juce::Graphics& g)
{
    auto resource = sound != nullptr ? sound->getResource() : nullptr;
    if (thumbnail == nullptr || resource == nullptr || resource->hasFailed())
        return;

    // Nothing to scale against until the length is known.
    const int nr = juce::jmax (resource->isLoaded() ? resource->getLength() : resource->getExpectedLength(), 0);
    if (nr <= 0)
        return;
    // Pixels per sample over the width less 2, the scale the handles use, so slices and hint lines
    // meet the markers.
    const double b = (double) (getWidth() - 2) / nr;
    const int f = startHandle.getMarkerX(), gx = endHandle.getMarkerX();

    int rangeStart = 0, rangeEnd = nr;
    // An unset end leaves the range at the whole sample.
    if (! endValue.getValue().isVoid())
    {
        rangeStart = sound->getSampleStart();
        rangeEnd = sound->getSampleEnd();
    }

    const bool hints = hasSliceHints();
    const bool over = isMouseOver (true);
    const auto paintSlice = [&] (std::pair<int, int> slice, juce::Colour colour)
    {
        g.setColour (colour);
        g.fillRect ((int) std::lround (slice.first * b), 0, (int) std::lround ((slice.second - slice.first) * b), getHeight());
    };
    // Slice highlights are filled before the waveform, so it is drawn over them.
    if (hints && over && ! handleHeld() && hoveredSlice >= 0)
        paintSlice (sliceAt (getMouseXYRelative().x), juce::Colours::white.withAlpha ((juce::uint8) 0x26));
    if (hints && playingSlice >= 0)
    {
        const auto slices = sliceHints->getSlices (sound->isReversed());
        if (playingSlice < (int) slices.size())
            paintSlice (slices[(size_t) playingSlice], juce::Colour (0xff0089ff).withAlpha ((juce::uint8) 0x26));
    }

    const bool whole = rangeStart == 0 && rangeEnd == sampleCount();
    // With the mouse elsewhere, thin lines mark both ends of the range, slightly brighter when it
    // is the whole sample.
    if (! over)
    {
        g.setColour (lightened (findColour (OverviewBackgroundColourId), whole ? k1 : k2));
        g.fillRect (f, 0, 1, getHeight());
        g.fillRect (gx, 0, 1, getHeight());
    }

    // Leaves 4 px above and below; a height under 9 gives an empty area instead of a negative one.
    const juce::Rectangle<int> waveArea (0, 4, getWidth() - 2, getHeight() < 9 ? 0 : getHeight() - 8);
    const auto inRange = lightened (AccentYellow, k1).withAlpha ((juce::uint8) 0xcc);
    const auto grey = greyed (AccentYellow);
    // Multiplying by k1 darkens the grey, whereas lightened() uses the same factor to brighten.
    const auto outOfRange = juce::Colour ((juce::uint8) (int) (grey.getRed() * k1), (juce::uint8) (int) (grey.getGreen() * k1),
                                          (juce::uint8) (int) (grey.getBlue() * k1), (juce::uint8) 0x80);
    if (rangeEnd - rangeStart == nr)
        thumbnail->draw (g, waveArea, inRange);
    else if (rangeEnd > rangeStart)
    {
        // The waveform is drawn twice over the same area with opposite clips, so its two colours
        // join exactly at the markers.
        const juce::Rectangle<int> selected (f, 2, gx - f, getHeight() - 6);
        {
            // The inner block restores the clip before the second draw; excluding the selection
            // from a clip already reduced to it would leave nothing to paint.
            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (selected);
            thumbnail->draw (g, waveArea, inRange);
        }
        juce::Graphics::ScopedSaveState save (g);
        g.excludeClipRegion (selected);
        thumbnail->draw (g, waveArea, outOfRange);
    }
    else
        thumbnail->draw (g, waveArea, outOfRange);

    // Shift ignores the hints while dragging, so their lines are hidden meanwhile.
    const bool shiftDrag = handleHeld() && juce::ModifierKeys::currentModifiers.isShiftDown();
    if (hints && ! shiftDrag)
    {
        const auto inside = lightened (AccentYellow, k1).withAlpha ((juce::uint8) 0x66);
        const auto outside = grey.withAlpha ((juce::uint8) 0x66);
        for (int o : sliceHints->getOnsets (sound->isReversed()))
        {
            // One sample of tolerance on both sides counts hints on the borders as inside: a range
            // from 1000 to 5000 accepts 999 to 5000.
            const bool within = rangeStart - 1 <= o && o < juce::jmax (rangeStart - 1, rangeEnd + 1);
            g.setColour (within ? inside : outside);
            g.fillRect ((int) std::lround (o * b), 0, 1, getHeight());
        }
    }
}
