#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "ui/toolkit/ColourStripButton.h"

class AudioProcessor;

// The mode bar above the pads: "Mute", "Solo" and "Trigger Mode" act as a radio group that may
// be all off (the pads then play). With "Trigger Mode" on, the first two become the one-click
// actions "One Shot" and "Gated" for all sounds. The strips light while any pad is muted or
// soloed. Message thread.
class PadMenu : public juce::Component, public Object
{
public:
    enum Mode { play = 0, mute = 1, solo = 2, triggerMode = 3 };

    explicit PadMenu (AudioProcessor& processor);
    ~PadMenu() override;

    juce::String getTypeName() const override { return "PadMenu"; }

    void setMode (int mode);
    int getMode() const noexcept { return mode; }
    void setRightAligned (bool rightAligned);
    bool isRightAligned() const noexcept { return rightAligned; }

    // Sets "playbackMode" of every sound.
    void setAllPlaybackModes (const juce::String& value);
    void updateLights();

    ColourStripButton& getFirstButton() noexcept { return first; }
    ColourStripButton& getSecondButton() noexcept { return second; }
    ColourStripButton& getThirdButton() noexcept { return third; }

    void resized() override;

    Nano::Signal<void (int)> modeChanged;

private:
    void showMuteSoloButtons();
    void handleToggled (ColourStripButton& button, bool on);
    void updateMode();

    AudioProcessor& processor;
    ColourStripButton first, second, third;
    bool rightAligned = false;
    int mode = play;
    // Holds the "One Shot" and "Gated" actions while trigger mode shows them.
    Nano::Observer actionReceiver;
};
