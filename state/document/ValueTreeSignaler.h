#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "engine/core/Object.h"

// Re-emits the listener callbacks of one bound state element as signals, sorted by whether the change
// concerns the element itself or something below it, plus `changed` for any event and `changedAsync`
// once on the message thread after a burst of events.
class ValueTreeSignaler : public juce::ValueTree::Listener, public juce::AsyncUpdater, public Object
{
public:
    ValueTreeSignaler() = default;
    explicit ValueTreeSignaler (const juce::ValueTree& treeToFollow);
    ~ValueTreeSignaler() override;

    juce::String getTypeName() const override { return "ValueTreeSignaler"; }

    void setTree (const juce::ValueTree& treeToFollow);
    const juce::ValueTree& getTree() const { return tree; }

    Nano::Signal<void (const juce::Identifier&)> propertyChanged;
    Nano::Signal<void (juce::ValueTree)> childAdded;
    Nano::Signal<void (juce::ValueTree)> anyChildAdded;
    Nano::Signal<void (juce::ValueTree, int)> childRemoved;
    Nano::Signal<void (juce::ValueTree, int)> anyChildRemoved;
    Nano::Signal<void (juce::ValueTree, const juce::Identifier&)> descendantPropertyChanged;
    Nano::Signal<void (int, int)> childOrderChanged;
    Nano::Signal<void()> parentChanged;
    Nano::Signal<void()> redirected;
    Nano::Signal<void()> childrenChanged;
    Nano::Signal<void()> changed;
    Nano::Signal<void()> changedAsync;

private:
    void valueTreePropertyChanged (juce::ValueTree& element, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeParentChanged (juce::ValueTree& element) override;
    void valueTreeRedirected (juce::ValueTree& element) override;
    void handleAsyncUpdate() override;

    void anyEvent();

    juce::ValueTree tree;
};
