#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "engine/channels/MessageChannel.h"
#include "engine/channels/MessageChannelConsumer.h"
#include "engine/core/Object.h"

class AssignmentConsumer;
class AudioProcessor;

// The hub of MIDI learn: the learn mode, the learn scope and the active learn target. The audio
// thread posts learnt events through a lock-free channel; the message thread writes each into the
// state's "mapping" for the active target.
class AssignmentDispatcher : public Object
{
public:
    // One learnt MIDI event; its table names the kind of event, not the table it is written to.
    struct Event
    {
        Event() = default;

        // These copy interned identifiers and allocate nothing (audio thread).
        static Event forNote (int note) noexcept;
        static Event forController (int channel, int controller) noexcept;
        static Event forProgramChange (int program) noexcept;

        const juce::Identifier& getTable() const noexcept { return table; }
        bool isValid() const noexcept { return table.isValid(); }
        bool isNote() const noexcept;
        bool isController() const noexcept;
        bool isProgramChange() const noexcept;

        // The event's trigger properties as a tree; invalid for an invalid event.
        juce::ValueTree toValueTree() const;
        // The event an existing mapping item is triggered by, its kind taken from the item's table.
        static Event fromValueTree (const juce::ValueTree& item);
        // A note name, "channel/controller", "PC n", the empty text when unset, or "Invalid".
        juce::String getDescription() const;

        juce::Identifier table;
        int channel = -1;
        int midiNote = -1;
        int midiCC = -1;
        int midiPC = -1;
    };

    static constexpr int channelCapacity = 1024;

    // Learns into the processor's state.
    explicit AssignmentDispatcher (AudioProcessor& processor);
    // The state tree receives the learnt items; the consumer drains the learn channel.
    AssignmentDispatcher (juce::ValueTree stateTree, MessageChannelConsumer& messageConsumer);
    ~AssignmentDispatcher() override;

    juce::String getTypeName() const override { return "AssignmentDispatcher"; }

    // Null when built over a bare state.
    AudioProcessor* getProcessor() const noexcept { return processor; }
    juce::ValueTree getState() const { return state; }

    bool isLearnModeEnabled() const noexcept { return learnMode; }
    void setLearnMode (bool on);

    AssignmentConsumer* getActiveConsumer() const noexcept { return activeConsumer; }
    void setActiveConsumer (AssignmentConsumer* consumer);
    void clearActiveConsumer (AssignmentConsumer* consumer) noexcept;

    int getLearnScope() const noexcept { return learnScope; }
    void setLearnScope (int scope);

    // Audio thread only: queues the event for the message thread; false when the ring is full.
    bool post (const Event& event);

    int getNumPendingEvents() const noexcept { return channel.getNumPending(); }

    // Message thread: writes the event into the mapping for the active target.
    void assign (Event event);

    Nano::Signal<void (bool)> learnModeChanged;
    Nano::Signal<void()> changed;

private:
    AudioProcessor* processor = nullptr;
    juce::ValueTree state;
    MessageChannelConsumer& consumer;
    MessageChannel<AssignmentDispatcher, channelCapacity, Event> channel { this };
    bool learnMode = false;
    int learnScope = 2;
    AssignmentConsumer* activeConsumer = nullptr;
};
