/*
 * Each listener callback compares the changed node with the bound tree, fires the matching
 * specific signals and ends in anyEvent. That fires changed at once and schedules changedAsync.
 * The liveness token is taken before the first emission, because it must still be readable after a
 * slot has destroyed this object.
 */
#include "state/document/ValueTreeSignaler.h"

ValueTreeSignaler::ValueTreeSignaler (const juce::ValueTree& treeToFollow)
{
    setTree (treeToFollow);
}

ValueTreeSignaler::~ValueTreeSignaler()
{
    tree.removeListener (this);
    // A posted update must not reach a destroyed object.
    cancelPendingUpdate();
}

void ValueTreeSignaler::setTree (const juce::ValueTree& treeToFollow)
{
    // Detached before the assignment, because assigning to a ValueTree that has listeners would
    // call valueTreeRedirected. It also keeps a repeated call from registering twice.
    tree.removeListener (this);
    tree = treeToFollow;

    if (tree.isValid())
        tree.addListener (this);
}

// A slot may destroy the signaler; every emission is followed by a liveness test before this is used again.
#define VANTOR_FIRE_OR_RETURN(signal, ...) \
    do { signal.fire (__VA_ARGS__); if (! alive->load()) return; } while (false)

void ValueTreeSignaler::valueTreePropertyChanged (juce::ValueTree& element, const juce::Identifier& property)
{
    const auto alive = getLivenessToken();

    if (element == tree)
        VANTOR_FIRE_OR_RETURN (propertyChanged, property);
    else
        VANTOR_FIRE_OR_RETURN (descendantPropertyChanged, element, property);

    anyEvent();
}

void ValueTreeSignaler::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    const auto alive = getLivenessToken();

    // Adding a direct child fires childAdded, childrenChanged, anyChildAdded and changed, in that
    // order; a deeper one fires only the last two.
    if (parent == tree)
    {
        VANTOR_FIRE_OR_RETURN (childAdded, child);
        VANTOR_FIRE_OR_RETURN (childrenChanged);
    }

    VANTOR_FIRE_OR_RETURN (anyChildAdded, child);
    anyEvent();
}

void ValueTreeSignaler::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    const auto alive = getLivenessToken();

    if (parent == tree)
    {
        VANTOR_FIRE_OR_RETURN (childRemoved, child, index);
        VANTOR_FIRE_OR_RETURN (childrenChanged);
    }

    VANTOR_FIRE_OR_RETURN (anyChildRemoved, child, index);
    anyEvent();
}

void ValueTreeSignaler::valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex)
{
    const auto alive = getLivenessToken();

    // Reordering direct children does not fire childrenChanged, and reordering deeper down shows
    // up only as changed.
    if (parent == tree)
        VANTOR_FIRE_OR_RETURN (childOrderChanged, oldIndex, newIndex);

    anyEvent();
}

void ValueTreeSignaler::valueTreeParentChanged (juce::ValueTree&)
{
    const auto alive = getLivenessToken();
    VANTOR_FIRE_OR_RETURN (parentChanged);
    anyEvent();
}

void ValueTreeSignaler::valueTreeRedirected (juce::ValueTree&)
{
    const auto alive = getLivenessToken();
    VANTOR_FIRE_OR_RETURN (redirected);
    anyEvent();
}

void ValueTreeSignaler::anyEvent()
{
    const auto alive = getLivenessToken();
    VANTOR_FIRE_OR_RETURN (changed);
    // Triggers that arrive before the message thread handles the update merge into one
    // changedAsync.
    triggerAsyncUpdate();
}

#undef VANTOR_FIRE_OR_RETURN

void ValueTreeSignaler::handleAsyncUpdate()
{
    changedAsync.fire();
}
