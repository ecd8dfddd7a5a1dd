/*
 * Lets threads hand over objects through a lock-free stack, which dispatch() takes whole, reverses
 * and deletes.
 */
#include "engine/channels/DeletionQueue.h"

bool DeletionQueue::post (DeferredDeletable* object) noexcept
{
    // The place is reserved before the push. With a capacity of 1024, a post that finds 1023
    // pending gives its place back and leaves the object with the caller.
    if (pending.fetch_add (1, std::memory_order_acq_rel) >= capacity - 1)
    {
        pending.fetch_sub (1, std::memory_order_acq_rel);
        return false;
    }

    auto* old = head.load (std::memory_order_relaxed);
    do
        object->nextPendingDeletion = old;
    while (! head.compare_exchange_weak (old, object, std::memory_order_release, std::memory_order_relaxed));
    return true;
}

void DeletionQueue::dispatch()
{
    // Taking the whole stack at once leaves producers a fresh, empty one (no ABA).
    auto* list = head.exchange (nullptr, std::memory_order_acquire);

    // The stack runs from newest to oldest, so relinking each object in front of the last restores
    // posting order.
    DeferredDeletable* ordered = nullptr;
    int count = 0;
    while (list != nullptr)
    {
        auto* next = list->nextPendingDeletion;
        list->nextPendingDeletion = ordered;
        ordered = list;
        list = next;
        ++count;
    }

    while (ordered != nullptr)
    {
        // Read first, because the link lies inside the object being deleted.
        auto* next = ordered->nextPendingDeletion;
        delete ordered;
        ordered = next;
    }

    // Places are freed only after the deletions, so objects still being deleted count as pending.
    pending.fetch_sub (count, std::memory_order_acq_rel);
}
