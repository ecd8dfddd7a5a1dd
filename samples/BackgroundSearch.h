#pragma once

#include <functional>
#include <memory>
#include <thread>

#include <juce_core/juce_core.h>

// The thread of one search. Its owner may stop waiting for it: the thread then goes on alone,
// owning everything its body captured, and reports nothing. Message thread, except the body.
class BackgroundSearch
{
public:
    using ShouldStop = std::function<bool()>;
    using Body = std::function<void (const ShouldStop&)>;

    explicit BackgroundSearch (juce::String threadName);
    // Stops the thread as stop() does, without a wait.
    ~BackgroundSearch();

    // Runs the body on a new thread; when it returns unstopped, onDone is called on that
    // thread, unless the owner has stopped the search by then. Once per object.
    void start (Body body, std::function<void()> onDone);

    // Asks the body to stop and waits up to the time given; true when the thread has ended.
    // After it the search never calls onDone.
    bool stop (int timeoutMs);

    bool isRunning() const;

private:
    struct State;

    juce::String name;
    std::shared_ptr<State> state;
    std::thread thread;
};
