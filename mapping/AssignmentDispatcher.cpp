/*
 * Carries one learnt MIDI event from the audio thread into the mapping tree. The static makers
 * build an event whose table field doubles as its kind, post queues it, and assign runs when the
 * consumer drains the channel. There the active target chooses the table and the item, and
 * toValueTree supplies the trigger properties to compare, strip and copy. A trigger moves to the
 * new target, so the item that held it before loses it. fromValueTree and getDescription go the
 * other way, from a stored item to an event and its text.
 */
#include "mapping/AssignmentDispatcher.h"

#include "engine/AudioProcessor.h"
#include "engine/core/EngineText.h"
#include "mapping/AssignmentConsumer.h"
#include "mapping/MappingValues.h"
#include "state/document/StateIdentifiers.h"

namespace ids = StateIdentifiers;

namespace
{
const juce::Identifier triggerTreeType { "AssignmentDispatcher::Event::FragmentId@" };

const juce::Identifier* const triggerProperties[] { &ids::channel, &ids::midiNote, &ids::midiCC, &ids::midiPC };
} // namespace

// ---------------------------------------------------------------------------------------------

AssignmentDispatcher::Event AssignmentDispatcher::Event::forNote (int note) noexcept
{
    Event e;
    e.table = ids::triggerMap;
    e.midiNote = note;
    return e;
}

AssignmentDispatcher::Event AssignmentDispatcher::Event::forController (int channel, int controller) noexcept
{
    Event e;
    e.table = ids::parameterMap;
    e.channel = channel;
    e.midiCC = controller;
    return e;
}

AssignmentDispatcher::Event AssignmentDispatcher::Event::forProgramChange (int program) noexcept
{
    Event e;
    e.table = ids::commandsMap;
    e.midiPC = program;
    return e;
}

bool AssignmentDispatcher::Event::isNote() const noexcept { return table == ids::triggerMap; }
bool AssignmentDispatcher::Event::isController() const noexcept { return table == ids::parameterMap; }
bool AssignmentDispatcher::Event::isProgramChange() const noexcept { return table == ids::commandsMap; }

// Only the properties of the event's own kind are set, since assign loops over whatever is in this
// tree. A controller event yields channel and midiCC, a note event midiNote alone.
juce::ValueTree AssignmentDispatcher::Event::toValueTree() const
{
    if (! isValid())
        return {};

    juce::ValueTree tree (triggerTreeType);
    if (isNote())
    {
        tree.setProperty (ids::midiNote, midiNote, nullptr);
    }
    else if (isController())
    {
        tree.setProperty (ids::channel, channel, nullptr);
        tree.setProperty (ids::midiCC, midiCC, nullptr);
    }
    else if (isProgramChange())
    {
        tree.setProperty (ids::midiPC, midiPC, nullptr);
    }
    else
    {
        tree = juce::ValueTree (table);
    }
    return tree;
}

AssignmentDispatcher::Event AssignmentDispatcher::Event::fromValueTree (const juce::ValueTree& item)
{
    // An item without a parent gives an invalid type here, which matches no table and ends in the
    // invalid event.
    const auto parentType = item.getParent().getType();
    const auto controller = [&item]
    {
        return forController (MappingValues::readInteger (item, ids::channel, -1),
                              MappingValues::readInteger (item, ids::midiCC, 0));
    };

    if (parentType == ids::triggerMap)
        return forNote (MappingValues::readInteger (item, ids::midiNote, -1));

    // Pad-select items come back as controller events too: the result's table is then
    // parameterMap, because it states the kind and not where the item lives.
    if (parentType == ids::parameterMap || parentType == ids::padSelectMap)
        return controller();

    // A stored program takes precedence over a controller on the same item, the same rule by which
    // EventMapper compiles commands.
    if (parentType == ids::commandsMap)
        return item.hasProperty (ids::midiPC) ? forProgramChange (MappingValues::readInteger (item, ids::midiPC, -1))
                                              : controller();

    return {};
}

// Channel 1 with controller 74 reads "1/74" and program 5 reads "PC 5". An item lacking its
// channel was read as -1 and so gives the empty text.
juce::String AssignmentDispatcher::Event::getDescription() const
{
    if (isNote())
        return midiNote == -1 ? juce::String() : getMidiNoteNameForHost (midiNote);

    if (isController())
        return channel <= 0 ? juce::String() : juce::String (channel) + "/" + juce::String (midiCC);

    if (isProgramChange())
        return midiPC < 0 ? juce::String() : "PC " + juce::String (midiPC);

    return TRANS ("Invalid");
}

// ---------------------------------------------------------------------------------------------

