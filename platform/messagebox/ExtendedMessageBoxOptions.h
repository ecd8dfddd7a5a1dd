#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

// One question: the framework's message-box options (icon, title, message, buttons in order)
// with a check box under the message.
class ExtendedMessageBoxOptions
{
public:
    ExtendedMessageBoxOptions() = default;
    ExtendedMessageBoxOptions (const juce::MessageBoxOptions& frameworkOptions) : options (frameworkOptions) {}

    juce::MessageBoxOptions getOptions() const { return options; }

    ExtendedMessageBoxOptions& withShowToggle (bool show) { showToggle = show; return *this; }
    ExtendedMessageBoxOptions& withToggleText (const juce::String& text) { toggleText = text; return *this; }
    ExtendedMessageBoxOptions& withToggleState (bool ticked) { toggleState = ticked; return *this; }

    bool getShowToggle() const { return showToggle; }
    juce::String getToggleText() const { return toggleText; }
    bool getToggleState() const { return toggleState; }

    juce::MessageBoxOptions options;
    bool showToggle = false;
    juce::String toggleText; // empty: the default text
    bool toggleState = false;
};

// The answer: the chosen button's index among the options' buttons, and whether the check box
// was ticked when the question closed (false without one).
using MessageBoxAnswer = std::function<void (int button, bool checked)>;

// Shows one question and reports its answer at most once, on the message thread.
using MessageBoxFunction = std::function<void (const ExtendedMessageBoxOptions&, MessageBoxAnswer)>;
