#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/channels/UIThreadMessageChannelConsumer.h"
#include "mapping/AssignmentConsumer.h"
#include "mapping/AssignmentDispatcher.h"

namespace vantor::test
{

// A view that is a learn target, as a slider, pad or command button would be.
struct TargetView : juce::Component, AssignmentConsumer
{
    TargetView (std::shared_ptr<AssignmentDispatcher> d, const char* tableName, int flags) : AssignmentConsumer (std::move (d))
    {
        setTable (tableName);
        setFlags (flags);
    }

    juce::String getTypeName() const override { return "TargetView"; }
    void assignmentChanged() override { ++repaints; }
    void paint (juce::Graphics& g) override { paintAssignmentOverlay (g, *this, getLocalBounds()); }

    int repaints = 0;
};

// A dispatcher over a bare state, in learn mode.
struct BareLearnState
{
    BareLearnState() { dispatcher->setLearnMode (true); }

    std::unique_ptr<TargetView> slider (int pad, const char* identifier)
    {
        auto t = std::make_unique<TargetView> (dispatcher, "parameterMap", 3);
        t->setPrimaryKey ("id");
        t->setPrimaryTarget (juce::String (pad) + ":" + identifier);
        t->setSecondaryKey ("selected");
        t->setSecondaryTarget (juce::String (identifier));
        return t;
    }

    std::unique_ptr<TargetView> command (const juce::String& id)
    {
        auto t = std::make_unique<TargetView> (dispatcher, "commandsMap", 2);
        t->setSecondaryKey ("id");
        t->setSecondaryTarget (id);
        return t;
    }

    void learn (AssignmentConsumer& target, const AssignmentDispatcher::Event& e)
    {
        target.setActive();
        dispatcher->assign (e);
    }

    juce::ValueTree state { "state" };
    UIThreadMessageChannelConsumer consumer;
    std::shared_ptr<AssignmentDispatcher> dispatcher = std::make_shared<AssignmentDispatcher> (state, consumer);
};

inline juce::String singleLine (const juce::ValueTree& tree)
{
    return tree.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

} // namespace vantor::test
