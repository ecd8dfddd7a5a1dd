#pragma once

#include <atomic>

#include "engine/channels/MessageChannelBase.h"

// Base of objects that may be released on threads that must not delete them.
class DeferredDeletable
{
public:
    virtual ~DeferredDeletable() = default;

private:
    friend class DeletionQueue;
    DeferredDeletable* nextPendingDeletion = nullptr;
};

// Multi-producer queue of objects to delete on the draining thread: any number of threads may
// post at once without locking or allocating (an intrusive stack through the objects). Holds at
// most capacity - 1 objects, like a message channel; a post to a full queue is refused.
class DeletionQueue : public MessageChannelBase
{
public:
    explicit DeletionQueue (int capacityToUse = 1024) : capacity (capacityToUse) {}

    // Deletes whatever is still queued.
    ~DeletionQueue() override { dispatch(); }

    bool post (DeferredDeletable* object) noexcept;

    // Deletes every queued object in posting order.
    void dispatch() override;

    int getNumPending() const noexcept { return pending.load (std::memory_order_acquire); }

private:
    const int capacity;
    std::atomic<DeferredDeletable*> head { nullptr };
    std::atomic<int> pending { 0 };
};
