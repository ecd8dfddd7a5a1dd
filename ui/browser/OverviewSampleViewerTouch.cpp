/*
 * Shows the pad's sample as a carousel page and turns swipes and step commands into requests for
 * another sample. A page change made either way arrives at handleSoundChange, which reads the new
 * page and fires neighbourChosen; the viewer itself loads nothing into the pad. A later setSound
 * makes the waveform editor the current page again and recomputes the neighbours, from which
 * makePage builds the next proxies. While a folder search runs, both ways wait for its result.
 */
#include "ui/browser/OverviewSampleViewerTouch.h"

#include "engine/AudioProcessor.h"
#include "engine/pads/SampledSound.h"
#include "ui/browser/SampleCarouselProxy.h"
#include "ui/overview/menu/SampleEditMenu.h"
#include "ui/overview/waveform/WaveformEditor.h"
#include "ui/toolkit/ColourIds.h"

OverviewSampleViewerTouch::OverviewSampleViewerTouch (AudioProcessor& p, int padSlot)
    : OverviewSampleViewerBase (p, padSlot), waveformEditor (std::make_shared<WaveformEditor> (&p))
{
    addAndMakeVisible (carousel);
    addAndMakeVisible (indicator);
    addAndMakeVisible (sourceLabel);
    addAndMakeVisible (sampleButton);

    carousel.setPage (waveformEditor);
    carousel.setPageFactory ([this] (CarouselComponent::Direction d) { return makePage (d); });
    // Trimming and swiping do not compete.
    carousel.setDragFilter ([this] (int x, int y) { return waveformEditor->findHandleNear (x, y) == nullptr; });
    carousel.pageChanged.connect (this, [this] (int direction) { handleSoundChange (direction); });
    carousel.scrollPositionChanged.connect (this, [this] (float position) { pagePositionChanged.fire (passedPagePosition (position)); });
    // Once at rest the offset is reported as 0, so listeners do not keep the last value of the
    // drag.
    carousel.pageSettled.connect (this, [this] { pagePositionChanged.fire (0.0f); });

    waveformEditor->auditionRequested.connect (this, [this] { auditionRequested.fire(); });
    waveformEditor->trimFinished.connect (this, [this] { waveformChangeEnded.fire(); });
    waveformEditor->rangeSelected.connect (this, [this] { waveformChanged.fire(); });

    sourceLabel.sampleChosen.connect (this, [this] (SampleSource s) { sampleChosen.fire (s); });

    sampleButton.setText (juce::translate ("Sample"));
    sampleButton.onPress = [this]
    {
        juce::PopupMenu menu;
        SampleEditMenu::addItems ({ *this, *this, sound, [this] { openBrowser(); } }, menu);
        // The menu closes after this handler has returned, and the viewer may be gone by then.
        juce::Component::SafePointer<OverviewSampleViewerTouch> self (this);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&sampleButton), [self] (int)
        {
            if (self != nullptr)
                SampleEditMenu::clearPadHighlights (*self);
        });
    };
}

OverviewSampleViewerTouch::~OverviewSampleViewerTouch()
{
    // The factory captures this, so it is removed before the members and the base that makePage
    // reads are destroyed.
    carousel.setPageFactory ({});
}

void OverviewSampleViewerTouch::setSound (std::shared_ptr<SampledSound> s)
{
    OverviewSampleViewerBase::setSound (s);
    waveformEditor->setSound (s);
    waveformEditor->setHandlesVisible (s != nullptr);
    carousel.setPage (waveformEditor);

    updateNeighbours();
    // An unknown folder leaves count and index at 0, which shows as a single page at index 0.
    indicator.setPageCount (count > 0 ? count : 1);
    indicator.setPageIndex (index);
    sourceLabel.setSource (currentSource.isValid() ? currentSource.getFilePath() : FilePath());
    repaint();
}

CarouselComponent::Page OverviewSampleViewerTouch::makePage (CarouselComponent::Direction direction)
{
    auto current = sound != nullptr ? sound->getResource() : nullptr;
    const bool towardsPrevious = direction == CarouselComponent::previousPage;
    const auto& search = towardsPrevious ? previousSearch : nextSearch;
    // A search goes first: where one exists, updateNeighbours has emptied the direct source on
    // that side.
    if (search != nullptr)
        return std::make_shared<SampleCarouselProxy> (processor, search, current);
    return std::make_shared<SampleCarouselProxy> (processor, towardsPrevious ? previousSource : nextSource, current);
}

