#pragma once

#include <juce_events/juce_events.h>

#include "engine/core/Object.h"

// The program's message-thread timer: emits timeout on every callback and, with
// deleteAfterFiring, deletes itself after the first one (heap timers only).
class Timer : public juce::Timer, public Object
{
public:
    Timer() = default;
    ~Timer() override { stopTimer(); }

    juce::String getTypeName() const override { return "Timer"; }

    void timerCallback() override;

    Nano::Signal<void()> timeout;
    bool deleteAfterFiring = false;
};
