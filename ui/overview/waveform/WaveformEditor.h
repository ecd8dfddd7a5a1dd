#pragma once

#include <memory>
#include <utility>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "engine/core/Timer.h"
#include "state/locations/SampleSource.h"
#include "ui/overview/waveform/TrimHandle.h"
#include "ui/toolkit/ProgressBar.h"

class AudioProcessor;
class DownloadSamplePlaceholder;
class ProgressiveLoadThumbnail;
class SampledSound;
class SliceHints;
class TrimHandlePriorityListener;
class UIProcessingThreadPool;

// Where a pad's playable range is set: the sample's waveform (filling in while it loads), start
// and end handles, the detected hits as thin lines that a click or drag selects slices by, and
// free ranges snapped to zero crossings without hits. Every edit goes straight into the sound's
// element, so the engine and the other views follow the state tree.
class WaveformEditor : public juce::Component, public juce::Value::Listener, public Object
{
public:
    explicit WaveformEditor (AudioProcessor* processor);
    ~WaveformEditor() override;

    juce::String getTypeName() const override { return "WaveformEditor"; }

    Nano::Signal<void()> trimFinished;
    Nano::Signal<void()> rangeSelected;
    Nano::Signal<void()> handlePressed;
    Nano::Signal<void()> handleReleased;
    Nano::Signal<void()> auditionRequested;
    Nano::Signal<void()> menuRequested;
    Nano::Signal<void (SampleSource)> downloadFinished;

    void setSound (std::shared_ptr<SampledSound> sound);
    std::shared_ptr<SampledSound> getSound() const { return sound; }
    void setHandlesVisible (bool visible);
    TrimHandle* findHandleNear (int x, int y);
    void setRange (int start, int end, bool sliced);

    TrimHandle& getStartHandle() noexcept { return startHandle; }
    TrimHandle& getEndHandle() noexcept { return endHandle; }
    ProgressBar& getLoadingBar() noexcept { return loadingBar; }
    DownloadSamplePlaceholder* getDownloadPlaceholder() const noexcept { return downloadPlaceholder.get(); }
    ProgressiveLoadThumbnail* getThumbnail() const noexcept { return thumbnail.get(); }
    int getPlayingSlice() const noexcept { return playingSlice; }
    int getHoveredSlice() const noexcept { return hoveredSlice; }

    // Onset count up to the sample at x (the slice index of a click), and the slice that holds it.
    int sliceIndexAt (int x) const;
    std::pair<int, int> sliceAt (int x) const;
    int xToSnappedSample (int x, juce::ModifierKeys) const;
    bool isNearlyWholeRange() const;
    // The play position against the slices; run every 40 ms while the sound plays.
    void updatePlayingSlice();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;
    void valueChanged (juce::Value&) override;

private:
    // The connections made to one bound sound, its resource and hints; they end on the next bind.
    struct Binding : public Object
    {
        juce::String getTypeName() const override { return "WaveformEditor::Binding"; }
    };

    void handlesFromValues();
    void handlesToValues();
    bool resourceUsable() const;
    int sampleAt (int x) const;
    int sampleCount() const;
    bool hasSliceHints() const;
    bool handleHeld() const;
    void auditionByReclick();
    void sliceClick (const juce::MouseEvent&);
    void makeThumbnail();

    AudioProcessor* processor;
    std::unique_ptr<TrimHandlePriorityListener> priorityListener;
    std::shared_ptr<ProgressiveLoadThumbnail> thumbnail;
    std::shared_ptr<SampledSound> sound;
    UIProcessingThreadPool* uiPool;
    juce::Value startValue, endValue, reversedValue;
    std::shared_ptr<SliceHints> sliceHints;
    TrimHandle startHandle { TrimHandle::start };
    TrimHandle endHandle { TrimHandle::end };
    Timer playbackTimer;
    bool freeDragActive = false;
    int pressSliceIndex = -1;
    int freeDragAnchor = 0;
    int hoveredSlice = -1;
    int playingSlice = -1;
    juce::Point<int> lastClickPosition { -1, -1 };
    ProgressBar loadingBar;
    Timer loadingTimer;
    std::unique_ptr<DownloadSamplePlaceholder> downloadPlaceholder;
    std::unique_ptr<Binding> binding;
    bool handlesWanted = false;
};
