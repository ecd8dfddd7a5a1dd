/*
 * Keeps a start count and two times in a settings file and compares them with fixed limits. The
 * constructor stores the first-run time if there is none and adds one start; checkReviewRequest()
 * reads the values back and stamps the time of a positive decision. Times are clock()
 * milliseconds, while the differences come out in whole seconds.
 */
#include "ui/toolkit/ReviewController.h"

#include <juce_events/juce_events.h>

namespace
{
const juce::String firstRunKey = "FirstRun";
const juce::String startsKey = "Starts";
const juce::String lastRequestKey = "LastPossibleReviewRequest";

double wholeSecondsSince (juce::int64 then, juce::int64 now)
{
    return (double) ((now - then) / 1000);
}
} // namespace

ReviewController::ReviewController (juce::PropertiesFile& s) : settings (s)
{
    {
        // Held over the check and the write, so that both happen as one step.
        const juce::ScopedLock lock (settings.getLock());
        if (! settings.containsKey (firstRunKey))
            writeTime (firstRunKey, clock());
    }
    settings.setValue (startsKey, numStarts() + 1);
}

juce::int64 ReviewController::readTime (const juce::String& key)
{
    // Stored as 64-bit decimal text; anything unparsable reads as 0.
    return settings.getValue (key).getLargeIntValue();
}

void ReviewController::writeTime (const juce::String& key, juce::int64 value)
{
    settings.setValue (key, juce::String (value));
}

double ReviewController::secondsSinceLastRequest()
{
    const juce::ScopedLock lock (settings.getLock());
    if (! settings.containsKey (lastRequestKey))
        return 0.0;
    return wholeSecondsSince (readTime (lastRequestKey), clock());
}

double ReviewController::secondsSinceFirstRun()
{
    return wholeSecondsSince (readTime (firstRunKey), clock());
}

int ReviewController::numStarts()
{
    return settings.getIntValue (startsKey, 0);
}

void ReviewController::checkReviewRequest()
{
    const auto last = secondsSinceLastRequest();
    if (numStarts() < minimumStarts)
        return;
    if (! (secondsSinceFirstRun() / 86400.0 > minimumDaysInUse))
        return;
    // A value of 0 stands for no earlier request and skips this limit. Otherwise exactly 91 days
    // (7862400 seconds) is still too soon.
    if (last != 0.0 && ! (last / 86400.0 > minimumDaysBetweenRequests))
        return;

    writeTime (lastRequestKey, clock());
    // The review request itself asks nothing of the user here.
    juce::Timer::callAfterDelay (hookDelayMs, [] {});
}
