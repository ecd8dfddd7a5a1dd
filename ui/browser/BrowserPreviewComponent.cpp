#include "ui/browser/BrowserPreviewComponent.h"

#include "engine/voices/PreviewVoice.h"
#include "ui/browser/DirectoryBrowserListModel.h"

BrowserPreviewComponent::BrowserPreviewComponent (DirectoryBrowserListModel& m, int r, const SampleSource& s,
                                                  std::shared_ptr<PreviewVoice> voice)
    : model (m), row (r), source (s), preview (std::move (voice))
{
    ring.onClick = [this]
    {
        if (preview != nullptr)
            preview->stop();
    };
    addAndMakeVisible (ring);

    if (preview != nullptr && ! preview->isValid())
        ring.failed = true;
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
    ring.value = preview != nullptr ? juce::jlimit (0.0f, 1.0f, preview->getProgress()) : 0.0f;
    ring.repaint();
}

void BrowserPreviewComponent::timerCallback()
{
    update();
    // A finished preview needs no more updates; the model brings back the hover row.
    if (preview == nullptr || ! preview->isPlaying())
        stopTimer();
}

void BrowserPreviewComponent::paint (juce::Graphics& g)
{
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

void BrowserPreviewComponent::Ring::mouseUp (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void BrowserPreviewComponent::Ring::paint (juce::Graphics& g)
{
    const int s = juce::jmin (getWidth(), getHeight());
    const float d = (float) juce::jmax (0, s - 10);
    const float ox = (float) ((getWidth() - s) / 2 + 5);
    const float oy = (float) ((getHeight() - s) / 2 + 5);
    const float r = d / 2.0f;
    const juce::Point<float> centre (ox + r, oy + r);

    const auto base = findColour (juce::TextButton::textColourOnId).withAlpha ((juce::uint8) 0xb2);
    const auto contrast = base.overlaidWith ((base.getPerceivedBrightness() >= 0.5f ? juce::Colours::black : juce::Colours::white)
                                                 .withAlpha (0.25f));

    juce::Path circle;
    circle.addCentredArc (centre.x, centre.y, r, r, 0.0f, 0.0f, juce::MathConstants<float>::twoPi, true);
    g.setColour (contrast.withAlpha ((juce::uint8) 0x4c));
    g.strokePath (circle, juce::PathStrokeType (2.0f));

    if (value > 0.0f)
    {
        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, r, r, 0.0f, 0.0f, value * juce::MathConstants<float>::twoPi, true);
        g.setColour (base);
        g.strokePath (arc, juce::PathStrokeType (2.0f));
    }

    const juce::Rectangle<float> mark (ox + (d - 5.0f) / 2.0f, oy + (d - 5.0f) / 2.0f, 5.0f, 5.0f);
    if (failed)
    {
        g.setColour (base);
        g.drawLine ({ mark.getTopLeft(), mark.getBottomRight() }, 2.0f);
        g.drawLine ({ mark.getTopRight(), mark.getBottomLeft() }, 2.0f);
    }
    else
    {
        g.setColour (base.withAlpha ((juce::uint8) 0xcc));
        g.fillRect (mark);
    }
}
