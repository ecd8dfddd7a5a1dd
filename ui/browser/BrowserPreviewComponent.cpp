/*
 * Paints a row through the model and keeps a ring on it in step with a preview voice. The
 * constructor picks the ring's first state, a timer then copies the voice's progress into it until
 * playing ends, and a click on the ring stops the voice.
 */
#include "ui/browser/BrowserPreviewComponent.h"

#include "engine/voices/PreviewVoice.h"
#include "ui/browser/DirectoryBrowserListModel.h"

BrowserPreviewComponent::BrowserPreviewComponent (DirectoryBrowserListModel& m, int r, const SampleSource& s,
                                                  std::shared_ptr<PreviewVoice> voice)
    : model (m), row (r), source (s), preview (std::move (voice))
{
    ring.clicked.connect (this, [this] {
        if (preview != nullptr)
            preview->stop();
    });
    addAndMakeVisible (ring);

    // An invalid voice marks the ring as failed. A playing one is shown at once, without waiting
    // for the first tick. With no voice, or one that is not playing, the ring stays as it is and
    // no timer runs.
    if (preview != nullptr && ! preview->isValid())
        ring.setFailed();
    else if (preview != nullptr && preview->isPlaying())
    {
        update();
        startTimer (updateIntervalMs);
    }
}

BrowserPreviewComponent::~BrowserPreviewComponent()
{
    stopTimer();
}

void BrowserPreviewComponent::setRow (int newRow)
{
    row = newRow;
    repaint();
}

void BrowserPreviewComponent::update()
{
    ring.setValue (preview != nullptr ? juce::jlimit (0.0f, 1.0f, preview->getProgress()) : 0.0f);
}

void BrowserPreviewComponent::timerCallback()
{
    // Updating before the check lets the ring show the progress at the end too.
    update();
    // A finished preview needs no more updates; the model brings back the hover row.
    if (preview == nullptr || ! preview->isPlaying())
        stopTimer();
}

void BrowserPreviewComponent::paint (juce::Graphics& g)
{
    // The row is painted as not selected, whatever the list's selection.
    model.paintListBoxItem (row, g, getWidth(), getHeight(), false);
}

void BrowserPreviewComponent::resized()
{
    ring.setBounds (DirectoryBrowserListModel::getRowLayout (getWidth(), getHeight()).previewArea);
}

void BrowserPreviewComponent::mouseUp (const juce::MouseEvent& event)
{
    model.listBoxItemClicked (row, event);
}
