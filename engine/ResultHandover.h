#pragma once

#include <atomic>
#include <memory>

// Hands values published on the message thread to the audio thread without locking,
// allocating or freeing there. Only the message thread ever releases a value: the audio
// thread parks the value it stops using in an empty retired place, and the message thread
// empties that place (reclaim, also done by every publish).
template <typename T>
class ResultHandover
{
public:
    ResultHandover() = default;
    ResultHandover (const ResultHandover&) = delete;
    ResultHandover& operator= (const ResultHandover&) = delete;

    // Message thread.
    void publish (std::shared_ptr<T> value)
    {
        reclaim();
        // A value published twice without an acquisition in between is released here.
        pending.store (std::move (value));
    }

    // Message thread: releases the value the audio thread gave back.
    void reclaim() { retired.store (nullptr); }

    // Audio thread: takes the newest value when there is one and the retired place is free
    // (only this thread fills it, so it stays free until the store below). True when taken;
    // the caller then asks the message thread to reclaim.
    bool acquire() noexcept
    {
        if (retired.load (std::memory_order_acquire) != nullptr)
            return false;

        auto taken = pending.exchange (nullptr);

        if (taken == nullptr)
            return false;

        retired.store (current.exchange (std::move (taken)));
        return true;
    }

    // Audio thread: the value of the last acquisition. Only the audio thread replaces it, so
    // the copy returned is never the last reference.
    std::shared_ptr<T> getCurrent() const noexcept { return current.load(); }

    // Message thread and pool threads: the pending value when there is one, else the current one.
    std::shared_ptr<T> getEnvelopeOrDefault() const noexcept
    {
        if (auto p = pending.load())
            return p;
        return current.load();
    }

    bool isRetiredEmpty() const noexcept { return retired.load() == nullptr; }

private:
    std::atomic<std::shared_ptr<T>> pending;
    std::atomic<std::shared_ptr<T>> current;
    std::atomic<std::shared_ptr<T>> retired;
};
