#pragma once

#include <functional>

#include <juce_core/juce_core.h>

// Answers whether more than the interval passed since the previous check; every check, also a
// refused one, restarts the interval. Reads a monotonic clock, which tests may replace.
class IntervalGate
{
public:
    using Clock = std::function<juce::int64()>;

    explicit IntervalGate (juce::int64 intervalMs, Clock clock = {});

    bool elapsed();
    void setClock (Clock newClock);

private:
    juce::int64 interval;
    juce::int64 previous = 0;
    Clock now;
};
