/*
 * Reports whether more than the interval has passed since the previous query.
 */
#include "ui/editor/IntervalGate.h"

IntervalGate::IntervalGate (juce::int64 intervalMs, Clock clock) : interval (intervalMs)
{
    setClock (std::move (clock));
}

void IntervalGate::setClock (Clock newClock)
{
    now = newClock ? std::move (newClock) : Clock ([] { return (juce::int64) juce::Time::getMillisecondCounterHiRes(); });
}

bool IntervalGate::elapsed()
{
    const auto t = now();
    const bool passed = t - previous > interval;
    // Refused calls restart the wait too: with 500, calls at 1000, 1400 and 1800 refuse the last
    // two.
    previous = t;
    return passed;
}
