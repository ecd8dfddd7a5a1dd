#pragma once

#include <functional>

#include "engine/core/Object.h"

// Runs its function once when it goes out of scope.
class ScopedAction : public Object
{
public:
    explicit ScopedAction (std::function<void()> actionToRun) : action (std::move (actionToRun)) {}

    ~ScopedAction() override
    {
        if (action)
            action();
    }

    juce::String getTypeName() const override { return "ScopedAction"; }

private:
    std::function<void()> action;
};
