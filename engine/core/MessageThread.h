#pragma once

#include <atomic>

#include <juce_events/juce_events.h>

// Whether the calling thread is the message thread, answered without the mutex JUCE's own
// check takes, since the audio thread asks when it lets go of shared objects. The answer comes
// from the thread remembered for the current message manager; for any other manager (none
// remembered yet, or one created since) JUCE is asked.
//
// Also whose thread runs the messages. A plug-in without an open editor runs them on a framework
// thread of its own, which no host can hold up; with an editor the host's main thread runs them,
// and a host may keep that thread waiting while it calls in from another one.
class MessageThread
{
public:
    // On the message thread (elsewhere it does nothing): remembers it for the current manager.
    static void remember() noexcept;
    // Any thread: remembers the message thread when it next runs messages.
    static void rememberLater();

    static bool isCurrent() noexcept;

    // Any thread: whether the messages run on a framework thread the module started, as of the
    // latest remembering on that thread (false until then, and once another thread runs them).
    static bool isFrameworkThread() noexcept;

private:
    static inline std::atomic<const juce::MessageManager*> manager { nullptr };
    static inline std::atomic<juce::Thread::ThreadID> thread { nullptr };
    static inline std::atomic<bool> framework { false };
};
