#pragma once

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "engine/core/Object.h"
#include "engine/core/Timer.h"
#include "state/locations/LocationContextTarget.h"

// Collects the folders in which changes were reported and, 150 ms after the last new one,
// recomputes the location contexts of the live samples below them on the loading pool.
class LocationContextUpdater : public Object
{
public:
    using Targets = std::vector<std::shared_ptr<LocationContextTarget>>;

    class ReloadJob : public juce::ThreadPoolJob, public juce::AsyncUpdater, public Object
    {
    public:
        explicit ReloadJob (Targets resources);
        ~ReloadJob() override;

        juce::String getTypeName() const override { return "ReloadJob"; }
        JobStatus runJob() override;
        void handleAsyncUpdate() override;

        std::function<void()> onFinished;

    private:
        Targets resources;
    };

    static constexpr int quietTimeMs = 150;

    LocationContextUpdater (juce::ThreadPool& loadingPool, std::function<Targets()> liveResources);
    ~LocationContextUpdater() override;

    juce::String getTypeName() const override { return "LocationContextUpdater"; }

    void addChangedFolder (const juce::String& folder);
    void update();
    void cancelReloadJob();
    void scheduleReload (Targets resources);

    // Emitted on the message thread after a reload pass has stored its contexts.
    Nano::Signal<void()> updated;

    bool isWaiting() const { return timer.isTimerRunning(); }
    const ReloadJob* getReloadJob() const { return reloadJob.get(); }

private:
    juce::ThreadPool& pool;
    std::function<Targets()> getLiveResources;
    std::unique_ptr<ReloadJob> reloadJob;
    std::set<juce::String> changedFolders;
    Timer timer;
};
