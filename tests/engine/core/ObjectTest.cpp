/*
 * Checks signals and tracked pointers, above all when objects go away at awkward moments.
 * Connecting links a signal to a receiver's method or to a closure, and firing calls them from the
 * newest to the oldest. Either side may be destroyed first, and the other must then let go of it.
 * Several tests change the connections, or delete the emitter, from inside a slot while the signal
 * is firing. TrackedPointer relies on the same notice of destruction to turn null.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/TrackedPointer.h"

namespace
{
// Each call adds the receiver's name to a log shared by the test, so the log shows who was called
// and in what order. The log must outlive the receiver.
struct Receiver : Object
{
    explicit Receiver (std::vector<std::string>& calls, std::string receiverName)
        : log (calls), name (std::move (receiverName)) {}
    juce::String getTypeName() const override { return "Receiver"; }
    void onInt (int) { log.push_back (name); }

    std::vector<std::string>& log;
    std::string name;
};

struct Emitter : Object
{
    juce::String getTypeName() const override { return "Emitter"; }
    Nano::Signal<void (int)> changed;
};
} // namespace

TEST (Signals, SlotsRunNewestConnectionFirst)
{
    std::vector<std::string> calls;
    Emitter emitter;
    Receiver a (calls, "A"), b (calls, "B");
    emitter.changed.connect<&Receiver::onInt> (&a);
    emitter.changed.connect<&Receiver::onInt> (&b);
    emitter.changed.connect ([&] (int) { calls.push_back ("C"); });

    emitter.changed.fire (1);
    EXPECT_EQ (calls, (std::vector<std::string> { "C", "B", "A" }));
}

TEST (Signals, DisconnectAndDestructionOfEitherSide)
{
    std::vector<std::string> calls;
    auto emitter = std::make_unique<Emitter>();
    auto a = std::make_unique<Receiver> (calls, "A");
    Receiver b (calls, "B");
    emitter->changed.connect<&Receiver::onInt> (a.get());
    emitter->changed.connect<&Receiver::onInt> (&b);

    // The two connections end in different ways: b by an explicit disconnect and a by its
    // destruction. Firing then reaches nobody.
    emitter->changed.disconnect<&Receiver::onInt> (&b);
    a.reset(); // removes its record from the signal
    emitter->changed.fire (1);
    EXPECT_TRUE (calls.empty());
    EXPECT_TRUE (emitter->changed.isEmpty());

    // A signal destroyed first leaves its receivers nothing to touch.
    emitter->changed.connect<&Receiver::onInt> (&b);
    // b is still connected here, so its later destructor depends on the signal having removed the
    // link on its side.
    emitter.reset();
    // b's destructor at scope end must not touch the freed signal (checked under ASan).
}

// Outside an emission every record goes at once; the walk must not read a freed one (checked under ASan).
TEST (Signals, DisconnectAllDropsEveryConnectionAndLeavesReceiversUntouched)
{
    std::vector<std::string> calls;
    Emitter emitter;
    auto a = std::make_unique<Receiver> (calls, "A");
    Receiver b (calls, "B");
    emitter.changed.connect<&Receiver::onInt> (a.get());
    emitter.changed.connect<&Receiver::onInt> (&b);
    emitter.changed.connect ([&] (int) { calls.push_back ("C"); });

    // Drops method connections and free closures alike.
    emitter.changed.disconnectAll();
    EXPECT_TRUE (emitter.changed.isEmpty());
    emitter.changed.fire (1);
    EXPECT_TRUE (calls.empty());

    a.reset(); // its links went with the records: nothing of the signal is touched
    // The signal can be used again after disconnectAll, and b, which outlived it, can be connected
    // once more.
    emitter.changed.connect<&Receiver::onInt> (&b);
    emitter.changed.fire (2);
    EXPECT_EQ (calls, (std::vector<std::string> { "B" }));
}

TEST (Signals, ClosuresEndWithTheirOwnerOrById)
{
    Emitter emitter;
    int ownedCalls = 0, freeCalls = 0;
    {
        std::vector<std::string> unused;
        Receiver owner (unused, "owner");
        // Passing owner ties the closure to its lifetime. It runs for the fire inside this scope
        // and not for the two after it, so ownedCalls stays at 1.
        emitter.changed.connect (&owner, [&] (int) { ++ownedCalls; });
        emitter.changed.fire (0);
    }
    // Without an owner, the returned id is the way to end this connection on its own.
    const auto id = emitter.changed.connect ([&] (int) { ++freeCalls; });
    emitter.changed.fire (0);
    emitter.changed.disconnect (id);
    emitter.changed.fire (0);
    EXPECT_EQ (ownedCalls, 1);
    EXPECT_EQ (freeCalls, 1);
}

// Slots that change the connection list while the signal is being emitted.
TEST (Signals, SlotDisconnectsItselfOrTheNextConnection)
{
    Emitter emitter;
    std::vector<std::string> calls;
    // Declared ahead because the closures capture them by reference and read them when called,
    // after the ids have been assigned.
    Nano::ConnectionId first = 0, second = 0, third = 0;
    first = emitter.changed.connect ([&] (int) { calls.push_back ("first"); });
    second = emitter.changed.connect ([&] (int) { calls.push_back ("second"); emitter.changed.disconnect (first); });
    third = emitter.changed.connect ([&] (int) { calls.push_back ("third"); emitter.changed.disconnect (third); });

    emitter.changed.fire (0); // third removes itself, second removes first (not yet called)
    EXPECT_EQ (calls, (std::vector<std::string> { "third", "second" }));
    calls.clear();
    // The remaining slot disconnects first again, although that id is already gone. This must have
    // no effect, and one connection stays.
    emitter.changed.fire (0);
    EXPECT_EQ (calls, (std::vector<std::string> { "second" }));
    EXPECT_EQ (emitter.changed.getNumConnections(), 1);
    (void) second;
}

TEST (Signals, SlotDestroysAnotherReceiverDuringEmission)
{
    Emitter emitter;
    std::vector<std::string> calls;
    auto victim = std::make_unique<Receiver> (calls, "victim");
    // Connected first and therefore called last, so the closure below destroys the receiver just
    // before its turn.
    emitter.changed.connect<&Receiver::onInt> (victim.get());
    emitter.changed.connect ([&] (int) { calls.push_back ("killer"); victim.reset(); });

    emitter.changed.fire (0);
    EXPECT_EQ (calls, (std::vector<std::string> { "killer" }));
    EXPECT_EQ (emitter.changed.getNumConnections(), 1);
}

TEST (Signals, SlotDestroysTheEmitterDuringEmission)
{
    auto emitter = std::make_unique<Emitter>();
    std::vector<std::string> calls;
    Receiver later (calls, "later");
    // Next in line after the closure, but the emitter is gone by then, so it must not be called.
    emitter->changed.connect<&Receiver::onInt> (&later);
    // text is held by value inside the closure, and the string is long so that it would normally
    // live on the heap. Using it after the reset shows that the running closure outlives the
    // signal.
    emitter->changed.connect ([&, text = std::string ("captured text that outlives the signal")] (int) {
        emitter.reset();
        calls.push_back (text); // the closure's own state is still alive here
    });

    // The signal is destroyed during this call, so fire must not touch its own members once the
    // closure returns.
    emitter->changed.fire (0);
    EXPECT_EQ (calls, (std::vector<std::string> { "captured text that outlives the signal" }));
}

TEST (Signals, NestedEmissionAndOwnedObjects)
{
    int deleted = 0;
    struct Counted : Object
    {
        explicit Counted (int& d) : counter (d) {}
        ~Counted() override { ++counter; }
        juce::String getTypeName() const override { return "Counted"; }
        int& counter;
    };

    std::vector<int> seen;
    {
        Emitter emitter;
        // The signal takes ownership. The object survives both emissions and is deleted along with
        // the emitter.
        emitter.changed.ownObject (std::make_unique<Counted> (deleted));
        // Fires the same signal again from inside its slot. The test for 0 ends the nesting after
        // one level, which gives 0, then 1.
        emitter.changed.connect ([&] (int v) {
            seen.push_back (v);
            if (v == 0)
                emitter.changed.fire (1);
        });
        emitter.changed.fire (0);
        EXPECT_EQ (deleted, 0);
    }
    EXPECT_EQ (seen, (std::vector<int> { 0, 1 }));
    EXPECT_EQ (deleted, 1);
}

TEST (ObjectLifetime, DestroyedSignalCarriesTheAddressAndTrackedPointerClears)
{
    std::vector<std::string> unused;
    auto object = std::make_unique<Receiver> (unused, "x");
    const Object* announced = nullptr;
    // Only the address is kept and compared, since the object is being destroyed when the slot
    // runs.
    object->destroyed.connect ([&] (Object* o) { announced = o; });

    TrackedPointer<Receiver> tracked (object.get());
    // A copy has to follow the object by itself: both the original and the copy are null after the
    // reset.
    TrackedPointer<Receiver> copy (tracked);
    TrackedPointer<Receiver> empty;
    TrackedPointer<Receiver> copyOfEmpty (empty);
    EXPECT_EQ (copy.get(), object.get());
    EXPECT_EQ (copyOfEmpty.get(), nullptr);

    // Taken before the reset, because object.get() is null afterwards.
    const auto* address = object.get();
    object.reset();
    EXPECT_EQ (announced, address);
    EXPECT_EQ (tracked.get(), nullptr);
    EXPECT_EQ (copy.get(), nullptr);
    EXPECT_FALSE (copy);
}

TEST (ObjectLifetime, ReceiversOfDestroyedSeeTrackedPointersAlreadyNull)
{
    std::vector<std::string> unused;
    auto object = std::make_unique<Receiver> (unused, "x");
    TrackedPointer<Receiver> tracked (object.get());
    bool nullInsideSlot = false;
    // Connected after the tracker was made, so newest-first order alone would run this slot before
    // the pointer is cleared. The pointer must be null by then all the same, so that no slot can
    // reach a half-destroyed object through it.
    object->destroyed.connect ([&] (Object*) { nullInsideSlot = (tracked.get() == nullptr); });
    object.reset();
    EXPECT_TRUE (nullInsideSlot);
}
