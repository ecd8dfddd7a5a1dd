#pragma once

#include <atomic>

#include <juce_core/juce_core.h>

// Keeps a host project's per-instance kit folder tidy: kit files of instances that are gone move to
// the recycle folder, and old recycled files are purged after the retention period.
class ProjectDirReconciler
{
public:
    // Asks for a reconciliation of the project folder 500 ms later on the message thread
    // (at once on this thread when there is no message manager). An empty path does nothing.
    static void schedule (const juce::String& projectDir);

    // Reconciles the folder now, on the calling thread.
    static void runSync (const juce::String& projectDir);

    // Values below 2 are kept as 1.
    static void setRetentionDays (int days);
    static int getRetentionDays();

    static constexpr int scheduleDelayMs = 500;

private:
    static std::atomic<int> retentionDays;
};
