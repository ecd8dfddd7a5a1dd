#pragma once

#include <juce_core/juce_core.h>

#include "engine/core/Object.h"

// The process-wide pool for work that views start (onset detection, pictures). Every holder
// calls getInstance once when it is made and release once when it goes; the first creates the
// pool and the last deletes it. Holders remove their own jobs before they let go.
class UIProcessingThreadPool : public Object
{
public:
    static UIProcessingThreadPool* getInstance();
    static void release();
    // Becomes one more holder when the given pool is this pool (a job's owner keeps the pool it
    // runs on alive); true when it did, and then release() must follow.
    static bool retainIfThis (const juce::ThreadPool* candidate);
    // Becomes one more holder of the pool that lives now, if any; release() must follow a non-null.
    static UIProcessingThreadPool* retainCurrent();
    // Whether the given pool is the one that lives now.
    static bool isCurrent (const juce::ThreadPool* candidate);

    // For tests: the number of holders.
    static int getUserCount();

    juce::String getTypeName() const override { return "UIProcessingThreadPool"; }

    juce::ThreadPool pool;

private:
    UIProcessingThreadPool();
    ~UIProcessingThreadPool() override = default;
};
