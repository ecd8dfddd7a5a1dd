/*
 * Adds up drag distances in a fading sum, from which getDirection reads the fling once begin and
 * then update have run.
 */
#include "ui/browser/SwipeTracker.h"

namespace
{
int signOf (float v)
{
    return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0);
}
} // namespace

void SwipeTracker::begin (float screenX, juce::int64 timeMs)
{
    velocity = 0.0f;
    lastSign = 0;
    signChangeTime = 0;
    lastX = screenX;
    lastTime = downTime = timeMs;
}

void SwipeTracker::update (float screenX, juce::int64 timeMs)
{
    const auto elapsed = timeMs - lastTime;
    // A velocity of 20, then 6 pixels after 40 ms, gives 20 * 0.5 + 6 = 16.
    if (elapsed <= decayMs)
        velocity *= 1.0f - (float) juce::jmax ((juce::int64) 0, elapsed) / (float) decayMs;
    else
        velocity = 0.0f;
    velocity += screenX - lastX;

    const int sign = signOf (velocity);
    if (sign != lastSign && timeMs - downTime > settleMs)
        signChangeTime = timeMs;

    lastSign = sign;
    lastX = screenX;
    lastTime = timeMs;
}

int SwipeTracker::getDirection() const
{
    auto v = velocity;
    // With the default threshold of 10, a velocity of 40 counts as 8 here and gives 0.
    if (signChangeTime != 0 && lastTime - signChangeTime <= reversalMs)
        v /= 5.0f;
    return std::abs (v) > threshold ? signOf (v) : 0;
}
