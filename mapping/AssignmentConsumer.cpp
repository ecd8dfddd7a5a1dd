/*
 * Links a view to its items in the state tree, found by the path mapping, table, then the item
 * whose key property holds the view's value. The flags tell which scopes the view has, and the
 * dispatcher's learn scope picks between them when it has both. A click in learn mode runs from
 * handleMouseDown through setActive to the dispatcher, whose changed signal comes back to the
 * consumers as assignmentChanged. Signals and menu actions can outlive the view, so code that
 * continues after them checks a tracked pointer first.
 */
#include "mapping/AssignmentConsumer.h"

#include "engine/core/TrackedPointer.h"
#include "mapping/MappingValues.h"
#include "mapping/learn/AssignmentOverlay.h"
#include "state/document/StateIdentifiers.h"

namespace ids = StateIdentifiers;

AssignmentConsumer::AssignmentConsumer (std::shared_ptr<AssignmentDispatcher> dispatcherToUse)
    : dispatcher (std::move (dispatcherToUse))
{
    jassert (dispatcher != nullptr);
    // The consumers of one dispatcher all listen to the same signal, so the view that loses the
    // active role hears of it as well as the one that gains it.
    dispatcher->changed.connect<&AssignmentConsumer::assignmentChanged> (this);
}

AssignmentConsumer::~AssignmentConsumer()
{
    // Directly, without a signal: the views are going.
    dispatcher->clearActiveConsumer (this);
    dispatcher->changed.disconnect<&AssignmentConsumer::assignmentChanged> (this);
}

void AssignmentConsumer::showAssignmentMenu (juce::Array<juce::PopupMenu::Item>)
{
}

void AssignmentConsumer::setPrimaryTarget (const juce::Identifier& tableName, const juce::Identifier& key, const juce::var& value)
{
    // Both scopes share this one table, so naming another table here also moves the secondary
    // target to it.
    table = tableName;
    primaryKey = key;
    primaryValue = value;
    // Adds its bit and keeps the other, so a view can set both targets in either order.
    flags |= hasPrimary;
}

void AssignmentConsumer::setSecondaryTarget (const juce::Identifier& tableName, const juce::Identifier& key, const juce::var& value)
{
    table = tableName;
    secondaryKey = key;
    secondaryValue = value;
    flags |= hasSecondary;
}

int AssignmentConsumer::getEffectiveScope() const
{
    // With both flags set, learn scope 2 gives the secondary scope and any other the primary one.
    // With only hasSecondary, the learn scope does not matter. With neither flag the result is
    // still primaryScope, so a valid scope does not prove that a target is set.
    if ((flags & hasSecondary) != 0 && (dispatcher->getLearnScope() == secondaryScope || (flags & hasPrimary) == 0))
        return secondaryScope;

    return primaryScope;
}

juce::Identifier AssignmentConsumer::getMappingKey() const
{
    return getEffectiveScope() == secondaryScope ? secondaryKey : primaryKey;
}

juce::var AssignmentConsumer::getMappingTarget() const
{
    return getEffectiveScope() == secondaryScope ? secondaryValue : primaryValue;
}

juce::ValueTree AssignmentConsumer::findMappingItem (int scope) const
{
    return findItem (scope, true);
}

juce::ValueTree AssignmentConsumer::lookUpMappingItem (int scope) const
{
    return findItem (scope, false);
}

