#pragma once

#include <atomic>
#include <set>

#include <juce_core/juce_core.h>

// Keeps a host project's per-instance kit folder tidy: kit files of instances that are gone move to
// the recycle folder, and old recycled files are purged after the retention period. Only files
// whose names carry an instance tag are ever touched.
class ProjectDirReconciler
{
public:
    // Asks for a reconciliation of the project folder 500 ms later on the message thread
    // (at once on this thread when there is no message manager). An empty path does nothing.
    static void schedule (const juce::String& projectDir);

    // Reconciles the folder now, on the calling thread.
    static void runSync (const juce::String& projectDir);

    // After the host saved or closed projects: recycles the tagged kit files of the project folder
    // that none of the ids, no live instance of the folder and no record refers to.
    static void runPostCommandPass (const juce::String& projectDir, const std::set<juce::String>& ids);

    // Values below 2 are kept as 1.
    static void setRetentionDays (int days);
    static int getRetentionDays();

    // The 8 lower-case hex digits after the last "-" of a kit file's base name, or empty.
    static juce::String extractInstanceTag (const juce::String& fileName);
    static juce::String makeInstanceTag (const juce::String& instanceIdText);
    static bool matchesInstanceTag (const juce::String& fileName, const juce::String& instanceIdText);

    // Milliseconds since 1970 of the file's last write; 0 when it cannot be read.
    static juce::int64 getModificationTimeMs (const juce::File& file);

    static constexpr int scheduleDelayMs = 500;

private:
    static std::atomic<int> retentionDays;
};
