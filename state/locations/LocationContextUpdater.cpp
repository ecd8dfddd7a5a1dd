/*
 * Refreshes the stored neighbours of samples below changed folders. Reported folders gather in a
 * set until the quiet timer calls update(), which picks the affected samples and hands them to a
 * ReloadJob on the pool. The job stores the new contexts there and then returns to the message
 * thread, where its finished function fires `updated` and starts another pass if more folders have
 * arrived. The updater owns the job and the pool only runs it, so the job may be deleted only
 * after the pool has let go of it.
 */
#include "state/locations/LocationContextUpdater.h"

#include "engine/core/LogLine.h"
#include "engine/core/TrackedPointer.h"
#include "state/locations/PathHelpers.h"

namespace
{
// Prefers the file the sample was really read from and falls back to its nominal source when that
// file is unset or gone; update() applies the same preference when it matches folders.
SampleSource fileToRead (const LocationContextTarget& target)
{
    const auto bound = target.getBoundFile();
    if (! bound.isEmpty() && bound.exists())
        return SampleSource (bound);
    return target.getSampleSource();
}
} // namespace

LocationContextUpdater::ReloadJob::ReloadJob (Targets targets)
    : juce::ThreadPoolJob ("LocationContextUpdater::ReloadJob"), resources (std::move (targets))
{
}

LocationContextUpdater::ReloadJob::~ReloadJob()
{
    // A callback still queued for the message thread must not reach a deleted job.
    cancelPendingUpdate();
}

juce::ThreadPoolJob::JobStatus LocationContextUpdater::ReloadJob::runJob()
{
    for (const auto& resource : resources)
    {
        // Leaving here skips triggerAsyncUpdate(), so a pass stopped midway does not report itself
        // as finished.
        if (shouldExit())
            return jobHasFinished;

        const auto source = fileToRead (*resource);
        if (! source.isValid() || ! source.isFile())
            continue;

        auto context = makeLocationContext (source.getFilePath(), source.getSiblingSamples());
        context.resolved = true;
        resource->setLocationContext (context);
    }

    triggerAsyncUpdate();
    return jobHasFinished;
}

void LocationContextUpdater::ReloadJob::handleAsyncUpdate()
{
    // The finished function may replace (delete) this job: nothing of it is touched afterwards.
    resources.clear();
    // Moved to a local so that the function object outlives the job that its own call may delete.
    auto finished = std::move (onFinished);
    if (finished != nullptr)
        finished();
}

LocationContextUpdater::LocationContextUpdater (juce::ThreadPool& loadingPool, std::function<Targets()> liveResources)
    : pool (loadingPool), getLiveResources (std::move (liveResources))
{
    timer.timeout.connect<&LocationContextUpdater::update> (this);
}

LocationContextUpdater::~LocationContextUpdater()
{
    cancelReloadJob();

    // A job the pool still runs must not go: it stops at its next sample, so wait for it.
    if (reloadJob != nullptr)
        pool.removeJob (reloadJob.get(), true, -1);

    timer.stopTimer();
    changedFolders.clear();
    reloadJob.reset();
}

void LocationContextUpdater::addChangedFolder (const juce::String& folder)
{
    // A folder already waiting does not restart the quiet time: with A at 0 ms, B at 100 ms and A
    // again at 200 ms, the timer is still due at about 250 ms.
    if (! changedFolders.insert (folder).second)
        return;

    timer.stopTimer();
    timer.startTimer (quietTimeMs);
}

void LocationContextUpdater::update()
{
    // The collected folders stay in the set while a job is in the pool; the finished function
    // looks at them again.
    if (reloadJob != nullptr && pool.contains (reloadJob.get()))
        return;

    timer.stopTimer();

    const auto live = getLiveResources != nullptr ? getLiveResources() : Targets();
    // A set, so that a sample below two changed folders, such as /s and /s/kicks, is reloaded
    // once.
    std::set<std::shared_ptr<LocationContextTarget>> collected;

    for (const auto& resource : live)
    {
        auto bound = resource->getBoundFile();
        const auto file = (! bound.isEmpty() && bound.exists()) ? bound.getFile() : resource->getSampleSource().getFilePath().getFile();
        if (file == juce::File())
            continue;

        for (const auto& folder : changedFolders)
            if (juce::File::isAbsolutePath (folder) && isInsideFolder (file, juce::File (folder)))
                collected.insert (resource);
    }

    changedFolders.clear();
    cancelReloadJob();
    // An empty list still runs a job, so `updated` can fire even when no live sample was affected.
    scheduleReload (Targets (collected.begin(), collected.end()));
}

void LocationContextUpdater::cancelReloadJob()
{
    if (reloadJob == nullptr)
        return;

    // A job that does not leave the pool within 1000 ms stays owned here, because its thread may
    // still be using it.
    if (pool.removeJob (reloadJob.get(), true, 1000))
        reloadJob.reset();
    else
        VANTOR_LOG (2) << "Failed to remove job in time";
}

void LocationContextUpdater::scheduleReload (Targets resources)
{
    // update() gets here only when the pool no longer holds the job it replaces.
    reloadJob = std::make_unique<ReloadJob> (std::move (resources));

    TrackedPointer<LocationContextUpdater> self (this);
    reloadJob->onFinished = [self]
    {
        if (auto* updater = self.get())
        {
            updater->updated.fire();
            // A listener of `updated` may have deleted the updater, so the tracked pointer is
            // asked again before any member is read.
            if (self.get() != nullptr && ! updater->changedFolders.empty())
                updater->update();
        }
    };

    // False leaves ownership with reloadJob; the pool does not delete the job.
    pool.addJob (reloadJob.get(), false);
}
