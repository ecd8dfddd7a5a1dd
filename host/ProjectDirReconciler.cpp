#include "host/ProjectDirReconciler.h"

#include <juce_events/juce_events.h>

#include "engine/core/LogLine.h"

std::atomic<int> ProjectDirReconciler::retentionDays { 7 };

void ProjectDirReconciler::schedule (const juce::String& projectDir)
{
    if (projectDir.isEmpty())
        return;

    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        runSync (projectDir);
        return;
    }

    VANTOR_LOG (0) << "reconcile: scheduled in" << scheduleDelayMs << "ms for" << projectDir;
    juce::Timer::callAfterDelay (scheduleDelayMs, [projectDir] { runSync (projectDir); });
}

void ProjectDirReconciler::runSync (const juce::String& projectDir)
{
    if (projectDir.isEmpty())
        return;

    // The reconciliation pass itself arrives with the project kit folder clean-up.
}

void ProjectDirReconciler::setRetentionDays (int days)
{
    retentionDays.exchange (days < 2 ? 1 : days);
}

int ProjectDirReconciler::getRetentionDays()
{
    return retentionDays.load();
}
