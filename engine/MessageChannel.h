#pragma once

#include <array>
#include <atomic>
#include <tuple>
#include <utility>

#include <juce_core/juce_core.h>

#include "engine/MessageChannelBase.h"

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

    int getNumPending() const noexcept { return fifo.getNumReady(); }

    // Producer thread only.
    template <typename... Values>
    bool post (Call call, Values&&... values)
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 + scope.blockSize2 == 0)
            return false;

        const int index = scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2;
        calls[(size_t) index] = call;
        // Assigning releases whatever an earlier message left in the slot.
        arguments[(size_t) index] = std::tuple<Args...> (std::forward<Values> (values)...);
        return true; // the scope's end publishes the slot
    }

    // Consumer thread only: runs every message pending when it starts, in posting order.
    // Messages posted meanwhile wait for the next drain.
    void dispatch() override
    {
        const int ready = fifo.getNumReady();

        if (ready == 0)
            return;

        const auto scope = fifo.read (ready);
        run (scope.startIndex1, scope.blockSize1);
        run (scope.startIndex2, scope.blockSize2);
    }

private:
    void run (int start, int count)
    {
        for (int i = start; i < start + count; ++i)
        {
            if (auto* t = getTarget())
            {
                auto values = arguments[(size_t) i];
                std::apply ([t, call = calls[(size_t) i]] (auto&... a) { (t->*call) (a...); }, values);
            }
        }
    }

    std::atomic<Target*> target;
    juce::AbstractFifo fifo { Capacity };
    std::array<Call, (size_t) Capacity> calls {};
    std::array<std::tuple<Args...>, (size_t) Capacity> arguments {};
};
