#pragma once

#include <array>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

// Hands values published on the message thread to the audio thread without locking,
// allocating or freeing there. Only the message thread ever releases a value: the audio
// thread parks the value it stops using in an empty retired place, and the message thread
// empties that place (reclaim, also done by every publish).
//
// The audio thread sees only raw pointers in atomics. The owning references live beside them
// under a mutex that only the other threads take; an owner is dropped only under that mutex
// and only once its pointer has left the atomics, so a pointer read from them under the mutex
// still has its owner.
template <typename T>
class ResultHandover
{
public:
    ResultHandover() = default;
    // Nothing points at the values while their owners let go of them.
    ~ResultHandover()
    {
        pending.store (nullptr, std::memory_order_relaxed);
        current.store (nullptr, std::memory_order_relaxed);
        retired.store (nullptr, std::memory_order_relaxed);
    }

    ResultHandover (const ResultHandover&) = delete;
    ResultHandover& operator= (const ResultHandover&) = delete;

    // Message thread.
    void publish (std::shared_ptr<T> value)
    {
        const std::lock_guard<std::mutex> lock (ownersLock);
        reclaimLocked();

        // A value published twice without an acquisition in between is released here. The
        // exchange settles who has it: the audio thread took it, or it comes back here. The
        // new owner joins after the old one left; only holders of the lock look at the owners.
        release (pending.exchange (value.get(), std::memory_order_acq_rel));

        if (value != nullptr)
            adopt (std::move (value));
    }

    // Message thread: releases the value the audio thread gave back.
    void reclaim()
    {
        const std::lock_guard<std::mutex> lock (ownersLock);
        reclaimLocked();
    }

    // Audio thread: takes the newest value when there is one and the retired place is free
    // (only this thread fills it, so it stays free until the store below). True when taken;
    // the caller then asks the message thread to reclaim.
    bool acquire() noexcept
    {
        // Plain loads first: nearly every block finds nothing new, and an exchange would cost
        // a locked instruction each time.
        if (retired.load (std::memory_order_acquire) != nullptr || pending.load (std::memory_order_relaxed) == nullptr)
            return false;

        T* const taken = pending.exchange (nullptr, std::memory_order_acq_rel);

        if (taken == nullptr)
            return false;

        // Release: what this thread read of the old value comes before the message thread frees it.
        retired.store (current.exchange (taken, std::memory_order_acq_rel), std::memory_order_release);
        return true;
    }

    // Audio thread: the value of the last acquisition. It stays alive until this thread's next
    // acquisition retires it, so it is not to be kept past that.
    const T* getCurrent() const noexcept { return current.load (std::memory_order_acquire); }

    // Message thread and pool threads: the pending value when there is one, else the current one.
    std::shared_ptr<T> getEnvelopeOrDefault() const
    {
        const std::lock_guard<std::mutex> lock (ownersLock);

        if (T* const p = pending.load (std::memory_order_acquire))
            return ownerOf (p);

        // The audio thread may be retiring it right now; it stays owned until the next reclaim.
        return ownerOf (current.load (std::memory_order_acquire));
    }

    bool isRetiredEmpty() const noexcept { return retired.load (std::memory_order_acquire) == nullptr; }

private:
    static_assert (std::atomic<T*>::is_always_lock_free);

    void reclaimLocked() { release (retired.exchange (nullptr, std::memory_order_acq_rel)); }

    void adopt (std::shared_ptr<T> value)
    {
        for (auto& o : owners)
        {
            if (o == nullptr)
            {
                o = std::move (value);
                return;
            }
        }

        // Unreachable: see the size of owners.
        std::terminate();
    }

    // Drops one owner of p (the same value may have been published more than once).
    void release (T* p)
    {
        if (p == nullptr)
            return;

        for (auto& o : owners)
        {
            if (o.get() == p)
            {
                o.reset();
                return;
            }
        }
    }

    std::shared_ptr<T> ownerOf (T* p) const
    {
        if (p != nullptr)
            for (auto& o : owners)
                if (o.get() == p)
                    return o;

        return nullptr;
    }

    std::atomic<T*> pending { nullptr };
    std::atomic<T*> current { nullptr };
    std::atomic<T*> retired { nullptr };

    mutable std::mutex ownersLock;
    // One owner for each of pending, current and retired. A value the audio thread has taken
    // from pending but not yet made current leaves pending empty, so it needs no fourth place.
    std::array<std::shared_ptr<T>, 3> owners;
};
