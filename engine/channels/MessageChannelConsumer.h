#pragma once

#include <vector>

#include <juce_core/juce_core.h>

#include "engine/channels/MessageChannelBase.h"

// The set of channels one thread drains, newest registration first. Adding and removing are
// locked; a channel removed while a drain pass runs is not drained again in that pass and is
// unlinked when the current channel's drain returns.
class MessageChannelConsumer
{
public:
    explicit MessageChannelConsumer (juce::Thread::ThreadID drainingThread);
    virtual ~MessageChannelConsumer();

    void addChannel (MessageChannelBase* channel);
    void removeChannel (MessageChannelBase* channel);
    void dispatchAll();

    juce::Thread::ThreadID getThreadId() const noexcept { return threadId; }
    bool hasChannel (const MessageChannelBase* channel) const;

private:
    struct Registration
    {
        MessageChannelBase* channel;
        Registration* next;
    };

    bool isPendingRemoval (const MessageChannelBase* channel) const;
    void unlinkAll (const MessageChannelBase* channel);

    juce::Thread::ThreadID threadId;
    juce::CriticalSection lock;
    Registration* channels = nullptr;
    // One list per drain pass in progress.
    std::vector<std::vector<MessageChannelBase*>> removalStack;
};
