#include "engine/channels/UIThreadMessageChannelConsumer.h"

#include <juce_events/juce_events.h>

namespace
{
juce::Thread::ThreadID messageThreadId()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr ? mm->getCurrentMessageThread() : juce::Thread::getCurrentThreadId();
}
} // namespace

UIThreadMessageChannelConsumer::UIThreadMessageChannelConsumer()
    : MessageChannelConsumer (messageThreadId())
{
    timer.timeout.connect<&MessageChannelConsumer::dispatchAll> (this);
    timer.startTimer (intervalMs);
}

UIThreadMessageChannelConsumer::~UIThreadMessageChannelConsumer()
{
    // Pending messages are not drained: their targets are going away with us.
    timer.stopTimer();
}
