#pragma once

#include <memory>
#include <vector>

#include <juce_data_structures/juce_data_structures.h>

#include "engine/core/Object.h"

// Keeps the current kit's "modified" flag: every edit of the state tree sets it, except changes that
// are not edits (the kit record, view state, pad flashes) and property changes a filter declares harmless.
// The flag is mirrored into the kit record's "modified" and announced by modifiedChanged. Message thread only.
class UnsavedChangesListener : public juce::ValueTree::Listener, public Object
{
public:
    class Filter : public Object
    {
    public:
        juce::String getTypeName() const override { return "Filter"; }
        virtual bool shouldIgnore (const juce::ValueTree& tree, const juce::Identifier& property) const;
    };

    // Ignores the start and end that loading gives the sounds of a kit.
    class DefaultTrimValuesFilter : public Filter
    {
    public:
        juce::String getTypeName() const override { return "DefaultTrimValuesFilter"; }
        bool shouldIgnore (const juce::ValueTree& tree, const juce::Identifier& property) const override;
    };

    explicit UnsavedChangesListener (const juce::ValueTree& kitRecord);

    juce::String getTypeName() const override { return "UnsavedChangesListener"; }

    void setModified (bool value);
    bool isModified() const { return modified; }

    void addDefaultFilter();
    void removeDefaultTrimValuesFilter();

    // Clears the flag once the message thread reaches the posted call, after the changes queued before it.
    static void clearModifiedLater (UnsavedChangesListener* listener);

    Nano::Signal<void (bool)> modifiedChanged;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { setModified (true); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { setModified (true); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { setModified (true); }
    void valueTreeParentChanged (juce::ValueTree&) override { setModified (true); }
    void valueTreeRedirected (juce::ValueTree&) override { setModified (true); }

    juce::ValueTree kitTree;
    bool modified = false;
    std::vector<std::unique_ptr<Filter>> filters;
};
