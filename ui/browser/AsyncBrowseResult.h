#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "engine/core/Object.h"
#include "engine/core/Timer.h"
#include "state/locations/SampleSource.h"

// One background search for the sample before or after a given one across folder boundaries
// (the depth-first walk of SampleSource), on the UI processing pool, abandoned after 5 s.
// The job and this object share the search's state, so neither waits for the other: dropping
// the result asks the job to stop and returns at once, and a job that ends later finds nobody
// to tell. onResult is called at most once, on the message thread; a search that ran out of
// time counts as finished with nothing found.
class AsyncBrowseResult : public juce::AsyncUpdater, public Object
{
public:
    // 0 previous, 1 next.
    using SearchDirection = int;
    static constexpr SearchDirection previous = 0, next = 1;
    static constexpr int timeoutMs = 5000;

    // The search itself; tests replace it with one that stalls.
    using Search = std::function<SampleSource (const SampleSource& start, SearchDirection, const std::function<bool()>& shouldStop)>;

    class DirectoryTraversingSampleSearchJob;

    static std::shared_ptr<AsyncBrowseResult> create (const SampleSource& start, SearchDirection direction, Search search = {});
    ~AsyncBrowseResult() override;

    juce::String getTypeName() const override { return "AsyncBrowseResult"; }

    // Starts the time limit and queues the job; the pool owns the job from then on.
    void start (juce::ThreadPool* pool);

    bool isFinished() const;
    SampleSource getResult() const;
    bool hasTimedOut() const noexcept { return timedOut; }

    std::function<void (const SampleSource&)> onResult;

    void timeout();
    void handleAsyncUpdate() override;

    juce::String getJobName() const;

    static SampleSource searchNeighbour (const SampleSource& start, SearchDirection, const std::function<bool()>& shouldStop);

    // What the job and its owner share; the job keeps it alive as long as it runs.
    struct State
    {
        std::mutex lock;
        AsyncBrowseResult* owner = nullptr;
        std::atomic<bool> cancelled { false };
        std::atomic<bool> finished { false };
        SampleSource result;
    };

private:
    AsyncBrowseResult (const SampleSource& start, SearchDirection direction, Search search);
    void deliver (const SampleSource& result);

    std::shared_ptr<State> state;
    std::unique_ptr<DirectoryTraversingSampleSearchJob> job;
    juce::String jobName;
    juce::ThreadPool* pool = nullptr;
    Timer timer;
    bool timedOut = false;
    bool reported = false;
};

class AsyncBrowseResult::DirectoryTraversingSampleSearchJob : public juce::ThreadPoolJob
{
public:
    DirectoryTraversingSampleSearchJob (std::shared_ptr<State> state, const SampleSource& start, SearchDirection direction, Search search);

    JobStatus runJob() override;

private:
    bool shouldStop() const { return shouldExit() || state->cancelled.load(); }

    std::shared_ptr<State> state;
    SampleSource start;
    SearchDirection direction;
    Search search;
};
