#pragma once

#include <atomic>

#include <juce_events/juce_events.h>

// Whether the calling thread is the message thread, answered without the mutex JUCE's own
// check takes, since the audio thread asks when it lets go of shared objects. The answer comes
// from the thread remembered for the current message manager; for any other manager (none
// remembered yet, or one created since) JUCE is asked.
class MessageThread
{
public:
    // On the message thread (elsewhere it does nothing): remembers it for the current manager.
    static void remember() noexcept;

    static bool isCurrent() noexcept;

private:
    static inline std::atomic<const juce::MessageManager*> manager { nullptr };
    static inline std::atomic<juce::Thread::ThreadID> thread { nullptr };
};