AssignmentDispatcher::AssignmentDispatcher (AudioProcessor& processorToUse)
    : AssignmentDispatcher (processorToUse.getState(), processorToUse.getUIChannelConsumer())
{
    processor = &processorToUse;
}

AssignmentDispatcher::AssignmentDispatcher (juce::ValueTree stateTree, MessageChannelConsumer& messageConsumer)
    : state (std::move (stateTree)), consumer (messageConsumer)
{
    consumer.addChannel (&channel);
}

AssignmentDispatcher::~AssignmentDispatcher()
{
    // Queued events are dropped with us.
    consumer.removeChannel (&channel);
    channel.setTarget (nullptr);
}

void AssignmentDispatcher::setLearnMode (bool on)
{
    // Switching either way drops the target, so events still queued find none in assign and are
    // ignored.
    activeConsumer = nullptr;
    learnMode = on;
    changed.fire();
    learnModeChanged.fire (on);
}

void AssignmentDispatcher::setActiveConsumer (AssignmentConsumer* c)
{
    activeConsumer = c;
    changed.fire();
}

void AssignmentDispatcher::clearActiveConsumer (AssignmentConsumer* c) noexcept
{
    // Compared first, so that a consumer letting go late cannot cancel one that has become active
    // since. No signal fires here.
    if (activeConsumer == c)
        activeConsumer = nullptr;
}

void AssignmentDispatcher::setLearnScope (int scope)
{
    learnScope = scope;
    changed.fire();
}

bool AssignmentDispatcher::post (const Event& event)
{
    return channel.post (&AssignmentDispatcher::assign, event);
}

namespace
{
// Which learnt event kinds each table reads: notes play pads, controllers drive every other
// table, and program changes run commands only.
bool tableReads (const juce::Identifier& table, const AssignmentDispatcher::Event& event)
{
    if (table == ids::triggerMap)
        return event.isNote();
    if (table == ids::parameterMap || table == ids::padSelectMap)
        return event.isController();
    if (table == ids::commandsMap)
        return event.isController() || event.isProgramChange();
    return false;
}
} // namespace

void AssignmentDispatcher::assign (Event event)
{
    // The target is read at drain time, so an event goes to whichever consumer is active then, not
    // to the one active when it was posted.
    auto* target = activeConsumer;
    if (target == nullptr)
        return;

    const auto tableName = target->getTable();
    if (! tableReads (tableName, event))
        return;

    auto mapping = state.getOrCreateChildWithName (ids::mapping, nullptr);
    auto table = mapping.getOrCreateChildWithName (tableName, nullptr);

    const auto trigger = event.toValueTree();
    const auto carries = [&trigger] (const juce::Identifier& property) { return trigger.hasProperty (property); };

    // The item that already holds this trigger.
    juce::ValueTree holder;
    // An item matches only if it has every trigger property with the same value. ValueTree copies
    // share their node, so later edits to holder or own change the table itself.
    for (const auto& item : table)
    {
        bool matches = true;
        for (int i = 0; i < trigger.getNumProperties() && matches; ++i)
        {
            const auto name = trigger.getPropertyName (i);
            matches = item.hasProperty (name) && MappingValues::sameValue (item[name], trigger[name]);
        }
        if (matches)
        {
            holder = item;
            break;
        }
    }

    const auto key = target->getMappingKey();
    const auto keyValue = target->getMappingTarget();

    juce::ValueTree own;
    for (const auto& item : table)
    {
        if (item.hasProperty (key) && MappingValues::sameValue (item[key], keyValue))
        {
            own = item;
            break;
        }
    }

    if (! own.isValid())
    {
        own = juce::ValueTree (ids::item);
        own.setProperty (key, keyValue, nullptr);
        table.appendChild (own, nullptr);
    }
    else if (own == holder)
    {
        // The target already has this trigger: leaving now keeps the preset name and fires no
        // signal.
        return;
    }

    // The old holder keeps its target but loses the trigger. If note 36 on pad 0 is learnt for pad
    // 3, pad 0's item stays without a note and compiles to nothing.
    if (holder.isValid())
        for (int i = 0; i < trigger.getNumProperties(); ++i)
            holder.removeProperty (trigger.getPropertyName (i), nullptr);

    // Properties of other kinds must go: a leftover midiPC on a command item would win over the
    // controller just learnt.
    for (const auto* property : triggerProperties)
        if (! carries (*property))
            own.removeProperty (*property, nullptr);

    for (int i = 0; i < trigger.getNumProperties(); ++i)
        own.setProperty (trigger.getPropertyName (i), trigger.getProperty (trigger.getPropertyName (i)), nullptr);

    own.setProperty (key, keyValue, nullptr);

    // A learnt mapping no longer equals a named preset.
    mapping.removeProperty (ids::preset, nullptr);

    changed.fire();
}
