/*
 * Runs one body on its own thread and lets the owner either join it or leave it behind. Owner and
 * thread meet only in a shared State, which the thread co-owns, so it outlives a BackgroundSearch
 * that detached.
 */
#include "samples/BackgroundSearch.h"

#include <atomic>
#include <mutex>

#include "engine/core/LogLine.h"

struct BackgroundSearch::State
{
    std::atomic<bool> stopRequested { false };
    std::mutex lock;
    std::function<void()> onDone; // cleared when the owner lets go
    // Manual reset keeps the event signalled, so stop() and isRunning() can both test it
    // repeatedly.
    juce::WaitableEvent ended { true };
};

BackgroundSearch::BackgroundSearch (juce::String threadName) : name (std::move (threadName))
{
}

BackgroundSearch::~BackgroundSearch()
{
    stop (0);
}

void BackgroundSearch::start (Body body, std::function<void()> onDone)
{
    jassert (state == nullptr);
    state = std::make_shared<State>();
    state->onDone = std::move (onDone);

    thread = std::thread ([shared = state, body = std::move (body), threadName = name] {
        juce::Thread::setCurrentThreadName (threadName);
        const ShouldStop shouldStop = [&shared] { return shared->stopRequested.load (std::memory_order_relaxed); };
        body (shouldStop);

        {
            // The lock is held during onDone, so stop() cannot return while the callback runs. For
            // the same reason onDone must not call stop() itself, as the mutex is not recursive.
            const std::lock_guard<std::mutex> hold (shared->lock);
            if (shared->onDone && ! shared->stopRequested.load())
                shared->onDone();
            shared->onDone = nullptr;
        }
        shared->ended.signal();
    });
}

bool BackgroundSearch::stop (int timeoutMs)
{
    if (state == nullptr || ! thread.joinable())
        return true;

    state->stopRequested.store (true);
    {
        const std::lock_guard<std::mutex> hold (state->lock);
        state->onDone = nullptr;
    }

    if (timeoutMs > 0)
        state->ended.wait (timeoutMs);

    // Joining only after the event was signalled keeps the owner from blocking on a body that is
    // still busy.
    if (state->ended.wait (0))
    {
        thread.join();
        return true;
    }

    // The thread still reads a file; it owns what it uses and ends on its own.
    VANTOR_LOG (2) << name << "did not stop in time";
    thread.detach();
    return false;
}

bool BackgroundSearch::isRunning() const
{
    return state != nullptr && thread.joinable() && ! state->ended.wait (0);
}
