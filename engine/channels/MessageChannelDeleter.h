#pragma once

#include <memory>
#include <type_traits>

#include <juce_events/juce_events.h>

#include "engine/channels/DeletionQueue.h"
#include "engine/core/MessageThread.h"

// Deleter of shared objects that the audio thread may release last: on the message thread it
// deletes at once; elsewhere it queues the object for the message thread, and deletes at once
// when the queue's owner is gone or the queue is full.
template <typename T>
struct MessageChannelDeleter
{
    static_assert (std::is_base_of_v<DeferredDeletable, T>, "queued objects derive from DeferredDeletable");

    MessageChannelDeleter() = default;
    explicit MessageChannelDeleter (std::weak_ptr<DeletionQueue> q) : queue (std::move (q)) {}

    void operator() (T* object) const
    {
        if (object == nullptr)
            return;

        if (MessageThread::isCurrent())
        {
            delete object;
            return;
        }

        if (auto q = queue.lock())
            if (q->post (object))
                return;

        delete object;
    }

    std::weak_ptr<DeletionQueue> queue;
};
