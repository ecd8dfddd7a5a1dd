#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/browser/OSDPopupMenuButton.h"
#include "ui/browser/OverviewSampleViewerBase.h"
#include "ui/browser/SampleLabel.h"
#include "ui/overview/look/DisplayOverlay.h"
#include "ui/overview/waveform/WaveformEditor.h"
#include "ui/toolkit/DrawableButton.h"

class DirectoryBrowserPresenter;
class DirectoryLabel;
class OverviewDisplay;

// The overview display's sample page: the pad's waveform with its handles and, while the mouse
// is over it, the sample's folder and name at the top, arrows that step to the previous and next
// sample at the bottom and the "Sample" menu; a 3 px bar at the top tells where the sample
// stands in its folder.
class OverviewSampleViewer : public OverviewSampleViewerBase, public juce::ChangeListener
{
public:
    OverviewSampleViewer (AudioProcessor&, OverviewDisplay&);
    ~OverviewSampleViewer() override;

    juce::String getTypeName() const override { return "OverviewSampleViewer"; }

    void setSound (std::shared_ptr<SampledSound>) override;
    juce::Rectangle<int> getControlsArea() const override;
    juce::Rectangle<int> getContentArea() const override;
    void openBrowser() override;
    void showPreviousSample() override;
    void showNextSample() override;

    void refreshSound();
    void setBrowsingControlsVisible (bool show);
    void hideBrowsingControls() { setBrowsingControlsVisible (false); }
    void showSampleMenu();
    bool isMouseOverViewer() const;

    // Parts, for the display and tests.
    WaveformEditor& getWaveformEditor() noexcept { return waveformEditor; }
    OSDPopupMenuButton& getSampleButton() noexcept { return sampleButton; }
    DrawableButton* getPreviousButton() const noexcept { return previousButton.get(); }
    DrawableButton* getNextButton() const noexcept { return nextButton.get(); }
    DisplayOverlay* getLabelOverlay() const noexcept { return labelOverlay.get(); }
    DisplayOverlay* getPagingOverlay() const noexcept { return pagingOverlay.get(); }
    DirectoryLabel* getDirectoryLabel() const noexcept { return directoryLabel.get(); }
    DirectoryBrowserPresenter& getPresenter() noexcept { return *presenter; }
    SampleLabel* getSampleLabel() const noexcept { return sampleLabel.get(); }
    juce::DrawableRectangle* getDivider() const noexcept { return divider.get(); }
    float getPagePosition() const noexcept { return pagePosition; }
    // The bar's length in pixels; 0 when nothing is drawn.
    int getPositionBarWidth();

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    class EnterExitListener;

    bool buildBrowsingControls (std::shared_ptr<SampledSound>);
    void deleteBrowsingControls();
    void updateLayout();
    std::shared_ptr<DrawableButton> makeArrow (const juce::String& iconName, int connectedEdges);
    void waitForSearch (const std::shared_ptr<AsyncBrowseResult>&, const std::shared_ptr<DrawableButton>&, const juce::String& iconName);
    void takeSearchResult (const SampleSource&, DrawableButton&, const juce::String& iconName);
    bool handlePressed();
    void showMenu (juce::PopupMenu::Options);

    OverviewDisplay& display;
    WaveformEditor waveformEditor;
    std::unique_ptr<EnterExitListener> browsingListener;
    std::unique_ptr<EnterExitListener> pagingListener;
    float pagePosition = 0.0f;
    std::shared_ptr<SampledSound> currentSound;
    OSDPopupMenuButton sampleButton;
    bool sampleButtonAllowed = true;
    std::unique_ptr<DisplayOverlay> labelOverlay;
    std::unique_ptr<DirectoryLabel> directoryLabel;
    std::unique_ptr<SampleLabel> sampleLabel;
    std::unique_ptr<DisplayOverlay> pagingOverlay;
    std::shared_ptr<DrawableButton> previousButton, nextButton;
    std::unique_ptr<juce::DrawableRectangle> divider;
    std::unique_ptr<DirectoryBrowserPresenter> presenter;
};
