#pragma once

#include "ui/overview/viewers/OverviewSpectralComponent.h"

class AudioProcessor;

// The tone slider's picture: the spectrum behind the response of the pad's tone filters, taken
// from the same filter designs the voice runs, so what is drawn is what is heard.
class OverviewToneViewer : public OverviewSpectralComponent, public juce::Value::Listener
{
public:
    explicit OverviewToneViewer (AudioProcessor&, std::shared_ptr<SampledSound> = {});

    juce::String getTypeName() const override { return "OverviewToneViewer"; }

    bool setSound (std::shared_ptr<SampledSound>) override;
    // The filters' level in dB at a frequency for a tone value (not below -100).
    double responseDb (float tone, double frequency) const;

    void paint (juce::Graphics&) override;
    void valueChanged (juce::Value&) override { repaint(); }

private:
    AudioProcessor& processor;
    juce::Value toneValue, tuningValue;
};
