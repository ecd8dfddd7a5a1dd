/*
 * Drains a list of channels in turn, while a channel's calls may add or remove channels or start a
 * nested pass. Each pass puts a list on removalStack around each dispatch. Removals made meanwhile
 * are only noted there, so that no pass loses the node it stands on.
 */
#include "engine/channels/MessageChannelConsumer.h"

#include <algorithm>

MessageChannelConsumer::MessageChannelConsumer (juce::Thread::ThreadID drainingThread)
    : threadId (drainingThread)
{
}

// Frees the registrations only; the channels themselves are not owned.
MessageChannelConsumer::~MessageChannelConsumer()
{
    const juce::ScopedLock sl (lock);
    while (channels != nullptr)
    {
        auto* r = channels;
        channels = r->next;
        delete r;
    }
}

void MessageChannelConsumer::addChannel (MessageChannelBase* channel)
{
    const juce::ScopedLock sl (lock);
    // Added at the head, so a pass already under way does not reach the new channel.
    channels = new Registration { channel, channels };
}

void MessageChannelConsumer::removeChannel (MessageChannelBase* channel)
{
    const juce::ScopedLock sl (lock);
    if (! removalStack.empty())
        removalStack.back().push_back (channel);
    else
        unlinkAll (channel);
}

bool MessageChannelConsumer::hasChannel (const MessageChannelBase* channel) const
{
    const juce::ScopedLock sl (lock);
    for (auto* r = channels; r != nullptr; r = r->next)
        if (r->channel == channel && ! isPendingRemoval (channel))
            return true;
    return false;
}

bool MessageChannelConsumer::isPendingRemoval (const MessageChannelBase* channel) const
{
    for (auto& list : removalStack)
        if (std::find (list.begin(), list.end(), channel) != list.end())
            return true;
    return false;
}

// Walks by the pointer that leads to each node, so the head needs no special case. After an unlink
// it stays put and tests the node that moved up, which also catches repeated registrations.
void MessageChannelConsumer::unlinkAll (const MessageChannelBase* channel)
{
    auto** link = &channels;
    while (*link != nullptr)
    {
        if ((*link)->channel == channel)
        {
            auto* r = *link;
            *link = r->next;
            delete r;
        }
        else
            link = &(*link)->next;
    }
}

void MessageChannelConsumer::dispatchAll()
{
    const juce::ScopedLock sl (lock);

    // Skipping matters only in a nested pass, since the outermost one starts with no removals
    // noted.
    auto* current = channels;
    while (current != nullptr && isPendingRemoval (current->channel))
        current = current->next;

    while (current != nullptr)
    {
        removalStack.emplace_back();
        current->channel->dispatch();

        // Found before anything is unlinked, and never a node about to go. If A's call removes B
        // from A, B, C, this gives C, and B is then deleted.
        auto* next = current->next;
        while (next != nullptr && isPendingRemoval (next->channel))
            next = next->next;

        // Removals wait for the outermost pass: an outer pass may still stand on them.
        auto removed = std::move (removalStack.back());
        removalStack.pop_back();
        if (removalStack.empty())
            for (auto* channel : removed)
                unlinkAll (channel);
        else
            removalStack.back().insert (removalStack.back().end(), removed.begin(), removed.end());

        current = next;
    }
}
