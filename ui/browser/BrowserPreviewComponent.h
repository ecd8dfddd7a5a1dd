#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "state/locations/SampleSource.h"
#include "ui/overview/look/CircularProgressComponent.h"

class DirectoryBrowserListModel;
class PreviewVoice;

// The row whose sample is playing: a ring on its preview square shows how far the preview has
// played and stops it when clicked; a preview that cannot play shows a cross in the ring.
class BrowserPreviewComponent : public juce::Component, public Object, private juce::Timer
{
public:
    static constexpr int updateIntervalMs = 20;

    BrowserPreviewComponent (DirectoryBrowserListModel& model, int row, const SampleSource& source,
                             std::shared_ptr<PreviewVoice> preview);
    ~BrowserPreviewComponent() override;

    juce::String getTypeName() const override { return "BrowserPreviewComponent"; }

    void setRow (int newRow);
    int getRow() const noexcept { return row; }
    const std::shared_ptr<PreviewVoice>& getPreview() const noexcept { return preview; }
    const SampleSource& getSource() const noexcept { return source; }

    float getRingValue() const noexcept { return ring.getValue(); }
    bool showsFailure() const noexcept { return ring.hasFailed(); }
    CircularProgressComponent& getRing() noexcept { return ring; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void timerCallback() override;
    void update();

    DirectoryBrowserListModel& model;
    int row;
    SampleSource source;
    std::shared_ptr<PreviewVoice> preview;
    // The display's own playhead ring, with its stop mark.
    CircularProgressComponent ring;
};
