/*
 * Changes a value tree and counts the signals that come out, to pin which event raises which
 * signal. Events on the bound tree itself and events further down have separate signals, while the
 * general change signal fires for both. An asynchronous signal follows from the message loop, once
 * for a whole run of changes. The remaining tests cover binding to another tree or to none, and a
 * slot that destroys its own signaler.
 */
#include <gtest/gtest.h>

#include "state/document/ValueTreeSignaler.h"
#include "support/TestEnvironment.h"

namespace
{
struct Counts
{
    // The slots capture this object's address, so it has to stay in place while the signaler can
    // still fire.
    explicit Counts (ValueTreeSignaler& s)
    {
        s.propertyChanged.connect ([this] (const juce::Identifier&) { ++property; });
        s.descendantPropertyChanged.connect ([this] (juce::ValueTree, const juce::Identifier&) { ++descendant; });
        s.childAdded.connect ([this] (juce::ValueTree) { ++childAdded; });
        s.anyChildAdded.connect ([this] (juce::ValueTree) { ++anyChildAdded; });
        s.childRemoved.connect ([this] (juce::ValueTree, int index) { ++childRemoved; lastRemovedIndex = index; });
        s.anyChildRemoved.connect ([this] (juce::ValueTree, int) { ++anyChildRemoved; });
        s.childrenChanged.connect ([this] { ++childrenChanged; });
        s.childOrderChanged.connect ([this] (int, int) { ++order; });
        s.changed.connect ([this] { ++changed; });
        s.changedAsync.connect ([this] { ++changedAsync; });
    }

    int property = 0, descendant = 0, childAdded = 0, anyChildAdded = 0, childRemoved = 0, anyChildRemoved = 0;
    int childrenChanged = 0, order = 0, changed = 0, changedAsync = 0, lastRemovedIndex = -1;
};
} // namespace

TEST (ValueTreeSignaler, SortsEventsByWhereTheyHappen)
{
    juce::ValueTree root ("root"), child ("child"), grandchild ("grandchild");
    root.appendChild (child, nullptr);
    ValueTreeSignaler signaler (root);
    Counts counts (signaler);

    child.setProperty ("p", 1, nullptr);
    EXPECT_EQ (counts.descendant, 1);
    EXPECT_EQ (counts.property, 0);

    child.appendChild (grandchild, nullptr);
    EXPECT_EQ (counts.anyChildAdded, 1);
    EXPECT_EQ (counts.childAdded, 0);
    EXPECT_EQ (counts.childrenChanged, 0);

    root.setProperty ("p", 1, nullptr);
    root.appendChild (juce::ValueTree ("second"), nullptr);
    root.moveChild (0, 1, nullptr);
    // The move put "second" at index 0, so that is the child removed here, and 0 is the index
    // reported.
    root.removeChild (0, nullptr);
    EXPECT_EQ (counts.property, 1);
    EXPECT_EQ (counts.childAdded, 1);
    EXPECT_EQ (counts.anyChildAdded, 2);
    EXPECT_EQ (counts.order, 1);
    EXPECT_EQ (counts.childRemoved, 1);
    EXPECT_EQ (counts.lastRemovedIndex, 0);
    // The append and the removal on the root count; the move does not, nor does the grandchild
    // added below the child.
    EXPECT_EQ (counts.childrenChanged, 2);
    // One for each of the six edits: two below the child and four on the root.
    EXPECT_EQ (counts.changed, 6);
}

TEST (ValueTreeSignaler, TenChangesInOneTurnGiveOneAsyncSignal)
{
    juce::ValueTree root ("root");
    ValueTreeSignaler signaler (root);
    Counts counts (signaler);

    // Each value differs from the last, so none of the ten writes is dropped as unchanged.
    for (int i = 0; i < 10; ++i)
        root.setProperty ("p", i, nullptr);

    EXPECT_EQ (counts.changed, 10);
    EXPECT_EQ (counts.changedAsync, 0);
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return counts.changedAsync > 0; }, 1000));
    // Pumping on after the first signal would bring out a second one if the changes had not been
    // merged.
    vantor::test::pumpFor (50);
    EXPECT_EQ (counts.changedAsync, 1);
}

TEST (ValueTreeSignaler, UnboundAndReboundSignalers)
{
    ValueTreeSignaler unbound;
    Counts counts (unbound);
    juce::ValueTree first ("first"), second ("second");

    first.setProperty ("p", 1, nullptr);
    unbound.setTree (first);
    unbound.setTree (second);
    first.setProperty ("p", 2, nullptr);
    // Binding and rebinding are silent, and the first tree is no longer heard after the second
    // replaces it.
    EXPECT_EQ (counts.changed, 0);

    second.setProperty ("p", 1, nullptr);
    EXPECT_EQ (counts.property, 1);

    unbound.setTree ({});
    second.setProperty ("p", 2, nullptr);
    // Still 1, from the edit made while the second tree was bound; an invalid tree detaches the
    // signaler.
    EXPECT_EQ (counts.changed, 1);
    vantor::test::pumpFor (30);
}

TEST (ValueTreeSignaler, SlotMayDestroyTheSignaler)
{
    juce::ValueTree root ("root");
    auto signaler = std::make_unique<ValueTreeSignaler> (root);
    // The signaler is deleted while it is still emitting, so it must not touch its own members
    // after this slot returns.
    signaler->propertyChanged.connect ([&signaler] (const juce::Identifier&) { signaler.reset(); });

    root.setProperty ("p", 1, nullptr);
    EXPECT_EQ (signaler, nullptr);
    // A listener left behind in the tree would be called here on a dead object; the pump does the
    // same for pending asynchronous work.
    root.setProperty ("p", 2, nullptr);
    vantor::test::pumpFor (30);
}
