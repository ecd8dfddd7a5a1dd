#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

// The value a ProgressBar shows, constructed before the framework bar that is bound to it.
struct ProgressBarValue
{
    double shownProgress = 0.0;
};

// The framework progress bar bound to a value of its own; any value outside 0 to 1 shows the
// moving stripes.
class ProgressBar : private ProgressBarValue, public juce::ProgressBar, public Object
{
public:
    ProgressBar() : juce::ProgressBar (shownProgress) {}

    juce::String getTypeName() const override { return "ProgressBar"; }

    // Picked up by the framework bar's own timer.
    void setProgress (double newProgress) { shownProgress = newProgress; }
    double getProgress() const noexcept { return shownProgress; }
};
