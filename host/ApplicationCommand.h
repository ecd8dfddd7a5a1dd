#pragma once

#include "engine/core/Object.h"

// One user command a view performs: its id, its active and ticked state, and the signal that
// runs the view's handler.
class ApplicationCommand : public Object
{
public:
    explicit ApplicationCommand (int commandId) : id (commandId) {}

    juce::String getTypeName() const override { return "ApplicationCommand"; }

    Nano::Signal<void()> triggered;
    const int id;
    bool active = true;
    bool ticked = false;
    // Shown instead of the registered name when not empty.
    juce::String displayName;
};