void OverviewSampleViewerTouch::handleSoundChange (int direction)
{
    auto* page = dynamic_cast<SampleCarouselProxy*> (carousel.getCurrentPage().get());
    // The waveform editor is no proxy; a change to it, as after the push at the end of this
    // method, asks for no new sample.
    if (page == nullptr)
        return;

    if (page->isWaiting())
    {
        // The neighbour search still runs; its answer decides.
        juce::Component::SafePointer<OverviewSampleViewerTouch> self (this);
        // The proxy removes its spinner before it calls this, so the second pass finds isWaiting
        // false and goes on to decide.
        page->onSourceChanged = [self, direction] (const SampleSource&)
        {
            if (self != nullptr)
                self->handleSoundChange (direction);
        };
        return;
    }

    const auto source = page->getSource();
    if (isUsableSource (source))
    {
        neighbourChosen.fire (source);
        return;
    }
    // Nothing there: back to the sample we came from.
    carousel.pushPage (waveformEditor, -direction, {});
}

// A finished search answers at once, a running one when its result arrives; without a search the
// direct source is used. An unusable result leaves the current page in place, where a swipe would
// first show the "No more files" page.
void OverviewSampleViewerTouch::step (int direction)
{
    const auto& search = direction < 0 ? previousSearch : nextSearch;
    if (search != nullptr)
    {
        if (search->isFinished())
        {
            if (const auto found = search->getResult(); isUsableSource (found))
                slideTo (found, direction);
            return;
        }
        juce::Component::SafePointer<OverviewSampleViewerTouch> self (this);
        search->onResult = [self, direction] (const SampleSource& found)
        {
            if (self != nullptr && isUsableSource (found))
                self->slideTo (found, direction);
        };
        return;
    }
    const auto& source = direction < 0 ? previousSource : nextSource;
    if (isUsableSource (source))
        slideTo (source, direction);
}

void OverviewSampleViewerTouch::slideTo (const SampleSource& source, int direction)
{
    auto current = sound != nullptr ? sound->getResource() : nullptr;
    auto page = std::make_shared<SampleCarouselProxy> (processor, source, current);
    // pageChanged reports the sample once the page is in.
    carousel.pushPage (page, direction, {});
}

// ---- Layout and paint

juce::Rectangle<int> OverviewSampleViewerTouch::indicatorBounds (juce::Rectangle<int> cell)
{
    // A cell of 300 by 200 at the origin gives dots at x 50, y 188, 200 wide and 10 high. At a
    // width of 100 or less nothing is left between the 50 px margins, so the width becomes 0 and
    // not negative.
    const int width = cell.getWidth() > 100 ? cell.getWidth() - 100 : 0;
    const int height = cell.isEmpty() ? 0 : juce::jmin (cell.getHeight(), 10);
    return { cell.getX() + 50, cell.getBottom() - 2 - height, width, height };
}

juce::Colour OverviewSampleViewerTouch::lineColour (juce::Colour background)
{
    // Keeps about 77% of each channel's distance to 255: 125 is 130 away, keeps 100 and becomes
    // 155, while 255 stays 255.
    auto lift = [] (juce::uint8 c) { return (juce::uint8) juce::roundToInt (255.0f - (255.0f - (float) c) * 0.7692308f); };
    return juce::Colour (lift (background.getRed()), lift (background.getGreen()), lift (background.getBlue()), background.getAlpha());
}

void OverviewSampleViewerTouch::parentHierarchyChanged()
{
    // The background colour is looked up through the parents, so it can change when they do.
    indicator.setColour (CarouselIndicatorPillColourId, findColour (OverviewBackgroundColourId, true).withAlpha ((juce::uint8) 0x80));
}

void OverviewSampleViewerTouch::resized()
{
    using Track = juce::Grid::TrackInfo;
    using juce::operator""_px;
    using juce::operator""_fr;

    juce::Grid grid;
    // At 400 by 224 the carousel gets 400 by 200, the label 320 by 24 and the button 80 by 24.
    grid.templateRows = { Track (1_fr), Track (24_px) };
    grid.templateColumns = { Track (1_fr), Track (80_px) };
    grid.items.add (juce::GridItem (carousel).withArea (1, 1, 2, 3));
    grid.items.add (juce::GridItem (sourceLabel).withArea (2, 1, 3, 2));
    grid.items.add (juce::GridItem (sampleButton).withArea (2, 2, 3, 3));
    grid.performLayout (getLocalBounds());

    carouselCell = carousel.getBounds();
    indicator.setBounds (indicatorBounds (carouselCell));
}

void OverviewSampleViewerTouch::paint (juce::Graphics& g)
{
    const auto background = findColour (OverviewBackgroundColourId, true);
    g.setColour (background);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    g.setColour (lineColour (background));
    g.fillRect (0, carouselCell.getBottom() - 1, getWidth(), 1);
}
