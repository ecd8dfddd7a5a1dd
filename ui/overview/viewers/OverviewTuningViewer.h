#pragma once

#include "engine/core/Timer.h"
#include "ui/overview/viewers/OverviewSpectralComponent.h"

class AudioProcessor;

// The tuning slider's picture: the spectrum shifted by the tuning, with a marker on the note the
// tuned pitch lands on. Shift and marker glide; the glide's timer runs only while they move.
class OverviewTuningViewer : public OverviewSpectralComponent, public juce::Value::Listener
{
public:
    explicit OverviewTuningViewer (AudioProcessor&);
    ~OverviewTuningViewer() override;

    juce::String getTypeName() const override { return "OverviewTuningViewer"; }

    bool setSound (std::shared_ptr<SampledSound>) override;
    // The cents that put the estimated pitch exactly on the nearest note, when within 50 cents.
    float snapTuningToNote (float cents);

    static juce::String noteName (int note);
    int getNoteIndex() const noexcept { return noteIndex; }
    float getShownCents() const noexcept { return shownCents; }
    // Pixels the spectrum moves for a tuning.
    float shiftFor (float cents) const;
    void tick();

    void paint (juce::Graphics&) override;
    void valueChanged (juce::Value&) override;

    // The clock of the glide; monotonic, replaceable by tests.
    static inline double (*millisecondCounter)() = &juce::Time::getMillisecondCounterHiRes;

private:
    void startGlide();

    AudioProcessor& processor;
    juce::Value tuningValue;
    float shownCents = 0.0f, targetCents = 0.0f;
    float markerX = 0.0f, targetMarkerX = 0.0f;
    double lastTickMs;
    int noteIndex = -1;
    Timer glideTimer;
};
