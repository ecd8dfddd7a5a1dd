#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

// Which thread runs this module's messages. A plug-in without an open editor runs them on a
// thread of its own, which no host can hold up; with an editor the host's main thread runs them,
// and a host may keep that thread waiting while it calls in from another one.
class PluginMessageThread
{
public:
    // Message thread: records whether it is a thread this module started.
    static void noteCurrentThread();

    // Any thread: notes the message thread when it next runs messages.
    static void noteLater();

    // Any thread: whether the messages run on a thread this module started, as of the latest
    // note on that thread (false until then).
    static bool isModulesOwn() noexcept;

private:
    static std::atomic<juce::Thread::ThreadID> ownThread;
};
