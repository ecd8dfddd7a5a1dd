#pragma once

#include <memory>

#include <juce_core/juce_core.h>

#include "engine/core/Object.h"

class AudioProcessor;
class LoadStatus;

// Converts a kit file without a window: loads it into a private processor as the program would
// play it, waits until every pad has loaded and been analysed, and writes it anew.
class StandaloneConverter : public Object
{
public:
    StandaloneConverter (const juce::File& source, const juce::File& destination, const juce::String& creator);
    ~StandaloneConverter() override;

    juce::String getTypeName() const override { return "StandaloneConverter"; }

    // False when the kit cannot be loaded at once; true when its samples are loading.
    bool run();

    // Fired once on the message thread when the conversion has ended, either way.
    Nano::Signal<void()> done;

    AudioProcessor& getProcessor() { return *processor; }

    enum class Outcome { running, converted, loadFailed, saveFailed };
    // How the conversion ended, or running while it has not.
    Outcome getOutcome() const { return outcome; }

private:
    void failedLoading();
    void finishedLoading();
    void finish();

    juce::File source, destination;
    juce::String creator;
    std::unique_ptr<AudioProcessor> processor;
    std::shared_ptr<LoadStatus> loadStatus;
    bool finished = false;
    Outcome outcome = Outcome::running;
};
