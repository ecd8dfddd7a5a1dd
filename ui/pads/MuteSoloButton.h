#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/toolkit/DrawableButton.h"

class AudioProcessor;

// The small mute or solo button in a bottom corner of a pad: shows and toggles that pad's "mute"
// or "solo" parameter. A mute button is disabled while any pad is soloed. Message thread, except
// parameterChanged.
class MuteSoloButton : public DrawableButton,
                       public juce::AudioProcessorValueTreeState::Listener,
                       public juce::AsyncUpdater
{
public:
    enum Kind { muteKind = 0, soloKind = 1 };

    MuteSoloButton (AudioProcessor& processor, int kind, int slot);
    ~MuteSoloButton() override;

    juce::String getTypeName() const override { return "MuteSoloButton"; }

    int getKind() const noexcept { return kind; }
    int getSlot() const noexcept { return slot; }
    // Follows another pad (an auxiliary cell showing a new slot); -1 follows none.
    void setSlot (int newSlot);

    // Which sides touch the pad's edge, so their corners stay square.
    void setConnectedSides (int flags) { connected = flags; repaint(); }

    void clicked (juce::ModifierKeys modifiers);
    void soloStateChanged (bool anySolo);

    void paint (juce::Graphics& g) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

private:
    AudioProcessor& processor;
    const int kind;
    int slot = -1;
    juce::String parameterId;
    int connected = 0;
};
