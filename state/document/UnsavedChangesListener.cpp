/*
 * Sorts tree callbacks into edits and harmless changes and keeps one flag from them. Property
 * changes pass fixed exclusions and then the filters before they reach setModified; structural
 * changes go there directly. setModified acts only when the value flips, so a run of edits gives
 * one signal.
 */
#include "state/document/UnsavedChangesListener.h"

#include "engine/core/TrackedPointer.h"
#include "state/document/StateIdentifiers.h"

namespace ids = StateIdentifiers;

bool UnsavedChangesListener::Filter::shouldIgnore (const juce::ValueTree&, const juce::Identifier&) const
{
    return false;
}

bool UnsavedChangesListener::DefaultTrimValuesFilter::shouldIgnore (const juce::ValueTree& tree, const juce::Identifier& property) const
{
    return tree.hasType (ids::sound) && (property == ids::sampleStart || property == ids::sampleEnd);
}

UnsavedChangesListener::UnsavedChangesListener (const juce::ValueTree& kitRecord) : kitTree (kitRecord)
{
}

void UnsavedChangesListener::setModified (bool value)
{
    if (value == modified)
        return;

    // Stored before the property and the signal go out, so a slot that asks isModified gets the
    // new value.
    modified = value;
    kitTree.setProperty (ids::modified, value, nullptr);
    modifiedChanged.fire (value);
}

void UnsavedChangesListener::addDefaultFilter()
{
    filters.push_back (std::make_unique<DefaultTrimValuesFilter>());
}

void UnsavedChangesListener::removeDefaultTrimValuesFilter()
{
    // Removes the first match only, so each added default filter needs its own removal.
    const auto found = std::find_if (filters.begin(), filters.end(), [] (const auto& filter) {
        return filter->getTypeName() == "DefaultTrimValuesFilter";
    });

    if (found != filters.end())
        filters.erase (found);
}

void UnsavedChangesListener::clearModifiedLater (UnsavedChangesListener* listener)
{
    // The listener may be destroyed before the posted call runs; the tracked pointer is then null.
    juce::MessageManager::callAsync ([tracked = TrackedPointer<UnsavedChangesListener> (listener)] {
        if (auto* live = tracked.get())
            live->setModified (false);
    });
}

void UnsavedChangesListener::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // setModified itself writes to the kit record. If that counted as an edit, clearing the flag
    // would set it again.
    if (tree.hasType (ids::kit))
        return;

    if (tree.hasType (ids::viewState) || property == ids::wasTriggered)
        return;

    for (const auto& filter : filters)
        if (filter->shouldIgnore (tree, property))
            return;

    setModified (true);
}
