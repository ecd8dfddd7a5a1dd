#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "state/editing/SampleEditTarget.h"
#include "state/locations/SampleSource.h"
#include "ui/browser/AsyncBrowseResult.h"

class AudioProcessor;
class SampledSound;
class UIProcessingThreadPool;

// What every sample viewer of the overview display shares: the pad's command target, its sound,
// the samples before and after it in its folder, the searches into the neighbouring folders, and
// the signals the display follows. Message thread only.
class OverviewSampleViewerBase : public juce::Component, public SampleEditTarget, public Object
{
public:
    OverviewSampleViewerBase (AudioProcessor&, int padSlot);
    ~OverviewSampleViewerBase() override;

    juce::String getTypeName() const override { return "OverviewSampleViewerBase"; }

    Nano::Signal<void (bool)> pagingHoverChanged;
    Nano::Signal<void()> auditionRequested;
    // A stepped-to sample: load it into the pad and audition it once loaded.
    Nano::Signal<void (SampleSource)> neighbourChosen;
    // A sample picked in a browser opened from the viewer.
    Nano::Signal<void (SampleSource)> sampleChosen;
    Nano::Signal<void()> waveformChangeEnded;
    Nano::Signal<void()> waveformChanged;

    virtual void setSound (std::shared_ptr<SampledSound> s) { sound = std::move (s); }
    virtual juce::Rectangle<int> getControlsArea() const { return getLocalBounds(); }
    virtual juce::Rectangle<int> getContentArea() const { return getLocalBounds(); }
    virtual void openBrowser() {}
    virtual void showPreviousSample() = 0;
    virtual void showNextSample() = 0;

    SampleSource getCurrentSource() const { return currentSource; }
    SampleSource getPreviousSource() const { return previousSource; }
    SampleSource getNextSource() const { return nextSource; }
    int getIndex() const noexcept { return index; }
    int getCount() const noexcept { return count; }
    std::shared_ptr<AsyncBrowseResult> getPreviousSearch() const { return previousSearch; }
    std::shared_ptr<AsyncBrowseResult> getNextSearch() const { return nextSearch; }
    std::shared_ptr<SampledSound> getViewedSound() const { return sound; }

    // Stepping stays in the folder and wraps; off, it goes on into the neighbouring folders.
    bool pagingCyclesDir() const;

    // Recomputes the neighbours of the sound's sample; true when its folder is known.
    bool updateNeighbours();

    static bool isUsableSource (const SampleSource&);

    // The walk the searches run; tests put in one they control, then refresh.
    void setNeighbourSearch (AsyncBrowseResult::Search search) { neighbourSearch = std::move (search); }

protected:
    AudioProcessor& processor;
    std::shared_ptr<SampledSound> sound;
    UIProcessingThreadPool* pool = nullptr;
    std::shared_ptr<AsyncBrowseResult> previousSearch, nextSearch;
    SampleSource currentSource, previousSource, nextSource;
    int count = 0;
    int index = 0;
    AsyncBrowseResult::Search neighbourSearch;
};
