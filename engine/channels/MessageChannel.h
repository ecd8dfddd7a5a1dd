#pragma once

#include <array>
#include <atomic>
#include <tuple>
#include <utility>

#include <juce_core/juce_core.h>

#include "engine/channels/MessageChannelBase.h"

// Single-producer, single-consumer ring of deferred member-function calls on one target.
// Posting and draining take no lock and allocate nothing; a ring of Capacity slots holds at most
// Capacity - 1 messages. A post to a full ring is dropped (post returns false).
template <typename Target, int Capacity, typename... Args>
class MessageChannel : public MessageChannelBase
{
public:
    static_assert (Capacity >= 2, "one slot always stays free");
    using Call = void (Target::*) (Args...);

    explicit MessageChannel (Target* targetObject) : target (targetObject) {}
    ~MessageChannel() override = default;

    // Silences the channel: pending messages are consumed without a call.
    void setTarget (Target* newTarget) noexcept { target.store (newTarget, std::memory_order_release); }
    Target* getTarget() const noexcept { return target.load (std::memory_order_acquire); }

    static constexpr int capacity = Capacity;

    int getNumPending() const noexcept
    {
        const int write = writeIndex.load (std::memory_order_acquire);
        const int read = readIndex.load (std::memory_order_acquire);
        return write >= read ? write - read : Capacity - (read - write);
    }

    // Consumer thread only: whether a drain now would run anything.
    bool hasPending() const noexcept { return writeIndex.load (std::memory_order_acquire) != readIndex.load (std::memory_order_relaxed); }

    // Producer thread only.
    template <typename... Values>
    bool post (Call call, Values&&... values)
    {
        // Acquiring costs nothing on x86 and keeps a producer that moved threads on the latest position.
        const int index = writeIndex.load (std::memory_order_acquire);
        const int next = following (index);

        if (next == readIndex.load (std::memory_order_acquire))
            return false;

        calls[(size_t) index] = call;
        // Assigning releases whatever an earlier message left in the slot.
        arguments[(size_t) index] = std::tuple<Args...> (std::forward<Values> (values)...);
        writeIndex.store (next, std::memory_order_release);
        return true;
    }

    // Consumer thread only: runs every message pending when it starts, in posting order.
    // Messages posted meanwhile wait for the next drain. The audio thread drains several
    // channels every block, nearly always empty: that check stays inline and takes no locked
    // instruction.
    void dispatch() override
    {
        const int end = writeIndex.load (std::memory_order_acquire);

        if (end != readIndex.load (std::memory_order_acquire))
            drainTo (end);
    }

private:
    static constexpr int following (int index) noexcept { return index + 1 == Capacity ? 0 : index + 1; }

    void drainTo (int end)
    {
        for (int i = readIndex.load (std::memory_order_acquire); i != end; i = following (i))
        {
            if (auto* t = getTarget())
            {
                auto values = arguments[(size_t) i];
                std::apply ([t, call = calls[(size_t) i]] (auto&... a) { (t->*call) (a...); }, values);
            }
        }

        // The slots are handed back once all of them ran, so a post during the drain never reuses one.
        readIndex.store (end, std::memory_order_release);
    }

    std::atomic<Target*> target;
    std::atomic<int> writeIndex { 0 }; // written by the producer
    std::atomic<int> readIndex { 0 };  // written by the consumer
    std::array<Call, (size_t) Capacity> calls {};
    std::array<std::tuple<Args...>, (size_t) Capacity> arguments {};
};