juce::ValueTree AssignmentConsumer::findItem (int scope, bool createMissing) const
{
    // A scope other than 1 or 2 gives bit 0, which fails the test below just like a scope the view
    // does not have.
    const int bit = scope == secondaryScope ? hasSecondary : scope == primaryScope ? hasPrimary : 0;
    if ((flags & bit) == 0)
        return {};

    const auto& key = scope == secondaryScope ? secondaryKey : primaryKey;
    const auto& value = scope == secondaryScope ? secondaryValue : primaryValue;

    auto state = dispatcher->getState();
    // The null undo manager keeps the created branches out of the undo history. Without
    // createMissing a missing branch gives an invalid tree, which has no children, so the loop is
    // skipped and the result is invalid too.
    auto mapping = createMissing ? state.getOrCreateChildWithName (ids::mapping, nullptr) : state.getChildWithName (ids::mapping);
    auto items = createMissing ? mapping.getOrCreateChildWithName (table, nullptr) : mapping.getChildWithName (table);

    // An item without the property would read as a void value, so it is passed over before the
    // comparison. If several items match, the first one wins.
    for (const auto& item : items)
        if (item.hasProperty (key) && MappingValues::sameValue (item[key], value))
            return item;

    return {};
}

juce::String AssignmentConsumer::getMappingText (int scope) const
{
    const auto item = findMappingItem (scope);
    if (! item.isValid())
        return {};

    return AssignmentDispatcher::Event::fromValueTree (item).getDescription();
}

juce::String AssignmentConsumer::lookUpMappingText (int scope) const
{
    const auto item = lookUpMappingItem (scope);
    if (! item.isValid())
        return {};

    return AssignmentDispatcher::Event::fromValueTree (item).getDescription();
}

bool AssignmentConsumer::isLearning() const
{
    return dispatcher->isLearnModeEnabled();
}

bool AssignmentConsumer::isActive() const
{
    return dispatcher->getActiveConsumer() == this;
}

void AssignmentConsumer::setActive()
{
    // Listeners to the dispatcher may delete this view during the call, so activated, a member, is
    // touched only if the view is still there.
    TrackedPointer<AssignmentConsumer> self (this);
    dispatcher->setActiveConsumer (this);
    if (self)
        activated.fire();
}

void AssignmentConsumer::handleMouseDown (const juce::MouseEvent& e)
{
    if (! isLearning())
        return;

    TrackedPointer<AssignmentConsumer> self (this);
    setActive();

    // Checked again, since a listener to activated may have deleted the view too; self comes first
    // so that the menu is never opened on a deleted one.
    if (self && e.mods.isRightButtonDown())
        showMappingMenu();
}

juce::Array<juce::PopupMenu::Item> AssignmentConsumer::makeMappingMenu()
{
    // A ValueTree is a reference to a shared node, so the copies in the action below keep pointing
    // at the items found now, even if the view's targets change while the menu is open.
    const auto primary = findMappingItem (primaryScope);
    const auto secondary = findMappingItem (secondaryScope);

    juce::PopupMenu::Item item (TRANS ("Delete Mapping"));
    item.setEnabled (primary.isValid() || secondary.isValid());
    item.setAction ([primary, secondary, self = TrackedPointer<AssignmentConsumer> (this)]() mutable
    {
        auto* consumer = self.get();
        if (consumer == nullptr)
            return;

        // One command removes the mappings of both scopes. An item that has already left its table
        // has an invalid parent, on which removeChild does nothing.
        for (auto* tree : { &primary, &secondary })
            if (tree->isValid())
                tree->getParent().removeChild (*tree, nullptr);

        // The removal goes straight to the tree and not through the dispatcher, so the view is
        // told directly to repaint.
        consumer->assignmentChanged();
    });

    juce::Array<juce::PopupMenu::Item> items;
    items.add (std::move (item));
    return items;
}

void AssignmentConsumer::showMappingMenu()
{
    // The view decides how the menu appears; this only builds the items and passes them to its
    // override.
    showAssignmentMenu (makeMappingMenu());
}

void AssignmentConsumer::paintAssignmentOverlay (juce::Graphics& g, juce::Component& view, juce::Rectangle<int> bounds)
{
    AssignmentOverlay::paint (*this, g, view, bounds);
}

void AssignmentConsumer::paintMappingText (int scope, juce::Graphics& g, juce::Rectangle<int>& area, juce::Colour colour)
{
    AssignmentOverlay::paintMappingText (*this, scope, g, area, colour);
}
