#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

// One question for the user: the framework's message-box options and an optional check box.
// The answer is (index of the chosen button from 0, check-box state; false without a box).
class ExtendedMessageBoxOptions
{
public:
    ExtendedMessageBoxOptions() = default;
    ExtendedMessageBoxOptions (juce::MessageBoxOptions o) : options (std::move (o)) {}

    juce::MessageBoxOptions getOptions() const { return options; }

    ExtendedMessageBoxOptions& withShowToggle (bool show) { showToggle = show; return *this; }
    ExtendedMessageBoxOptions& withToggleText (const juce::String& text) { toggleText = text; return *this; }
    ExtendedMessageBoxOptions& withToggleState (bool state) { toggleState = state; return *this; }

    bool getShowToggle() const noexcept { return showToggle; }
    const juce::String& getToggleText() const noexcept { return toggleText; }
    bool getToggleState() const noexcept { return toggleState; }

    juce::MessageBoxOptions options;
    bool showToggle = false;
    juce::String toggleText;
    bool toggleState = false;
};

// Shows one question and reports the answer at most once.
using MessageBoxFunction = std::function<void (const ExtendedMessageBoxOptions&, std::function<void (int, bool)>)>;
