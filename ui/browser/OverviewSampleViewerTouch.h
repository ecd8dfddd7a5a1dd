#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/browser/CarouselComponent.h"
#include "ui/browser/CarouselIndicator.h"
#include "ui/browser/OSDPopupMenuButton.h"
#include "ui/browser/OverviewSampleViewerBase.h"
#include "ui/browser/SampleSourceLabel.h"

class WaveformEditor;

// The touch-screen sample viewer: the samples of the current folder as carousel pages that the
// user swipes between, page dots, the sample's path line and the "Sample" menu. The display
// creates the desktop viewer; this one is kept for touch screens.
class OverviewSampleViewerTouch : public OverviewSampleViewerBase
{
public:
    OverviewSampleViewerTouch (AudioProcessor&, int padSlot);
    ~OverviewSampleViewerTouch() override;

    juce::String getTypeName() const override { return "OverviewSampleViewerTouch"; }

    // The carousel's drag offset in page widths, 0 beyond half a page.
    Nano::Signal<void (float)> pagePositionChanged;

    void setSound (std::shared_ptr<SampledSound>) override;
    juce::Rectangle<int> getContentArea() const override { return carouselCell; }
    void openBrowser() override { sourceLabel.openBrowser(); }
    void showPreviousSample() override { step (-1); }
    void showNextSample() override { step (1); }

    CarouselComponent::Page makePage (CarouselComponent::Direction);
    void handleSoundChange (int direction);

    // Where the page dots go in the carousel's cell, and the colour of the line below it.
    static juce::Rectangle<int> indicatorBounds (juce::Rectangle<int> cell);
    static juce::Colour lineColour (juce::Colour background);
    static float passedPagePosition (float position) { return position >= -0.5f && position <= 0.5f ? position : 0.0f; }

    CarouselComponent& getCarousel() noexcept { return carousel; }
    CarouselIndicator& getIndicator() noexcept { return indicator; }
    SampleSourceLabel& getSourceLabel() noexcept { return sourceLabel; }
    OSDPopupMenuButton& getSampleButton() noexcept { return sampleButton; }
    std::shared_ptr<WaveformEditor> getWaveformEditor() const { return waveformEditor; }

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void step (int direction);
    void slideTo (const SampleSource&, int direction);

    std::shared_ptr<WaveformEditor> waveformEditor;
    CarouselComponent carousel;
    CarouselIndicator indicator { &carousel };
    OSDPopupMenuButton sampleButton;
    SampleSourceLabel sourceLabel;
    juce::Rectangle<int> carouselCell;
};
