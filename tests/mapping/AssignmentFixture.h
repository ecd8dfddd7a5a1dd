#pragma once

#include <memory>

#include "engine/channels/UIThreadMessageChannelConsumer.h"
#include "mapping/AssignmentConsumer.h"
#include "mapping/AssignmentDispatcher.h"

namespace vantor::test
{
// A dispatcher over a bare state, and learn targets set up as the pads, sliders and command
// buttons set up theirs. `Target` is built from the dispatcher, its table's name and its flags.
template <typename Target>
struct AssignmentFixture
{
    std::unique_ptr<Target> pad (int index)
    {
        auto t = std::make_unique<Target> (dispatcher, "triggerMap", 1);
        t->setPrimaryKey ("slot");
        t->setPrimaryTarget (index);
        return t;
    }

    template <typename View = Target>
    std::unique_ptr<View> slider (int pad, const char* identifier)
    {
        auto t = std::make_unique<View> (dispatcher, "parameterMap", 3);
        t->setPrimaryKey ("id");
        t->setPrimaryTarget (juce::String (pad) + ":" + identifier);
        t->setSecondaryKey ("selected");
        t->setSecondaryTarget (juce::String (identifier));
        return t;
    }

    std::unique_ptr<Target> command (const juce::String& id)
    {
        auto t = std::make_unique<Target> (dispatcher, "commandsMap", 2);
        t->setSecondaryKey ("id");
        t->setSecondaryTarget (id);
        return t;
    }

    void learn (AssignmentConsumer& target, const AssignmentDispatcher::Event& e)
    {
        target.setActive();
        dispatcher->assign (e);
    }

    // The first event learnt in the pad's own scope, the second in the selected pad's.
    void learnInBothScopes (AssignmentConsumer& target, const AssignmentDispatcher::Event& own, const AssignmentDispatcher::Event& selected)
    {
        dispatcher->setLearnScope (1);
        learn (target, own);
        dispatcher->setLearnScope (2);
        learn (target, selected);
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
