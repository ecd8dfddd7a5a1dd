/*
 * Runs one sample search on a thread pool and reports its outcome on the message thread. The job
 * writes the result into a shared state and triggers an async update on the owner; the update and
 * the time limit both end in deliver, which lets the first one through. The state's lock guards
 * the result and the owner pointer, while atomic flags carry cancellation and completion. A caller
 * sets onResult before calling start, so that no outcome passes without a listener.
 */
#include "ui/browser/AsyncBrowseResult.h"

namespace
{
juce::String makeJobName (const SampleSource& start)
{
    return "DirectoryTraversingSampleSearchJob: " + start.toURLText();
}
} // namespace

std::shared_ptr<AsyncBrowseResult> AsyncBrowseResult::create (const SampleSource& start, SearchDirection direction, Search search)
{
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<AsyncBrowseResult> (new AsyncBrowseResult (start, direction, std::move (search)));
}

AsyncBrowseResult::AsyncBrowseResult (const SampleSource& start, SearchDirection direction, Search search)
    : state (std::make_shared<State>()), jobName (makeJobName (start))
{
    state->owner = this;
    // The job is built here but idles until start hands it over. An empty search selects
    // searchNeighbour.
    job = std::make_unique<DirectoryTraversingSampleSearchJob> (state, start, direction,
                                                                search ? std::move (search) : Search (&AsyncBrowseResult::searchNeighbour));
    timer.timeout.connect<&AsyncBrowseResult::timeout> (this);
}

AsyncBrowseResult::~AsyncBrowseResult()
{
    timer.stopTimer();
    state->cancelled = true;
    {
        // After this the job cannot reach us; it may still be running and ends on its own.
        const std::lock_guard<std::mutex> hold (state->lock);
        state->owner = nullptr;
    }
    // This comes after the owner is cleared: from then on the job can post no new update, so
    // cancelling removes the last one.
    cancelPendingUpdate();
}

juce::String AsyncBrowseResult::getJobName() const
{
    return jobName;
}

void AsyncBrowseResult::start (juce::ThreadPool* threadPool)
{
    // start gives the job away, so a second call finds none and does nothing.
    if (job == nullptr || threadPool == nullptr)
        return;
    pool = threadPool;
    timer.startTimer (timeoutMs);
    pool->addJob (job.release(), true);
}

bool AsyncBrowseResult::isFinished() const
{
    return state->finished.load (std::memory_order_acquire) || timedOut;
}

// Empty until the job has finished, which includes a search that timed out.
SampleSource AsyncBrowseResult::getResult() const
{
    if (! state->finished.load (std::memory_order_acquire))
        return {};
    const std::lock_guard<std::mutex> hold (state->lock);
    return state->result;
}

void AsyncBrowseResult::timeout()
{
    timer.stopTimer();
    if (state->finished.load (std::memory_order_acquire))
    {
        // The job got there just in time; its result counts.
        deliver (getResult());
        return;
    }

    // Setting cancelled makes a running job end without storing a result; should it be past its
    // last check, deliver ignores the late update because reported is set.
    timedOut = true;
    state->cancelled = true;
    deliver ({});
}

void AsyncBrowseResult::handleAsyncUpdate()
{
    timer.stopTimer();
    deliver (getResult());
}

void AsyncBrowseResult::deliver (const SampleSource& result)
{
    // Without a callback, reported stays false.
    if (reported || ! onResult)
        return;
    reported = true;
    // The callback may drop this object.
    auto callback = onResult;
    callback (result);
}

SampleSource AsyncBrowseResult::searchNeighbour (const SampleSource& start, SearchDirection direction, const std::function<bool()>& shouldStop)
{
    return direction == next ? start.findNextSample (shouldStop) : start.findPreviousSample (shouldStop);
}

//==============================================================================
AsyncBrowseResult::DirectoryTraversingSampleSearchJob::DirectoryTraversingSampleSearchJob (std::shared_ptr<State> shared, const SampleSource& from,
                                                                                        SearchDirection towards, Search searchFunction)
    : juce::ThreadPoolJob (makeJobName (from)), state (std::move (shared)), start (from), direction (towards), search (std::move (searchFunction))
{
}

juce::ThreadPoolJob::JobStatus AsyncBrowseResult::DirectoryTraversingSampleSearchJob::runJob()
{
    SampleSource found;
    if (start.isFile() && ! shouldStop())
        found = search (start, direction, [this] { return shouldStop(); });

    // A cancelled job leaves finished unset and tells nobody. A start that is not a file does go
    // on and finishes with an empty result.
    if (shouldStop())
        return jobHasFinished;

    // The lock is held through the trigger, so the destructor cannot clear the owner and go on
    // between the null check and the call.
    const std::lock_guard<std::mutex> hold (state->lock);
    state->result = found;
    state->finished.store (true, std::memory_order_release);
    if (state->owner != nullptr && ! state->cancelled.load())
        state->owner->triggerAsyncUpdate();
    return jobHasFinished;
}
