#pragma once

#include <juce_core/juce_core.h>

// Follows a horizontal drag and tells which way it was flung: +1, -1 or 0. The velocity decays
// over 80 ms between events; right after the drag turned round it counts one fifth, so a
// hesitant reversal does not fling.
class SwipeTracker
{
public:
    explicit SwipeTracker (float thresholdPixels = 10.0f) : threshold (thresholdPixels) {}

    void begin (float screenX, juce::int64 timeMs);
    void update (float screenX, juce::int64 timeMs);
    int getDirection() const;

    float getVelocity() const noexcept { return velocity; }
    juce::int64 getSignChangeTime() const noexcept { return signChangeTime; }

    static constexpr int decayMs = 80;
    static constexpr int settleMs = 250;
    static constexpr int reversalMs = 500;

private:
    float threshold;
    float lastX = 0.0f;
    float velocity = 0.0f;
    int lastSign = 0;
    juce::int64 signChangeTime = 0;
    juce::int64 lastTime = 0;
    juce::int64 downTime = 0;
};
