#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "engine/core/Object.h"

// Decides when the program may ask for a review: after more than five openings of the editor,
// more than two weeks after the first, and at most once a quarter. Its counters live in the
// processor's settings file; the editor owns one and builds it in its constructor.
class ReviewController : public Object
{
public:
    static constexpr int minimumStarts = 6;
    static constexpr double minimumDaysInUse = 14.0;
    static constexpr double minimumDaysBetweenRequests = 91.0;
    static constexpr int hookDelayMs = 1500;

    // Counts a start and remembers the first one.
    explicit ReviewController (juce::PropertiesFile& settings);

    juce::String getTypeName() const override { return "ReviewController"; }

    // On a positive decision records the moment and schedules the review-request hook.
    void checkReviewRequest();

    double secondsSinceLastRequest();
    double secondsSinceFirstRun();
    int numStarts();

    // The clock the counters are kept by; tests replace it.
    static inline juce::int64 (*clock)() = &juce::Time::currentTimeMillis;

private:
    juce::int64 readTime (const juce::String& key);
    void writeTime (const juce::String& key, juce::int64 value);

    juce::PropertiesFile& settings;
};
